/*
 * Checks how a document's asset and its original are referenced, stored, read back, copied out and
 * given export file names. Most tests open a library on a temporary package first, because asset
 * files live in that library's assets folder; one test leaves it closed to pin down what happens
 * then. Export names follow the library's exportTemplate, which the tests fill with serialized
 * token lists before asking for a name. The names handed out by the unique-name function stay in
 * effect after the call, so the order of calls in the last test matters.
 */
#include "document_fixture.h"
#include "test_library.h"

#include "model/document_assets.h"
#include "model/document_links.h"
#include "settings/template_storage.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The key serves as both text arguments of the token, so a test names an attribute such as "title"
// just once.
ZRTokenPtr token(const char* key)
{
    return ZRToken::make(ZRTokenKind::Plain, QString::fromLatin1(key), QString::fromLatin1(key));
}

// The library keeps its export template as serialized text, so a token list has to be archived
// before it is assigned to exportTemplate.
QString storedTemplate(const ZRTemplate& elements) { return qvQuorvelDataSerialize(ZRArchivedObject(elements)); }

class DocumentAssetsTest : public DocumentTest {
protected:
    QString package() const { return dir.filePath(QStringLiteral("Library.quorvel")); }
    // Makes a new record on each call, so equal titles still stand for separate documents in the
    // naming tests.
    DocumentSchema* titled(const QString& title)
    {
        DocumentSchema* d = newDocument();
        d->setTitle(title);
        return d;
    }
};

TEST_F(DocumentAssetsTest, ReferencesAcceptOnlyAssetUrls)
{
    DocumentSchema* d = newDocument();
    LogCapture capture;
    setQvAsset(*d, QStringLiteral("asset:///c/1/a.pdf?t=application/pdf&s=1&d=x"));
    // A refused URL is logged and leaves the attribute alone, so the next check still finds the
    // first asset URL.
    setQvAsset(*d, QStringLiteral("file:///etc/passwd"));
    EXPECT_EQ(qvAsset(*d), QStringLiteral("asset:///c/1/a.pdf?t=application/pdf&s=1&d=x"));
    EXPECT_EQ(capture.startingWith(QStringLiteral("Invalid qvAsset URL: file:///etc/passwd")).size(), 1);
    setQvAssetOriginal(*d, QStringLiteral("/tmp/x.jpg"));
    EXPECT_TRUE(qvAssetOriginal(*d).isNull());
    EXPECT_EQ(capture.startingWith(QStringLiteral("Invalid qvAssetOriginal URL: /tmp/x.jpg")).size(), 1);
    // Passing no value is the way to clear: the attribute becomes absent and nothing is checked
    // against the asset scheme.
    setQvAsset(*d, std::nullopt);
    EXPECT_TRUE(d->isAbsent(QStringLiteral("asset")));
    EXPECT_EQ(keyPathsForValuesAffectingPromisedFileName(), QStringList { QStringLiteral("asset") });
}

TEST_F(DocumentAssetsTest, WithoutALibraryThereAreNoFilesAndTheDefaultName)
{
    const auto entries
        = [](const QString& folder) { return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); };
    // The working folder may hold anything when the tests start, so its entries are compared
    // before and after instead of being expected empty.
    const QStringList workingFolderBefore = entries(QDir::currentPath());
    DocumentSchema* d = newDocument();
    setQvAsset(*d, QStringLiteral("asset:///client0000000000000000000a/1/a.pdf?t=application/pdf&s=1&d=x"));
    EXPECT_FALSE(qvAssetFileUrl(*d));
    EXPECT_FALSE(pdfFileUrl(*d));
    EXPECT_FALSE(qvAssetData(*d));
    // With no library there is nowhere to put the bytes, so the document keeps its reference to
    // a.pdf and takes nothing from n.pdf.
    qvAssetSetObjCWithData(*d, QByteArray("new"), QStringLiteral("n.pdf"), QStringLiteral("application/pdf"));
    EXPECT_TRUE(qvAsset(*d).contains(QLatin1String("/1/a.pdf"))); // unchanged
    EXPECT_EQ(promisedFileNameTorso(*d), QStringLiteral("quorvel-export"));
    EXPECT_EQ(promisedFileName(*d), QStringLiteral("quorvel-export.pdf"));
    bool called = false;
    storeAssetAsync(*d, QByteArray("x"), std::nullopt, QStringLiteral("application/pdf"), [&](bool applied) {
        called = true;
        EXPECT_FALSE(applied);
    });
    // Checked without waiting: when there is no library, the callback has to run before
    // storeAssetAsync returns.
    EXPECT_TRUE(called);
    // Not even by a relative path: the working folder and the test's folder hold no asset file.
    EXPECT_EQ(entries(QDir::currentPath()), workingFolderBefore);
    // A prefix is compared because SQLite may keep companion files, such as -wal and -shm, beside
    // the database.
    for (const QString& name : entries(dir.path()))
        EXPECT_TRUE(name.startsWith(QLatin1String("library.sqlite"))) << name.toStdString();
}

