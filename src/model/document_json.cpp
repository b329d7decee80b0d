/*
 * Writes documents and their linked records as JSON objects and reads such objects back into a
 * document. Writing runs through documentForm, which asks the document for its links or takes them
 * from a ZRLinkedRecords, and can use a ZRDocumentForms to share day texts and link forms among
 * many documents. Reading fills an existing document field by field, with the currency set before
 * the amounts that depend on it. Values that cannot be used are skipped, many with a note in the
 * optional report, and reading goes on. Asset files are taken in only from the assets folder of a
 * library.
 */
#include "model/document_json.h"

#include "foundation/identifiers.h"
#include "model/document_assets.h"
#include "model/document_library.h"
#include "model/document_links.h"
#include "model/document_tags.h"
#include "model/document_values.h"
#include "model/library_environment.h"
#include "model/linked_records.h"
#include "model/schema.h"
#include "model/smart_assignment.h"
#include "zimkit/date.h"
#include "zimkit/decimal.h"
#include "zimkit/zim.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// MARK: writing

void put(JsonObject& object, const QString& key, const QString& text)
{
    // A null text leaves the key out, while an empty one is written as "".
    if (!text.isNull())
        object.insert(key, JsonValue(text));
}

void putFlag(JsonObject& object, const DocumentSchema& document, const QString& key, const QString& attribute)
{
    // An absent flag leaves the key out instead of writing false. fromJSONObject reads a missing
    // flag as false.
    if (!document.isAbsent(attribute))
        object.insert(key, JsonValue(document.flagValue(attribute)));
}

void putDecimal(JsonObject& object, const QString& key, const std::optional<Decimal>& value)
{
    // Written as text, so that no reader has to pass the amount through a binary floating-point
    // number. decimalAt accepts this form.
    if (value)
        object.insert(key, JsonValue(value->toString()));
}

void putDate(JsonObject& object, const QString& key, const QDateTime& date)
{
    if (date.isValid())
        object.insert(key, JsonValue(ISO8601String(date)));
}

JsonObject smallForm(const BaseSchema& record, bool leaveOutMissing)
{
    // The uid goes out under the name "id". With leaveOutMissing a record without a title gives
    // its id alone; without it both keys are there, the missing one with a default JsonValue.
    JsonObject object;
    for (const QString& key : { QStringLiteral("uid"), QStringLiteral("title") }) {
        const QString name = key == QLatin1String("uid") ? QStringLiteral("id") : key;
        if (!record.isAbsent(key))
            object.insert(name, JsonValue(record.textValue(key)));
        else if (!leaveOutMissing)
            object.insert(name, JsonValue());
    }
    return object;
}

std::optional<JsonObject> assetDescription(const DocumentSchema& document, const QString& reference)
{
    if (reference.isNull())
        return std::nullopt;
    const std::shared_ptr<ZRDocumentLibrary> library = zrDocumentLibrary(document.context());
    // No library and a reference it cannot parse end alike: the document gets no description of
    // the asset, though documentForm still writes the bare reference under "assetUrl" or
    // "assetUrlOriginal".
    const std::optional<ZRAssetUrlInfo> info = library ? library->assetInfoFromAssetUrl(reference) : std::nullopt;
    if (!info)
        return std::nullopt;
    // A media type without a known identifier is described as "public.data", and an identifier
    // without a known extension gets "data", so both keys are always filled.
    const QString uti = Zim::utiForMIME(info->type).value_or(QStringLiteral("public.data"));
    JsonObject object;
    object.insert(QStringLiteral("ext"), JsonValue(Zim::filenameExtensionForUTI(uti).value_or(QStringLiteral("data"))));
    object.insert(QStringLiteral("uti"), JsonValue(uti));
    object.insert(QStringLiteral("type"), JsonValue(info->type));
    object.insert(QStringLiteral("sha1"), JsonValue(info->checksum));
    // Left out when the library gives no path; the rest of the description is written all the
    // same.
    if (const std::optional<QString> path = library->fileUrlForAssetUrl(reference))
        object.insert(QStringLiteral("url"), JsonValue(QUrl::fromLocalFile(*path).toString(QUrl::FullyEncoded)));
    object.insert(QStringLiteral("size"), JsonValue(info->size));
    return object;
}

