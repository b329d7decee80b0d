// The real program, quit while it imports PDFs that keep poppler busy for a long time in one call:
// it ends within seconds, keeps the documents it had acknowledged, and leaves the files it was
// importing where they were.
#include "app/new_library_files.h"
#include "hostile_pdfs.h"
#include "library/library_creation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <unistd.h>

namespace {

// Drives the real executable in a home folder of its own. start() launches the main instance;
// everything asked of it later goes through forward(), a second short-lived process that hands its
// arguments over. state() and waitForState() are built on that, so they also show that the
// instance still answers.
class RunningApp {
public:
    explicit RunningApp(const QString& home)
        : m_home(home)
    {
        // Starts from the system's environment and redirects the folders below, so that both
        // starts share one configuration and runtime folder, and the user's own are left alone.
        m_environment = QProcessEnvironment::systemEnvironment();
        const QStringList folders { QStringLiteral(".config"), QStringLiteral(".local/share"), QStringLiteral(".cache"),
            QStringLiteral("run") };
        for (const QString& folder : folders)
            QDir().mkpath(QDir(home).filePath(folder));
        // The XDG rules require the runtime folder to be accessible to its owner only.
        QFile::setPermissions(QDir(home).filePath(QStringLiteral("run")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment.insert(QStringLiteral("HOME"), home);
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(folders[0]));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(folders[1]));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(home).filePath(folders[2]));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(home).filePath(folders[3]));
        m_environment.insert(QStringLiteral("QUORVEL_TEST_COMMANDS"), QStringLiteral("1"));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Keeps the program from finding the desktop's session bus through the inherited address.
        m_environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }
    // A failed ASSERT leaves the test early with the program still running. It is killed and
    // waited for here, before the temporary home, declared earlier and so destroyed later, is
    // removed.
    ~RunningApp()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    void start(const QStringList& arguments)
    {
        m_process.setProcessEnvironment(m_environment);
        m_process.setWorkingDirectory(m_home);
        // Errors go to the test's own output, while standard output is thrown away.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(QUORVEL_EXECUTABLE), arguments);
        ASSERT_TRUE(m_process.waitForStarted(20000));
    }

    /// A second start with `arguments`, forwarded to the running instance.
    bool forward(const QStringList& arguments) const
    {
        QProcess second;
        second.setProcessEnvironment(m_environment);
        second.setWorkingDirectory(m_home);
        second.start(QStringLiteral(QUORVEL_EXECUTABLE), arguments);
        // True needs all three: an end within 30 seconds, no crash, and exit code 0.
        return second.waitForFinished(30000) && second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
    }

    /// The running instance's state (the "dump" test command); empty when it does not answer.
    QJsonObject state() const
    {
        const QString file = QDir(m_home).filePath(QStringLiteral("state.json"));
        // The previous answer is removed first, so a file that exists afterwards must be the new
        // one.
        QFile::remove(file);
        if (!forward({ QStringLiteral("--test-command"), QStringLiteral("dump|") + file }))
            return {};
        QFile written(file);
        if (!QTest::qWaitFor([&] { return written.exists(); }, 10000) || !written.open(QIODevice::ReadOnly))
            return {};
        // A file read while only partly written does not parse and gives an empty object, which
        // callers treat as no answer.
        return QJsonDocument::fromJson(written.readAll()).object();
    }

    // Each round starts a process through state(), and the time is checked only between rounds, so
    // the wait can run somewhat past `ms`. An empty state never reaches `matches`.
    bool waitForState(const std::function<bool(const QJsonObject&)>& matches, int ms = 60000) const
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms) {
            const QJsonObject now = state();
            if (!now.isEmpty() && matches(now))
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    QProcess& process() { return m_process; }

private:
    QString m_home;
    QProcessEnvironment m_environment;
    QProcess m_process;
};

// A missing count gives -1, which satisfies neither "== 0" nor ">= 1", so an incomplete state
// cannot pass for an idle or a busy one.
int importsOf(const QJsonObject& state) { return state.value(QStringLiteral("library"))["imports"].toInt(-1); }
qsizetype documentsOf(const QJsonObject& state) { return state.value(QStringLiteral("documents")).toArray().size(); }
bool isLoaded(const QJsonObject& state)
{
    const QJsonObject library = state.value(QStringLiteral("library")).toObject();
    // A missing "loading" entry counts as still loading, so the wait goes on instead of ending too
    // early.
    return !library.isEmpty() && !library.value(QStringLiteral("loading")).toBool(true);
}

/// CPU seconds used so far by process `pid` and its running children (where the imports' PDF work may run).
double cpuSecondsOf(qint64 pid)
{
    // The process name may itself hold blanks and parentheses, so the fields are split only after
    // the last ")". Counted from zero, the parent is then field 1, and user and system time are
    // fields 11 and 12. A stat that could not be read is empty and gives 0 ticks.
    const auto ticksOf = [](const QByteArray& stat, qint64* parent) {
        // After the name in parentheses: state, parent, … with user and system time at 12 and 13.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return 0.0;
        if (parent)
            *parent = fields[1].toLongLong();
        return double(fields[11].toLongLong() + fields[12].toLongLong());
    };
    const auto statOf = [](const QString& process) {
        QFile file(QStringLiteral("/proc/%1/stat").arg(process));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    double ticks = ticksOf(statOf(QString::number(pid)), nullptr);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        // Reset for each entry, because ticksOf() leaves it untouched when the stat is too short.
        qint64 parent = 0;
        const double child = ticksOf(statOf(entry), &parent);
        // Only direct children are added, and one that has ended drops out, so the sum can also
        // fall between two calls.
        if (parent == pid)
            ticks += child;
    }
    // Ticks become seconds: at 100 ticks per second, 400 ticks are 4.0.
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // EXPECT and not ASSERT, because the function returns a value. The path comes back even after
    // a failure, which is then already recorded.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << path.toStdString();
    return path;
}

} // namespace

