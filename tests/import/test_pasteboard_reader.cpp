/*
 * Feeds hand-made clipboards to PasteboardHelper::read and checks what the reader takes from them.
 * Most of this can be seen without running an import: the queue is suspended, so queuedImports
 * lists what was put there, and SelectedNodes records the sidebar request that goes with an
 * accepted clipboard. Where the resulting document matters, runImports starts the queue and waits.
 * The last two tests leave the library out and call the parsing beneath it directly, from property
 * list or JSON bytes to a bank transaction record.
 */
#include "foundation/notification_center.h"
#include "import/pasteboard_acceptance.h"
#include "import/pasteboard_formats.h"
#include "import/pasteboard_helper.h"
#include "import/pasteboard_values.h"
#include "import_module_fixture.h"
#include "library/asset_url.h"
#include "mail_fixture.h"
#include "model/document_links.h"
#include "model/document_tags.h"
#include "receipt_pdf.h"
#include "settings/binary_plist.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

// The sidebar requests the reader posts while it lives.
struct SelectedNodes {
    // Declared before the token and so destroyed after it: the list is still there while the
    // observer goes away.
    QStringList nodes;
    // The callback holds the address of this object, so an instance has to stay where it was made
    // and must not be copied or moved.
    QVObserverToken token
        = QVNotificationCenter::defaultCenter().addObserver(QStringLiteral("NOTIFICATION_shouldSelectTreeNode"),
            [this](const QVNotification& n) { nodes.append(n.object.toString()); });
};

/// What a copy of `records` new documents out of `source` puts under the own format.
QByteArray ownPayload(ImportLibrary& source, int records)
{
    QList<DocumentSchema*> documents;
    // Gives the uids rec-0, rec-1 and so on. They are the same for whichever library is passed, so
    // payloads of two libraries differ by the library id and not by these.
    for (int i = 0; i < records; ++i)
        documents.append(DocumentSchema::qvCreateRecordWithMoc(
            source.open.library.moc(), QStringLiteral("rec-%1").arg(i), QStringLiteral("Record %1").arg(i)));
    // Saved before the copy is made, so that the payload is built from stored records.
    EXPECT_TRUE(qvSaveAndHandleError(source.open.library.moc()));
    return PasteboardHelper::shared()
        .mimeDataWithItems(documents, &source.open.library)
        ->data(ZRPasteboardType::quorvel3());
}

// The first entry has a number as amount, a date value and a category path with a backslash, which
// the raw string keeps as it is. The second has its amount as text and no id, and must not become
// a document.
const char* kTransactionsXML = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>transactions</key><array>
<dict><key>id</key><integer>4711</integer><key>amount</key><real>-12.5</real><key>currency</key><string>EUR</string>
<key>bookingDate</key><date>2024-03-04T10:00:00Z</date><key>purpose</key><string>Bread</string>
<key>accountNumber</key><string>DE02120300000000202051</string><key>name</key><string>Bakery</string>
<key>category</key><string>Food\Groceries</string></dict>
<dict><key>amount</key><string>5.00</string></dict>
</array></dict></plist>)";

