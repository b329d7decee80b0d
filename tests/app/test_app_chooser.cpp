// The ways to an existing library: the chooser panel, the recent list of the first-launch window,
// and where the panels start. Real widgets, real packages in a temporary folder.
#include "app_test_fixture.h"

#include "app/new_library_files.h"
#include "library/library_creation.h"
#include "ui/widget_test_helpers.h"
#include "ui/window/library_create_view.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListWidget>
#include <QStandardPaths>

namespace {

/// The panel's visible file list (the detail or the icon view, not the sidebar).
QAbstractItemView* fileList(QFileDialog* panel)
{
    // Qt's own file dialog holds both views at once and shows one of them, so the match needs the
    // object name and the visibility. The panel must already be shown; on a hidden panel nothing
    // matches and the result is null.
    for (QAbstractItemView* view : panel->findChildren<QAbstractItemView*>()) {
        if (view->isVisible()
            && (view->objectName() == QLatin1String("treeView") || view->objectName() == QLatin1String("listView")))
            return view;
    }
    return nullptr;
}

/// The row of `name` in the panel's current listing, once the file system has been read.
QModelIndex waitForEntry(QAbstractItemView* view, const QString& name)
{
    // The wait's own result is dropped because an invalid index already tells the caller that the
    // entry did not appear within ten seconds. The index is not persistent, so callers use it
    // right away, before the listing changes again.
    QModelIndex found;
    (void)QTest::qWaitFor(
        [&] {
            // The root and the row count are read afresh on each pass: the file system model fills
            // in the background, so the first passes may see few rows or none.
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row) {
                const QModelIndex index = view->model()->index(row, 0, root);
                if (index.data().toString() == name)
                    found = index;
            }
            return found.isValid();
        },
        10000);
    return found;
}

/// The names the panel lists in its current folder.
QStringList listedNames(QAbstractItemView* view)
{
    // Used for failure messages, so that a missing entry is reported together with what the panel
    // did list. It reads the rows as they are now, without waiting.
    QStringList names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names.append(view->model()->index(row, 0, root).data().toString());
    return names;
}

} // namespace

// Puts three folders side by side in the temporary folder, one per outcome: a library that opens,
// a package name with nothing inside, and an ordinary folder.
class ChooserFixture : public AppFixture {
protected:
    void SetUp() override
    {
        // The base set-up goes first: it gives this process its own settings and loads the string
        // table, and the delegate made next works with both.
        AppFixture::SetUp();
        makeDelegate();
        good = packagePath(QStringLiteral("Good"));
        ASSERT_TRUE(prepareLibraryPackage(good));
        StateCreate state;
        writeNewLibraryFiles(good, state);
        // Named like a library, but without a description file: it cannot open.
        broken = packagePath(QStringLiteral("Broken"));
        ASSERT_TRUE(QDir().mkpath(broken));
        plain = folder.filePath(QStringLiteral("Plain"));
        ASSERT_TRUE(QDir().mkpath(plain));
    }

    QString good;
    QString broken;
    QString plain;
};

