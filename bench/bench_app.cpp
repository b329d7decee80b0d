// The real application on a package of 50,000 documents, timed from outside. The package is
// written with the app's transaction writer (sync_package.h); each launch starts the quorvel
// executable on it from a home of its own and polls it through its test channel ("status" over
// the single-instance socket):
// - spinner gone: the first answer in which the library window shows without its loading overlay;
// - list shown: the first answer in which the list shows its rows;
// - answering: the first answer after that which came back within 100 ms (the window is free);
// - the process's resident memory then and 10 s later, and its peak;
// - a search typed into the window's search field until the list shows its one document: the
//   keys sent at once (one turn of the app's event loop), and, in a third launch, one at a time
//   with each key's list awaited, as a user types.
// "New machine" starts with an empty private data folder, so the store is rebuilt from the
// package; "restart" starts again on the store the previous launch left.
// Floors measured in the same run: a plain Qt program (this executable with --plain-window) that
// opens the store's SQLite file, fetches the list's columns of every live document and shows them
// in a table view, timed until it is shown, and its memory then; for a new machine the plain
// rebuild of plain_rebuild.h first. The search's floor is the plain SQLite query of the title (for
// the keys one at a time, that query for each prefix). Every poll of a search waits for its answer.
// QUORVEL_BENCH_DOCUMENTS scales the package down, QUORVEL_BENCH_RUNS sets the launches (3).
// Runs offscreen unless QT_QPA_PLATFORM says otherwise (xcb under xvfb-run). QUORVEL_BENCH_WRAPPER
// runs the app under a profiler (e.g. "heaptrack -o /tmp/app"); its figures then include the
// profiler's cost. QUORVEL_BENCH_PROFILE_CONTROL names that profiler's control fifo, so that it
// records the searches alone (perf record -D -1 --control fifo:<it>).
#include "app_process.h"
#include "foundation/log.h"
#include "plain_rebuild.h"
#include "sync_package.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const int kDocuments = benchSetting("QUORVEL_BENCH_DOCUMENTS", 50000);
const int kRuns = benchSetting("QUORVEL_BENCH_RUNS", 3);
// A round trip within this shows a main thread that is free.
constexpr qint64 kAnsweringMs = 100;
// How long a poll of the search waits for its answer.
constexpr int kAnswerWaitMs = 10000;
// The one title with this number: the package's numbers have at most five digits.
QString searchTerm() { return QString::number(kDocuments - 1); }

// The plain program's list: the columns a list row shows.
struct PlainRow {
    QString title;
    qint64 date = 0;
    QString gross;
};

std::vector<PlainRow> plainFetch(const QString& database, const char* where)
{
    std::vector<PlainRow> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return rows;
    }
    const std::string sql
        = std::string("SELECT title, date, gross FROM \"DocumentSchema\" WHERE \"deleted_\" IS NOT 1 ") + where
        + " ORDER BY date DESC";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            PlainRow& row = rows.emplace_back();
            row.title = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            row.date = sqlite3_column_int64(st, 1);
            row.gross = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return rows;
}

class PlainModel : public QAbstractTableModel {
public:
    explicit PlainModel(std::vector<PlainRow> rows)
        : m_rows(std::move(rows))
    {
    }
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const PlainRow& row = m_rows[size_t(index.row())];
        switch (index.column()) {
        case 0:
            return row.title;
        case 1:
            return QDateTime::fromMSecsSinceEpoch(row.date).date().toString(Qt::ISODate);
        default:
            return row.gross;
        }
    }

private:
    std::vector<PlainRow> m_rows;
};

/// The floor's process: shows the store's live documents in a table, says "shown" once the
/// window has had its first turn of the event loop, and runs until it is ended.
int plainWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    PlainModel model(plainFetch(QString::fromLocal8Bit(argv[2]), ""));
    QTableView view;
    view.setModel(&model);
    view.resize(1100, 700);
    view.show();
    QTimer::singleShot(0, &app, [&model] {
        std::printf("shown %d\n", model.rowCount({}));
        std::fflush(stdout);
    });
    return app.exec();
}