QString percentText(double percent)
{
    // When the double has no Decimal form, QString::number steps in with its default of six
    // significant digits.
    const std::optional<Decimal> exact = Decimal::fromDouble(percent);
    return exact ? exact->toString() : QString::number(percent);
}

// MARK: reading

QString stringAt(const JsonObject& object, const QString& key)
{
    // A value of another type counts like a missing key and gives a null text: the number 42 is
    // not turned into "42".
    const JsonValue& v = object.value(key);
    return v.isString() ? v.toString() : QString();
}

std::optional<bool> boolAt(const JsonObject& object, const QString& key)
{
    const JsonValue& v = object.value(key);
    if (v.isBool())
        return v.toBool();
    // The numbers 0 and 1 pass for flags as well. Others, such as 2, and texts such as "true" give
    // none, which lets the caller choose the default.
    if (const std::optional<qint64> n = v.isNumber() ? v.toInt64() : std::nullopt; n && (*n == 0 || *n == 1))
        return *n == 1;
    return std::nullopt;
}

// Decimal texts, and JSON numbers through their exact literal (never through double).
std::optional<Decimal> decimalAt(
    const JsonObject& object, const QString& key, const QString& path, ZRJSONReadReport* report)
{
    // A missing key or a value that is neither text nor number gives none without a report. Only a
    // text or number that fails to parse is a problem, named by `path`, since "gross" alone could
    // be either of two keys.
    const JsonValue& v = object.value(key);
    std::optional<Decimal> value;
    if (v.isString())
        value = qvDecimalNumberWithString(v.toString());
    else if (v.isNumber())
        value = Decimal::fromString(v.numberLiteral());
    else
        return std::nullopt;
    if (!value && report)
        report->problems.append(QStringLiteral("\"%1\" is not a decimal number").arg(path));
    return value;
}

QDateTime dateAt(const JsonObject& object, const QString& key)
{
    const JsonValue& v = object.value(key);
    // A missing date and an unreadable one both come back as an invalid QDateTime, and neither is
    // reported.
    return v.isString() ? zrDateFromJSONString(v.toString()).value_or(QDateTime()) : QDateTime();
}

std::optional<JsonObject> objectAt(const JsonObject& object, const QString& key)
{
    const JsonValue& v = object.value(key);
    return v.isObject() ? std::optional<JsonObject>(v.toObject()) : std::nullopt;
}

std::optional<JsonArray> objectsAt(const JsonObject& object, const QString& key)
{
    const JsonValue& v = object.value(key);
    if (!v.isArray())
        return std::nullopt;
    // One element that is not an object rejects the whole list. fromJSONObject then leaves the
    // tags untouched, whereas an empty array counts as a list without titles.
    for (const JsonValue& element : v.toArray())
        if (!element.isObject())
            return std::nullopt;
    return v.toArray();
}

void refuse(ZRJSONReadReport* report, const QString& key, const QString& reason)
{
    if (report)
        report->problems.append(QStringLiteral("\"%1\": %2").arg(key, reason));
}

// Whether `canonical` lies in the "assets" folder of a library package: a folder holding the package
// description "info.json" that is named "….quorvel" or holds the "transactions" folder.
bool isInAnyLibraryAssetsFolder(const QString& canonical)
{
    QDir folder = QFileInfo(canonical).dir();
    // Looks at the file's own folder and up to three above it. For
    // "Home.quorvel/assets/ab/cd/x.pdf" the passes see "cd", "ab" and "assets", and the package
    // test then runs on "Home.quorvel". An "assets" folder outside a package does not end the
    // search.
    for (int depth = 0; depth < 4; ++depth) {
        if (folder.dirName() == QLatin1String("assets")) {
            // A copy, because cdUp changes the object it is called on and would otherwise move the
            // walk itself.
            QDir package = folder;
            if (package.cdUp() && QFileInfo(package.filePath(QStringLiteral("info.json"))).isFile()
                && (package.dirName().endsWith(QLatin1String(".quorvel"))
                    || QFileInfo(package.filePath(QStringLiteral("transactions"))).isDir()))
                return true;
        }
        if (!folder.cdUp())
            break;
    }
    return false;
}