// Each case states what must follow from one activation of an entry: a library opens, one error is
// recorded, or the panel moves into the folder. The good library comes twice, by mouse and by
// keyboard, so a case must leave no library open for the next.
TEST_F(ChooserFixture, DoubleClickOpensALibraryEntersAFolderAndShowsWhyALibraryFails)
{
    struct Case {
        QString name;
        bool byReturn; // the entry made current and Return pressed instead of a double-click
        bool opens;
        bool error;
        bool enters;
    };
    const Case cases[] = {
        { QStringLiteral("Good.quorvel"), false, true, false, false },
        { QStringLiteral("Good.quorvel"), true, true, false, false },
        { QStringLiteral("Broken.quorvel"), false, false, true, false },
        { QStringLiteral("Plain"), false, false, false, true },
    };
    for (const Case& c : cases) {
        // The recording delegate keeps appending to this list, so without clearing it the error of
        // the broken library would be counted again in the case for the plain folder.
        presentedErrors.clear();
        delegate->doOpenDocument();
        QFileDialog* panel = delegate->chooserPanel();
        ASSERT_TRUE(panel);
        // The panel starts in another folder, so it is pointed at the temporary one. The listing
        // then arrives later, which is why the entry is waited for below.
        panel->setDirectory(folder.path());
        QAbstractItemView* view = fileList(panel);
        ASSERT_TRUE(view);
        const QModelIndex entry = waitForEntry(view, c.name);
        ASSERT_TRUE(entry.isValid()) << c.name.toStdString();
        if (c.byReturn) {
            view->setCurrentIndex(entry);
            QTest::keyClick(view, Qt::Key_Return);
        } else {
            // The visual rectangle is in viewport coordinates, so the click goes to the viewport
            // and not to the view itself.
            doubleClick(view->viewport(), view->visualRect(entry).center());
        }

        if (c.opens) {
            ASSERT_TRUE(waitForOpenLibrary()) << c.name.toStdString();
            EXPECT_EQ(openLibrary()->fileUrl(), good);
        } else {
            // There is no library to wait for here, so the end of the opening attempt is the
            // signal. For the plain folder no attempt is expected, and the condition can hold at
            // once.
            ASSERT_TRUE(QTest::qWaitFor([this] { return !delegate->documentController()->isCurrentlyOpening(); }));
            EXPECT_EQ(openLibrary(), nullptr) << c.name.toStdString();
        }
        EXPECT_EQ(presentedErrors.size(), c.error ? 1 : 0) << c.name.toStdString();
        if (c.error) {
            // The message must name the entry, here "Broken.quorvel". Reading with value() gives
            // an empty text instead of going out of range when no error was recorded.
            EXPECT_TRUE(presentedErrors.value(0).contains(c.name)) << presentedErrors.value(0).toStdString();
        }
        // The three library cases must end with the panel gone, even the one that fails; with
        // "Plain" it stays and its directory has changed.
        EXPECT_EQ(bool(delegate->chooserPanel()), c.enters) << c.name.toStdString() << ": the panel stays for a folder";
        if (c.enters) {
            EXPECT_EQ(QDir::cleanPath(panel->directory().absolutePath()), plain);
            panel->reject();
        }
        // Lets pending events and deferred deletions run before the library is closed, so that the
        // next case starts without a panel or a document left from this one.
        QTest::qWait(0);
        if (openLibrary())
            delegate->documentController()->closeDocument(openLibrary());
    }
}

TEST_F(ChooserFixture, AnOldLibraryIsOfferedForConversionInsteadOfEnteredOrRefused)
{
    // Named like any folder: only the store inside tells that it is an old library.
    const QString old = folder.filePath(QStringLiteral("Old Library"));
    // The store is an empty file: its presence under this name is enough for the folder to be
    // taken as an old library, without reading a database.
    ASSERT_TRUE(QDir().mkpath(old));
    QFile store(old + QStringLiteral("/Database.sqlite"));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.close();

    delegate->doOpenDocument();
    QFileDialog* panel = delegate->chooserPanel();
    ASSERT_TRUE(panel);
    panel->setDirectory(folder.path());
    QAbstractItemView* view = fileList(panel);
    ASSERT_TRUE(view);
    const QModelIndex entry = waitForEntry(view, QStringLiteral("Old Library"));
    ASSERT_TRUE(entry.isValid());
    QStringList offers;
    // The answer is prepared before the double-click because the message box may appear while that
    // click is still being handled.
    const auto answer = answerNextMessageBox([&](QMessageBox* box) -> QAbstractButton* {
        offers.append(box->text());
        return nullptr; // Cancel
    });
    doubleClick(view->viewport(), view->visualRect(entry).center());
    // The order of the two waits matters: before the attempt has begun the controller also reports
    // that nothing is opening, so the offer has to be seen first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !offers.isEmpty(); }));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !delegate->documentController()->isCurrentlyOpening(); }));
    // Comparing the whole list also proves that the question came once. The expected text goes
    // through the same string table that the fixture loaded.
    EXPECT_EQ(offers, QStringList { localize(QStringLiteral("Migrate old library?")) });
    EXPECT_TRUE(presentedErrors.isEmpty());
    EXPECT_EQ(openLibrary(), nullptr);
    EXPECT_FALSE(delegate->chooserPanel()) << "the folder is not entered like a plain one";
}

