#include "document_actions_fixture.h"
#include "widget_test_helpers.h"

#include "ui/toolkit/open_url.h"
#include "ui/window/library_actions.h"

#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QTemporaryDir>

namespace {

class LibraryWindowActionsTest : public DocumentActionsTest {
protected:
    ZRLibraryActions* actions()
    {
        return windowController->findChild<ZRLibraryActions*>(QStringLiteral("libraryActions"));
    }
};

TEST_F(LibraryWindowActionsTest, EmptyTrashDeletesTheTrashedDocumentsOnlyAfterOK)
{
    document(QStringLiteral("live"));
    document(QStringLiteral("trashed"))->setArchived(true);
    save();
    openWindow();
    ASSERT_TRUE(actions());
    for (const char* answer : { "Cancel", "OK" }) {
        auto answering = answerNextMessageBoxPressing(QString::fromLatin1(answer));
        actions()->doTrashDeletePermanentlyAll();
        ASSERT_TRUE(waitUntil([&] { return !answering->isActive() && !QApplication::activeModalWidget(); }));
        EXPECT_EQ(get(QStringLiteral("trashed"))->deleted_(), QLatin1String(answer) == QLatin1String("OK")) << answer;
        EXPECT_FALSE(get(QStringLiteral("live"))->deleted_());
    }
}

TEST_F(LibraryWindowActionsTest, ImportTakesTheChosenFilesAndFoldersInTheirOrder)
{
    QTemporaryDir dir;
    for (const char* name : { "b.pdf", "a.pdf" }) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("scans")));
    document(QStringLiteral("listed"));
    save();
    openWindow();
    const struct {
        bool accept;
        QStringList expected;
    } cases[] = {
        { false, {} },
        { true,
            { dir.filePath(QStringLiteral("b.pdf")), dir.filePath(QStringLiteral("scans")),
                dir.filePath(QStringLiteral("a.pdf")) } },
    };
    for (const auto& c : cases) {
        importModule().paths.clear();
        actions()->doImport();
        ZRImportFileDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            dialog = qobject_cast<ZRImportFileDialog*>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        }));
        dialog->setDirectory(dir.path());
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(QStringLiteral("\"b.pdf\" \"scans\" \"a.pdf\""));
        if (c.accept)
            dialog->accept();
        else
            dialog->reject();
        ASSERT_TRUE(waitUntil([&] { return !QApplication::activeModalWidget(); }));
        EXPECT_EQ(importModule().paths, c.expected) << c.accept;
    }
}

TEST_F(LibraryWindowActionsTest, TheHelpPagesNeedAHostAndCarryNoFurtherParameters)
{
    QSettings().remove(QStringLiteral("HelpHost"));
    EXPECT_FALSE(zrHelpPageUrl(QStringLiteral("search")));
    QSettings().setValue(QStringLiteral("HelpHost"), QStringLiteral("help.example.com"));
    EXPECT_EQ(zrHelpPageUrl(QStringLiteral("search"))->toString(),
        QStringLiteral("https://help.example.com/help?ref=quorvel-space#search"));
    EXPECT_EQ(zrHelpPageUrl(QStringLiteral("import"))->toString(),
        QStringLiteral("https://help.example.com/help?ref=quorvel-space#import"));
    QSettings().remove(QStringLiteral("HelpHost"));
}

TEST_F(LibraryWindowActionsTest, ExportWithNothingListedExportsEveryActiveDocument)
{
    document(QStringLiteral("live"));
    document(QStringLiteral("busy"))->setBusy(true);
    document(QStringLiteral("trashed"))->setArchived(true);
    save();
    openWindow();
    show(QStringLiteral("filter/starred"));
    ASSERT_EQ(rows()->model()->rowCount(), 0);
    target()->doExport();
    target()->doReport();
    show(QStringLiteral("all"));
    select({ QStringLiteral("live") });
    target()->doExport();
    ASSERT_EQ(exportModule().handed.size(), 2);
    EXPECT_EQ(exportModule().handed.at(0), QStringList({ "live" })) << "busy and trashed are left out";
    EXPECT_EQ(exportModule().handed.at(1), QStringList({ "live" }));
    EXPECT_EQ(reportModule().handed, QList<QStringList>({ { "live" } }));
}

} // namespace