QString checksumOfData(const QByteArray& data)
{
    // The 32 bytes of the digest become 43 characters. The text is compared directly with the
    // checksum of an asset URL, so the alphabet and the missing padding are part of the format.
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The bytes of an asset file named by a record. Records come from files, the pasteboard and scripts,
// so a record must not pull arbitrary local files into the library: only files of this library's own
// asset folder (what duplication writes) are read, and files in the asset folder of another library
// package (documents copied between libraries) when their size and checksum are those of the record's
// asset URL `assetUrl`.
std::optional<QByteArray> libraryAssetData(const DocumentSchema& document, const QString& key, const QString& urlText,
    const QString& assetUrl, ZRJSONReadReport* report)
{
    const std::shared_ptr<ZRDocumentLibrary> library = zrDocumentLibrary(document.context());
    if (!library) {
        refuse(report, key, QStringLiteral("no library is open"));
        return std::nullopt;
    }
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) {
        refuse(report, key, QStringLiteral("the URL is not a file of a library"));
        return std::nullopt;
    }
    const QFileInfo file(url.toLocalFile());
    // canonicalFilePath resolves symbolic links and "..", so the folder tests below see where the
    // file really lies. It is empty when the file does not exist.
    const QString canonical = file.canonicalFilePath();
    const QString assets = QFileInfo(library->assetsFolderPath()).canonicalFilePath();
    // The added slash keeps a neighbouring folder such as "assets-old" from counting as "assets".
    const bool own = !canonical.isEmpty() && !assets.isEmpty() && canonical.startsWith(assets + u'/');
    // Set only for a file of another library whose asset URL could be parsed. Having a value is
    // what turns on the size and checksum tests below; files of the own library go without them.
    std::optional<ZRAssetUrlInfo> expected;
    if (!own && !canonical.isEmpty() && isInAnyLibraryAssetsFolder(canonical) && !assetUrl.isNull())
        expected = library->assetInfoFromAssetUrl(assetUrl);
    if (canonical.isEmpty() || (!own && !expected) || !file.isFile()) {
        refuse(report, key, QStringLiteral("the URL is not a file of a library"));
        return std::nullopt;
    }
    if (file.size() > kJSONAssetMaximumBytes) {
        refuse(report, key, QStringLiteral("the file is larger than %1 bytes").arg(kJSONAssetMaximumBytes));
        return std::nullopt;
    }
    // Compares sizes before reading, so a file that cannot match costs no read and no digest.
    if (expected && file.size() != expected->size) {
        refuse(report, key, QStringLiteral("the file's size differs from its asset URL"));
        return std::nullopt;
    }
    // Opens the resolved path that was tested above, not the one given in the URL.
    QFile in(canonical);
    if (!in.open(QIODevice::ReadOnly)) {
        refuse(report, key, QStringLiteral("the file cannot be read"));
        return std::nullopt;
    }
    // Asks for one byte more than allowed, so a file that has grown since the size test shows up
    // as too large. An empty file gives none here, without a report.
    QByteArray data = in.read(kJSONAssetMaximumBytes + 1);
    if (data.isEmpty() || data.size() > kJSONAssetMaximumBytes)
        return std::nullopt;
    // The size is tested again on the bytes actually read, because the file may have changed since
    // the first test.
    if (expected && (data.size() != expected->size || checksumOfData(data) != expected->checksum)) {
        refuse(report, key, QStringLiteral("the file's checksum differs from its asset URL"));
        return std::nullopt;
    }
    return data;
}

