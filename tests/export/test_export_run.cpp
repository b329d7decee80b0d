/*
 * Runs whole exports against a small library and looks at what they leave behind: files in the
 * folder or archive, the status, the failure notes, the questions asked and the contents of the
 * private temp folder. RunFixture supplies three documents and an output folder, options() turns
 * on a set of outputs, and the fixture's run() hands both to a new ZRExportRun. PDFs that have to
 * be joined or formatted go through a ZRExport given to the run, here either one that records its
 * calls or one that calls the export functions.
 */
#include "export/export_run.h"
#include "export/export_table.h"
#include "export/pdf_export.h"
#include "export_library.h"
#include "library/library_modules.h"
#include "output_fixture.h"
#include "zimkit/file.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

/// Three receipts below "2024/03/": "Invoice" with a PNG original, and two "Receipt" whose
/// originals share a name.
struct RunFixture : ExportLibrary {
    QTemporaryDir out;
    QList<DocumentSchema*> documents;

    RunFixture()
    {
        // The template joins a literal folder part with the title, which puts the PDFs below
        // "Quorvel/2024/03/". The originals do not follow it and lie flat in "Originals/".
        setExportTemplate({ QStringLiteral("2024/03/"),
            ZRToken::make(ZRTokenKind::Plain, QStringLiteral("Title"), QStringLiteral("title")) });
        for (const char* title : { "Invoice", "Receipt", "Receipt" }) {
            DocumentFacts facts;
            facts.title = QString::fromLatin1(title);
            facts.gross = dec("10");
            // Bytes that depend on the title let a test tell whose file it reads. They look like a
            // PDF only at the start, which is enough where files are copied and makes them
            // unreadable to code that parses PDFs.
            facts.pdf = QByteArray("%PDF-1.4 ") + title;
            facts.original = QByteArray("png ") + title;
            documents.append(add(facts));
        }
    }
    QString target(const QString& name = QStringLiteral("Export")) const { return out.filePath(name); }

    // Builds a new ZRExportRun for each call, so one fixture can export several times. Prompts
    // that are left out are empty, which suits targets that do not exist yet.
    ZRExportResult run(
        const ZRExportOptions& options, const QString& to, ZRExportPrompts prompts = {}, ZRExport* pdfWriter = nullptr)
    {
        return ZRExportRun(library, options, std::move(prompts), pdfWriter).run(documents, to);
    }
};