QByteArray utf16(const QString& text)
{
    // Hands out the bytes of the string in the machine's own byte order and without a byte order
    // mark. The length is in bytes, two for each UTF-16 unit: 5 units give 10 bytes.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

/// Lists what the suspended queue holds: a file or address import by its URL, a data import by its
/// type, anything else (records, the session's completion) as "other".
QStringList queuedImports(ImportLibrary& library)
{
    // Names are kept in queue order, so comparing the list also tests the order of the imports.
    QStringList names;
    for (const auto& operation : library.module().importQueue()->operations()) {
        // The cast yields null for operations of another class, and these are the ones listed as
        // "other".
        auto* import = dynamic_cast<ZRImportOperation*>(operation.get());
        if (!import)
            names.append(QStringLiteral("other"));
        else if (import->url)
            names.append(import->url->toString());
        else
            names.append(import->importUTI.value_or(QStringLiteral("?")));
    }
    return names;
}

void runImports(ImportLibrary& library, qint64 documents)
{
    library.module().kickOffImports();
    // Waits for at least this many documents, then for the operations to end. When the documents
    // are there already, as on a second paste, the first wait is over at once and the second does
    // the work.
    EXPECT_TRUE(waitUntil([&] { return library.open.documentCount() >= documents; }));
    EXPECT_TRUE(waitUntil([&] { return library.module().importOperationCount() == 0; }));
    ImportLibrary::drainMainQueue();
}

// The clipboard offers the library's own format and a PDF together, and the own format wins. Had
// the PDF been queued as well, it would show up by its type instead of "other".
TEST(PasteboardReader, OwnDocumentsOfAnotherLibraryAreImportedOnceInOneSession)
{
    ImportLibrary library;
    ImportLibrary other;
    SelectedNodes selected;
    QMimeData data;
    data.setData(ZRPasteboardType::quorvel3(), ownPayload(other, 6));
    data.setData(QStringLiteral("application/pdf"), "%PDF-1.4\n");
    EXPECT_TRUE(PasteboardHelper::shared().read(&data, &library.open.library));
    EXPECT_EQ(selected.nodes, QStringList { QStringLiteral("filter/recent") });
    // The six records and the session's completion; the PDF of the same item is not imported.
    EXPECT_EQ(queuedImports(library), QStringList(7, QStringLiteral("other")));
    runImports(library, 6);
    const auto documents = qvFetch(library.open.library.moc(), DocumentSchema::schemaEntityName());
    ASSERT_EQ(documents->size(), 6);
    // A set of the group dates: six documents stamped by one session collapse to a single entry,
    // while separate sessions would leave several.
    QSet<QDateTime> batches;
    for (ManagedObject* object : *documents)
        batches.insert(dynamic_cast<DocumentSchema*>(object)->importGroupDate());
    EXPECT_EQ(batches.size(), 1);
    // The last of the six records, found by the uid it had in the other library.
    EXPECT_NE(DocumentSchema::qvGetRecordWithMoc(library.open.library.moc(), QStringLiteral("rec-5")), nullptr);
}

// Runs a table of clipboards through the reader, mainly to fix which format wins when several are
// present and what happens when a format is there but unusable.
TEST(PasteboardReader, WhatOneClipboardGivesTheImport)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.pdf"), "%PDF-1.4\n");
    writeFile(dir.filePath("b.pdf"), "%PDF-1.4\n");
    // The same text form that queuedImports reports, so the expected lists can use it directly.
    const QString a = QUrl::fromLocalFile(dir.filePath("a.pdf")).toString();
    const QString b = QUrl::fromLocalFile(dir.filePath("b.pdf")).toString();
    struct Case {
        const char* name;
        QList<QPair<QString, QByteArray>> formats; // "own-same" stands for the library's own uid
        // True means the clipboard was taken, which does not imply that something was queued: the
        // first two cases are taken with an empty list.
        bool result;
        QStringList queued; // without the session's completion
    };
    // Own data that parses but has the wrong shape ends the reading with nothing queued, while own
    // data that does not parse lets the PDF beside it through. Transactions without a list
    // likewise give way to the PNG. The order of the formats in a row does not decide: TIFF wins
    // although PNG is set first. Of the addresses, those with ftp, mailto or no host are dropped
    // one by one, and the result turns false when none is left.
    const Case cases[] = {
        { "documents of this very library", { { "own-same", "" } }, true, {} },
        { "own format of another shape", { { ZRPasteboardType::quorvel3(), R"({"id":7,"items":[]})" } }, true, {} },
        { "own format that does not parse, then PDF",
            { { ZRPasteboardType::quorvel3(), "{" }, { "application/pdf", "%PDF-1.4" } }, true, { "com.adobe.pdf" } },
        { "TIFF before PNG", { { "image/png", "png" }, { "image/tiff", "tiff" } }, true, { "public.tiff" } },
        { "transactions without a list, then PNG",
            { { ZRPasteboardType::moneyMoney(), R"({"other":1})" }, { "image/png", "png" } }, true, { "public.png" } },
        { "file list", { { "text/uri-list", (a + "\r\n" + b + "\r\n").toUtf8() } }, true, { a, b } },
        { "file manager's copied files", { { "x-special/gnome-copied-files", ("copy\n" + a).toUtf8() } }, true, { a } },
        { "web addresses: https taken, ftp refused",
            { { "text/uri-list", "ftp://example.com/a.pdf\nhttps://example.com/c.pdf\nhttps:///no-host\n" } }, true,
            { "https://example.com/c.pdf" } },
        { "browser link in capitals", { { "text/x-moz-url", utf16("HTTP://example.com/x\ntitle") } }, false, {} },
        { "browser link", { { "text/x-moz-url", utf16("http://example.com/x\ntitle") } }, true,
            { "http://example.com/x" } },
        { "only refused addresses", { { "text/uri-list", "ftp://example.com/a.pdf\nmailto:someone@example.com\n" } },
            false, {} },
        { "JPEG alone goes to the standard import", { { "image/jpeg", "jpeg" } }, true, { "public.jpeg" } },
        { "mail content", { { "message/rfc822", "Subject: hi\r\n\r\nbody" } }, true, { "com.apple.mail.email" } },
        { "PNG before mail content", { { "message/rfc822", "Subject: hi\r\n\r\nbody" }, { "image/png", "png" } }, true,
            { "public.png" } },
        { "mail content before its file",
            { { "message/rfc822", "Subject: hi\r\n\r\nbody" }, { "text/uri-list", a.toUtf8() } }, true,
            { "com.apple.mail.email" } },
        { "nothing", {}, false, {} },
    };
    for (const Case& c : cases) {
        // A new library for each case, so that its queue holds nothing from the case before.
        ImportLibrary library;
        SelectedNodes selected;
        QMimeData data;
        for (const auto& [format, bytes] : c.formats) {
            // This payload cannot stand in the table, because the id of the library is known only
            // once the library exists.
            if (format == QLatin1String("own-same"))
                data.setData(ZRPasteboardType::quorvel3(), ownPayload(library, 3));
            else
                data.setData(format, bytes);
        }
        EXPECT_EQ(PasteboardHelper::shared().read(&data, &library.open.library), c.result) << c.name;
        // The sidebar is asked to change once for a clipboard that was taken and not at all for
        // one that was refused.
        EXPECT_EQ(selected.nodes.size(), c.result ? 1 : 0) << c.name;
        QStringList queued = queuedImports(library);
        // Takes out records along with the session's completion, so the expected lists speak of
        // files, addresses and typed data alone.
        queued.removeAll(QStringLiteral("other"));
        EXPECT_EQ(queued, c.queued) << c.name;
    }
}