void readAsset(DocumentSchema& document, const JsonObject& record, const QString& key, const QString& assetUrlKey,
    ZRJSONReadReport* report,
    void (*store)(DocumentSchema&, const QByteArray&, const std::optional<QString>&, const QString&))
{
    const std::optional<JsonObject> asset = objectAt(record, key);
    // A record without a description of the asset, or without a URL in it, leaves the document's
    // reference as it is.
    if (!asset || asset->isEmpty())
        return;
    const QString url = stringAt(*asset, QStringLiteral("url"));
    if (url.isNull())
        return;
    // The record's own asset URL serves only as proof for a file from another library. It is not
    // copied to the document: `store` saves the bytes as a new asset and sets the reference to
    // that.
    const std::optional<QByteArray> data = libraryAssetData(document, key, url, stringAt(record, assetUrlKey), report);
    if (!data)
        return;
    // Never stored without a media type: an unknown identifier stores plain bytes.
    const QString uti = stringAt(*asset, QStringLiteral("uti"));
    const QString mime
        = (uti.isNull() ? std::nullopt : Zim::mimeForUTI(uti)).value_or(QStringLiteral("application/octet-stream"));
    store(document, *data, QStringLiteral("unnamed"), mime);
}

// Accepts a bare text as a title, or an object with "id" and "title". An id found in the
// document's context wins; an unknown one falls back to the title, so records from another library
// can still be linked by name. A value of another type, or an object with neither a known id nor a
// title, leaves the link as it is.
template <class Record>
void readLink(DocumentSchema& document, const JsonValue& value, void (*assignByTitle)(DocumentSchema&, const QString&),
    void (DocumentSchema::*setUid)(const QString&))
{
    if (value.isString()) {
        assignByTitle(document, value.toString());
        return;
    }
    if (!value.isObject())
        return;
    const JsonObject& link = value.toObject();
    const QString uid = stringAt(link, QStringLiteral("id"));
    if (!uid.isNull()) {
        if (Record* record = Record::qvGetRecordWithMoc(document.context(), uid)) {
            (document.*setUid)(record->uid());
            return;
        }
    }
    const QString title = stringAt(link, QStringLiteral("title"));
    if (!title.isNull())
        assignByTitle(document, title);
}

} // namespace

