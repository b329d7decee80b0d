/*
 * Tests the settings pane that lists the folders watched for new files. The fixture puts the pane
 * in a window of its own and the tests act through the pane's methods, its table and its folder
 * dialog. Adding a folder creates a source record, imports the files already in it and adds a row;
 * removing deletes the record as well. The pane listens for folder reports while it is visible, so
 * a test shows the window before it relies on a refresh.
 */
#include "event_wait.h"
#include "import/import_module_fixture.h"
#include "test_pictures.h"
#include "widget_test_helpers.h"

#include "import/source_values.h"
#include "import/sources.h"
#include "model/context_helpers.h"
#include "ui/settings/tracked_folders.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

/// Shown and drawn; a virtual display without a window manager never activates it.
bool shown(QWidget* window)
{
    window->show();
    return QTest::qWaitForWindowExposed(window);
}

/// A library with the application's watched folders and the pane over it, shown in a window of
/// its own.
struct TrackedFoldersPane : ::testing::Test {
    // Declared before the window, so it is destroyed after the window and the pane's view inside
    // it.
    ImportLibrary library;
    QTemporaryDir dir;
    QWidget window;
    ZRSettingsTrackedFolders* pane = nullptr;

    // The window is not shown here, so a test can first prepare records, files and settings.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        pane = new ZRSettingsTrackedFolders(&library.open.library, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(pane->view());
        window.resize(640, 200);
    }
    ZRImportSources& sources() { return *dynamic_cast<ZRImportSources*>(library.open.library.sources()); }
    // Creates the folder below the temporary directory if needed and returns its full path, so it
    // can be used before and after adding.
    QString folder(const QString& name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    /// Adds `path` through the pane's folder dialog, answered as the user would.
    void addThroughPanel(const QString& path)
    {
        // The dialog opens without blocking, so the test can fetch it from the pane and answer it.
        pane->doAddSource();
        QFileDialog* panel = pane->openPanel();
        // A failed assertion leaves only this helper, which is why callers wrap it in
        // `ASSERT_NO_FATAL_FAILURE`.
        ASSERT_TRUE(panel);
        ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
        // A folder is chosen from its parent: for "/tmp/x/scans" the dialog goes to "/tmp/x" and
        // selects "scans".
        panel->setDirectory(QFileInfo(path).absolutePath());
        panel->selectFile(QFileInfo(path).fileName());
        // `accept` is protected in `QFileDialog` but public in `QDialog`. The call is virtual, so
        // the file dialog's own version still runs.
        static_cast<QDialog*>(panel)->accept();
        // The pane lets go of the dialog once it is finished; the list is read after that.
        ASSERT_TRUE(waitUntil([&] { return !pane->openPanel(); }));
    }
    QStringList shownPaths() const
    {
        QStringList paths;
        for (const SourceSchema* source : pane->shownSources())
            paths.append(source->folderPath());
        return paths;
    }
};

TEST_F(TrackedFoldersPane, ListsOnlyThisMachinesSourcesAndAddsThroughTheDialog)
{
    ObjectContext* moc = library.open.library.moc();
    auto* foreign = SourceSchema::qvCreateRecordWithMoc(moc, QString(), QStringLiteral("Elsewhere"));
    foreign->setFolderPath(folder(QStringLiteral("elsewhere")));
    // A machine id other than this one's is what makes the source foreign.
    foreign->setDid(QStringLiteral("another-machine"));
    ASSERT_TRUE(qvSaveAndHandleError(moc));
    const QString scans = folder(QStringLiteral("scans"));
    // Written before the folder is added, so the import at adding time has a file to find.
    writeFile(QDir(scans).filePath(QStringLiteral("letter.pdf")), "%PDF-1.4\n");
    ASSERT_TRUE(shown(&window));
    EXPECT_TRUE(pane->isObservingFolders());
    EXPECT_TRUE(shownPaths().isEmpty()) << "another machine's source stays hidden";

    // Cancelling the dialog adds nothing.
    pane->doAddSource();
    ASSERT_TRUE(pane->openPanel());
    pane->openPanel()->reject();
    ASSERT_TRUE(waitUntil([&] { return !pane->openPanel(); }));
    EXPECT_TRUE(shownPaths().isEmpty());

    ASSERT_NO_FATAL_FAILURE(addThroughPanel(scans));
    // The stored path is in its cleaned form, so the expected one is cleaned as well.
    ASSERT_EQ(shownPaths(), QStringList { QDir::cleanPath(scans) });
    EXPECT_EQ(library.queued(), (QStringList { QStringLiteral("letter.pdf"), QStringLiteral("other") }))
        << "the folder's files are imported, the batch's completion last";
    EXPECT_EQ(pane->tableView()->rowCount(), 1);
    EXPECT_TRUE(pane->tableView()->item(0, 0)->text().contains(QStringLiteral("scans")));
    ASSERT_NO_FATAL_FAILURE(keepTestPicture(window.grab().toImage(), QStringLiteral("tracked_folders_pane.png")));

    window.hide();
    EXPECT_FALSE(pane->isObservingFolders()) << "a hidden pane does not listen";
}