struct Launch {
    double spinnerGone = -1, listShown = -1, answering = -1, search = -1;
    double searchByKey = -1; ///< the search typed one key at a time, each key's list awaited
    double rssThen = 0, rssLater = 0, peak = 0;
    double anonThen = 0, fileThen = 0; ///< the heap's and the mapped files' parts of rssThen
    Heap heapThen, heapLater; ///< where the heap is then and 10 s later
    int listed = -1;
};

/// Switches a profiler that runs the app (QUORVEL_BENCH_WRAPPER) on or off through its control
/// fifo, QUORVEL_BENCH_PROFILE_CONTROL (perf record -D -1 --control fifo:…), so that it records the
/// searches alone.
void profiler(const char* command)
{
    const QString control = qEnvironmentVariable("QUORVEL_BENCH_PROFILE_CONTROL");
    if (control.isEmpty())
        return;
    QFile fifo(control);
    if (fifo.open(QIODevice::WriteOnly)) {
        fifo.write(command);
        fifo.write("\n");
    }
}

/// Polls until the list shows a row count other than `before` (or exactly `wanted`, when given);
/// the count then, or -1 when it did not come.
int awaitListed(const Home& home, int before, int wanted = -1)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 600000) {
        const std::optional<Answer> answer = ask(home, QStringLiteral("status"), kAnswerWaitMs);
        if (answer && !answer->spinner && answer->listed >= 0
            && (wanted >= 0 ? answer->listed == wanted : answer->listed != before))
            return answer->listed;
    }
    return -1;
}

/// Starts the app on the package, measures, searches, quits. False when a step did not happen.
/// `keyByKey`: the search alone, typed one key at a time (each key sent once the list of the one
/// before it is shown), without the memory readings.
bool launch(const Home& home, const QString& package, Launch& out, bool keyByKey = false)
{
    QProcess app;
    app.setProcessEnvironment(home.environment());
    app.setWorkingDirectory(home.path("home"));
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    QStringList command = QProcess::splitCommand(qEnvironmentVariable("QUORVEL_BENCH_WRAPPER"));
    command << QStringLiteral(QUORVEL_EXECUTABLE) << package;
    app.start(command.takeFirst(), command);
    if (!app.waitForStarted())
        return false;
    const auto finish = [&app, &home] {
        ask(home, QStringLiteral("quit"));
        if (!app.waitForFinished(120000)) {
            app.kill();
            app.waitForFinished();
        }
    };
    const qint64 limitMs = 600000;
    while (out.answering < 0 && clock.elapsed() < limitMs && app.state() == QProcess::Running) {
        const std::optional<Answer> answer = ask(home);
        const double now = double(clock.elapsed());
        if (!answer || !answer->window) {
            QThread::msleep(10);
            continue;
        }
        if (!answer->spinner && out.spinnerGone < 0)
            out.spinnerGone = now;
        if (!answer->spinner && answer->listed > 0 && out.listShown < 0) {
            out.listShown = now;
            out.listed = answer->listed;
        }
        if (out.listShown >= 0 && answer->roundTripMs <= kAnsweringMs)
            out.answering = now;
        else
            QThread::msleep(10);
    }
    if (out.answering < 0) {
        std::fprintf(stderr, "bench_app: the window did not answer with its list\n");
        finish();
        return false;
    }
    if (keyByKey) {
        // As a user types: every key is its own search. The package's prefixes of the term list
        // fewer rows with every key, so a changed count is that key's list.
        profiler("enable");
        QElapsedTimer searching;
        searching.start();
        const QString term = searchTerm();
        int listed = out.listed;
        for (qsizetype i = 0; i < term.size() && listed >= 0; ++i) {
            ask(home, QStringLiteral("type-return|searchField|") + term[i]);
            listed = awaitListed(home, listed, i + 1 == term.size() ? 1 : -1);
        }
        if (listed == 1)
            out.searchByKey = double(searching.elapsed());
        profiler("disable");
        finish();
        return out.searchByKey >= 0;
    }
    out.rssThen = statusMegabytes(app.processId(), "VmRSS:");
    out.anonThen = statusMegabytes(app.processId(), "RssAnon:");
    out.fileThen = statusMegabytes(app.processId(), "RssFile:");
    out.heapThen = askHeap(home).value_or(Heap {});
    QThread::sleep(10);
    out.rssLater = statusMegabytes(app.processId(), "VmRSS:");
    out.heapLater = askHeap(home).value_or(Heap {});
    out.peak = statusMegabytes(app.processId(), "VmHWM:");

    profiler("enable");
    QElapsedTimer searching;
    searching.start();
    ask(home, QStringLiteral("type-return|searchField|") + searchTerm());
    // Each poll reads its own answer: the app runs a command after confirming it, so a poll that
    // looked at once would mostly find no answer, and the next poll would remove the one it was
    // about to get.
    while (searching.elapsed() < limitMs) {
        const std::optional<Answer> answer = ask(home, QStringLiteral("status"), kAnswerWaitMs);
        if (answer && answer->listed == 1 && !answer->spinner) {
            out.search = double(searching.elapsed());
            break;
        }
    }
    profiler("disable");
    finish();
    return out.search >= 0;
}