namespace {

// With `forms` the text comes from its cache; both ways write the day as a moment around noon
// instead of the exact time.
QString dayText(const QDateTime& date, const ZRDocumentForms* forms)
{
    return forms ? forms->dayText(date) : ISO8601String(dayQuorvel(date));
}

// `links` and `forms` may each be null. Without `links` every linked record is looked up from the
// document; without `forms` link forms and day texts are made anew for each document.
JsonObject documentForm(const DocumentSchema& document, const ZRLinkedRecords* links, const ZRDocumentForms* forms)
{
    JsonObject form;
    const QString uid = document.uid();
    // A document without a uid gets an identifier for this output only. It is not stored, as the
    // document is const.
    form.insert(QStringLiteral("id"), JsonValue(uid.isEmpty() ? qvUUID() : uid));
    putFlag(form, document, QStringLiteral("isConfirmed"), QStringLiteral("confirmed"));
    // Derived from the payment date. fromJSONObject does not read this key and goes by
    // "datePayment" alone.
    form.insert(QStringLiteral("isPaid"), JsonValue(document.paymentDate().isValid()));
    putFlag(form, document, QStringLiteral("isMarked"), QStringLiteral("star"));
    putFlag(form, document, QStringLiteral("isCredit"), QStringLiteral("credit"));
    form.insert(QStringLiteral("isDocument"), JsonValue(qvIsDocument(document)));
    put(form, QStringLiteral("doctype"), document.doctype());
    put(form, QStringLiteral("title"), document.title());
    put(form, QStringLiteral("reference"), document.name());
    put(form, QStringLiteral("notes"), document.notes());
    put(form, QStringLiteral("text"), document.content());
    const auto linkForm = [forms](const BaseSchema& record) {
        return forms ? forms->linkForm(record) : JsonValue(smallForm(record, true));
    };
    if (const CategorySchema* category = links ? links->category(document) : qvCategory(document))
        form.insert(QStringLiteral("category"), linkForm(*category));
    if (const ContactSchema* contact = links ? links->contact(document) : qvContact(document))
        form.insert(QStringLiteral("contact"), linkForm(*contact));
    JsonArray tags;
    for (const TagSchema* tag : links ? links->tags(document) : qvTags(document))
        tags.push_back(linkForm(*tag));
    // Written even when there are no tags, unlike the category and the contact, which are left out
    // when unset.
    form.insert(QStringLiteral("tags"), JsonValue(std::move(tags)));
    if (const QDateTime date = document.date(); date.isValid())
        form.insert(QStringLiteral("date"), JsonValue(dayText(date, forms)));
    if (const QDateTime paid = document.paymentDate(); paid.isValid())
        form.insert(QStringLiteral("datePayment"), JsonValue(dayText(paid, forms)));
    const QDateTime added = document.dateCreated();
    // A missing creation date is written as the present moment, so two calls for such a document
    // can differ. fromJSONObject fills the gap in the same way.
    putDate(form, QStringLiteral("dateAdded"), added.isValid() ? added : QDateTime::currentDateTimeUtc());

    const ZRDocumentMoney money = documentMoney(document);
    JsonObject amounts;
    putDecimal(amounts, QStringLiteral("net"), money.netNormalized());
    putDecimal(amounts, QStringLiteral("gross"), money.amountNormalized());
    putDecimal(amounts, QStringLiteral("tax"), money.taxNormalized());
    // This block names the default currency, "amountsOriginal" below the document's own. The
    // exchange rate stands here, so fromJSONObject has to read both blocks.
    amounts.insert(QStringLiteral("currency"),
        JsonValue(money.defaultCurrencyCode.isNull() ? QStringLiteral("") : money.defaultCurrencyCode));
    putDecimal(amounts, QStringLiteral("exchangeRate"), document.exchangeRate());
    form.insert(QStringLiteral("amounts"), JsonValue(std::move(amounts)));

    JsonObject original;
    putDecimal(original, QStringLiteral("net"), money.net());
    putDecimal(original, QStringLiteral("gross"), document.gross());
    putDecimal(original, QStringLiteral("tax"), document.tax());
    put(original, QStringLiteral("currency"), document.currencyCode());
    JsonArray lines;
    // The percentage keeps its digits, while the amount is brought to two decimals.
    for (const TaxDetail& line : qvTaxDetailsList(document))
        lines.push_back(JsonValue(JsonObject { { QStringLiteral("percent"), JsonValue(percentText(line.percent())) },
            { QStringLiteral("value"), JsonValue(twoDigits(line.amount()).toString()) } }));
    original.insert(QStringLiteral("taxDetails"), JsonValue(std::move(lines)));
    form.insert(QStringLiteral("amountsOriginal"), JsonValue(std::move(original)));

    put(form, QStringLiteral("iban"), document.iban());
    if (const auto asset = assetDescription(document, qvAsset(document)))
        form.insert(QStringLiteral("asset"), JsonValue(*asset));
    if (const auto asset = assetDescription(document, qvAssetOriginal(document)))
        form.insert(QStringLiteral("assetOriginal"), JsonValue(*asset));
    put(form, QStringLiteral("assetUrl"), qvAsset(document));
    put(form, QStringLiteral("assetUrlOriginal"), qvAssetOriginal(document));
    // This is the numbered name if the last call of uniquePromisedFileNamesForDocumentEntities
    // included the document, such as "Invoice 1.pdf", and otherwise a freshly rendered one.
    const QString exportName = promisedFileName(document);
    form.insert(QStringLiteral("exportFileName"), JsonValue(exportName.isNull() ? QStringLiteral("") : exportName));
    return form;
}

} // namespace

