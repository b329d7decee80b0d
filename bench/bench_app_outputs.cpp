// The dashboard's export button of the real application on a package of 50,000 documents, timed
// from outside through the test channel: the app is started on the package (its store filled first
// by a launch of its own), and once the window answers with nothing selected (so the export takes
// every listed document), each round clicks "Export…" and times until the export's options dialog
// shows, then cancels it. The polls in between tell whether the window answered while the
// documents were gathered: the longest round trip of a round is printed beside it. Floor, in the
// same run: a plain SQLite program that reads the ids of the same documents in the list's order
// from the app's store file. Then "Report…" the same way, until the report's dialog shows (its
// documents come from one fetch on the GUI thread, and each gets a file name), beside the same floor.
// QUORVEL_BENCH_DOCUMENTS scales the package down, QUORVEL_BENCH_RUNS sets the rounds (3).
#include "app_process.h"
#include "foundation/log.h"
#include "sync_package.h"

#include <QCoreApplication>
#include <QProcess>

#include <sqlite3.h>

#include <cstdio>

namespace {

const int kDocuments = benchSetting("QUORVEL_BENCH_DOCUMENTS", 50000);
const int kRuns = benchSetting("QUORVEL_BENCH_RUNS", 3);
constexpr qint64 kLimitMs = 600000;

/// Whether a visible window of that name is shown: a screenshot of it is asked for, then the
/// status, which the app writes once it has run the screenshot (the "dump" command would read every
/// document, and so load the window it is to watch). None without an answer.
std::optional<bool> showsWindow(const Home& home, const QString& name, qint64* roundTripMs)
{
    const QString shot = home.path("shot.png");
    const QString status = home.path("probe.json");
    QFile::remove(shot);
    QFile::remove(status);
    ZRSingleInstance channel(home.socket());
    QElapsedTimer trip;
    trip.start();
    if (!channel.forwardToRunningInstance({ QStringLiteral(QUORVEL_EXECUTABLE), QStringLiteral("--test-command"),
                                              QStringLiteral("screenshot|") + name + u'|' + shot,
                                              QStringLiteral("--test-command"), QStringLiteral("status|") + status },
            home.path("home"), 600000))
        return std::nullopt;
    while (!QFile::exists(status) && trip.elapsed() < kLimitMs)
        QThread::msleep(2);
    *roundTripMs = trip.elapsed();
    if (!QFile::exists(status))
        return std::nullopt;
    return QFile::exists(shot);
}

/// Clicks `button` and waits for the window `dialog`: the time to it, and the longest round trip
/// of the polls meanwhile; then clicks `cancel` and waits for the dialog to go.
bool timeDialog(
    const Home& home, const char* button, const char* dialog, const char* cancel, Series& shown, Series& longestTrip)
{
    QElapsedTimer clock;
    clock.start();
    ask(home, QStringLiteral("click|") + QLatin1String(button));
    qint64 longest = 0;
    for (;;) {
        qint64 trip = 0;
        const std::optional<bool> shows = showsWindow(home, QLatin1String(dialog), &trip);
        longest = std::max(longest, trip);
        if (shows && *shows)
            break;
        if (clock.elapsed() > kLimitMs)
            return false;
    }
    shown.add(double(clock.elapsed()));
    longestTrip.add(double(longest));
    ask(home, QStringLiteral("click|") + QLatin1String(cancel));
    qint64 trip = 0;
    for (std::optional<bool> shows = true; !shows || *shows; shows = showsWindow(home, QLatin1String(dialog), &trip))
        if (clock.elapsed() > 2 * kLimitMs)
            return false;
    return true;
}

/// The plain program: the ids of every live document in the list's order (newest first).
double plainIds(const QString& database, int* rows)
{
    QElapsedTimer clock;
    clock.start();
    sqlite3* db = nullptr;
    *rows = 0;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db,
                "SELECT \"pk\" FROM \"DocumentSchema\" WHERE \"deleted_\" IS NOT 1 AND \"archived\" IS NOT 1 ORDER BY "
                "\"date\" DESC, \"uid\"",
                -1, &st, nullptr)
            == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                ++*rows;
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return double(clock.nsecsElapsed()) / 1e6;
}

struct App {
    QProcess process;
    const Home& home;
    explicit App(const Home& h, const QString& package)
        : home(h)
    {
        process.setProcessEnvironment(home.environment());
        process.setWorkingDirectory(home.path("home"));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral(QUORVEL_EXECUTABLE), { package });
    }
    /// Until the window shows its list and answers within 100 ms.
    bool waitAnswering()
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kLimitMs && process.state() != QProcess::NotRunning) {
            const std::optional<Answer> a = ask(home);
            if (a && a->window && !a->spinner && a->listed > 0 && a->roundTripMs <= 100)
                return true;
            QThread::msleep(20);
        }
        return false;
    }
    ~App()
    {
        ask(home, QStringLiteral("quit"));
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    QCoreApplication app(argc, argv);
    QTemporaryDir packageDir;
    const QString package = packageDir.filePath(QStringLiteral("Bench.quorvel"));
    writeSyncPackage(package, kDocuments);
    Home home;
    {
        // Fills the store, so the measured launch opens it as a restart does.
        App first(home, package);
        if (!first.waitAnswering()) {
            std::fprintf(stderr, "bench_app_outputs: the first launch did not answer\n");
            return 1;
        }
    }
    Series exportShown, exportTrip, reportShown, reportTrip, floor;
    App measured(home, package);
    if (!measured.waitAnswering()) {
        std::fprintf(stderr, "bench_app_outputs: the window did not answer\n");
        return 1;
    }
    // The dashboard reads the list once after it shows: its job is not part of the figures.
    QThread::sleep(5);
    int rows = 0;
    for (int run = 0; run < kRuns; ++run) {
        if (!timeDialog(home, "exportButton", "ZRExportController", "cancel", exportShown, exportTrip)) {
            std::fprintf(stderr, "bench_app_outputs: the export's dialog did not show or go\n");
            return 1;
        }
        if (!timeDialog(home, "reportButton", "ZRReportController", "cancelButton", reportShown, reportTrip)) {
            std::fprintf(stderr, "bench_app_outputs: the report's dialog did not show or go\n");
            return 1;
        }
        floor.add(plainIds(home.database(), &rows));
        std::printf("round %d: export dialog %.0f ms (longest poll %.0f ms), report dialog %.0f ms (longest poll "
                    "%.0f ms), plain ids of %d documents %.1f ms\n",
            run + 1, exportShown.values.back(), exportTrip.values.back(), reportShown.values.back(),
            reportTrip.values.back(), rows, floor.values.back());
        std::fflush(stdout);
    }
    printRatio("export clicked until its dialog shows", exportShown, floor, "ms");
    printRatio("the longest poll meanwhile", exportTrip, floor, "ms");
    printRatio("report clicked until its dialog shows", reportShown, floor, "ms");
    printRatio("the longest poll meanwhile", reportTrip, floor, "ms");
    return 0;
}
