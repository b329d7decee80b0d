/*
 * Moves real files and checks where they end up: in the Trash of the test's home, in a fallback
 * folder beside the file, or left in place. makeTrashRefuse switches the Trash between working and
 * refusing by what lies at its path, and that state on disk is shared by both tests, so each one
 * sets it before use and restores a working Trash at its end. The second test adds the import
 * operation, which may only schedule the move once its assets are stored.
 */
#include "import/import_trash.h"

#include "import_fixture.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

/// The freedesktop Trash of the test's home; a file in its place makes the Trash refuse everything.
QString homeTrash()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Trash"));
}

void makeTrashRefuse(bool refuse)
{
    // The path may hold a folder or the blocking file from an earlier call, and each of these two
    // calls removes only one kind. Together they give a clean start from either state.
    QDir(homeTrash()).removeRecursively();
    QFile::remove(homeTrash());
    if (refuse)
        writeFileText(homeTrash(), "not a folder");
}

} // namespace

TEST(ImportTrash, TheTrashOrTheFolderBesideTheFileTakesIt)
{
    QTemporaryDir dir;
    const QString fallback = dir.filePath(importTrashFallbackFolderName());
    // movedTo has three meanings: nullopt when the file stays, an empty string when the Trash took
    // it, and otherwise the full path in the fallback folder.
    struct Case {
        const char* what;
        bool trashRefuses;
        bool fallbackBlocked;
        std::optional<QString> movedTo;
    };
    // The order matters, as the cases share one directory: the second leaves a.pdf in the fallback
    // folder, which is why the third gets "a 2.pdf".
    const QList<Case> cases {
        { "the Trash takes it", false, false, QString() },
        { "a refusing Trash: the folder beside it", true, false, QDir(fallback).filePath(QStringLiteral("a.pdf")) },
        { "again: under a free name", true, false, QDir(fallback).filePath(QStringLiteral("a 2.pdf")) },
        { "no folder can be made there: it stays", true, true, std::nullopt },
    };
    for (const Case& c : cases) {
        makeTrashRefuse(c.trashRefuses);
        if (c.fallbackBlocked) {
            // The folder still holds the files of the earlier cases and must go before a plain
            // file can take its name.
            QDir(fallback).removeRecursively();
            writeFileText(fallback, "in the way");
        }
        const QString file = dir.filePath(QStringLiteral("a.pdf"));
        // The case's own label is the content, so reading the target back proves that this file
        // arrived and not one left by an earlier case.
        writeFileText(file, c.what);
        EXPECT_EQ(moveImportedFileToTrash(file), c.movedTo) << c.what;
        EXPECT_EQ(QFileInfo::exists(file), !c.movedTo) << c.what;
        if (c.movedTo) {
            const QString target
                = c.movedTo->isEmpty() ? QDir(homeTrash()).filePath(QStringLiteral("files/a.pdf")) : *c.movedTo;
            EXPECT_EQ(readFileText(target), c.what);
        }
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("files/a.pdf"))) << c.what << ": never into the working folder";
    }
    makeTrashRefuse(false);
}

TEST(ImportTrash, TheSourceGoesOnlyAfterItsAssetsWereStored)
{
    OpenLibrary open;
    QTemporaryDir dir;
    makeTrashRefuse(true); // so the moved file stays in sight, beside its folder
    const QString file = dir.filePath(QStringLiteral("scan.pdf"));
    writeFileText(file, "%PDF-1.4 scan");
    auto session = std::make_shared<ZRImportSession>();
    session->deleteAfterImport = true;
    auto op = open.operation(session);
    op->assetOriginal = file;
    EXPECT_FALSE(op->scheduleSourceMoveToTrash()) << "nothing stored yet";

    op->doc = qvMakeDocumentSchemaWithMOC(op->privateMOC.get());
    op->data = QByteArray("%PDF-1.4 scan");
    // Starts as a text so that the later comparison with nullopt also proves that the lambda ran.
    std::optional<QString> error = QStringLiteral("not run");
    ASSERT_TRUE(runOnThreads(1, [&](int) { error = op->setAssetsAndWait(); }));
    ASSERT_EQ(error, std::nullopt);
    EXPECT_TRUE(op->scheduleSourceMoveToTrash());
    EXPECT_TRUE(QFileInfo::exists(file)) << "the move comes later, on the main thread";
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(file); }));
    EXPECT_TRUE(
        QFileInfo::exists(QDir(dir.filePath(importTrashFallbackFolderName())).filePath(QStringLiteral("scan.pdf"))));

    session->deleteAfterImport = false;
    EXPECT_FALSE(op->scheduleSourceMoveToTrash());
    makeTrashRefuse(false);
}