// A missing package leads to a question with a way to remove it from the list, while a package
// that exists but cannot open leads to an ordinary error. The first two cases differ just in the
// button pressed, and only removal may empty the list.
TEST_F(ChooserFixture, ARecentLibraryThatIsGoneIsReportedOnceAndCanBeRemoved)
{
    struct Case {
        QString path;
        bool remove;
        int boxes;
        int errors;
        bool listed;
    };
    const QString gone = packagePath(QStringLiteral("Gone"));
    const Case cases[] = {
        { gone, false, 1, 0, true },
        { gone, true, 1, 0, false },
        { broken, false, 0, 1, true },
    };
    for (const Case& c : cases) {
        presentedErrors.clear();
        // The list is reduced to this one path before the window opens, so row 0 is certain to be
        // the entry under test.
        delegate->documentController()->clearRecentDocuments();
        delegate->documentController()->noteNewRecentDocumentURL(c.path);
        delegate->openFLEWindow();
        QListWidget* list = delegate->fleWindow()->recentList();
        ASSERT_EQ(list->count(), 1);

        QStringList texts;
        int boxes = 0;
        const auto answer = answerNextMessageBox([&](QMessageBox* box) -> QAbstractButton* {
            ++boxes;
            texts.append(box->text());
            for (QAbstractButton* button : box->buttons()) {
                // Picks by role and not by label: with remove set it takes the destructive button,
                // otherwise the first button of another role. For the broken library this code
                // must not run at all, and the box count stays 0.
                if ((box->buttonRole(button) == QMessageBox::DestructiveRole) == c.remove)
                    return button;
            }
            return nullptr;
        });
        doubleClick(list->viewport(), list->visualItemRect(list->item(0)).center());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !delegate->documentController()->isCurrentlyOpening(); }));
        QTest::qWait(0);

        const std::string name = QFileInfo(c.path).fileName().toStdString();
        EXPECT_EQ(boxes, c.boxes) << name;
        if (c.boxes) {
            EXPECT_TRUE(texts.value(0).contains(c.path)) << texts.value(0).toStdString();
            EXPECT_TRUE(texts.value(0).contains(QStringLiteral("not found"))) << texts.value(0).toStdString();
        }
        EXPECT_EQ(presentedErrors.size(), c.errors) << name;
        EXPECT_EQ(openLibrary(), nullptr);
        const bool listed = !delegate->recentDocuments().isEmpty();
        EXPECT_EQ(listed, c.listed) << name;
        // The window's own list is compared as well as the stored one: after removal both must be
        // empty, and in the other two cases both keep their entry.
        EXPECT_EQ(list->count(), c.listed ? 1 : 0) << name << ": the window shows the list as it is now";
        EXPECT_TRUE(delegate->fleWindow()->isVisible());
    }
}

TEST_F(ChooserFixture, PanelsStartInDocumentsOrHomeWithTheirContentListed)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString home = QDir::homePath();
    // Made once before the loop, since the second case expects to find it when the panels fall
    // back to the home folder.
    ASSERT_TRUE(QDir().mkpath(QDir(home).filePath(QStringLiteral("Letters"))));
    struct Case {
        bool documentsExist;
        QString start;
        QString listed;
    };
    const Case cases[] = {
        { true, documents, QStringLiteral("Receipts") },
        { false, home, QStringLiteral("Letters") },
    };
    for (const Case& c : cases) {
        QDir(documents).removeRecursively();
        if (c.documentsExist) {
            ASSERT_TRUE(QDir().mkpath(QDir(documents).filePath(QStringLiteral("Receipts"))));
        }

        delegate->doOpenDocument();
        StateCreate state;
        // The state is declared before the panel that receives its address, so it is destroyed
        // after the panel at the end of each pass.
        std::unique_ptr<QFileDialog> creation(zrMakeCreateLibraryPanel(&state));
        // The panel has to be shown before its file list can be found, because the search skips
        // hidden views.
        creation->show();
        for (QFileDialog* panel : { delegate->chooserPanel(), creation.get() }) {
            ASSERT_TRUE(panel);
            EXPECT_EQ(QDir::cleanPath(panel->directory().absolutePath()), QDir::cleanPath(c.start))
                << panel->objectName().toStdString();
            QAbstractItemView* view = fileList(panel);
            ASSERT_TRUE(view);
            EXPECT_TRUE(waitForEntry(view, c.listed).isValid())
                << panel->objectName().toStdString() << " lists " << listedNames(view).join(u',').toStdString();
        }
        // In the second case the documents folder is absent when the panels open, so this fails if
        // either panel creates it while choosing where to start.
        EXPECT_EQ(QFileInfo::exists(documents), c.documentsExist) << "no folder is made in the user's home";
        delegate->chooserPanel()->reject();
        QTest::qWait(0);
    }
}
