// Importing through the real application: the quorvel executable starts on a fresh library from a
// home of its own (app_process.h); once its window shows the empty list, the benchmark hands it N
// one-page text PDFs as a second start does when a user opens files with the app, and polls its
// test channel until the window's list shows all N. Timed from handing the files over to the list
// showing the last one. Beside it in the same run, the import module alone on the same files in
// this process (as bench_import measures it: from the call to the last transaction on disk).
// Both run on the same QUORVEL_BENCH_CPUS processors (8 unless set); QUORVEL_BENCH_DOCUMENTS sets
// N (400), QUORVEL_BENCH_RUNS the runs (3). QUORVEL_BENCH_WRAPPER runs the app under a profiler
// (e.g. "perf record -g -o /tmp/app.data"); its figures then include the profiler's cost.
//
// Nothing a run made is deleted before the last run ends: ext4 skips inodes freed in the last few
// seconds when it makes a file, so a clean-up of the previous run's thousands of files made every
// file the next run created (asset, transaction, status, the test channel's answers) scan past
// them, and that run was slow for a reason no user meets. Each run gets fresh folders; all go at
// the end. They lie under a folder of their own beside the benchmark (QUORVEL_BENCH_DIR to choose
// another), not in the shared temporary folder, and that folder is marked as a top of a directory
// hierarchy (chattr +T) where the file system allows, so each run's folders go to a part of the
// disk of their own: files deleted there a moment before by anyone (other programs' clean-ups,
// an earlier invocation) made a quarter of the import's file creations scan past them. The list is polled every
// 20 ms, each poll waiting for the app's answer: a faster poll makes the window's thread write an answer file hundreds
// of times a second.
#include "app_process.h"
#include "bench_harness.h"
#include "fresh_import_library.h"
#include "text_invoices.h"

#include "model/context_helpers.h"
#include "model/schema.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const int kDocuments = benchSetting("QUORVEL_BENCH_DOCUMENTS", 400);
const int kRuns = benchSetting("QUORVEL_BENCH_RUNS", 3);
const int kCpus = benchSetting("QUORVEL_BENCH_CPUS", 8);
constexpr qint64 kLimitMs = 600000;
constexpr int kPollMs = 20;
constexpr int kAnswerWaitMs = 10000;

/// Keeps this process (and the app it starts, which inherits it) to the first `count` processors
/// it may use. The number kept.
int keepToProcessors(int count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 0;
    cpu_set_t kept;
    CPU_ZERO(&kept);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &kept);
            ++taken;
        }
    }
    return sched_setaffinity(0, sizeof kept, &kept) == 0 ? taken : CPU_COUNT(&allowed);
}

/// Asks the file system to spread the folders made in `folder` as it does top-level ones (ext4:
/// each in a block group of its own). Whether it did.
bool markAsTopOfHierarchy(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool marked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags |= FS_TOPDIR_FL;
    marked = marked && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return marked;
}

/// The machine's load average over the last minute.
double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

/// The app on a fresh library: documents per second from handing the files over to the list
/// showing them all; below 0 when a step did not happen.
double appImport(const QStringList& paths, Home& home)
{
    const QString package = home.path("home/Bench.quorvel");
    QDir().mkpath(package);
    writeNewInfoFile(*infoFileUrl(package), qvUUID(), qvUUID());

    QProcess app;
    app.setProcessEnvironment(home.environment());
    app.setWorkingDirectory(home.path("home"));
    // The app's log (a warning per file without an embedded invoice) would drown the figures.
    app.setStandardOutputFile(QProcess::nullDevice());
    app.setStandardErrorFile(QProcess::nullDevice());
    QStringList command = QProcess::splitCommand(qEnvironmentVariable("QUORVEL_BENCH_WRAPPER"));
    command << QStringLiteral(QUORVEL_EXECUTABLE) << package;
    app.start(command.takeFirst(), command);
    if (!app.waitForStarted())
        return -1;
    const auto finish = [&app, &home] {
        ask(home, QStringLiteral("quit"));
        if (!app.waitForFinished(120000)) {
            app.kill();
            app.waitForFinished();
        }
    };
    // An empty library shows no list yet: -1 waits for the loaded window alone.
    const auto waitForList = [&](int rows) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kLimitMs && app.state() == QProcess::Running) {
            const std::optional<Answer> answer = ask(home, QStringLiteral("status"), kAnswerWaitMs);
            if (answer && answer->window && !answer->spinner && (rows < 0 || answer->listed == rows))
                return true;
            QThread::msleep(kPollMs);
        }
        return false;
    };
    if (!waitForList(-1)) {
        std::fprintf(stderr, "bench_app_import: the window did not show the library\n");
        finish();
        return -1;
    }

    QElapsedTimer clock;
    clock.start();
    ZRSingleInstance channel(home.socket());
    if (!channel.forwardToRunningInstance(
            QStringList { QStringLiteral(QUORVEL_EXECUTABLE) } + paths, home.path("home"), int(kLimitMs))
        || !waitForList(int(paths.size()))) {
        std::fprintf(stderr, "bench_app_import: the list did not show every file\n");
        finish();
        return -1;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    finish();
    return double(paths.size()) / seconds;
}

