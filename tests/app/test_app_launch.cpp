// Start-up and the library-opening policy of the application delegate, driven in process with
// real packages in a temporary folder.
#include "app_test_fixture.h"

#include "app/new_library_files.h"
#include "foundation/json_value.h"
#include "foundation/notification_center.h"
#include "library/library_creation.h"
#include "library/library_data_folder.h"
#include "library/sync_info_file.h"
#include "log_capture.h"
#include "settings/default_templates.h"
#include "sync/transaction.h"
#include "ui/window/library_window.h"
#include "zimkit/defaults.h"
#include "zimkit/file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QTest>
#include <QWindow>

namespace {

/// Every file below `folder`, relative to it, sorted.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // QDirIterator promises no order.
    files.sort();
    return files;
}

} // namespace

TEST_F(AppFixture, RegisteredDefaultsAnswerReadsWithoutBeingStored)
{
    EXPECT_TRUE(zrDefaultsBool(QStringLiteral("showWindowTitle")));
    EXPECT_TRUE(zrDefaultsBool(QStringLiteral("ZRPDFAutoScales")));
    EXPECT_EQ(zrDefaultsValue(QStringLiteral("recoPages")).toInt(), 3);
    EXPECT_FALSE(zrDefaultsBool(QStringLiteral("ShowUnconfirmed")));
    // The fixture's version "2.1b3" is a beta.
    EXPECT_TRUE(zrDefaultsBool(QStringLiteral("Beta")));
    // Reading a registered default must not write it. QSettings sees only stored values, so it
    // knows neither key although both reads above answered.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("showWindowTitle")));
    EXPECT_FALSE(QSettings().contains(QStringLiteral("Beta")));
    // A stored value wins over the registered one.
    QSettings().setValue(QStringLiteral("showWindowTitle"), false);
    EXPECT_FALSE(zrDefaultsBool(QStringLiteral("showWindowTitle")));
}

TEST_F(AppFixture, ClientAndDeviceIdentifiersSurviveASecondLaunch)
{
    // Covers both ways an identifier can be lacking: did is stored but empty, while cid is not set
    // by the test at all. Making the delegate must fill in both.
    QSettings().setValue(QStringLiteral("did"), QString());
    makeDelegate();
    const QString cid = QSettings().value(QStringLiteral("cid")).toString();
    const QString did = ZRAppDelegate::deviceId();
    EXPECT_EQ(cid.size(), 26);
    EXPECT_EQ(did.size(), 26) << "an empty did is replaced";
    // The first delegate has to be gone before the next is made, as after quitting; the settings
    // are what carries the identifiers over.
    delegate.reset();
    makeDelegate();
    EXPECT_EQ(QSettings().value(QStringLiteral("cid")).toString(), cid);
    EXPECT_EQ(ZRAppDelegate::deviceId(), did);
}

TEST_F(AppFixture, FirstLaunchShowsTheFirstLaunchWindowAndOpensNothing)
{
    makeDelegate();
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(delegate->setupDone());
    ASSERT_TRUE(delegate->fleWindow());
    EXPECT_TRUE(delegate->fleWindow()->isVisible());
    // With no library remembered, the start must not even begin an opening.
    EXPECT_FALSE(delegate->documentController()->isCurrentlyOpening());
    EXPECT_TRUE(QSettings().value(QStringLiteral("FirstLaunchCheck")).toBool());
}

TEST_F(AppFixture, AltHeldWhileStartingShowsTheChooserInsteadOfTheLastLibrary)
{
    // A real library is remembered, so a start without the key would reopen it and the test would
    // not pass by lack of a library.
    const QString path = makeLibrary(QStringLiteral("Last"));
    QSettings().setValue(ZRLibraryController::lastOpenDocumentUrlKey(), QUrl::fromLocalFile(path).toString());
    makeDelegate();
    // The key goes through the window system, as a held key does.
    QWindow keyboard;
    // Key events need a window to go to, and it must be exposed before the key is pressed.
    keyboard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&keyboard));
    // Released only after the launch call, so that the key counts as held at the moment the
    // delegate looks.
    QTest::keyPress(&keyboard, Qt::Key_Alt, Qt::AltModifier);
    delegate->applicationDidFinishLaunching();
    QTest::keyRelease(&keyboard, Qt::Key_Alt);
    ASSERT_TRUE(delegate->chooserPanel());
    EXPECT_TRUE(delegate->chooserPanel()->isVisible());
    EXPECT_FALSE(delegate->documentController()->isCurrentlyOpening());
    EXPECT_EQ(openLibrary(), nullptr);
    delegate->chooserPanel()->reject();
}