// The help button needs a help site; without one it is not offered.
TEST_F(TrackedFoldersPane, TheHelpButtonIsOfferedOnlyWithAHelpSite)
{
    // Removed so that a value left in the settings cannot bring the button up.
    QSettings().remove(QStringLiteral("HelpHost"));
    ASSERT_TRUE(shown(&window));
    auto* help = window.findChild<QPushButton*>(QStringLiteral("trackedFoldersHelpButton"));
    ASSERT_TRUE(help);
    // `isHidden` tells that the button itself was hidden; `!isVisible` would also hold if just its
    // window were not shown.
    EXPECT_TRUE(help->isHidden());
}

TEST_F(TrackedFoldersPane, RemovingAndAddingAgainMakesANewRecord)
{
    const QString scans = folder(QStringLiteral("scans"));
    ASSERT_TRUE(shown(&window));
    ASSERT_NO_FATAL_FAILURE(addThroughPanel(scans));
    ASSERT_EQ(pane->shownSources().size(), 1);
    // Kept as a string, because the record itself is deleted further down.
    const QString first = pane->shownSources().first()->uid();

    // Makes sure that no row is selected, whatever adding the folder left behind.
    pane->tableView()->clearSelection();
    EXPECT_FALSE(pane->doDoubleClick()) << "nothing selected: nothing opens";
    pane->doRemoveSource();
    EXPECT_EQ(pane->shownSources().size(), 1) << "Remove without a selection removes nothing";

    pane->tableView()->selectRow(0);
    pane->doRemoveSource();
    // The source has to be gone from the pane, from the active sources and from the stored
    // records.
    EXPECT_TRUE(pane->shownSources().isEmpty());
    EXPECT_TRUE(sources().activeSources().isEmpty());
    EXPECT_EQ(SourceSchema::qvGetRecordWithMoc(library.open.library.moc(), first), nullptr);

    ASSERT_NO_FATAL_FAILURE(addThroughPanel(scans));
    ASSERT_EQ(pane->shownSources().size(), 1);
    // The same folder gets a new uid, so the removed record is not brought back.
    EXPECT_NE(pane->shownSources().first()->uid(), first);
}

TEST_F(TrackedFoldersPane, AReportOfNewFilesRefreshesWhetherTheyMayGoToTheTrash)
{
    const QString inbox = folder(QStringLiteral("inbox"));
    writeFile(QDir(inbox).filePath(QStringLiteral(".hidden")));
    ASSERT_TRUE(shown(&window));
    ASSERT_NO_FATAL_FAILURE(addThroughPanel(inbox));
    // Fetches the cell anew on each call, so it also works after a refresh has replaced the item.
    auto trashOffered = [&] { return bool(pane->tableView()->item(0, 1)->flags() & Qt::ItemIsUserCheckable); };
    // The lambda dereferences a cell of row 0, so the row must exist before its first call.
    ASSERT_EQ(pane->tableView()->rowCount(), 1);
    EXPECT_TRUE(trashOffered()) << "only hidden entries: the folder counts as empty";

    writeFile(QDir(inbox).filePath(QStringLiteral("new.pdf")), "%PDF-1.4\n");
    // The change is noticed by the folder watcher and not by a call from here, so it arrives some
    // time later.
    EXPECT_TRUE(waitUntil([&] { return !trashOffered(); }, 30000)) << "the watched folder's report refreshes the row";
}

} // namespace