// Pointers to members name the switches to turn on; the others keep the defaults of
// ZRExportOptions. The columns are the default ones without a tax rate.
ZRExportOptions options(std::initializer_list<bool ZRExportOptions::*> on)
{
    ZRExportOptions result;
    for (bool ZRExportOptions::*member : on)
        result.*member = true;
    result.columns = ZRColumns::defaultColumns({}, QStringLiteral("EUR"));
    return result;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Names ending in a slash are folders. The second "Receipt" gets the number 1 here.
const QStringList kPDFs { "Quorvel/", "Quorvel/2024/", "Quorvel/2024/03/", "Quorvel/2024/03/Invoice.pdf",
    "Quorvel/2024/03/Receipt.pdf", "Quorvel/2024/03/Receipt 1.pdf" };
// The originals number the same clash differently: the second file becomes "Receipt 2.png", where
// the PDF became "Receipt 1.pdf".
const QStringList kOriginals { "Originals/", "Originals/Invoice.png", "Originals/Receipt.png",
    "Originals/Receipt 2.png" };

TEST(ExportRun, EachSwitchSetWritesItsOutputs)
{
    using O = ZRExportOptions;
    const struct {
        const char* name;
        ZRExportOptions options;
        QStringList listing;
    } cases[] = {
        { "csv", options({ &O::csv }), { "Quorvel.csv" } },
        { "json", options({ &O::json }), { "Quorvel.json" } },
        { "pdf", options({ &O::pdf }), kPDFs },
        { "originals", options({ &O::original }), kOriginals },
        { "workbook", options({ &O::xls }), { "Quorvel.xlsx" } },
        { "all", options({ &O::xls, &O::csv, &O::json, &O::pdf, &O::original }),
            QStringList { "Quorvel.xlsx", "Quorvel.csv", "Quorvel.json" } + kPDFs + kOriginals },
    };
    for (const auto& c : cases) {
        // One library serves both runs of a case. The targets "Export" and "Export.zip" differ, so
        // the second run meets no existing target and needs no prompt.
        RunFixture fixture;
        for (const bool zip : { false, true }) {
            ZRExportOptions o = c.options;
            o.zip = zip;
            const QString target = fixture.target(zip ? QStringLiteral("Export.zip") : QStringLiteral("Export"));
            const ZRExportResult result = fixture.run(o, target);
            const bool nothing = c.listing.isEmpty();
            if (zip && nothing) {
                // An archive of nothing is no archive.
                EXPECT_EQ(result.status, ZRExportResult::Status::Failed) << c.name;
                continue;
            }
            EXPECT_EQ(result.status, ZRExportResult::Status::Completed) << c.name << " zip " << zip;
            EXPECT_EQ(result.failures, QStringList()) << c.name << " zip " << zip;
            EXPECT_EQ(zip ? zipListing(target) : listing(target), sorted(c.listing)) << c.name << " zip " << zip;
        }
        // Checked after both runs, so a working folder left by either of them shows up.
        EXPECT_EQ(listing(zrPrivateTempFolder()), QStringList()) << c.name << ": no working folder left";
    }
}

TEST(ExportRun, FilesCarryTheNamesOfTheFileNameColumnAndTheirDocumentsBytes)
{
    RunFixture fixture;
    ZRExportOptions o = options({ &ZRExportOptions::csv, &ZRExportOptions::pdf, &ZRExportOptions::original });
    // With this single column the CSV holds just the names the PDFs were written under, relative
    // to the "Quorvel" folder and with the number of a repeated name.
    o.columns = { ZRColumnRecord { { "id", "filename" }, { "title", "File" }, { "hidden", false } } };
    ASSERT_EQ(fixture.run(o, fixture.target()).failures, QStringList());
    const QString root = fixture.target();
    EXPECT_EQ(contentOf(root + "/Quorvel.csv"),
        "\"File\"\n\"2024/03/Invoice.pdf\"\n\"2024/03/Receipt.pdf\"\n\"2024/03/Receipt 1.pdf\"\n");
    EXPECT_EQ(contentOf(root + "/Quorvel/2024/03/Receipt.pdf"), "%PDF-1.4 Receipt");
    EXPECT_EQ(contentOf(root + "/Quorvel/2024/03/Invoice.pdf"), "%PDF-1.4 Invoice");
    EXPECT_EQ(contentOf(root + "/Originals/Invoice.png"), "png Invoice");
    EXPECT_EQ(contentOf(root + "/Originals/Receipt 2.png"), "png Receipt");
}

TEST(ExportRun, OriginalsAloneWithoutAnyOriginalGiveAnEmptyFolder)
{
    ExportLibrary fixture;
    QTemporaryDir out;
    DocumentFacts facts;
    facts.title = QStringLiteral("Plain");
    const QList<DocumentSchema*> documents { fixture.add(facts) };
    const ZRExportResult result = ZRExportRun(fixture.library, options({ &ZRExportOptions::original }), {}, nullptr)
                                      .run(documents, out.filePath("Export"));
    EXPECT_EQ(result.status, ZRExportResult::Status::Completed);
    EXPECT_EQ(listing(out.filePath("Export")), QStringList({ "Originals/" }));
}

TEST(ExportRun, ADocumentWithoutStoredPDFIsReportedNotCounted)
{
    ExportLibrary fixture;
    QTemporaryDir out;
    DocumentFacts facts;
    facts.title = QStringLiteral("Lost");
    // With no PDF stored the run still ends as completed; the file it could not write is named in
    // the failures by its path within the export.
    facts.pdf.clear();
    const QList<DocumentSchema*> documents { fixture.add(facts) };
    const ZRExportResult result = ZRExportRun(fixture.library, options({ &ZRExportOptions::pdf }), {}, nullptr)
                                      .run(documents, out.filePath("E"));
    EXPECT_EQ(result.status, ZRExportResult::Status::Completed);
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failures.first().contains("Quorvel/Lost.pdf")) << result.failures.first().toStdString();
    EXPECT_EQ(listing(out.filePath("E")), QStringList({ "Quorvel/" }));
}