// Sends the same kind of mail in two ways, as content dragged from a mail client and as a dropped
// .eml file, and expects the same sort of document from both. The title is the name of the
// attachment if there is one and the subject of the mail otherwise.
TEST(PasteboardReader, DroppedMailBecomesADocumentAsAMailFileDoes)
{
    const QByteArray html = "<html><body><h1>Quorvel Bürobedarf GmbH</h1><p>Rechnung Nummer 4711 vom "
                            "01.12.2026</p><p>Summe 119,00 EUR</p></body></html>";
    // Holds the same words as the HTML body, so the text looked for can be found in the PDF as
    // well.
    const QByteArray receipt = receiptPdf({ QStringLiteral("Quorvel Bürobedarf GmbH"),
        QStringLiteral("Rechnung Nummer 4711 vom 01.12.2026"), QStringLiteral("Summe|119,00 EUR") });
    const QByteArray withAttachment = mailWith("Ihre Rechnung 4711", html, "Rechnung-4711.pdf", receipt);
    const QByteArray htmlOnly = mailWith("Ihre Rechnung 4712", html);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Rechnung.eml"));
    writeFile(file, withAttachment);
    struct Case {
        const char* name;
        QByteArray mail; ///< as the mail client drags it; empty: the file dropped instead
        QString title;
        QString contentHas;
    };
    const Case cases[] = {
        { "mail with a PDF attachment", withAttachment, QStringLiteral("Rechnung-4711.pdf"), QStringLiteral("Summe") },
        { "mail with an HTML body", htmlOnly, QStringLiteral("Ihre Rechnung 4712"), QStringLiteral("Bürobedarf") },
        { "dragged .eml file", {}, QStringLiteral("Rechnung-4711.pdf"), QStringLiteral("Summe") },
    };
    for (const Case& c : cases) {
        // One library per case, which is why each case can expect exactly one document.
        ImportLibrary library;
        QMimeData data;
        if (c.mail.isEmpty())
            data.setUrls({ QUrl::fromLocalFile(file) });
        else
            data.setData(QStringLiteral("message/rfc822"), c.mail);
        // The check a drop target makes beforehand has to agree with the read that follows.
        EXPECT_TRUE(ZRPasteboardHelper::containsSupportedType(&data)) << c.name;
        ASSERT_TRUE(PasteboardHelper::shared().read(&data, &library.open.library)) << c.name;
        runImports(library, 1);
        const auto documents = qvFetch(library.open.library.moc(), DocumentSchema::schemaEntityName());
        ASSERT_EQ(documents->size(), 1) << c.name;
        const auto* document = dynamic_cast<DocumentSchema*>(documents->first());
        EXPECT_EQ(document->title(), c.title) << c.name;
        EXPECT_TRUE(document->content().contains(c.contentHas)) << c.name;
        // The day the mail was sent, which says the mail was read.
        EXPECT_EQ(
            document->date().date(), QDateTime(QDate(2026, 12, 1), QTime(10, 30), QTimeZone(3600)).toLocalTime().date())
            << c.name;
        // Holds for all three cases: the attached PDF is used as it is, and a mail with just an
        // HTML body ends up with a PDF too.
        EXPECT_EQ(assetInfoFromAssetUrl(document->asset())->type, QStringLiteral("application/pdf")) << c.name;
        // The mail itself is kept as the original.
        const std::optional<AssetInfo> original = assetInfoFromAssetUrl(document->assetOriginal());
        // Ends the test before the optional is dereferenced.
        ASSERT_TRUE(original) << c.name;
        EXPECT_EQ(original->type, QStringLiteral("message/rfc822")) << c.name;
    }
}