TEST_F(AppFixture, ARememberedLibraryThatIsGoneFailsAndShowsTheFirstLaunchWindow)
{
    // The address points into the temporary folder, but no package was ever made there.
    QSettings().setValue(ZRLibraryController::lastOpenDocumentUrlKey(),
        QUrl::fromLocalFile(packagePath(QStringLiteral("Gone"))).toString());
    makeDelegate();
    delegate->applicationDidFinishLaunching();
    // The opening is tried in the event loop, so its failure is known only once the controller is
    // no longer opening.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !delegate->documentController()->isCurrentlyOpening(); }, 5000));
    EXPECT_EQ(openLibrary(), nullptr);
    EXPECT_TRUE(delegate->fleWindow()->isVisible());
    EXPECT_TRUE(presentedErrors.isEmpty()) << "the launch shows the first-launch window, not the error";
}

TEST_F(AppFixture, CreationWritesThePackageAndOpensItsWindowAndQuitAndStartReopenIt)
{
    makeDelegate();
    // The locale decides the currency and the tax rates checked below: EUR with 19 and 7.
    StateCreate state(QLocale(QLocale::German, QLocale::Germany));
    const QString path = packagePath(QStringLiteral("Neu"));
    ASSERT_TRUE(prepareLibraryPackage(path));
    // The creation files are on disk when this returns, which is why they can be read without
    // waiting. The opening goes on in the event loop.
    delegate->createLibrary(path, state);

    // The files of creation, before the opening adds this machine's own.
    const std::optional<SyncInfoFile> info = readInfoFile(path);
    ASSERT_TRUE(info);
    // The first transaction lies under the client id that the info file names as creator, so the
    // path can be built only after that file is read.
    const QString first = QStringLiteral("transactions/") + info->createClientId + QStringLiteral("/1/0.dat");
    QFile transaction(QDir(path).filePath(first));
    ASSERT_TRUE(transaction.open(QIODevice::ReadOnly));
    const std::optional<SyncTransaction> read = readTransaction(transaction.readAll());
    ASSERT_TRUE(read);
    // The order matters to the reads that follow: the settings come first, the record for this
    // device second.
    ASSERT_EQ(read->changes.size(), 2u);
    const JsonObject& settings = read->changes[0].toObject();
    const JsonObject& local = read->changes[1].toObject();
    EXPECT_EQ(settings.value(QStringLiteral("_id")).toString(), QStringLiteral("00000000000000000000000001"));
    EXPECT_EQ(settings.value(QStringLiteral("_type")).toString(), QStringLiteral("settings"));
    EXPECT_EQ(settings.value(QStringLiteral("sCurrency")).toString(), QStringLiteral("EUR"));
    EXPECT_EQ(settings.value(QStringLiteral("sTaxRates")).toObject().keys(),
        (QStringList { QStringLiteral("19"), QStringLiteral("7") }));
    EXPECT_EQ(settings.value(QStringLiteral("sTemplateExport")).toString(), defaultTemplateExport());
    EXPECT_EQ(settings.value(QStringLiteral("sTemplateReference")).toString(), defaultTemplateReference());
    EXPECT_EQ(settings.value(QStringLiteral("sTemplatePDFTopRight")).toString(), defaultTemplatePDFTopRight());
    EXPECT_FALSE(settings.value(QStringLiteral("sShowReference")).toBool());
    EXPECT_EQ(local.value(QStringLiteral("_type")).toString(), QStringLiteral("local"));
    // The settings have a fixed id, while this record carries the device id and so belongs to one
    // machine.
    EXPECT_EQ(local.value(QStringLiteral("_id")).toString(), ZRAppDelegate::deviceId());
    EXPECT_TRUE(local.value(QStringLiteral("lExportXLS")).toBool());

    ASSERT_TRUE(waitForOpenLibrary());
    EXPECT_EQ(openLibrary()->fileUrl(), path);
    ASSERT_TRUE(delegate->windowControllerFor(openLibrary()));
    EXPECT_TRUE(delegate->windowControllerFor(openLibrary())->libraryWindow()->isVisible());
    EXPECT_TRUE(filesBelow(path).contains(QStringLiteral("README.txt")));
    EXPECT_TRUE(filesBelow(path).contains(first));

    // Quit closes the library and removes the temporary folder; the next start reopens it.
    const QString temp = zrPrivateTempFolder();
    delegate->applicationShouldTerminate();
    // Quitting closes the library before the call returns; no wait is needed here, unlike after
    // closing a window.
    EXPECT_EQ(ZRQuorvelLibrary::currentLibrary(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(temp));
    delegate.reset();
    makeDelegate();
    // No path is passed on: the second start finds the library through the address remembered in
    // the settings.
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(waitForOpenLibrary());
    EXPECT_EQ(openLibrary()->fileUrl(), path);
    EXPECT_FALSE(delegate->fleWindow()->isVisible());
}

TEST_F(AppFixture, FilesWaitForALibraryAndOnlyTheLastOfSeveralLibrariesOpens)
{
    makeDelegate();
    StateCreate state;
    const QString one = packagePath(QStringLiteral("One"));
    const QString two = packagePath(QStringLiteral("Two"));
    for (const QString& path : { one, two }) {
        ASSERT_TRUE(prepareLibraryPackage(path));
        // Writes the packages without opening them, so the delegate still has no library when the
        // file arrives.
        writeNewLibraryFiles(path, state);
    }
    const QString pdf = folder.filePath(QStringLiteral("receipt.pdf"));
    QFile(pdf).open(QIODevice::WriteOnly);

    LogCapture log;
    bool manualImport = false;
    QVObserverToken selection = QVNotificationCenter::defaultCenter().addObserver(
        QStringLiteral("NOTIFICATION_shouldSelectTreeNode"), [&](const QVNotification& notification) {
            // Each selection overwrites the flag, so it tells whether the latest one was the
            // recent filter, the sign used here that the file has reached the import.
            manualImport = notification.object == QStringLiteral("filter/recent");
        });
    delegate->applicationOpenFiles({ pdf });
    // The file is kept as one waiting block, which runs when a library is open; the count is back
    // at 0 further down.
    EXPECT_EQ(delegate->pendingBlockCount(), 1) << "no library yet: the file waits";
    EXPECT_TRUE(delegate->fleWindow()->isVisible());

    delegate->applicationOpenFiles({ one, two });
    ASSERT_TRUE(waitForOpenLibrary());
    EXPECT_EQ(openLibrary()->fileUrl(), two);
    // The first library was not opened and closed again in passing: the controller holds one
    // document, the last of the list.
    EXPECT_EQ(delegate->documentController()->documents().size(), 1);
    // The waiting block runs some time after the library is open, so its message is waited for
    // before the pending count is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("1 file(s)")); }, 5000));
    EXPECT_EQ(delegate->pendingBlockCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return manualImport; }, 5000)) << "the file went to the library's import";
}

TEST_F(AppFixture, ClosingTheLibraryWindowClosesTheLibraryAndShowsTheFirstLaunchWindow)
{
    makeDelegate();
    StateCreate state;
    const QString path = packagePath(QStringLiteral("Closing"));
    ASSERT_TRUE(prepareLibraryPackage(path));
    delegate->createLibrary(path, state);
    ASSERT_TRUE(waitForOpenLibrary());
    ZRQuorvelWindowController* controller = delegate->windowControllerFor(openLibrary());
    ASSERT_TRUE(controller);
    // Closing the window is the only step taken; the library must follow by itself through the
    // event loop, and the first-launch window must return.
    controller->libraryWindow()->close();
    ASSERT_TRUE(QTest::qWaitFor([this] { return openLibrary() == nullptr; }, 5000));
    EXPECT_EQ(ZRQuorvelLibrary::currentLibrary(), nullptr);
    EXPECT_TRUE(delegate->fleWindow()->isVisible());
    // The recent list now offers it.
    ASSERT_EQ(delegate->recentDocuments().size(), 1);
    // The entry carries the package path under this key, the same path the library was created
    // with.
    EXPECT_EQ(delegate->recentDocuments().first().value(QStringLiteral("path")).toString(), path);
}