struct Floor {
    double shown = -1;
    double rss = 0;
};

/// The plain window on a store file, from its start until it is shown.
bool plainLaunch(const QString& self, const QString& database, Floor& out)
{
    QProcess plain;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    plain.setProcessEnvironment(env);
    plain.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    plain.start(self, { QStringLiteral("--plain-window"), database });
    const bool shown = plain.waitForReadyRead(600000) && plain.readLine().startsWith("shown");
    if (shown) {
        out.shown = double(clock.elapsed());
        out.rss = statusMegabytes(plain.processId(), "VmRSS:");
    }
    plain.kill();
    plain.waitForFinished();
    return shown;
}

double plainSearch(const QString& database, const QString& term = searchTerm())
{
    QElapsedTimer clock;
    clock.start();
    const std::string where = "AND title LIKE '%" + term.toStdString() + "%'";
    const size_t found = plainFetch(database, where.c_str()).size();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return found >= 1 && (term != searchTerm() || found == 1) ? ms : -1;
}

/// The plain query for every prefix of the term, as typing it key by key asks for them.
double plainSearchByKey(const QString& database)
{
    double sum = 0;
    for (qsizetype n = 1; n <= searchTerm().size(); ++n) {
        const double ms = plainSearch(database, searchTerm().left(n));
        if (ms < 0)
            return -1;
        sum += ms;
    }
    return sum;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--plain-window") == 0)
        return plainWindow(argc, argv);
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir packageDir;
    const QString package = packageDir.filePath(QStringLiteral("Bench.quorvel"));
    QElapsedTimer clock;
    clock.start();
    writeSyncPackage(package, kDocuments);
    std::printf("package of %d documents written in %.1f s; %d launches each\n", kDocuments,
        double(clock.elapsed()) / 1000.0, kRuns);

    struct Figures {
        Series spinnerGone, listShown, answering, rssThen, rssLater, peak, search;
        Series floorShown, floorRss, floorSearch;
    } fresh, restart;
    Series searchByKey, floorSearchByKey;
    bool failed = false;
    for (int run = 0; run < kRuns && !failed; ++run) {
        Home home;
        Launch first, again, typing;
        if (!launch(home, package, first) || !launch(home, package, again) || !launch(home, package, typing, true)) {
            failed = true;
            break;
        }
        const QString database = home.database();
        // The new machine's floor: the plain rebuild into a file of its own, then the plain window.
        QTemporaryDir plainDir;
        const QString plainDatabase = plainDir.filePath(QStringLiteral("plain.sqlite"));
        QElapsedTimer rebuild;
        rebuild.start();
        const int64_t rows = plainrebuild::rebuild(package, plainDatabase);
        const double rebuildMs = double(rebuild.elapsed());
        Floor plainFresh, plainRestart;
        if (rows <= 0 || !plainLaunch(self, plainDatabase, plainFresh) || !plainLaunch(self, database, plainRestart)) {
            std::fprintf(stderr, "bench_app: the plain program failed\n");
            failed = true;
            break;
        }
        const double searchFloor = plainSearch(database);
        const double byKeyFloor = plainSearchByKey(database);
        searchByKey.add(typing.searchByKey);
        floorSearchByKey.add(byKeyFloor);
        std::printf("run %d: restart, search typed key by key %.0f ms, plain queries of its prefixes %.0f ms\n",
            run + 1, typing.searchByKey, byKeyFloor);
        std::printf("run %d: new machine %.0f/%.0f/%.0f ms, %d listed, %.0f/%.0f MB (peak %.0f; anonymous %.0f, "
                    "files %.0f), search %.0f ms; restart %.0f/%.0f/%.0f ms, %.0f/%.0f MB (peak %.0f; anonymous "
                    "%.0f, files %.0f), search %.0f ms; plain rebuild %.0f ms, plain window %.0f/%.0f ms, %.0f MB\n",
            run + 1, first.spinnerGone, first.listShown, first.answering, first.listed, first.rssThen, first.rssLater,
            first.peak, first.anonThen, first.fileThen, first.search, again.spinnerGone, again.listShown,
            again.answering, again.rssThen, again.rssLater, again.peak, again.anonThen, again.fileThen, again.search,
            rebuildMs, plainFresh.shown, plainRestart.shown, plainRestart.rss);
        // What grows after the window answers: the heap in use (SQLite's part of it) and what the
        // allocator keeps freed, then and 10 s later.
        for (auto [name, launch] : { std::pair { "new machine", &first }, std::pair { "restart", &again } })
            std::printf("run %d, %s: heap in use %.0f -> %.0f MB (SQLite %.0f -> %.0f), kept free %.0f -> %.0f MB\n",
                run + 1, name, launch->heapThen.inUse, launch->heapLater.inUse, launch->heapThen.sqlite,
                launch->heapLater.sqlite, launch->heapThen.keptFree, launch->heapLater.keptFree);
        for (auto [figures, launch, floorMs, floorRss] :
            { std::tuple { &fresh, &first, rebuildMs + plainFresh.shown, plainFresh.rss },
                std::tuple { &restart, &again, plainRestart.shown, plainRestart.rss } }) {
            figures->spinnerGone.add(launch->spinnerGone);
            figures->listShown.add(launch->listShown);
            figures->answering.add(launch->answering);
            figures->rssThen.add(launch->rssThen);
            figures->rssLater.add(launch->rssLater);
            figures->peak.add(launch->peak);
            figures->search.add(launch->search);
            figures->floorShown.add(floorMs);
            figures->floorRss.add(floorRss);
            figures->floorSearch.add(searchFloor);
        }
    }
    for (auto [name, figures] : { std::pair { "new machine", &fresh }, std::pair { "restart", &restart } }) {
        const std::string n(name);
        printRatio((n + ", spinner gone").c_str(), figures->spinnerGone, figures->floorShown, "ms");
        printRatio((n + ", list shown").c_str(), figures->listShown, figures->floorShown, "ms");
        printRatio((n + ", window answering").c_str(), figures->answering, figures->floorShown, "ms");
        printRatio((n + ", memory then").c_str(), figures->rssThen, figures->floorRss, "MB");
        printRatio((n + ", memory 10 s later").c_str(), figures->rssLater, figures->floorRss, "MB");
        printRatio((n + ", peak memory").c_str(), figures->peak, figures->floorRss, "MB");
        printRatio((n + ", search").c_str(), figures->search, figures->floorSearch, "ms");
    }
    printRatio("restart, search typed key by key", searchByKey, floorSearchByKey, "ms");
    return failed ? 1 : 0;
}