// Passes the id of an open document along with two files and a web address, and expects it on the
// import of each.
TEST(PasteboardReader, EveryAddressImportCarriesTheShownDocument)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.pdf"), "%PDF-1.4\n");
    writeFile(dir.filePath("b.pdf"), "%PDF-1.4\n");
    ImportLibrary library;
    DocumentSchema* shown = qvMakeDocumentSchemaWithMOC(library.open.library.moc());
    ASSERT_TRUE(qvSaveAndHandleError(library.open.library.moc()));
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(dir.filePath("a.pdf")), QUrl::fromLocalFile(dir.filePath("b.pdf")),
        QUrl(QStringLiteral("https://example.com/c.pdf")) });
    EXPECT_TRUE(PasteboardHelper::shared().read(&data, &library.open.library, shown->objectId()));
    // Counted because the loop skips operations of other classes: without the final check, a queue
    // with no address import in it would pass.
    int carried = 0;
    for (const auto& operation : library.module().importQueue()->operations())
        if (auto* import = dynamic_cast<ZRImportOperation*>(operation.get())) {
            EXPECT_EQ(import->objectID, std::optional<ObjectId>(shown->objectId()));
            ++carried;
        }
    EXPECT_EQ(carried, 3);
}

// A library may have no import module. Both the full reader and the standard import called
// directly must then return false, and the sidebar stays as it is, although a PDF would normally
// be taken.
TEST(PasteboardReader, WithoutImportModuleNothingIsTakenOrPosted)
{
    ImportLibrary library;
    library.open.library.setImportModule(nullptr);
    SelectedNodes selected;
    QMimeData data;
    data.setData(QStringLiteral("application/pdf"), "%PDF-1.4\n");
    EXPECT_FALSE(PasteboardHelper::shared().read(&data, &library.open.library));
    EXPECT_FALSE(ZRPasteboardHelper::handleStandardPasteboard(&data, &library.open.library));
    EXPECT_TRUE(selected.nodes.isEmpty());
}