// Two questions guard the old folder: whether to replace it, and, only if it cannot go to the
// trash, whether to delete it for good. A no to either gives Cancelled and leaves "old.txt" where
// it was.
TEST(ExportRun, AnExistingTargetIsReplacedOnlyAfterTheUserConfirms)
{
    // Whatever lies at this path is removed in each case, so the tests need a data location of
    // their own.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    const struct {
        const char* name;
        bool trashWorks;
        bool replace;
        bool deleteIt;
        ZRExportResult::Status status;
        QStringList listing;
    } cases[] = {
        { "kept", true, false, false, ZRExportResult::Status::Cancelled, { "old.txt" } },
        { "trashed", true, true, false, ZRExportResult::Status::Completed, { "Quorvel.csv" } },
        { "no trash, kept", false, true, false, ZRExportResult::Status::Cancelled, { "old.txt" } },
        { "no trash, deleted", false, true, true, ZRExportResult::Status::Completed, { "Quorvel.csv" } },
    };
    for (const auto& c : cases) {
        RunFixture fixture;
        putFile(fixture.target() + "/old.txt", "old");
        // Clears a folder or a file of that name: removeRecursively() takes the first and remove()
        // the second, and the call that does not fit changes nothing.
        QDir(trash).removeRecursively();
        QFile::remove(trash);
        // A plain file at this path keeps the trash folder from being made, so moving the target
        // there fails.
        if (!c.trashWorks)
            putFile(trash, "a file where the Trash folder belongs");
        QStringList asked;
        ZRExportPrompts prompts { [&](const QString& t) {
                                     asked.append("replace " + QFileInfo(t).fileName());
                                     return c.replace;
                                 },
            [&](const QString& t) {
                asked.append("delete " + QFileInfo(t).fileName());
                return c.deleteIt;
            } };
        const ZRExportResult result = fixture.run(options({ &ZRExportOptions::csv }), fixture.target(), prompts);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(listing(fixture.target()), c.listing) << c.name;
        // The replace question comes in each case. The delete question follows just where the
        // trash fails and the user agreed to replace: "no trash, kept" asks both and stops at the
        // second no.
        QStringList expectedQuestions { "replace Export" };
        if (!c.trashWorks && c.replace)
            expectedQuestions.append("delete Export");
        EXPECT_EQ(asked, expectedQuestions) << c.name;
        if (c.trashWorks && c.replace) {
            EXPECT_TRUE(QDir(trash + "/files/Export").exists()) << c.name;
        }
        QFile::remove(trash);
        QDir(trash).removeRecursively();
    }
}

// Replacing one of these targets would take the library or the home folder with it, or put the
// export inside the package. The run fails with a message before the first question and writes
// nothing. The last run shows that the check goes by folder and not by the start of the path: the
// package path plus "-export" begins with the package path but is accepted.
TEST(ExportRun, TargetsHoldingTheLibraryOrTheHomeFolderAreRefused)
{
    RunFixture fixture;
    const QString package = fixture.package.path;
    const QString cases[] = {
        package,
        QFileInfo(package).absolutePath(),
        package + "/assets",
        fixture.package.dataFolder(),
        QDir::homePath(),
        QStringLiteral("/"),
    };
    for (const QString& target : cases) {
        bool asked = false;
        // This prompt would say yes, so a refusal has to come from the run itself.
        ZRExportPrompts prompts { [&](const QString&) { return asked = true; }, {} };
        const ZRExportResult result = fixture.run(options({ &ZRExportOptions::csv }), target, prompts);
        EXPECT_EQ(result.status, ZRExportResult::Status::Failed) << target.toStdString();
        EXPECT_FALSE(result.message.isEmpty()) << target.toStdString();
        EXPECT_FALSE(asked) << target.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target + "/Quorvel.csv")) << target.toStdString();
    }
    EXPECT_TRUE(QFileInfo(package + "/info.json").isFile());
    // A sibling of the package is fine.
    EXPECT_EQ(
        fixture.run(options({ &ZRExportOptions::csv }), package + "-export").status, ZRExportResult::Status::Completed);
}