TEST(AppQuitDuringImport, QuitAndQuitSignalsEndTheAppWhileAnImportIsInsideOnePopplerCall)
{
    // Four pages of 255 MiB of content each: reading their text is one call of about twenty seconds
    // here, and the recognition draws each page for seconds more. Two such files keep the import
    // queue busy for minutes.
    const QByteArray slow
        = hostilePdf({ { 0, 0, false, 255 }, { 0, 0, false, 255 }, { 0, 0, false, 255 }, { 0, 0, false, 255 } });
    const QByteArray receipt = [] {
        QFile seed(QStringLiteral(QUORVEL_TEST_FIXTURES "/../../fuzz/seeds/pdf_text/lines.pdf"));
        // A seed that cannot be opened gives empty bytes, caught by the assertion just after.
        return seed.open(QIODevice::ReadOnly) ? seed.readAll() : QByteArray();
    }();
    ASSERT_FALSE(receipt.isEmpty());

    struct Case {
        const char* what;
        std::function<void(RunningApp&)> quit;
    };
    // The signals go straight to the process, while the command arrives through a second start.
    // Its result is ignored, as only the end of the main process counts.
    const QList<Case> cases {
        { "SIGTERM", [](RunningApp& app) { ::kill(pid_t(app.process().processId()), SIGTERM); } },
        { "SIGHUP", [](RunningApp& app) { ::kill(pid_t(app.process().processId()), SIGHUP); } },
        { "the Quit command",
            [](RunningApp& app) {
                app.forward({ QStringLiteral("--test-command"), QStringLiteral("quit") });
            } },
    };
    for (const Case& c : cases) {
        // A new home for each case, so no settings, library or running instance carries over.
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString package = QDir(home.path()).filePath(QStringLiteral("Books.quorvel"));
        ASSERT_TRUE(prepareLibraryPackage(package));
        StateCreate created;
        writeNewLibraryFiles(package, created);
        const QString files = QDir(home.path()).filePath(QStringLiteral("files"));
        ASSERT_TRUE(QDir().mkpath(files));
        const QString kept = writeFile(QDir(files).filePath(QStringLiteral("receipt.pdf")), receipt);
        const QStringList slowFiles { writeFile(QDir(files).filePath(QStringLiteral("slow-1.pdf")), slow),
            writeFile(QDir(files).filePath(QStringLiteral("slow-2.pdf")), slow) };

        {
            RunningApp app(home.path());
            app.start({ package });
            ASSERT_TRUE(app.waitForState(isLoaded)) << c.what;
            // Acknowledged: imported and listed before the slow files come.
            ASSERT_TRUE(app.forward({ kept })) << c.what;
            // The receipt must be listed and the queue empty before the slow files come; otherwise
            // its import could be among those cut off.
            ASSERT_TRUE(app.waitForState([](const QJsonObject& s) { return documentsOf(s) == 1 && importsOf(s) == 0; }))
                << c.what;
            // Taken once the receipt is done, so that only work on the slow files counts towards
            // the four seconds.
            const double before = cpuSecondsOf(app.process().processId());
            ASSERT_TRUE(app.forward(slowFiles)) << c.what;
            ASSERT_TRUE(app.waitForState([](const QJsonObject& s) { return importsOf(s) >= 1; })) << c.what;
            // Past the checks every PDF gets and well into reading the first file's text.
            ASSERT_TRUE(QTest::qWaitFor([&] { return cpuSecondsOf(app.process().processId()) - before > 4; }, 120000))
                << c.what;
            // Asked once more just before quitting: had the imports already ended, a quick exit
            // would prove nothing.
            ASSERT_GE(importsOf(app.state()), 1) << c.what;
            QElapsedTimer quitting;
            quitting.start();
            c.quit(app);
            // The wait is much longer than the 10 seconds allowed below, so a slow exit is
            // reported as slow and not as one that never came.
            const bool ended = QTest::qWaitFor([&] { return app.process().state() == QProcess::NotRunning; }, 90000);
            ASSERT_TRUE(ended) << c.what;
            EXPECT_LT(quitting.elapsed(), 10000) << c.what << ": the app ends within seconds";
            // A process ended by an unhandled signal would be a CrashExit, so this also shows that
            // the program handles SIGTERM and SIGHUP itself.
            EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit) << c.what;
            EXPECT_EQ(app.process().exitCode(), 0) << c.what;
        }
        for (const QString& file : slowFiles)
            EXPECT_TRUE(QFile::exists(file)) << c.what << ": a file whose import was cut off stays";

        // The next start shows the acknowledged document, and nothing of the imports cut off.
        RunningApp again(home.path());
        // The same home and package as before, after the block above has ended the first instance,
        // so this start reads what that one left on disk.
        again.start({ package });
        ASSERT_TRUE(again.waitForState(isLoaded)) << c.what;
        const QJsonObject after = again.state();
        // None would mean that the acknowledged receipt was lost; more than one, that a cut-off
        // import left a document behind.
        EXPECT_EQ(documentsOf(after), 1) << c.what << QJsonDocument(after).toJson().constData();
        ::kill(pid_t(again.process().processId()), SIGTERM);
        // Waits for the end so that the program has stopped using the home before it is removed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return again.process().state() == QProcess::NotRunning; }, 30000));
    }
}
