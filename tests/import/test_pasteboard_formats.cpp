/*
 * Checks the three clipboard payloads r1, r2 and r3 that zrPasteboardItem builds from a list of
 * documents, and the file name and source URL it takes from a single item. The fixture makes
 * documents with fixed uids, the tests hand them to zrPasteboardItem, and the results are compared
 * byte by byte or after parsing them back. Byte comparison pins key order, number format and empty
 * fields; parsing serves where single values matter. Some payloads also go through a Python
 * process, so that the project's own parser is not the sole judge of them.
 */
#include "model/euro_library_fixture.h"

#include "decimal_text.h"
#include "foundation/json_helpers.h"
#include "import/pasteboard_formats.h"
#include "model/document_assets.h"
#include "model/document_json.h"
#include "model/document_tags.h"
#include "model/document_values.h"

#include <QProcess>

namespace {

// r2 joins the two parts with a space into one creator text, while r3 writes them apart as creator
// and creatorVersion.
const ZRPasteboardCreator kCreator { QStringLiteral("Quorvel Space"), QStringLiteral("1.2") };

JsonValue parsed(const QByteArray& json)
{
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that has to return one. If the text does not parse, the failure is recorded and the caller
    // goes on with a default JsonValue.
    const std::optional<JsonValue> value = JsonValue::parse(QByteArrayView(json));
    EXPECT_TRUE(value) << json.constData();
    return value.value_or(JsonValue());
}

// Whether another program's JSON reader takes the text.
bool pythonReads(const QByteArray& json)
{
    QProcess python;
    python.start(
        QStringLiteral("python3"), { QStringLiteral("-c"), QStringLiteral("import json,sys; json.load(sys.stdin)") });
    // Where python3 does not start within 60 seconds the answer is false, so the tests that call
    // this need it installed.
    if (!python.waitForStarted(60000))
        return false;
    python.write(json);
    // json.load reads to the end of its input, so the channel has to be closed; left open, the
    // process would sit there until the 120 seconds are over. Text it rejects raises an exception,
    // which ends Python with a non-zero exit code.
    python.closeWriteChannel();
    return python.waitForFinished(120000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

// The documents are made in the moc of the base fixture. Their uids are fixed because the expected
// payloads spell them out.
class PasteboardFormatsTest : public EuroLibraryDocumentTest {
protected:
    // 119.00 in the library's currency, nothing else.
    DocumentSchema* plainDocument()
    {
        DocumentSchema* d = DocumentSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("doc-1"));
        d->setCurrencyCode(QStringLiteral("EUR"));
        d->setGross(dec("119.00"));
        return d;
    }

    // 119.00 USD at 0.9 with two tax lines, a contact, a category, a tag and a payment date.
    DocumentSchema* foreignDocument()
    {
        DocumentSchema* d = DocumentSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("doc-2"));
        d->setCurrencyCode(QStringLiteral("USD"));
        d->setGross(dec("119.00"));
        d->setTax(dec("19.00"));
        // The gross in the library's currency, 119.00 times 0.9. The tax is set in USD alone, so
        // the converted 17.1 that r2 must show has to be worked out.
        d->setAmount(dec("107.10"));
        d->setExchangeRate(dec("0.9"));
        // The two lines add up to the tax above: 15.97 + 3.03 = 19.00.
        qvSetTaxDetailWithPercent(*d, 19, dec("15.97"));
        qvSetTaxDetailWithPercent(*d, 7, dec("3.03"));
        d->setName(QStringLiteral("RE-7"));
        // Given in UTC so that it is the same moment wherever the test runs; in a zone two hours
        // ahead it already falls on 1 April.
        d->setPaymentDate(QDateTime(QDate(2024, 3, 31), QTime(22, 0), Qt::UTC));
        d->setContact(ContactSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("contact-1"), "ACME")->uid());
        d->setCategory(CategorySchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("category-1"), "Travel")->uid());
        // Made first and with a fixed uid, so that setting the tag by its title finds this record
        // and r2 can be expected to list tag-1.
        TagSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("tag-1"), QStringLiteral("Red"));
        qvTagsSetByString(*d, { QStringLiteral("Red") });
        return d;
    }
};