TEST_F(DocumentAssetsTest, StoresReadsAndCopiesAssetFiles)
{
    DocumentLibraryScope open(*environment, package());
    DocumentSchema* d = newDocument();
    const QByteArray pdf("%PDF-1.7 test");
    qvAssetSetObjCWithData(*d, pdf, QStringLiteral("Scan.pdf"), QStringLiteral("application/pdf"));
    qvAssetOriginalSetObjCWithData(
        *d, QByteArray("jpeg bytes"), QStringLiteral("photo.jpg"), QStringLiteral("image/jpeg"));
    ASSERT_TRUE(qvAsset(*d).startsWith(QLatin1String("asset:")));
    const auto file = qvAssetFileUrl(*d);
    ASSERT_TRUE(file);
    // The added slash keeps out a sibling folder whose name merely begins with the same text.
    EXPECT_TRUE(file->startsWith(open.library->assetsFolderPath() + u'/'));
    EXPECT_EQ(pdfFileUrl(*d), file);
    EXPECT_NE(qvAssetOriginalFileUrl(*d), file);
    EXPECT_EQ(qvAssetData(*d), pdf);
    EXPECT_EQ(qvAssetOriginalData(*d), QByteArray("jpeg bytes"));
    // The given name ends in ".jpg" but the extension read back is "jpeg", so it must not be taken
    // from that name.
    EXPECT_EQ(qvAssetOriginalPathExtension(*d), QStringLiteral("jpeg"));

    const QString copy = dir.filePath(QStringLiteral("out.pdf"));
    copyFileToPath(*d, copy);
    QFile copied(copy);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), pdf);

    // A failing store changes nothing.
    const QString before = qvAsset(*d);
    open.library->refuseStores = true;
    qvAssetSetObjCWithData(*d, QByteArray("other"), std::nullopt, QStringLiteral("application/pdf"));
    EXPECT_EQ(qvAsset(*d), before);
}

TEST_F(DocumentAssetsTest, MissingFilesAndWriteErrorsAreLoggedAndGiveNothing)
{
    DocumentLibraryScope open(*environment, package());
    DocumentSchema* d = newDocument();
    // This URL is well formed but names a file that was never stored, so the failure comes from
    // reading, not from parsing.
    setQvAsset(*d, QStringLiteral("asset:///client0000000000000000000a/77/a.pdf?t=application/pdf&s=1&d=x"));
    LogCapture capture;
    EXPECT_FALSE(qvAssetData(*d));
    EXPECT_EQ(capture.startingWith(QStringLiteral("qvAssetData Error reading file: ")).size(), 1);
    // The asset scheme alone gets this past the setter, yet it lacks the parts needed to form a
    // file path.
    setQvAsset(*d, QStringLiteral("asset:broken"));
    EXPECT_FALSE(qvAssetFileUrl(*d));
    EXPECT_FALSE(qvAssetOriginalPathExtension(*d)); // no original

    qvAssetSetObjCWithData(*d, QByteArray("x"), std::nullopt, QStringLiteral("application/pdf"));
    // The source file exists by now, so the missing target folder is what fails; copying does not
    // create folders.
    copyFileToPath(*d, dir.filePath(QStringLiteral("no/such/folder/out.pdf")));
    EXPECT_EQ(capture.startingWith(QStringLiteral("copyFile Error copying file (copyFile): ")).size(), 1);
}

