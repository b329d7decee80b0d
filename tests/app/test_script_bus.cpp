// The scripting interface on a private session bus, asked by the real quorvel command line.
#include "app/script_dbus_service.h"
#include "event_wait.h"
#include "import/script_library_fixture.h"
#include "notification_test_bus.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

// An exit code of -1 stands for a program that crashed or was killed, so it cannot be mistaken for
// a regular failure with 1.
struct Finished {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

/// Runs `program` with the bus as its session bus; this thread's event loop keeps answering calls.
Finished run(const QString& program, const QStringList& arguments, const QString& busAddress)
{
    QProcess process;
    // The child inherits the normal environment, such as PATH, and only the bus address and the
    // platform plugin are replaced. The address keeps it off the user's own session bus, and the
    // offscreen plugin spares it a display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // QProcess::waitForFinished() would not do here: it blocks this thread, which also has to
    // answer the child's D-Bus calls, and both sides would wait for each other.
    EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000));
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
        process.readAllStandardError() };
}

Finished quorvel(const QStringList& arguments, const QString& busAddress)
{
    // QStringLiteral works at compile time, so the macro has to expand to a string literal.
    return run(QStringLiteral(QUORVEL_EXECUTABLE), arguments, busAddress);
}

} // namespace

TEST(ScriptBus, CommandLineExportsAndImportsThroughTheRunningInstance)
{
    if (!PrivateBus::available() || QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "needs dbus-daemon and python3";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    ScriptLibrary fixture;
    // The service gets a function that looks the library up, not a fixed pointer. The fixture is
    // declared first and so outlives the service.
    ZRScriptService service([&] { return fixture.library(); });
    ASSERT_TRUE(service.registerOn(bus.connect()));

    const Finished documents = quorvel({ QStringLiteral("--export") }, bus.address());
    ASSERT_EQ(documents.exitCode, 0) << documents.err.constData();
    // The match has no space after the colon, so it also relies on the compact form of the JSON.
    EXPECT_TRUE(documents.out.contains("\"title\":\"live\""));
    EXPECT_FALSE(documents.out.contains("\"type\""));

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("tags.plist"));
    const Finished plist
        = quorvel({ QStringLiteral("--export"), QStringLiteral("TagSchema"), QStringLiteral("--format"),
                      QStringLiteral("plist"), QStringLiteral("--file"), file },
            bus.address());
    ASSERT_EQ(plist.exitCode, 0) << plist.err.constData();
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_EQ(plist.out.trimmed(), bytes.trimmed()) << "the answer is what the file holds";
    // Python's plistlib serves as an independent reader of the file. It prints the type and then
    // the sorted titles, so "tags gone,kept" does not depend on the order of the items.
    const Finished python = run(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                           "print(d['type'], ','.join(sorted(i['title'] for i in d['items'])))"),
            file },
        bus.address());
    EXPECT_EQ(python.out.trimmed(), QByteArray("tags gone,kept")) << python.err.constData();

    // "title" is not accepted as a date type. The option is spelled --date-type, but the message
    // is expected to name the dateType key.
    const Finished badDate = quorvel(
        { QStringLiteral("--export"), QStringLiteral("--date-type"), QStringLiteral("title") }, bus.address());
    EXPECT_EQ(badDate.exitCode, 1);
    EXPECT_TRUE(badDate.err.contains("dateType")) << badDate.err.constData();

    const Finished mail = quorvel({ QStringLiteral("--import"), QStringLiteral("Subject: Hi\n\nBody"),
                                      QStringLiteral("--import-type"), QStringLiteral("mail") },
        bus.address());
    EXPECT_EQ(mail.exitCode, 0) << mail.err.constData();
    bool queued = false;
    // The mail only has to be queued, not fully imported. The cast passes over operations of other
    // kinds, and one import with the mail type is enough.
    for (const auto& operation : fixture.module().importQueue()->operations())
        if (auto* import = dynamic_cast<ZRImportOperation*>(operation.get()))
            queued = queued || import->importUTI == QLatin1String("com.apple.mail.email");
    EXPECT_TRUE(queued);

    // A lone opening brace is incomplete JSON, so the failure has to travel back over the bus and
    // become exit code 1.
    const Finished badJson = quorvel(
        { QStringLiteral("--import"), QStringLiteral("{"), QStringLiteral("--import-type"), QStringLiteral("json") },
        bus.address());
    EXPECT_EQ(badJson.exitCode, 1);
}

TEST(ScriptBus, AnyClientSeesTheInterfaceSignatures)
{
    if (!PrivateBus::available() || QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty())
        GTEST_SKIP() << "needs dbus-daemon and gdbus";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    ScriptLibrary fixture;
    ZRScriptService service([&] { return fixture.library(); });
    ASSERT_TRUE(service.registerOn(bus.connect()));
    const QStringList call { QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
        ZRScriptService::serviceName(), QStringLiteral("--object-path"), ZRScriptService::objectPath(),
        QStringLiteral("--method") };

    // gdbus reads its arguments as GVariant text, where angle brackets wrap a value as a variant.
    // The filter asks for paid documents from 1 March 2024 on, which keeps "live" and drops
    // "early".
    const Finished paid = run(QStringLiteral("gdbus"),
        call
            + QStringList { ZRScriptService::interfaceName() + QStringLiteral(".Export"), QString(),
                QStringLiteral("{'paid': <true>, 'from': <'2024-03-01'>}") },
        bus.address());
    ASSERT_EQ(paid.exitCode, 0) << paid.err.constData();
    EXPECT_TRUE(paid.out.contains("live")) << paid.out.constData();
    EXPECT_FALSE(paid.out.contains("early"));

    // The outer angle brackets again mark a variant; the markup inside the quotes is the content
    // to import.
    const Finished html = run(QStringLiteral("gdbus"),
        call
            + QStringList { ZRScriptService::interfaceName() + QStringLiteral(".Import"),
                QStringLiteral("<'<p>x</p>'>"), QStringLiteral("html") },
        bus.address());
    EXPECT_EQ(html.exitCode, 0) << html.err.constData();

    const Finished refused = run(QStringLiteral("gdbus"),
        call
            + QStringList { ZRScriptService::interfaceName() + QStringLiteral(".Export"), QString(),
                QStringLiteral("{'dateType': <'notes'>}") },
        bus.address());
    // The exit code here is that of gdbus, so it is only required to differ from zero; the error
    // name in its output shows that the service itself refused.
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.err.contains("de.vantrel.Quorvel.Error.Failed")) << refused.err.constData();
}

// The bus runs but nothing is registered on it. The command line must then report this and exit,
// and not hang waiting for an answer.
TEST(ScriptBus, NoRunningInstanceExitsWithOne)
{
    if (!PrivateBus::available())
        GTEST_SKIP() << "needs dbus-daemon";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    const Finished none = quorvel({ QStringLiteral("--export") }, bus.address());
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains("not running")) << none.err.constData();
}
