/*
 * Checks the JSON form of a document in both directions: toJSONObject writes it, and
 * fromJSONObject reads it into an existing document while collecting refused values in a report.
 * fullDocument supplies a record with nearly every value set, which the tests write, alter or read
 * into the same library or a second one. Links and assets depend on which library is reading:
 * known ids and own asset files are accepted in the first, while the second falls back to titles
 * and demands proof for files from elsewhere. A refused value adds a problem to the report and
 * leaves the rest of the record to be read.
 */
#include "euro_library_fixture.h"

#include "decimal_text.h"
#include "model/document_assets.h"
#include "model/document_json.h"
#include "model/document_links.h"
#include "model/document_tags.h"
#include "model/document_values.h"
#include "zimkit/date.h"

#include <QFileInfo>

#include <functional>

namespace {

// ASSERT macros return without a value, so this helper uses EXPECT and hands back an empty object
// when the text cannot be parsed.
JsonObject parseObject(const QByteArray& json)
{
    const auto parsed = JsonValue::parse(QByteArrayView(json));
    EXPECT_TRUE(parsed && parsed->isObject()) << json.constData();
    return parsed ? parsed->toObject() : JsonObject();
}

QStringList tagTitles(const DocumentSchema& d)
{
    QStringList titles;
    for (const TagSchema* t : qvTags(d))
        titles.append(t->title());
    // Sorted so that comparisons do not depend on the order in which qvTags yields the records.
    titles.sort();
    return titles;
}

class DocumentJsonTest : public EuroLibraryDocumentTest {
protected:
    // A receipt in a foreign currency with every value the form carries.
    DocumentSchema* fullDocument()
    {
        DocumentSchema* d = newDocument();
        d->setTitle(QStringLiteral("Hotel night"));
        d->setNotes(QStringLiteral("Trip to Leeds"));
        // The form's "reference" is written from this attribute. The reference attribute set next
        // holds a text that would give the mistake away if it were used instead.
        d->setName(QStringLiteral("RE-2024-0042"));
        d->setReference(QStringLiteral("never written"));
        d->setContent(QStringLiteral("the text"));
        // A late hour, so that the tests can show that just the day counts.
        setDayDate(*d, QDateTime(QDate(2024, 3, 12), QTime(23, 30)));
        d->setPaymentDate(QDateTime(QDate(2024, 3, 20), QTime(8, 0)));
        d->setDateCreated(QDateTime(QDate(2024, 3, 13), QTime(10, 11, 12, 345), Qt::UTC));
        d->setConfirmed(true);
        d->setStar(true);
        d->setCurrencyCode(QStringLiteral("GBP"));
        d->setGross(dec("12.50"));
        d->setTax(dec("1.90"));
        // The gross in the default currency: 12.50 × 1.16883 = 14.610375, rounded to 14.61.
        d->setAmount(dec("14.61"));
        d->setExchangeRate(dec("1.16883"));
        qvSetTaxDetailWithPercent(*d, 19, dec("1.90"));
        // Less than half a cent, to see what becomes of a tax line that rounds to zero.
        qvSetTaxDetailWithPercent(*d, 5.5, dec("0.004"));
        d->setIban(QStringLiteral("DE02120300000000202051"));
        qvTagsSetByString(*d, { QStringLiteral("Red"), QStringLiteral("Blue") });
        // Contact and category are linked by uid, so each record has to exist before its uid can
        // be stored in the document.
        d->setContact(ContactSchema::qvCreateRecordWithMoc(moc.get(), QString(), QStringLiteral("Grand Hotel"))->uid());
        d->setCategory(CategorySchema::qvCreateRecordWithMoc(moc.get(), QString(), QStringLiteral("Travel"))->uid());
        qvAssetSetObjCWithData(
            *d, QByteArray("%PDF-1.7 hotel"), QStringLiteral("Hotel.pdf"), QStringLiteral("application/pdf"));
        qvAssetOriginalSetObjCWithData(
            *d, QByteArray("jpeg"), QStringLiteral("photo.jpg"), QStringLiteral("image/jpeg"));
        return d;
    }
};

TEST_F(DocumentJsonTest, FormFollowsTheValueConventions)
{
    DocumentSchema* d = fullDocument();
    const JsonObject form = toJSONObject(*d);
    EXPECT_EQ(form["id"].toString(), d->uid());
    EXPECT_EQ(form["isPaid"], JsonValue(true));
    EXPECT_EQ(form["isDocument"], JsonValue(false));
    EXPECT_EQ(form["isConfirmed"], JsonValue(true));
    EXPECT_EQ(form["reference"].toString(), QStringLiteral("RE-2024-0042"));
    EXPECT_EQ(form["text"].toString(), QStringLiteral("the text"));
    EXPECT_EQ(form["dateAdded"].toString(), QStringLiteral("2024-03-13T10:11:12.345Z"));
    // Both sides are brought to the value for the same day: the document was given 23:30 and the
    // comparison uses 01:00.
    EXPECT_EQ(zrDateFromJSONString(form["date"].toString()), dayQuorvel(QDateTime(QDate(2024, 3, 12), QTime(1, 0))));
    EXPECT_EQ(form["amountsOriginal"]["gross"].toString(), QStringLiteral("12.5"));
    // The net is worked out as gross less tax, 12.50 − 1.90 = 10.60, and amounts are written as
    // text without trailing zeros.
    EXPECT_EQ(form["amountsOriginal"]["net"].toString(), QStringLiteral("10.6"));
    EXPECT_EQ(form["amountsOriginal"]["currency"].toString(), QStringLiteral("GBP"));
    EXPECT_EQ(form["amounts"]["gross"].toString(), QStringLiteral("14.61"));
    EXPECT_EQ(form["amounts"]["currency"].toString(), QStringLiteral("EUR"));
    EXPECT_EQ(form["amounts"]["exchangeRate"].toString(), QStringLiteral("1.16883"));
    const JsonArray lines = form["amountsOriginal"]["taxDetails"].toArray();
    ASSERT_EQ(lines.size(), 2u);
    // A set, because the order of the tax lines is not part of what is checked. The line "5.5=0"
    // comes from 0.004 rounded to two decimals; it stays in the list although its value is zero.
    QSet<QString> pairs;
    for (const JsonValue& l : lines)
        pairs.insert(l["percent"].toString() + u'=' + l["value"].toString());
    EXPECT_EQ(pairs, (QSet<QString> { QStringLiteral("19=1.9"), QStringLiteral("5.5=0") }));
    EXPECT_EQ(form["contact"]["title"].toString(), QStringLiteral("Grand Hotel"));
    EXPECT_EQ(form["tags"].toArray().size(), 2u);
    const JsonValue& asset = form["asset"];
    EXPECT_EQ(asset["type"].toString(), QStringLiteral("application/pdf"));
    EXPECT_EQ(asset["uti"].toString(), QStringLiteral("com.adobe.pdf"));
    EXPECT_EQ(asset["ext"].toString(), QStringLiteral("pdf"));
    // The length in bytes of "%PDF-1.7 hotel".
    EXPECT_EQ(asset["size"].toInt64(), 14);
    // The form carries two addresses: asset.url is the file on disk, and assetUrl is the library's
    // own reference with size and checksum. A reader in another library needs both.
    EXPECT_EQ(QUrl(asset["url"].toString()).toLocalFile(), *qvAssetFileUrl(*d));
    EXPECT_EQ(form["assetUrl"].toString(), qvAsset(*d));
    EXPECT_EQ(form["exportFileName"].toString(), QStringLiteral("quorvel-export.pdf"));
    // The dictionary and property list variants must carry the same values as the JSON form.
    EXPECT_EQ(JsonValue::fromVariant(toDictionary(*d)), JsonValue(form));
    EXPECT_EQ(toPlistObject(*d), toDictionary(*d));
}

TEST_F(DocumentJsonTest, AbsentValuesAreLeftOut)
{
    DocumentSchema* d = newDocument();
    // A null value takes the flag away altogether, which is not the same as setting it to false.
    for (const char* key : { "confirmed", "star", "credit" })
        d->setValue(QString::fromLatin1(key), QVariant());
    // No record has this uid, so the contact has nothing to describe and its key is left out.
    d->setContact(QStringLiteral("missing"));
    d->setGross(dec("-3"));
    // Set directly on the attribute. No file details can be drawn from this text, so the asset
    // object is left out, but assetUrl still passes the raw text on.
    d->setAsset(QStringLiteral("asset:not-parsable"));
    const JsonObject form = toJSONObject(*d);
    for (const char* key : { "isConfirmed", "isMarked", "isCredit", "contact", "category", "iban", "asset",
             "assetOriginal", "assetUrlOriginal", "datePayment", "date" })
        EXPECT_FALSE(form.contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(form["assetUrl"].toString(), QStringLiteral("asset:not-parsable"));
    EXPECT_EQ(form["isPaid"], JsonValue(false));
    EXPECT_TRUE(form["tags"].isArray() && form["tags"].toArray().empty());
    EXPECT_TRUE(form["amountsOriginal"]["taxDetails"].isArray());
    EXPECT_EQ(form["amountsOriginal"]["gross"].toString(), QStringLiteral("-3"));
    EXPECT_EQ(form["amounts"]["gross"].toString(), QStringLiteral("-3")); // default currency: the gross itself

    d->setUid(QString());
    // A document without a uid gets a fresh id each time the form is made, so two forms differ.
    // Writing the form must not change the document, hence the uid is still absent afterwards.
    EXPECT_NE(toJSONObject(*d)["id"].toString(), toJSONObject(*d)["id"].toString());
    EXPECT_TRUE(d->isAbsent(QStringLiteral("uid")));

    d->setDoctype(QStringLiteral("plain"));
    d->setExchangeRate(dec("2"));
    environment->setDefaultCurrencyCode(QString());
    const JsonObject plain = toJSONObject(*d);
    // With no default currency there is no converted gross to give, so just the currency, now
    // empty, and the rate remain. The original amounts are written as before.
    EXPECT_EQ(plain["amounts"].toObject().keys(),
        (QStringList { QStringLiteral("currency"), QStringLiteral("exchangeRate") }));
    EXPECT_EQ(plain["amounts"]["currency"].toString(), QString(""));
    EXPECT_EQ(plain["amountsOriginal"]["gross"].toString(), QStringLiteral("-3"));

    ContactSchema* c = ContactSchema::qvCreateRecordWithMoc(moc.get(), QString(), QStringLiteral("x"));
    c->setValue(QStringLiteral("title"), QVariant());
    // Contacts follow another rule than documents here: a missing title is written as null, not
    // left out.
    EXPECT_TRUE(toJSONObject(*c).contains(QStringLiteral("title")));
    EXPECT_TRUE(toJSONObject(*c)["title"].isNull());
}

TEST_F(DocumentJsonTest, WriteThenReadGivesTheSameDocument)
{
    DocumentSchema* source = fullDocument();
    ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
    // Going through text, not just the object in memory, also tests that dates and decimals
    // survive writing and parsing.
    const QByteArray text = JsonValue(toJSONObject(*source)).toJson(JsonWriteSortedKeys);
    DocumentSchema* copy = newDocument();
    ZRJSONReadReport report;
    fromJSONObject(*copy, parseObject(text), &report);
    EXPECT_TRUE(report.problems.isEmpty()) << qPrintable(report.problems.join(u'\n'));

    // The form's id is not taken over; otherwise two records in one store would share a uid.
    EXPECT_NE(copy->uid(), source->uid());
    for (const char* key : { "title", "notes", "name", "currencyCode", "iban", "contact", "category", "doctype" })
        EXPECT_EQ(copy->value(QString::fromLatin1(key)), source->value(QString::fromLatin1(key))) << key;
    // Just the days are compared, because the time of day is not carried over exactly.
    EXPECT_EQ(days(copy->date()), days(source->date()));
    EXPECT_EQ(days(copy->paymentDate()), days(source->paymentDate()));
    EXPECT_EQ(copy->dateCreated(), source->dateCreated());
    // The form has one added date, and the reader uses it for both attributes, so the update date
    // is not the time of reading.
    EXPECT_EQ(copy->dateUpdated(), source->dateCreated());
    EXPECT_TRUE(copy->confirmed() && copy->star() && !copy->credit());
    EXPECT_EQ(copy->gross(), dec("12.5"));
    EXPECT_EQ(copy->tax(), dec("1.9"));
    EXPECT_EQ(copy->amount(), dec("14.61"));
    EXPECT_EQ(copy->exchangeRate(), dec("1.16883"));
    EXPECT_EQ(qvTaxDetailsObject(*copy).value(QStringLiteral("19")), dec("1.9"));
    EXPECT_EQ(qvTaxDetailsObject(*copy).size(), 2);
    EXPECT_EQ(tagTitles(*copy), tagTitles(*source));
    EXPECT_EQ(qvAssetData(*copy), qvAssetData(*source));
    EXPECT_NE(qvAsset(*copy), qvAsset(*source)); // a new asset of its own
    EXPECT_EQ(qvAssetOriginalData(*copy), QByteArray("jpeg"));
    EXPECT_EQ(qvAssetOriginalPathExtension(*copy), QStringLiteral("jpeg"));
    // Not carried: the text and the reference attribute.
    EXPECT_TRUE(copy->isAbsent(QStringLiteral("content")));
    EXPECT_TRUE(copy->isAbsent(QStringLiteral("reference")));
    EXPECT_FALSE(copy->busy());
    EXPECT_FALSE(copy->archived());
}

TEST_F(DocumentJsonTest, AnotherLibraryLinksByTitleAndRefusesForeignAssetFiles)
{
    const JsonObject form = toJSONObject(*fullDocument());
    QTemporaryDir otherDir;
    auto other = QuorvelManagedObjectModel::shared().createManagedObjectContext(
        QUrl::fromLocalFile(otherDir.filePath(QStringLiteral("other.sqlite"))));
    auto otherEnvironment = std::make_shared<ZRLibraryEnvironment>();
    other->setEnvironment(otherEnvironment);
    // Declared after the folder, store and environment, so it is destroyed before them.
    DocumentLibraryScope otherLibrary(*otherEnvironment, otherDir.filePath(QStringLiteral("Two.quorvel")));
    DocumentSchema* copy = DocumentSchema::qvCreateRecordWithMoc(other.get());
    ZRJSONReadReport report;
    fromJSONObject(*copy, form, &report);
    EXPECT_EQ(qvContactTitle(*copy), QStringLiteral("Grand Hotel"));
    EXPECT_EQ(qvCategoryTitle(*copy), QStringLiteral("Travel"));
    // The id from the form is unknown in this store, so the link is made through the title and the
    // record has its own uid.
    EXPECT_NE(copy->contact(), form["contact"]["id"].toString());
    EXPECT_TRUE(qvAsset(*copy).isNull());
    EXPECT_TRUE(qvAssetOriginal(*copy).isNull());
    // One problem for the asset and one for the original. The links by title count as no problem.
    EXPECT_EQ(report.problems.size(), 2);
}

TEST_F(DocumentJsonTest, AssetUrlsOutsideTheLibraryAreRefused)
{
    // A real file with content, so that its refusal cannot be put down to a missing file.
    QFile outside(dir.filePath(QStringLiteral("secret.pdf")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("secret");
    outside.close();
    const QString assets = open->library->assetsFolderPath();
    // The link lies inside the assets folder but leads out of it, so comparing the path text alone
    // would let it through.
    QFile::link(outside.fileName(), assets + QStringLiteral("/link.pdf"));
    // Besides the outside file and the link, the list tries a path that climbs out with "..", the
    // assets folder itself, a web address and a relative path.
    const QStringList urls = {
        QUrl::fromLocalFile(outside.fileName()).toString(),
        QStringLiteral("file://") + assets + QStringLiteral("/../secret.pdf"),
        QUrl::fromLocalFile(assets + QStringLiteral("/link.pdf")).toString(),
        QUrl::fromLocalFile(assets).toString(),
        QStringLiteral("https://example.com/a.pdf"),
        QStringLiteral("relative/path.pdf"),
    };
    for (const QString& url : urls) {
        DocumentSchema* d = newDocument();
        ZRJSONReadReport report;
        JsonObject record { { QStringLiteral("title"), JsonValue("kept") },
            { QStringLiteral("asset"), JsonValue(JsonObject { { QStringLiteral("url"), JsonValue(url) } }) } };
        fromJSONObject(*d, record, &report);
        EXPECT_TRUE(qvAsset(*d).isNull()) << qPrintable(url);
        // Each refused address costs exactly one problem, and the title next to it is still read.
        EXPECT_EQ(report.problems.size(), 1) << qPrintable(url);
        EXPECT_EQ(d->title(), QStringLiteral("kept"));
    }
    // Unknown type identifiers store plain bytes rather than an empty media type.
    DocumentSchema* source = newDocument();
    qvAssetSetObjCWithData(*source, QByteArray("bytes"), std::nullopt, QStringLiteral("application/pdf"));
    DocumentSchema* d = newDocument();
    // This file lies in the assets folder of the reading library, so it is accepted without an
    // assetUrl to vouch for it.
    fromJSONObject(*d,
        JsonObject { { QStringLiteral("asset"),
            JsonValue(JsonObject {
                { QStringLiteral("url"), JsonValue(QUrl::fromLocalFile(*qvAssetFileUrl(*source)).toString()) },
                { QStringLiteral("uti"), JsonValue("no.such.type") } }) } });
    EXPECT_TRUE(qvAsset(*d).contains(QLatin1String("t=application%2Foctet-stream")));
}

TEST_F(DocumentJsonTest, ReaderEdgeCases)
{
    CategorySchema* removed = CategorySchema::qvCreateRecordWithMoc(moc.get(), QString(), QStringLiteral("Old"));
    // The record is marked as deleted but stays in the store, so its id can still be found and the
    // reader has to look at the mark.
    removed->setQvIsDeleted(true);
    TagSchema* tag = TagSchema::qvCreateRecordWithMoc(moc.get(), QString(), QStringLiteral("Keep"));

    struct Case {
        const char* name;
        const char* json;
        std::function<void(DocumentSchema&, const ZRJSONReadReport&)> check;
    };
    const QString removedId = removed->uid();
    // The cases share the loop below, which gives the document a tag and a tax line first. A null
    // json stands for the record with the removed category's id, which is known only at run time.
    const QList<Case> cases = {
        { "default currency takes no amount",
            R"({"amountsOriginal":{"currency":"EUR","gross":"10"},"amounts":{"gross":"99"}})",
            [](DocumentSchema& d, const auto&) { EXPECT_TRUE(d.isAbsent(QStringLiteral("amount"))); } },
        { "foreign currency takes the converted gross",
            R"({"amountsOriginal":{"currency":"USD"},"amounts":{"gross":"11.234"}})",
            [](DocumentSchema& d, const auto&) { EXPECT_EQ(d.amount(), dec("11.23")); } },
        { "numbers are read exactly",
            R"({"amountsOriginal":{"gross":12.5,"tax":0.125},"amounts":{"exchangeRate":1.123456789012345678}})",
            [](DocumentSchema& d, const auto&) {
                EXPECT_EQ(d.gross(), dec("12.5"));
                // Amounts are kept to two decimals with halves rounded up, 0.125 to 0.13, while
                // the rate keeps all its 18 decimals. A double could not hold that many, so the
                // number must not pass through one.
                EXPECT_EQ(d.tax(), dec("0.13"));
                EXPECT_EQ(d.exchangeRate(), dec("1.123456789012345678"));
            } },
        { "text rounding", R"({"amountsOriginal":{"tax":"1.005"},"amounts":{"exchangeRate":"1.23456"}})",
            [](DocumentSchema& d, const auto&) {
                EXPECT_EQ(d.tax(), dec("1.01"));
                EXPECT_EQ(d.exchangeRate(), dec("1.23456"));
            } },
        { "no number is reported and cleared", R"({"amountsOriginal":{"gross":"abc"}})",
            [](DocumentSchema& d, const ZRJSONReadReport& r) {
                // The attribute ends up absent, not zero, so an unreadable gross cannot be
                // mistaken for a real amount.
                EXPECT_TRUE(d.isAbsent(QStringLiteral("gross")));
                EXPECT_EQ(r.problems.size(), 1);
            } },
        { "contact as text", R"({"contact":"  Corner   Shop"})",
            [](DocumentSchema& d, const auto&) { EXPECT_EQ(qvContactTitle(d), QStringLiteral("Corner Shop")); } },
        { "provider when contact is missing", R"({"provider":{"title":"Provider Ltd"}})",
            [](DocumentSchema& d, const auto&) { EXPECT_EQ(qvContactTitle(d), QStringLiteral("Provider Ltd")); } },
        { "present contact of another kind does not fall back", R"({"contact":5,"provider":"Provider Ltd"})",
            [](DocumentSchema& d, const auto&) { EXPECT_TRUE(d.isAbsent(QStringLiteral("contact"))); } },
        { "deleted category id falls back to the title", nullptr,
            [removedId](DocumentSchema& d, const auto&) {
                ASSERT_NE(qvCategory(d), nullptr);
                EXPECT_NE(d.category(), removedId);
                EXPECT_EQ(qvCategoryTitle(d), QStringLiteral("old")); // a new live record, not the deleted one
            } },
        { "tags with a string are ignored", R"({"tags":[{"title":"New"},"x"]})",
            [](DocumentSchema& d, const auto&) { EXPECT_EQ(tagTitles(d), QStringList { QStringLiteral("Keep") }); } },
        { "empty tags clear", R"({"tags":[]})",
            [](DocumentSchema& d, const auto&) { EXPECT_TRUE(qvTagsUIDList(d).isEmpty()); } },
        { "defaults", R"({"id":"ignored","dateAdded":"yesterday-ish","isMarked":1,"text":"t"})",
            [](DocumentSchema& d, const auto&) {
                // Missing flags become false and the number 1 counts as true. The unreadable date
                // is replaced by the current time, which is why the check below allows a minute.
                EXPECT_FALSE(d.confirmed());
                EXPECT_TRUE(d.star());
                EXPECT_NE(d.uid(), QStringLiteral("ignored"));
                EXPECT_TRUE(d.isAbsent(QStringLiteral("content")));
                EXPECT_LT(qAbs(d.dateCreated().secsTo(QDateTime::currentDateTimeUtc())), 60);
                EXPECT_EQ(d.dateUpdated(), d.dateCreated());
            } },
        { "tax lines are added",
            R"({"amountsOriginal":{"taxDetails":[{},{"percent":"7","value":"0.704"},{"percent":"x","value":"1"}]}})",
            [](DocumentSchema& d, const auto&) {
                // The empty line and the one with percent "x" are skipped, and 0.704 is rounded to
                // 0.7. The 19 percent line set in the loop is still there, so reading adds to the
                // tax lines instead of replacing them.
                EXPECT_EQ(qvTaxDetailsObject(d).value(QStringLiteral("7")), dec("0.7"));
                EXPECT_EQ(qvTaxDetailsObject(d).value(QStringLiteral("19")), dec("3"));
                EXPECT_EQ(qvTaxDetailsObject(d).size(), 2);
            } },
    };
    for (const Case& c : cases) {
        DocumentSchema* d = newDocument();
        // Starting with a tag tells "left alone" from "cleared": a list holding a plain string is
        // ignored as a whole, so "Keep" stays and "New" is not added, while an empty list removes
        // it.
        qvTagsSetByUID(*d, { tag->uid() });
        qvSetTaxDetailWithPercent(*d, 19, dec("3"));
        const JsonObject record = c.json ? parseObject(QByteArray(c.json))
                                         : JsonObject { { QStringLiteral("category"),
                                             JsonValue(JsonObject { { QStringLiteral("id"), JsonValue(removedId) },
                                                 { QStringLiteral("title"), JsonValue("old") } }) } };
        ZRJSONReadReport report;
        fromJSONObject(*d, record, &report);
        // The expectations sit in lambdas shared by one loop, so the case name has to be attached
        // to their failure messages.
        SCOPED_TRACE(c.name);
        c.check(*d, report);
    }
}

} // namespace

namespace {

// The asset URL with one query value replaced (removed when `value` is null).
QString withQueryValue(const QString& assetUrl, const QString& key, const QString& value)
{
    QUrl url(assetUrl);
    QUrlQuery query(url);
    // The old value goes first, since adding an item does not replace one with the same key.
    query.removeAllQueryItems(key);
    if (!value.isNull())
        query.addQueryItem(key, value);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

TEST_F(DocumentJsonTest, AssetsOfAnotherLibraryPackageAreReadOnlyWhenTheyMatchTheirAssetUrl)
{
    // The same path that the fixture opened, so info.json lands in the package whose assets
    // fullDocument fills. That file is what makes the folder count as a package to another
    // library.
    const QString package = dir.filePath(QStringLiteral("One.quorvel"));
    QFile info(package + QStringLiteral("/info.json"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write("{}");
    info.close();
    const JsonObject form = toJSONObject(*fullDocument());
    const QString assetUrl = form["assetUrl"].toString();
    // Written the way the asset URL holds its checksum: SHA-256 in URL-safe base64 without
    // padding. The 32 bytes make 43 characters, which is why the wrong checksum below has 43 too.
    const QByteArray infoChecksum = QCryptographicHash::hash("{}", QCryptographicHash::Sha256)
                                        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);

    struct Case {
        const char* name;
        std::function<void(JsonObject&)> change;
        bool packageShaped;
        bool assetRead;
    };
    // The asset is an object inside the record, so it is taken out, changed and put back.
    const auto setAsset = [](JsonObject& record, const QString& key, const QString& value) {
        JsonObject asset = record[QStringLiteral("asset")].toObject();
        asset.insert(key, JsonValue(value));
        record.insert(QStringLiteral("asset"), JsonValue(asset));
    };
    const Case cases[] = {
        { "size and checksum match", [](JsonObject&) {}, true, true },
        { "size differs", [&](JsonObject& r) { r.insert("assetUrl", JsonValue(withQueryValue(assetUrl, "s", "3"))); },
            true, false },
        { "checksum differs",
            [&](JsonObject& r) { r.insert("assetUrl", JsonValue(withQueryValue(assetUrl, "d", QString(43, u'A')))); },
            true, false },
        { "no asset URL", [](JsonObject& r) { r.remove("assetUrl"); }, true, false },
        { "asset URL without size",
            [&](JsonObject& r) { r.insert("assetUrl", JsonValue(withQueryValue(assetUrl, "s", QString()))); }, true,
            false },
        { "package file outside its assets folder",
            [&](JsonObject& r) {
                // Size 2 and the checksum both fit the "{}" in info.json, so the file's place
                // outside the assets folder is the only reason left to refuse it.
                setAsset(r, "url", QUrl::fromLocalFile(package + "/info.json").toString());
                r.insert("assetUrl",
                    JsonValue(
                        withQueryValue(withQueryValue(assetUrl, "s", "2"), "d", QString::fromLatin1(infoChecksum))));
            },
            true, false },
        { "web address", [&](JsonObject& r) { setAsset(r, "url", "https://example.com/a.pdf"); }, true, false },
        { "folder that is no package", [](JsonObject&) {}, false, false },
    };
    for (const Case& c : cases) {
        // The file is not written again, so the case without a package has to stay last.
        if (!c.packageShaped)
            QFile::remove(package + QStringLiteral("/info.json"));
        JsonObject record = form;
        c.change(record);
        // Each case reads into a new library, so nothing stored by an earlier case can affect the
        // result.
        QTemporaryDir otherDir;
        auto other = QuorvelManagedObjectModel::shared().createManagedObjectContext(
            QUrl::fromLocalFile(otherDir.filePath(QStringLiteral("other.sqlite"))));
        auto otherEnvironment = std::make_shared<ZRLibraryEnvironment>();
        other->setEnvironment(otherEnvironment);
        DocumentLibraryScope otherLibrary(*otherEnvironment, otherDir.filePath(QStringLiteral("Two.quorvel")));
        DocumentSchema* copy = DocumentSchema::qvCreateRecordWithMoc(other.get());
        ZRJSONReadReport report;
        fromJSONObject(*copy, record, &report);
        EXPECT_EQ(!qvAsset(*copy).isNull(), c.assetRead) << c.name;
        if (c.assetRead) {
            EXPECT_EQ(qvAssetData(*copy), QByteArray("%PDF-1.7 hotel")) << c.name;
        }
        // The original's own asset URL still matches in every case but the one without package.
        EXPECT_EQ(!qvAssetOriginal(*copy).isNull(), c.packageShaped) << c.name;
        // One problem for each file refused: "size differs" gives 1 + 0 = 1, and the folder that
        // is no package gives 1 + 1 = 2.
        EXPECT_EQ(report.problems.size(), (c.assetRead ? 0 : 1) + (c.packageShaped ? 0 : 1)) << c.name;
    }
}