TEST(PasteboardReader, ADroppedFolderIsOfferedForWatching)
{
    // Clears what an earlier run may have stored, so the test starts from the setting's default.
    QSettings().remove("ObservedFolderReminderOff");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Receipts"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/a.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
    // Closed before the read, so that the content is on disk when the reader comes to the folder.
    file.close();

    ImportLibrary library;
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(folder) });
    EXPECT_TRUE(PasteboardHelper::shared().read(&data, &library.open.library));
    // The offer is checked after the main queue has run, since it need not have been made by the
    // time read returns.
    ImportLibrary::drainMainQueue();
    EXPECT_EQ(library.offeredFolders, QStringList { folder });
    // The folder itself is not queued under its own URL here; the file inside it is. Contains is
    // enough, because the queue holds the session's completion as well.
    EXPECT_TRUE(queuedImports(library).contains(QUrl::fromLocalFile(folder + QStringLiteral("/a.pdf")).toString()));
}

// Takes a transaction from clipboard bytes to a stored document, then pastes it again.
TEST(PasteboardReader, BankTransactionBecomesADocument)
{
    ImportLibrary library;
    QMimeData data;
    data.setData(ZRPasteboardType::moneyMoney(), kTransactionsXML);
    EXPECT_TRUE(PasteboardHelper::shared().read(&data, &library.open.library));
    runImports(library, 1);
    ObjectContext* moc = library.open.library.moc();
    // The uid is a fixed prefix plus the id of the transaction, 4711. The second paste below finds
    // the document through it.
    DocumentSchema* d = DocumentSchema::qvGetRecordWithMoc(moc, QStringLiteral("MoneyMoney-4711"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(library.open.documentCount(), 1); // the text amount is skipped
    // The sign moves out of the amount: −12.5 becomes a gross of 12.50 with credit off.
    EXPECT_EQ(d->gross(), Decimal::fromString(u"12.50"));
    EXPECT_EQ(d->currencyCode(), QStringLiteral("EUR"));
    EXPECT_FALSE(d->credit());
    EXPECT_EQ(d->title(), QStringLiteral("Bread"));
    // Just the last part of the path Food\Groceries is kept as the category.
    EXPECT_EQ(qvCategoryTitle(*d), QStringLiteral("Groceries"));
    EXPECT_EQ(qvContactTitle(*d), QStringLiteral("Bakery"));
    QStringList tags;
    for (const TagSchema* tag : qvTags(*d))
        tags.append(tag->title());
    EXPECT_EQ(tags, QStringList { QStringLiteral("MoneyMoney") });

    // The same transaction pasted again finds its document.
    EXPECT_TRUE(PasteboardHelper::shared().read(&data, &library.open.library));
    runImports(library, 1);
    EXPECT_EQ(library.open.documentCount(), 1);
}

// Writes one tree as binary and as XML property list and expects equal values from both, then
// reads a smaller tree from JSON. Callers can therefore work on the result without knowing how it
// was encoded.
TEST(PasteboardValues, PropertyListsAndJSONGiveTheSameTree)
{
    plist_t root = plist_new_dict();
    plist_t list = plist_new_array();
    plist_t transaction = plist_new_dict();
    // The set and append calls below hand each node over to its container, so freeing the root at
    // the end frees the whole tree.
    plist_dict_set_item(transaction, "amount", plist_new_real(200000.01));
    plist_dict_set_item(transaction, "id", plist_new_string("x-1"));
    plist_dict_set_item(transaction, "flag", plist_new_bool(1));
    // Stored as the unsigned 18446744073709551613, which has to be read back as the signed −3.
    plist_dict_set_item(transaction, "count", plist_new_uint(uint64_t(-3)));
    plist_dict_set_item(transaction, "bytes", plist_new_data("ab", 2));
    // Property list dates count seconds from the start of 2001 in UTC, so zero has to come back as
    // 1 January 2001.
    plist_dict_set_item(transaction, "when", plist_new_date(0, 0));
    plist_array_append_item(list, transaction);
    plist_dict_set_item(root, "transactions", list);
    const QByteArray binary = zrBinaryPlistData(root);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    // Copies the text, which allows the buffer from plist_to_xml to be freed right after.
    const QByteArray xmlText(xml, qsizetype(length));
    free(xml);
    plist_free(root);

    for (const QByteArray& bytes : { binary, xmlText }) {
        const std::optional<QVariant> value = zrPasteboardPropertyList(bytes);
        ASSERT_TRUE(value) << bytes.left(8).constData();
        const QVariantMap read = value->toMap().value("transactions").toList().value(0).toMap();
        // The amount passes through a double in the list; the decimal must still be exactly
        // 200000.01, without binary rounding digits.
        EXPECT_EQ(zrPasteboardNumber(read.value("amount")), Decimal::fromString(u"200000.01"));
        EXPECT_EQ(read.value("id"), QVariant(QStringLiteral("x-1")));
        EXPECT_EQ(read.value("flag"), QVariant(true));
        EXPECT_EQ(read.value("count"), QVariant(qlonglong(-3)));
        EXPECT_EQ(read.value("bytes"), QVariant(QByteArray("ab")));
        EXPECT_EQ(read.value("when").toDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    }
    const std::optional<QVariant> json = zrPasteboardPropertyList(R"({"transactions":[{"amount":200000.01}]})");
    ASSERT_TRUE(json);
    EXPECT_EQ(zrPasteboardNumber(json->toMap().value("transactions").toList().value(0).toMap().value("amount")),
        Decimal::fromString(u"200000.01"));
    // Each of these fails at a different point: no bytes, a binary signature with no valid body,
    // XML and JSON that break off, and text that is none of the three formats. The answer is an
    // empty optional, not an empty map.
    for (const QByteArray& broken : { QByteArray(), QByteArray("bplist00 not really"), QByteArray("<plist><dict>"),
             QByteArray("{\"a\":"), QByteArray("plain text") })
        EXPECT_FALSE(zrPasteboardPropertyList(broken)) << broken.constData();
}

TEST(PasteboardValues, BankTransactionRecords)
{
    // Parses the text and builds the record in one step. The parse result is dereferenced without
    // a check, so the JSON passed in has to be valid.
    const auto record
        = [](const char* json) { return zrMoneyMoneyRecord(zrPasteboardPropertyList(QByteArray(json))->toMap()); };
    const std::optional<JsonObject> full = record(
        R"({"id":4711,"amount":-12.5,"currency":"EUR","bookingDate":"2024-03-04","valueDate":"2024-03-05",)"
        R"("purpose":"Bread","comment":"c","accountNumber":"DE02","name":"Bakery","category":"Food\\Groceries"})");
    ASSERT_TRUE(full);
    // Sorted keys make the text comparable. It shows the renaming: purpose becomes title, comment
    // becomes notes, accountNumber becomes iban and valueDate becomes datePayment, while the
    // amount gets two decimals and loses its sign.
    EXPECT_EQ(JsonValue(*full).toJson(JsonWriteSortedKeys),
        QByteArray(R"({"amountsOriginal":{"currency":"EUR","gross":"12.50"},"category":"Groceries",)"
                   R"("contact":"Bakery","date":"2024-03-04","datePayment":"2024-03-05","iban":"DE02",)"
                   R"("id":"MoneyMoney-4711","isCredit":false,"notes":"c",)"
                   R"("tags":[{"title":"MoneyMoney"}],"title":"Bread"})"));

    struct Case {
        const char* name;
        const char* json;
        bool made;
        const char* gross;
        bool credit;
        const char* category; // "-" for no key
        bool contact;
    };
    // An amount above zero is a credit, and zero is not. Without a numeric amount there is no
    // record, whether it is missing, text or a flag. A category or name that is not text costs
    // just its own key, and so does a category path with nothing after the backslash.
    const Case cases[] = {
        { "credit of 100", R"({"id":"a","amount":100})", true, "100.00", true, "-", false },
        { "zero is a debit", R"({"id":"a","amount":0})", true, "0.00", false, "-", false },
        { "exact amount", R"({"id":"a","amount":200000.01})", true, "200000.01", true, "-", false },
        { "one category name", R"({"id":"a","amount":1,"category":"Rent"})", true, "1.00", true, "Rent", false },
        { "category of a backslash", R"({"id":"a","amount":1,"category":"\\"})", true, "1.00", true, "-", false },
        { "category not text", R"({"id":"a","amount":1,"category":3})", true, "1.00", true, "-", false },
        { "name not text", R"({"id":"a","amount":1,"name":5})", true, "1.00", true, "-", false },
        { "amount as text", R"({"id":"a","amount":"5.00"})", false, "", false, "-", false },
        { "amount missing", R"({"id":"a"})", false, "", false, "-", false },
        { "amount a flag", R"({"id":"a","amount":true})", false, "", false, "-", false },
        { "empty", R"({})", false, "", false, "-", false },
    };
    for (const Case& c : cases) {
        const std::optional<JsonObject> made = record(c.json);
        // ASSERT, so that a record that is missing against expectation is not dereferenced below.
        ASSERT_EQ(made.has_value(), c.made) << c.name;
        if (!made)
            continue;
        const JsonValue value(*made);
        EXPECT_EQ(value["amountsOriginal"]["gross"].toString(), QString::fromLatin1(c.gross)) << c.name;
        EXPECT_EQ(value["isCredit"].toBool(), c.credit) << c.name;
        // Asks for the key first, since reading a missing one as text could not be told from an
        // empty category.
        EXPECT_EQ(made->contains("category") ? value["category"].toString() : QStringLiteral("-"),
            QString::fromLatin1(c.category))
            << c.name;
        EXPECT_EQ(made->contains("contact"), c.contact) << c.name;
    }

    // Without the bank's id: the same transaction gets the same uid, different ones different uids.
    const auto id = [&](const char* json) { return JsonValue(*record(json))["id"].toString(); };
    const QString first = id(R"({"amount":-3,"purpose":"Coffee","bookingDate":"2024-01-02"})");
    // The prefix is 11 characters long, so a larger size means that something follows it.
    EXPECT_TRUE(first.startsWith(QLatin1String("MoneyMoney-")) && first.size() > 11);
    EXPECT_EQ(first, id(R"({"amount":-3,"purpose":"Coffee","bookingDate":"2024-01-02"})"));
    // Purpose and amount each take part in the uid: changing one of them alone has to change the
    // result.
    EXPECT_NE(first, id(R"({"amount":-3,"purpose":"Tea","bookingDate":"2024-01-02"})"));
    EXPECT_NE(first, id(R"({"amount":-4,"purpose":"Coffee","bookingDate":"2024-01-02"})"));
}

} // namespace