// Fixes the whole text of r1 and r2: keys in sorted order, 119.00 written as "119", and unset
// fields kept as empty strings instead of being left out.
TEST_F(PasteboardFormatsTest, ShapesOfADocumentWithoutLinksOrDatesAreByteExact)
{
    DocumentSchema* d = plainDocument();
    const ZRPasteboardItem item = zrPasteboardItem(nullptr, { d }, QStringLiteral("lib-1"), kCreator);
    EXPECT_EQ(item.r1,
        QByteArray(R"({"items":[{"amounts":{"currency":"EUR","gross":"119"},"category":"","categoryUUID":"","date":"",)"
                   R"("documentAmounts":{"currency":"EUR","gross":"119","tax":""},"note":"","provider":"",)"
                   R"("providerUUID":"","url":"","uuid":"doc-1"}]})"));
    // Without a tax the net equals the gross, and the converted and the original amounts are the
    // same because both are in EUR.
    EXPECT_EQ(item.r2,
        QByteArray(R"({"creator":"Quorvel Space 1.2","items":[{"amounts":{"currency":"EUR","exchangeRate":"",)"
                   R"("gross":"119","net":"119","original":{"currency":"EUR","gross":"119","net":"119","tax":"",)"
                   R"("taxDetails":{}},"tax":""},"category":{"title":"","uuid":""},"date":"","note":"",)"
                   R"("payment":{"date":"","paid":false},"provider":{"title":"","uuid":""},"reference":"","tags":[],)"
                   R"("url":"","uuid":"doc-1"}],"version":2})"));
    // Parsed on both sides, so the test compares values and not spelling: an item of r3 is the
    // document's own JSON after qvJSONSafeValue.
    const JsonValue shape3 = parsed(item.r3);
    EXPECT_EQ(shape3["id"].toString(), QStringLiteral("lib-1"));
    EXPECT_EQ(shape3["items"][qsizetype(0)], parsed(qvJSONSafeValue(JsonValue(toJSONObject(*d))).toUtf8()));
}

TEST_F(PasteboardFormatsTest, ForeignCurrencyLinksTaxLinesAndPaymentDate)
{
    DocumentSchema* d = foreignDocument();
    const ZRPasteboardItem item = zrPasteboardItem(d, { d }, QStringLiteral("lib-1"), kCreator);
    const JsonValue one = parsed(item.r1)["items"][qsizetype(0)];
    EXPECT_EQ(one["provider"].toString(), QStringLiteral("ACME"));
    EXPECT_EQ(one["providerUUID"].toString(), QStringLiteral("contact-1"));
    EXPECT_EQ(one["categoryUUID"].toString(), QStringLiteral("category-1"));
    // The converted amounts of r1 carry no tax key, though the document has a tax; the amounts in
    // its own currency below do.
    EXPECT_EQ(JsonValue(one["amounts"]).toJson(), QByteArray(R"({"currency":"EUR","gross":"107.1"})"));
    EXPECT_EQ(JsonValue(one["documentAmounts"]).toJson(), QByteArray(R"({"currency":"USD","gross":"119","tax":"19"})"));

    const JsonValue two = parsed(item.r2)["items"][qsizetype(0)];
    const JsonValue& amounts = two["amounts"];
    EXPECT_EQ(amounts["gross"].toString(), QStringLiteral("107.1"));
    // The rate applies to the tax too: 19 × 0.9 = 17.1, and 107.1 − 17.1 leaves a net of 90.
    EXPECT_EQ(amounts["net"].toString(), QStringLiteral("90"));
    EXPECT_EQ(amounts["tax"].toString(), QStringLiteral("17.1"));
    EXPECT_EQ(amounts["currency"].toString(), QStringLiteral("EUR"));
    EXPECT_EQ(amounts["exchangeRate"].toString(), QStringLiteral("0.9"));
    EXPECT_EQ(amounts["original"]["gross"].toString(), QStringLiteral("119"));
    EXPECT_EQ(amounts["original"]["net"].toString(), QStringLiteral("100"));
    EXPECT_EQ(amounts["original"]["currency"].toString(), QStringLiteral("USD"));
    const JsonObject& lines = amounts["original"]["taxDetails"].toObject();
    // Stops here on a wrong count, since the loop would pass on an empty object. The tax lines are
    // JSON numbers, unlike the other amounts, which are text.
    ASSERT_EQ(lines.size(), 2);
    for (const auto& [key, value] : lines)
        EXPECT_TRUE(value.isNumber()) << qPrintable(key);
    EXPECT_EQ(two["payment"]["date"].toString(), QStringLiteral("2024-03-31 22:00:00 +0000"));
    EXPECT_TRUE(two["payment"]["paid"].toBool());
    EXPECT_EQ(two["reference"].toString(), QStringLiteral("RE-7"));
    EXPECT_EQ(two["tags"], JsonValue(JsonArray { JsonValue("tag-1") }));
    EXPECT_EQ(two["provider"]["title"].toString(), QStringLiteral("ACME"));
    for (const QByteArray& payload : { item.r1, item.r2, item.r3 })
        EXPECT_TRUE(pythonReads(payload)) << payload.constData();
}

// With a doctype set, the converted amounts come out as empty text even though the document has an
// amount and a rate. The amounts in the document's own currency stay filled.
TEST_F(PasteboardFormatsTest, TypedDocumentHasNoConvertedAmounts)
{
    DocumentSchema* d = foreignDocument();
    d->setDoctype(QStringLiteral("contract"));
    const ZRPasteboardItem item = zrPasteboardItem(d, { d }, QStringLiteral("lib-1"), kCreator);
    const JsonValue one = parsed(item.r1)["items"][qsizetype(0)];
    EXPECT_EQ(one["amounts"]["gross"].toString(), QStringLiteral(""));
    EXPECT_EQ(one["documentAmounts"]["gross"].toString(), QStringLiteral("119"));
    const JsonValue two = parsed(item.r2);
    const JsonValue& amounts = two["items"][qsizetype(0)]["amounts"];
    for (const char* key : { "net", "tax", "gross" })
        EXPECT_EQ(amounts[key].toString(), QStringLiteral("")) << key;
    EXPECT_EQ(amounts["original"]["gross"].toString(), QStringLiteral("119"));
}