/// The import module alone on a fresh library: documents per second from the call to the last
/// transaction on disk; below 0 when not every file became a document.
double moduleImport(const QStringList& paths, FreshLibrary& fresh)
{
    if (!fresh.open())
        return -1;
    auto* module = dynamic_cast<ZRImportModule*>(fresh.library->importModule());
    auto* engine = dynamic_cast<SyncEngine*>(fresh.library->sync());
    module->configure();
    QVariantList items;
    for (const QString& path : paths)
        items.append(path);

    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    module->importFiles(items, nullptr, [&] { finished = true; });
    module->kickOffImports();
    spinUntil([&] { return finished; });
    spinUntil([&] {
        engine->waitForWrites();
        return engine->outboxCount() == 0;
    });
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const bool all = qvCount(fresh.library->moc(), DocumentSchema::schemaEntityName()) == paths.size();
    // Closed now, its files deleted only after the last run.
    fresh.library->close();
    fresh.library.reset();
    return all ? double(paths.size()) / seconds : -1;
}

} // namespace

int main(int argc, char** argv)
{
    const int cpus = keepToProcessors(kCpus);
    bench::Application app(argc, argv, "bench_app_import");
    const QString base = qEnvironmentVariable("QUORVEL_BENCH_DIR", QCoreApplication::applicationDirPath());
    QTemporaryDir runs(base + QStringLiteral("/bench_app_import-XXXXXX"));
    if (!runs.isValid()) {
        std::fprintf(stderr, "bench_app_import: cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    if (!markAsTopOfHierarchy(runs.path()))
        std::printf("the runs' folder could not be marked as a top of a hierarchy: runs may share a part of the disk "
                    "with files deleted a moment before\n");
    // Every temporary folder of this process and of the app it starts.
    qputenv("TMPDIR", QFile::encodeName(runs.path()));
    QTemporaryDir folder;
    const QStringList paths = writeTextInvoices(folder, kDocuments);
    std::printf("%d one-page text PDFs on %d processors, %d runs\n", kDocuments, cpus, kRuns);
    Series ours, floor, ratios;
    std::vector<std::unique_ptr<Home>> homes;
    std::vector<std::unique_ptr<FreshLibrary>> libraries;
    for (int run = 0; run < kRuns; ++run) {
        homes.push_back(std::make_unique<Home>());
        const double viaApp = appImport(paths, *homes.back());
        libraries.push_back(std::make_unique<FreshLibrary>());
        const double alone = moduleImport(paths, *libraries.back());
        if (viaApp <= 0 || alone <= 0) {
            std::fprintf(stderr, "bench_app_import: run %d failed\n", run + 1);
            return 1;
        }
        std::printf("run %d: app %.1f documents/s, import module %.1f documents/s, ratio %.2f, load average %.1f\n",
            run + 1, viaApp, alone, viaApp / alone, loadAverage());
        ours.add(viaApp);
        floor.add(alone);
        ratios.add(viaApp / alone);
    }
    std::printf("text PDFs imported through the app: app %.1f documents/s (%.1f-%.1f), import module %.1f "
                "documents/s (%.1f-%.1f), median ratio %.2f (app / module)\n",
        ours.median(), ours.low(), ours.high(), floor.median(), floor.low(), floor.high(), ratios.median());
    return 0;
}