TEST_F(DocumentAssetsTest, AsynchronousStoreAppliesOnlyToADocumentThatStillExists)
{
    DocumentLibraryScope open(*environment, package());
    DocumentSchema* kept = newDocument();
    DocumentSchema* removed = newDocument();
    ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
    // An empty optional means the callback has not run yet, which a plain bool could not tell
    // apart from a store that was not applied.
    std::optional<bool> keptApplied;
    std::optional<bool> removedApplied;
    storeAssetAsync(
        *kept, QByteArray("edited"), std::nullopt, QStringLiteral("application/pdf"), [&](bool a) { keptApplied = a; });
    storeAssetAsync(*removed, QByteArray("gone"), std::nullopt, QStringLiteral("application/pdf"),
        [&](bool a) { removedApplied = a; });
    // The record goes away after its store has begun, so the completion must not rely on the
    // document still being there.
    moc->deleteObject(removed);
    ASSERT_TRUE(waitUntil([&] { return keptApplied && removedApplied; }));
    EXPECT_TRUE(*keptApplied);
    EXPECT_FALSE(*removedApplied);
    EXPECT_EQ(qvAssetData(*kept), QByteArray("edited"));
}

TEST_F(DocumentAssetsTest, ExportNamesComeFromTheTemplateAndStayInsideTheFolder)
{
    DocumentLibraryScope open(*environment, package());
    // The contact with uid "dots" is titled "..", which lets the last case try a folder name that
    // comes from a linked record.
    ContactSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("dots"), QStringLiteral(".."));
    struct Case {
        ZRTemplate elements;
        QString title;
        QString torso;
    };
    // Slashes written in the template make folders, while slashes inside a value become dashes:
    // title "a/../b" gives "a-..-b". Empty, "." and ".." parts of the template are dropped, so
    // "a/./b//" gives "a/b/", and a value that is just ".." turns into "--". A PDF ending in the
    // title is removed whatever its case, because promisedFileName adds its own.
    const QList<Case> cases = {
        { { token("title") }, QStringLiteral("Scan.PDF"), QStringLiteral("Scan") },
        { { token("title") }, QString(), QStringLiteral("quorvel-export") }, // renders nothing
        { { token("title") }, QStringLiteral(".pdf"), QStringLiteral("pdf") }, // never the hidden ".pdf"
        { { QStringLiteral("../../"), token("title") }, QStringLiteral("x"), QStringLiteral("x") },
        { { QStringLiteral("/etc/"), token("title") }, QStringLiteral("x"), QStringLiteral("etc/x") },
        { { QStringLiteral("a/./b//"), token("title") }, QStringLiteral("x"), QStringLiteral("a/b/x") },
        { { token("title") }, QStringLiteral("a/../b"), QStringLiteral("a-..-b") },
        { { token("contact"), QStringLiteral("/"), token("title") }, QStringLiteral("x"), QStringLiteral("--/x") },
    };
    const QString exportFolder = dir.filePath(QStringLiteral("export"));
    for (const Case& c : cases) {
        open.library->exportTemplate = storedTemplate(c.elements);
        DocumentSchema* d = titled(c.title);
        d->setContact(QStringLiteral("dots"));
        const QString torso = promisedFileNameTorso(*d);
        EXPECT_EQ(torso, c.torso) << qPrintable(c.title);
        const auto path = exportFilePathInFolder(exportFolder, promisedFileName(*d));
        ASSERT_TRUE(path) << qPrintable(torso);
        EXPECT_TRUE(path->startsWith(exportFolder + u'/')) << qPrintable(*path);
    }
    // A missing template and an unreadable one both lead to the default name, not to the
    // document's title.
    open.library->exportTemplate.reset();
    EXPECT_EQ(promisedFileNameTorso(*titled(QStringLiteral("x"))), QStringLiteral("quorvel-export"));
    open.library->exportTemplate = QStringLiteral("not a template");
    EXPECT_EQ(promisedFileNameTorso(*titled(QStringLiteral("x"))), QStringLiteral("quorvel-export"));

    // The path is judged by where it ends up: "a/../../x.pdf" lands one level above the folder and
    // is refused, while "a/../x.pdf" below lands inside it. An empty name or ".." names no file in
    // the folder.
    for (const char* bad : { "../x.pdf", "/etc/x.pdf", "a/../../x.pdf", "..", "" })
        EXPECT_FALSE(exportFilePathInFolder(exportFolder, QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(
        exportFilePathInFolder(exportFolder, QStringLiteral("a/../x.pdf")), exportFolder + QStringLiteral("/x.pdf"));
}

TEST_F(DocumentAssetsTest, UniqueNamesCountUpIgnoringCase)
{
    DocumentLibraryScope open(*environment, package());
    open.library->exportTemplate = storedTemplate({ token("title") });
    struct Case {
        QStringList titles;
        bool withoutFolder;
        QStringList expected;
    };
    // Names clash regardless of case but keep their own spelling. In the last case "A 2" is taken
    // by a title, so the three "A" documents become "A", "A 1" and "A 3", and the title "A 1" then
    // finds its name used and becomes "A 1 1".
    const QList<Case> cases = {
        { { "Invoice", "Invoice", "Invoice" }, false, { "Invoice.pdf", "Invoice 1.pdf", "Invoice 2.pdf" } },
        { { "Invoice", "invoice", "INVOICE 1" }, false, { "Invoice.pdf", "invoice 1.pdf", "INVOICE 1 1.pdf" } },
        { { "Scan.pdf", "scan.PDF" }, false, { "Scan.pdf", "scan 1.pdf" } },
        // A number a title already holds is skipped; the count goes on where it stood.
        { { "A", "A", "A 1", "a" }, false, { "A.pdf", "A 1.pdf", "A 1 1.pdf", "a 2.pdf" } },
        { { "A 2", "A", "A", "A", "A 1" }, false, { "A 2.pdf", "A.pdf", "A 1.pdf", "A 3.pdf", "A 1 1.pdf" } },
    };
    for (const Case& c : cases) {
        QList<DocumentSchema*> documents;
        for (const QString& t : c.titles)
            documents.append(titled(t));
        EXPECT_EQ(uniquePromisedFileNamesForDocumentEntities(documents, c.withoutFolder), c.expected);
    }

    open.library->exportTemplate = storedTemplate({ token("notes"), QStringLiteral("/"), token("title") });
    DocumentSchema* a = titled(QStringLiteral("Invoice"));
    a->setNotes(QStringLiteral("2024"));
    DocumentSchema* b = titled(QStringLiteral("Invoice"));
    b->setNotes(QStringLiteral("2025"));
    // The folder is part of the compared name, so equal titles in different folders need no
    // number.
    EXPECT_EQ(uniquePromisedFileNamesForDocumentEntities({ a, b }, false),
        (QStringList { QStringLiteral("2024/Invoice.pdf"), QStringLiteral("2025/Invoice.pdf") }));
    // Without folders all three names clash. Document a is listed twice and gets a name for each
    // place; the later one, "Invoice 2.pdf", is the one remembered.
    EXPECT_EQ(uniquePromisedFileNamesForDocumentEntities({ a, b, a }, true),
        (QStringList {
            QStringLiteral("Invoice.pdf"), QStringLiteral("Invoice 1.pdf"), QStringLiteral("Invoice 2.pdf") }));
    // The names stay remembered until the next call.
    EXPECT_EQ(promisedFileName(*a), QStringLiteral("Invoice 2.pdf"));
    EXPECT_EQ(promisedFileName(*b), QStringLiteral("Invoice 1.pdf"));
    // An empty list still counts as a call and forgets the earlier names, so a goes back to its
    // template name with the folder.
    uniquePromisedFileNamesForDocumentEntities({}, false);
    EXPECT_EQ(promisedFileName(*a), QStringLiteral("2024/Invoice.pdf"));
}

} // namespace