TEST_F(PasteboardFormatsTest, NoteTextSurvivesExactly)
{
    DocumentSchema* d = plainDocument();
    // Mixes characters JSON has to escape (quote, backslash, line feed, carriage return, tab) with
    // a slash and an umlaut, which need no escape. The key is "note" in r1 and r2 but "notes" in
    // r3.
    const QString note = QStringLiteral("He said \"paid\" \\ in cash\nsecond line\r\n\tend / ü");
    d->setNotes(note);
    const ZRPasteboardItem item = zrPasteboardItem(d, { d }, QStringLiteral("lib-1"), kCreator);
    EXPECT_EQ(parsed(item.r1)["items"][qsizetype(0)]["note"].toString(), note);
    EXPECT_EQ(parsed(item.r2)["items"][qsizetype(0)]["note"].toString(), note);
    EXPECT_EQ(parsed(item.r3)["items"][qsizetype(0)]["notes"].toString(), note);
    EXPECT_TRUE(pythonReads(item.r1));
}

TEST_F(PasteboardFormatsTest, EmptyListNoLibraryAndMissingCreator)
{
    const ZRPasteboardItem empty = zrPasteboardItem(nullptr, {}, QStringLiteral("lib-1"), kCreator);
    EXPECT_EQ(empty.r1, QByteArray(R"({"items":[]})"));
    EXPECT_EQ(empty.r2, QByteArray(R"({"creator":"Quorvel Space 1.2","items":[],"version":2})"));
    EXPECT_EQ(empty.r3,
        QByteArray(R"({"apiVersion":"1.0","creator":"Quorvel Space","creatorVersion":"1.2","id":"lib-1",)"
                   R"("items":[],"type":"quorvel"})"));
    for (const QByteArray& payload : { empty.r1, empty.r2, empty.r3 })
        EXPECT_TRUE(pythonReads(payload)) << payload.constData();

    // Without a library every write names a library of its own, so no reader takes it for its own.
    const QString first = parsed(zrPasteboardItem(nullptr, {}, std::nullopt, kCreator).r3)["id"].toString();
    const QString second = parsed(zrPasteboardItem(nullptr, {}, std::nullopt, kCreator).r3)["id"].toString();
    // The generated id differs with each call, so its length and the difference are tested and not
    // a value.
    EXPECT_EQ(first.size(), 26);
    EXPECT_NE(first, second);

    // An empty creator falls back to the name "app" and the version "0.0" in both payloads that
    // name one.
    const ZRPasteboardItem unnamed = zrPasteboardItem(nullptr, {}, QStringLiteral("lib-1"), ZRPasteboardCreator {});
    EXPECT_EQ(parsed(unnamed.r2)["creator"].toString(), QStringLiteral("app 0.0"));
    EXPECT_EQ(parsed(unnamed.r3)["creator"].toString(), QStringLiteral("app"));
    EXPECT_EQ(parsed(unnamed.r3)["creatorVersion"].toString(), QStringLiteral("0.0"));
}

// The first argument supplies the file name and source URL, the list supplies the documents in the
// payloads. Two different documents are passed to tell the two apart.
TEST_F(PasteboardFormatsTest, FileFactsComeFromTheItemAndPayloadsFromTheList)
{
    DocumentSchema* withPdf = plainDocument();
    qvAssetSetObjCWithData(
        *withPdf, QByteArray("%PDF-1.4 x"), QStringLiteral("a.pdf"), QStringLiteral("application/pdf"));
    DocumentSchema* other = foreignDocument();
    const ZRPasteboardItem item = zrPasteboardItem(withPdf, { other }, QStringLiteral("lib-1"), kCreator);
    EXPECT_EQ(item.fileName, QFileInfo(promisedFileName(*withPdf)).fileName());
    EXPECT_TRUE(item.fileName.endsWith(QLatin1String(".pdf")));
    EXPECT_EQ(item.sourceUrl, qvAssetFileUrl(*withPdf));
    EXPECT_EQ(parsed(item.r3)["items"].toArray().size(), 1u);
    EXPECT_EQ(parsed(item.r3)["items"][qsizetype(0)]["id"].toString(), QStringLiteral("doc-2"));
    EXPECT_EQ(parsed(item.r1)["items"][qsizetype(0)]["url"].toString(), QStringLiteral(""));
    // A document without a file gives no source URL at all, as opposed to an empty one.
    EXPECT_EQ(zrPasteboardItem(other, {}, std::nullopt, kCreator).sourceUrl, std::nullopt);
}

} // namespace