TEST(ExportRun, FailuresEndTheRunWithTheirMessage)
{
    RunFixture fixture;
    putFile(fixture.target("file"), "a file");
    // A folder that cannot be made: its parent is a file.
    ZRExportResult result = fixture.run(options({ &ZRExportOptions::csv }), fixture.target("file") + "/Export");
    EXPECT_EQ(result.status, ZRExportResult::Status::Failed);
    EXPECT_EQ(result.message, QStringLiteral("Folder creation did fail. Aborting."));

    // The folder for this archive does not exist. The run must fail, leave nothing in the private
    // temp folder and not create the missing folder on the way.
    ZRExportOptions zip = options({ &ZRExportOptions::csv });
    zip.zip = true;
    result = fixture.run(zip, fixture.target("missing") + "/Export.zip");
    EXPECT_EQ(result.status, ZRExportResult::Status::Failed);
    EXPECT_EQ(result.message, QStringLiteral("Sorry, something went wrong creating the ZIP file"));
    EXPECT_EQ(listing(zrPrivateTempFolder()), QStringList());
    EXPECT_FALSE(QFileInfo::exists(fixture.target("missing")));
}

/// A module that writes a marker for every PDF it is asked for.
struct MarkerPDFWriter : ZRExport {
    QStringList calls;
    bool canExportPDF() const override { return true; }
    QString exportPDFForPositions(
        const QList<DocumentSchema*>& documents, const QString& target, bool formatted, bool duplex) override
    {
        calls.append(QStringLiteral("%1 %2 %3 %4")
                         .arg(QFileInfo(target).fileName())
                         .arg(documents.size())
                         .arg(formatted ? "formatted" : "plain", duplex ? "duplex" : "simplex"));
        // Writes to the path it was given, so the run finds a file there and the listing shows it.
        putFile(target, "marker");
        return target;
    }
};

// Mode 1 asks the writer once with the whole list, mode 0 once per document and only for formatted
// output. Single files are asked for as simplex even with the duplex switch on, and plain single
// files do not reach the writer: no call is recorded although the listing is the same.
TEST(ExportRun, JoinedAndFormattedPDFsGoThroughTheLibrarysPDFWriter)
{
    const struct {
        const char* name;
        int mode;
        bool formatted;
        bool duplex;
        QStringList calls;
        QStringList listing;
    } cases[] = {
        { "joined", 1, false, true, { "Quorvel.pdf 3 plain duplex" }, { "Quorvel.pdf" } },
        { "joined formatted", 1, true, false, { "Quorvel.pdf 3 formatted simplex" }, { "Quorvel.pdf" } },
        { "formatted files", 0, true, true,
            { "Invoice.pdf 1 formatted simplex", "Receipt.pdf 1 formatted simplex",
                "Receipt 1.pdf 1 formatted simplex" },
            kPDFs },
        { "plain files", 0, false, true, {}, kPDFs },
    };
    for (const auto& c : cases) {
        RunFixture fixture;
        MarkerPDFWriter writer;
        ZRExportOptions o = options({ &ZRExportOptions::pdf });
        o.pdfMode = c.mode;
        o.pdfFormatted = c.formatted;
        o.pdfDuplex = c.duplex;
        EXPECT_EQ(fixture.run(o, fixture.target(), {}, &writer).failures, QStringList()) << c.name;
        EXPECT_EQ(writer.calls, c.calls) << c.name;
        EXPECT_EQ(listing(fixture.target()), sorted(c.listing)) << c.name;
    }
    // Without a writer the joined mode falls back to one file per document.
    RunFixture fixture;
    ZRExportOptions o = options({ &ZRExportOptions::pdf });
    o.pdfMode = 1;
    fixture.run(o, fixture.target());
    EXPECT_EQ(listing(fixture.target()), sorted(kPDFs));
}