JsonObject toJSONObject(const DocumentSchema& document) { return documentForm(document, nullptr, nullptr); }

JsonObject toJSONObject(const DocumentSchema& document, const ZRLinkedRecords& links)
{
    return documentForm(document, &links, nullptr);
}

// The time zone is read once here, so all texts of one object follow the same rules even if the
// system's zone changes meanwhile. The caches are not refreshed either: make a new object after
// records have changed.
ZRDocumentForms::ZRDocumentForms(ObjectContext* context)
    : m_links(std::make_unique<ZRLinkedRecords>(context))
    , m_zone(QTimeZone::systemTimeZone())
{
}

ZRDocumentForms::~ZRDocumentForms() = default;

JsonObject ZRDocumentForms::form(const DocumentSchema& document) const
{
    return documentForm(document, m_links.get(), this);
}

JsonValue ZRDocumentForms::linkForm(const BaseSchema& record) const
{
    // Keyed by the record's address, so the records must outlive this object, and a title changed
    // after the first call still shows its old text. The const method fills the cache without a
    // lock; do not share one object between threads.
    auto it = m_linkForms.find(&record);
    if (it == m_linkForms.end())
        it = m_linkForms.insert(&record, JsonValue(smallForm(record, true)));
    return *it;
}

QString ZRDocumentForms::dayText(const QDateTime& date) const
{
    // Keyed by the instant: within one zone it alone decides the day. At one hour ahead of UTC,
    // 23:30 UTC on 9 March falls on 10 March, and the text stands for noon of the 10th.
    const qint64 key = date.toMSecsSinceEpoch();
    auto it = m_dayTexts.find(key);
    if (it == m_dayTexts.end()) {
        // dayQuorvel in the zone's own rules: twelve hours after the start of the local day.
        const QDateTime noon = m_zone.isValid() ? date.toTimeZone(m_zone).date().startOfDay(m_zone).addSecs(12 * 3600)
                                                : dayQuorvel(date);
        it = m_dayTexts.insert(key, ISO8601String(noon));
    }
    return *it;
}

QVariantMap toDictionary(const DocumentSchema& document)
{
    return JsonValue(toJSONObject(document)).toVariant().toMap();
}

QVariantMap toPlistObject(const DocumentSchema& document) { return toDictionary(document); }

// These three keep the keys of missing values, in contrast to the link forms inside a document,
// which leave them out.
JsonObject toJSONObject(const ContactSchema& contact) { return smallForm(contact, false); }
JsonObject toJSONObject(const CategorySchema& category) { return smallForm(category, false); }
JsonObject toJSONObject(const TagSchema& tag) { return smallForm(tag, false); }