// Each switch is tried alone. ZIP and sign change how an export comes out but produce no file
// themselves, so they are not enough to start one.
TEST(ExportRun, CanExportNeedsAnOutputThatIsWritten)
{
    RunFixture fixture;
    LocalSchema* local = fixture.library.settingsLocal();
    const struct {
        void (LocalSchema::*set)(bool);
        bool expected;
    } cases[] = {
        { &LocalSchema::setLExportZIP, false },
        { &LocalSchema::setLExportSign, false },
        { &LocalSchema::setLExportXLS, true },
        { &LocalSchema::setLExportDATEV, true },
        { &LocalSchema::setLExportCSV, true },
        { &LocalSchema::setLExportJSON, true },
        { &LocalSchema::setLExportPDF, true },
        { &LocalSchema::setLExportOriginal, true },
    };
    for (const auto& c : cases) {
        // Clears the switches first, so that the one set in the round before does not count.
        for (const auto& other : cases)
            (local->*other.set)(false);
        EXPECT_FALSE(ZRExportRun::canExport(*local, nullptr));
        (local->*c.set)(true);
        EXPECT_EQ(ZRExportRun::canExport(*local, nullptr), c.expected);
    }
}

/// The export layer's own PDF writers behind the module interface, as the library's module uses them.
struct LibraryPDFWriter : ZRExport {
    // Keeps a plain pointer to the library's settings, so the library has to outlive the writer.
    // In the test the fixture is declared first and thus destroyed last.
    explicit LibraryPDFWriter(ZRQuorvelLibrary& library)
        : shared(library.settingsShare())
    {
    }
    bool canExportPDF() const override { return true; }
    QString exportPDFForPositions(
        const QList<DocumentSchema*>& documents, const QString& target, bool formatted, bool duplex) override
    {
        const ZRPdfExportResult result = zrExportPDFForPositions(documents, target, formatted, duplex, shared);
        // Kept for unreadableDocumentUids(), to be asked after the export. Each call overwrites
        // the uids of the one before, so the list speaks for the last file only.
        unreadable = result.unreadableUids;
        return result.path;
    }
    QStringList unreadableDocumentUids() const override { return unreadable; }
    SettingsSchema* shared;
    QStringList unreadable;
};

TEST(ExportRun, TheZIPStoresFoldersAndFilesThatOnlyTheirOwnerMayChange)
{
    RunFixture fixture;
    ZRExportOptions o = options({ &ZRExportOptions::csv, &ZRExportOptions::pdf, &ZRExportOptions::original });
    o.zip = true;
    const QString target = fixture.target(QStringLiteral("Export.zip"));
    ASSERT_EQ(fixture.run(o, target).status, ZRExportResult::Status::Completed);
    // The keys of the map come sorted, as the expected list does. Folders have entries of their
    // own in the archive, so their modes are stored and checked as well.
    const QMap<QString, QString> modes = zipModes(target);
    ASSERT_EQ(modes.keys(), sorted(QStringList { "Quorvel.csv" } + kPDFs + kOriginals));
    for (auto it = modes.begin(); it != modes.end(); ++it)
        EXPECT_EQ(it.value(), it.key().endsWith(u'/') ? QStringLiteral("drwxr-xr-x") : QStringLiteral("-rw-r--r--"))
            << it.key().toStdString();

    // And so they are once unpacked.
    QTemporaryDir unpacked;
    toolOutput(QStringLiteral("unzip"), { QStringLiteral("-q"), target, QStringLiteral("-d"), unpacked.path() });
    const QFileInfo folder(unpacked.filePath(QStringLiteral("Quorvel/2024")));
    ASSERT_TRUE(folder.isDir());
    // Only the missing write bits are checked here, as the umask may take further bits away while
    // unpacking; the full modes are compared in the archive above.
    EXPECT_FALSE(folder.permissions() & (QFileDevice::WriteOther | QFileDevice::WriteGroup));
}