// Most plain fields are overwritten even when their key is missing, so this is no merge: a record
// without "title" sets a null title. Links, tags and assets change only when the record carries
// usable values for them. The record's "id" and "text" are not read, so the document keeps its own
// uid.
void fromJSONObject(DocumentSchema& document, const JsonObject& record, ZRJSONReadReport* report)
{
    document.setTitle(stringAt(record, QStringLiteral("title")));
    document.setNotes(stringAt(record, QStringLiteral("notes")));
    document.setName(stringAt(record, QStringLiteral("reference")));
    setDayDate(document, dateAt(record, QStringLiteral("date")));
    document.setPaymentDate(dateAt(record, QStringLiteral("datePayment")));
    const QDateTime added = dateAt(record, QStringLiteral("dateAdded"));
    document.setDateCreated(added.isValid() ? added : QDateTime::currentDateTimeUtc());
    // Has to follow setDateCreated, whose value it reads back; a freshly read document thus counts
    // as last changed when it was created.
    document.setDateUpdated(document.dateCreated());
    document.setConfirmed(boolAt(record, QStringLiteral("isConfirmed")).value_or(false));
    document.setStar(boolAt(record, QStringLiteral("isMarked")).value_or(false));
    document.setCredit(boolAt(record, QStringLiteral("isCredit")).value_or(false));
    document.setDoctype(stringAt(record, QStringLiteral("doctype")));

    const JsonObject amounts = objectAt(record, QStringLiteral("amounts")).value_or(JsonObject());
    const JsonObject original = objectAt(record, QStringLiteral("amountsOriginal")).value_or(JsonObject());
    // Set before the amounts, because isDefaultCurrency below asks the document about it.
    document.setCurrencyCode(stringAt(original, QStringLiteral("currency")));
    const auto rounded
        = [](const std::optional<Decimal>& v) { return v ? std::optional<Decimal>(twoDigits(*v)) : std::nullopt; };
    document.setGross(
        rounded(decimalAt(original, QStringLiteral("gross"), QStringLiteral("amountsOriginal.gross"), report)));
    document.setExchangeRate(
        decimalAt(amounts, QStringLiteral("exchangeRate"), QStringLiteral("amounts.exchangeRate"), report));
    // The converted amount is read for a foreign currency only. In the default currency
    // "amounts.gross" is ignored and the gross value set above is the one that counts.
    if (!isDefaultCurrency(document))
        if (const auto amount = decimalAt(amounts, QStringLiteral("gross"), QStringLiteral("amounts.gross"), report))
            document.setAmount(twoDigits(*amount));
    document.setTax(rounded(decimalAt(original, QStringLiteral("tax"), QStringLiteral("amountsOriginal.tax"), report)));
    for (const JsonValue& element : original.value(QStringLiteral("taxDetails")).toArray()) {
        const JsonObject& line = element.toObject();
        if (line.isEmpty())
            continue;
        const auto percent = decimalAt(line, QStringLiteral("percent"), QStringLiteral("taxDetails.percent"), report);
        const auto value = decimalAt(line, QStringLiteral("value"), QStringLiteral("taxDetails.value"), report);
        // A line counts only with both numbers. One that fails to parse is reported by decimalAt
        // and skipped, and the other lines are still read.
        if (percent && value)
            qvSetTaxDetailWithPercent(document, percent->toDouble(), twoDigits(*value));
    }

    if (const auto tags = objectsAt(record, QStringLiteral("tags"))) {
        QStringList titles;
        for (const JsonValue& tag : *tags) {
            const QString title = stringAt(tag.toObject(), QStringLiteral("title"));
            // A tag without a title still takes its place in the list, as an empty text.
            titles.append(title.isNull() ? QStringLiteral("") : title);
        }
        qvTagsSetByString(document, titles);
    }
    readLink<CategorySchema>(
        document, record.value(QStringLiteral("category")), &qvAssignCategoryWithTitle, &DocumentSchema::setCategory);
    // The presence of the key decides, not its value: a record with "contact" set to null does not
    // fall back to "provider".
    const QString contactKey
        = record.contains(QStringLiteral("contact")) ? QStringLiteral("contact") : QStringLiteral("provider");
    readLink<ContactSchema>(document, record.value(contactKey), &qvAssignContactWithTitle, &DocumentSchema::setContact);
    document.setIban(stringAt(record, QStringLiteral("iban")));
    // A refused file adds a problem to the report and leaves the fields set so far in place, so a
    // document can end up complete except for its asset.
    readAsset(document, record, QStringLiteral("asset"), QStringLiteral("assetUrl"), report, &qvAssetSetObjCWithData);
    readAsset(document, record, QStringLiteral("assetOriginal"), QStringLiteral("assetUrlOriginal"), report,
        &qvAssetOriginalSetObjCWithData);
    // Both states are reset whatever the document held before; the record has no say in them.
    document.setBusy(false);
    document.setArchived(false);
}

void fromJSONObject(DocumentSchema& document, const QVariantMap& record, ZRJSONReadReport* report)
{
    // Goes through JsonValue so that both forms of input follow the same rules for types and
    // missing keys.
    fromJSONObject(document, JsonValue::fromVariant(record).toObject(), report);
}