TEST(ExportRun, DATEVAndTheWorkbookGoIntoTheZIPAsFilesAndLeftOutDocumentsAreNamed)
{
    RunFixture fixture;
    DocumentFacts dated;
    dated.title = QStringLiteral("Dated");
    dated.gross = dec("119");
    dated.date = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
    dated.pdf = drawnPdf(a4Pages(1));
    fixture.documents.append(fixture.add(dated));
    // The run waits until the stored PDF is on disk. Without that file the dated document would be
    // named as left out too.
    ASSERT_TRUE(waitUntil([&] { return zrIsFile(*pdfFileUrl(*fixture.documents.last())); }));

    ZRExportOptions o = options({ &ZRExportOptions::datev, &ZRExportOptions::xls, &ZRExportOptions::csv });
    o.xlsGrouped = 1;
    o.zip = true;
    const QString target = fixture.target(QStringLiteral("Export.zip"));
    const ZRExportResult result = fixture.run(o, target);
    EXPECT_EQ(result.status, ZRExportResult::Status::Completed);
    EXPECT_EQ(zipListing(target), (QStringList { "DATEV.zip", "Quorvel.csv", "Quorvel.xlsx" }));
    // The three receipts of the fixture have no date.
    const QString note = QStringLiteral("%1 is not in DATEV.zip: it needs an amount, a date and a PDF file.");
    // One note per document and not per title, so "Receipt" appears twice. The dated document is
    // not named, as it has the amount, the date and the PDF that the note asks for.
    EXPECT_EQ(result.failures, (QStringList { note.arg("Invoice"), note.arg("Receipt"), note.arg("Receipt") }));
    // With -p the inner archive goes to standard output and need not be unpacked. "PK" is how a
    // ZIP file begins.
    const QByteArray inner = toolOutput(QStringLiteral("unzip"), { QStringLiteral("-p"), target, "DATEV.zip" });
    EXPECT_TRUE(inner.startsWith("PK")) << "DATEV.zip is an archive of its own";
}

// One good PDF stands beside three unreadable ones: the joined file is still written, and the run
// names each document whose PDF could not be used. The writer reports uids, which the run turns
// into titles for the notes.
TEST(ExportRun, StoredPDFsThatCannotBeReadAreNamedInTheSummary)
{
    const struct {
        const char* name;
        int mode;
        bool formatted;
        QStringList listing;
    } cases[] = {
        { "joined", 1, false, { "Quorvel.pdf" } },
        { "joined formatted", 1, true, { "Quorvel.pdf" } },
    };
    for (const auto& c : cases) {
        RunFixture fixture; // its three PDFs are no PDFs
        DocumentFacts good;
        good.title = QStringLiteral("Good");
        good.pdf = drawnPdf(a4Pages(1));
        fixture.documents.append(fixture.add(good));
        ASSERT_TRUE(waitUntil([&] { return zrIsFile(*pdfFileUrl(*fixture.documents.last())); }));
        LibraryPDFWriter writer(fixture.library);
        ZRExportOptions o = options({ &ZRExportOptions::pdf });
        o.pdfMode = c.mode;
        o.pdfFormatted = c.formatted;
        const ZRExportResult result = fixture.run(o, fixture.target(), {}, &writer);
        const QString note = QStringLiteral("The PDF of %1 could not be read.");
        EXPECT_EQ(result.failures, (QStringList { note.arg("Invoice"), note.arg("Receipt"), note.arg("Receipt") }))
            << c.name;
        EXPECT_EQ(listing(fixture.target()), c.listing) << c.name;
    }
}

} // namespace
