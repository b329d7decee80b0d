/*
 * Reads and writes a document's attributes by key, turns absent ones into empty typed values and
 * derives the computed values from them. Amounts are worked out from a `ZRDocumentMoney` filled
 * anew at each call. Tax lines are decoded from `taxDetailsJson`, changed and encoded back, and
 * `tax` follows them only after `qvTaxUpdateSum`. A currency change through `setQvCurrencyCode` is
 * stored first and then runs the exchange rate trigger, which reads the record again. A set
 * `doctype` makes the record a document, and several getters then withhold receipt values that
 * remain stored.
 */
#include "model/document_values.h"

#include "analysis/classifier.h"
#include "analysis/value_transformers.h"
#include "foundation/log.h"
#include "model/document_currency.h"
#include "model/document_status_icon.h"
#include "model/exchange_rate.h"
#include "model/library_environment.h"
#include "model/schema.h"
#include "settings/tax_rate.h"
#include "zimkit/date.h"
#include "zimkit/decimal.h"

namespace {

// An invalid variant and a typed null one both count as absent, so the readers below share one
// test.
bool isAbsentValue(const QVariant& value) { return !value.isValid() || value.isNull(); }

/// A decimal attribute; a text that is no number counts as absent, never as NaN.
std::optional<Decimal> decimalValue(const ZRDocumentRecord& document, const QString& key)
{
    return zrDecimalOfValue(document.value(key));
}

// No value is written as an invalid variant, which the readers take as absent; zero is written as
// a number and stays distinct from it.
void setDecimalValue(ZRDocumentRecord& document, const QString& key, const std::optional<Decimal>& value)
{
    document.setValue(key, value ? QVariant::fromValue(*value) : QVariant());
}

// Keeps unset apart from false. Callers that need a plain yes or no choose the default themselves
// with `value_or`.
std::optional<bool> flagValue(const ZRDocumentRecord& document, const QString& key)
{
    return zrFlagOfValue(document.value(key));
}

/// A text attribute; null when absent.
QString textValue(const ZRDocumentRecord& document, const QString& key) { return zrTextOfValue(document.value(key)); }

QDateTime dateValue(const ZRDocumentRecord& document, const QString& key) { return zrDateOfValue(document.value(key)); }

// Gathers the facts from the record as it stands, so a changed attribute has to be stored before
// this is called.
void runExchangeRateTrigger(ZRDocumentRecord& document)
{
    const std::shared_ptr<ZRExchangeRate> module = zrExchangeRateModule(document.context());
    ZRExchangeTriggerFacts facts;
    facts.updatedSavedRecord = document.isUpdated();
    facts.busy = flagValue(document, QStringLiteral("busy")).value_or(false);
    facts.currencyCode = textValue(document, QStringLiteral("currencyCode"));
    facts.defaultCurrencyCode = defaultCurrencyCode(document);
    facts.hasExchangeModule = module != nullptr;
    // `module` may be null here; the call relies on `zrShouldUpdateExchangeRate` answering false
    // when `hasExchangeModule` is false.
    if (zrShouldUpdateExchangeRate(facts))
        module->updateExchangeRateForDocument(document);
}

// Builds the text under which `taxForRate` looks up a line. `QString::number`, which keeps six
// significant digits, is used only when the rate has no `Decimal` form.
QString taxRateText(double rate)
{
    const std::optional<Decimal> decimal = Decimal::fromDouble(rate);
    return decimal ? decimal->toString() : QString::number(rate);
}

} // namespace

std::optional<Decimal> zrDecimalOfValue(const QVariant& value)
{
    if (isAbsentValue(value))
        return std::nullopt;
    // The type test is what makes the cast of `constData()` valid. A variant already holding a
    // `Decimal` is copied as it is; other types are parsed from their text.
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return *static_cast<const Decimal*>(value.constData());
    return qvDecimalNumberWithString(value.toString());
}

// Absent gives a null string while a stored empty text stays non-null, a difference `qvIsDocument`
// and `isDefaultCurrency` depend on.
QString zrTextOfValue(const QVariant& value) { return isAbsentValue(value) ? QString() : value.toString(); }

std::optional<bool> zrFlagOfValue(const QVariant& value)
{
    return isAbsentValue(value) ? std::nullopt : std::optional<bool>(value.toBool());
}

QDateTime zrDateOfValue(const QVariant& value) { return isAbsentValue(value) ? QDateTime() : value.toDateTime(); }

DocumentSchema* qvMakeDocumentSchemaWithMOC(ObjectContext* moc) { return DocumentSchema::qvCreateRecordWithMoc(moc); }

// Returns null without a context or when the record cannot be created; nothing is saved here, so
// that is left to the caller.
DocumentSchema* qvMakeNewEntryWithMOC(ObjectContext* moc)
{
    DocumentSchema* document = moc ? qvMakeDocumentSchemaWithMOC(moc) : nullptr;
    if (!document)
        return nullptr;
    // One reading of the clock serves both dates, so they start out identical.
    const QDateTime now = QDateTime::currentDateTime();
    document->setDate(now);
    document->setImportGroupDate(now);
    document->setBusy(false);
    return document;
}

// MARK: currency

QString defaultCurrencyCode(const ZRDocumentRecord& document)
{
    return DocumentSchema::defaultCurrencyCode(document.context());
}

bool isDefaultCurrency(const ZRDocumentRecord& document)
{
    const QString code = textValue(document, QStringLiteral("currencyCode"));
    // Two null strings compare equal, so without the null test a record with no currency would
    // match a missing default.
    return !code.isNull() && code == defaultCurrencyCode(document);
}

std::optional<QString> currencyString(const ZRDocumentRecord& document)
{
    return documentMoney(document).currencyString();
}

QString qvCurrencyCode(const ZRDocumentRecord& document) { return textValue(document, QStringLiteral("currencyCode")); }

void setQvCurrencyCode(ZRDocumentRecord& document, const std::optional<QString>& value)
{
    // The old code has to be read before the setter replaces it, because it is one of the inputs
    // for choosing the new one.
    const QString previous = document.currencyCode();
    document.setCurrencyCode(
        zrCurrencyCodeForValue(value, defaultCurrencyCode(document), previous.isNull() ? QString() : previous));
    // Reads back the code just chosen, not the caller's raw `value`, and sends it through the
    // setter that also runs the rate trigger.
    setExchangeRateRelatedPrimitiveValue(
        document, document.value(QStringLiteral("currencyCode")), QStringLiteral("currencyCode"));
}

void setExchangeRateRelatedPrimitiveValue(ZRDocumentRecord& document, const QVariant& value, const QString& key)
{
    // Store first, then trigger: the trigger takes the currency from the record and would
    // otherwise judge the previous one.
    document.setKVOPrimitiveValue(value, key);
    runExchangeRateTrigger(document);
}

// MARK: computed values

ZRDocumentMoney documentMoney(const ZRDocumentRecord& document)
{
    // A snapshot of the attributes: changing the record afterwards does not change it, so ask
    // again after a write. `credit` is passed on as unset, true or false, without the default that
    // `qvIsCredit` applies.
    ZRDocumentMoney money;
    money.gross = decimalValue(document, QStringLiteral("gross"));
    money.tax = decimalValue(document, QStringLiteral("tax"));
    money.amount = decimalValue(document, QStringLiteral("amount"));
    money.exchangeRate = decimalValue(document, QStringLiteral("exchangeRate"));
    money.currencyCode = textValue(document, QStringLiteral("currencyCode"));
    money.isDocument = qvIsDocument(document);
    money.credit = flagValue(document, QStringLiteral("credit"));
    money.defaultCurrencyCode = defaultCurrencyCode(document);
    return money;
}

std::optional<QUrl> originalSourceFileURL(const ZRDocumentRecord& document)
{
    const QString text = textValue(document, QStringLiteral("urlString"));
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    // A plain path such as "/tmp/a.pdf" parses as a valid URL but has no scheme, so it is rejected
    // along with web addresses.
    if (!url.isValid() || url.scheme() != QLatin1String("file"))
        return std::nullopt;
    return url;
}

qint64 referenceNumber(const ZRDocumentRecord& document)
{
    return referenceNumberFromName(textValue(document, QStringLiteral("name")));
}

QDateTime dayDate(const ZRDocumentRecord& document) { return dateValue(document, QStringLiteral("date")); }

void setDayDate(ZRDocumentRecord& document, const QDateTime& date)
{
    // A valid date goes through `dayQuorvel` before it is stored, whereas `dayDate` returns the
    // stored value unchanged. An invalid date clears the attribute.
    document.setValue(QStringLiteral("date"), date.isValid() ? QVariant(dayQuorvel(date)) : QVariant());
}

std::optional<QString> dateString(const ZRDocumentRecord& document, const ZRValueContext& context)
{
    const QString text = ZRShortDateTransformer(context).transformedValue(dayDate(document)).toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QDateTime significantDate(const ZRDocumentRecord& document)
{
    const ZRLibraryFacts facts = zrLibraryFacts(document.context());
    const QDateTime paymentDate = dateValue(document, QStringLiteral("paymentDate"));
    // The payment date wins only when the library's setting asks for it and the record has one.
    // With the setting on, a record dated 3 March and paid on 20 March gives 20 March; unpaid, it
    // gives 3 March.
    if (facts.hasLibrary && facts.hasSettings && facts.paymentDateSignificant && paymentDate.isValid())
        return paymentDate;
    return dateValue(document, QStringLiteral("date"));
}

qint64 year(const ZRDocumentRecord& document)
{
    const QDateTime created = dateValue(document, QStringLiteral("dateCreated"));
    // Without a creation date the current year is returned, so the answer for such a record
    // changes with the clock.
    return yearOfCommonEra(created.isValid() ? created : QDateTime::currentDateTime());
}

QVariant grossMagic(const ZRDocumentRecord& document)
{
    const std::optional<Decimal> gross = decimalValue(document, QStringLiteral("gross"));
    return gross ? QVariant::fromValue(*gross) : QVariant();
}

// Accepts a bare `Decimal`, which leaves the currency alone, or a map with "value" and
// "currencyCode", which sets both. Anything else, a plain integer or a text included, clears the
// gross amount.
void setGrossMagic(ZRDocumentRecord& document, const QVariant& value)
{
    const QString grossKey = QStringLiteral("gross");
    if (value.metaType() == QMetaType::fromType<Decimal>()) {
        document.setValue(grossKey, value);
        return;
    }
    if (value.metaType().id() == QMetaType::QVariantMap) {
        // The currency is the plain attribute here, not the currency setter: no alias, no rate request.
        const QVariantMap map = value.toMap();
        const QVariant amount = map.value(QStringLiteral("value"));
        const QVariant code = map.value(QStringLiteral("currencyCode"));
        // Both parts are written even when missing or of another type, and are then cleared: a map
        // holding only a `Decimal` 12 under "value" sets the gross to 12 and empties the currency.
        document.setValue(grossKey, amount.metaType() == QMetaType::fromType<Decimal>() ? amount : QVariant());
        document.setValue(
            QStringLiteral("currencyCode"), code.metaType().id() == QMetaType::QString ? code : QVariant());
        return;
    }
    document.setValue(grossKey, QVariant());
}

QString flagImageName(const ZRDocumentRecord& document)
{
    return flagValue(document, QStringLiteral("star")).value_or(false) ? QStringLiteral("ListStar") : QString();
}

QString creditImageName(const ZRDocumentRecord& document)
{
    // `doctype` is tested first because a document may still hold a `credit` flag from its time as
    // a receipt.
    if (qvIsDocument(document))
        return QStringLiteral("ListDocument");
    return qvIsCredit(document) ? QStringLiteral("ListCredit") : QStringLiteral("ListDebit");
}

// Names what a computed value depends on, one level deep: "signedAmountNormalized" lists
// "amountNormalized", whose own entry leads on to "gross" and "amount". An unknown key gives an
// empty list.
QStringList keyPathsForValuesAffecting(const QString& key)
{
    // Built once, on the first call, and shared by later ones.
    static const QHash<QString, QStringList> table = [] {
        const auto list = [](std::initializer_list<const char*> keys) {
            QStringList result;
            for (const char* k : keys)
                result.append(QString::fromLatin1(k));
            return result;
        };
        return QHash<QString, QStringList> {
            { QStringLiteral("pdfFileUrl"), list({ "asset" }) },
            { QStringLiteral("originalSourceFileURL"), list({ "urlString" }) },
            { QStringLiteral("referenceNumber"), list({ "name" }) },
            { QStringLiteral("dayDate"), list({ "date" }) },
            { QStringLiteral("significantDate"), list({ "date", "paymentDate" }) },
            { QStringLiteral("grossString"), list({ "gross" }) },
            { QStringLiteral("taxString"), list({ "tax" }) },
            { QStringLiteral("netString"), list({ "net" }) },
            { QStringLiteral("amountString"), list({ "amountNormalized" }) },
            { QStringLiteral("grossWithCurrencyString"), list({ "gross", "currencyCode" }) },
            { QStringLiteral("netWithCurrencyString"), list({ "net", "currencyCode" }) },
            { QStringLiteral("amountWithCurrencyString"), list({ "amountNormalized", "currencyCode", "doctype" }) },
            { QStringLiteral("grossWithAllCurrenciesString"), list({ "gross", "currencyCode" }) },
            { QStringLiteral("amountNormalized"),
                list({ "gross", "amount", "currencyCode", "defaultCurrencyCode", "doctype" }) },
            { QStringLiteral("net"), list({ "gross", "tax" }) },
            { QStringLiteral("netNormalized"), list({ "net", "gross", "tax", "currencyCode" }) },
            { QStringLiteral("taxNormalized"), list({ "tax", "currencyCode" }) },
            { QStringLiteral("signedAmountNormalized"), list({ "amountNormalized", "doctype", "credit" }) },
            { QStringLiteral("year"), list({ "dateCreated" }) },
            { QStringLiteral("grossMagic"), list({ "gross" }) },
            { QStringLiteral("flagImage"), list({ "star" }) },
            { QStringLiteral("creditImage"), list({ "credit", "doctype" }) },
            { QStringLiteral("defaultCurrency"), list({ "currencyCode" }) },
            { QStringLiteral("isDefaultCurrency"), list({ "currencyCode" }) },
            { QStringLiteral("qvCurrencyCode"), list({ "currencyCode" }) },
            { QStringLiteral("qvIsDocument"), list({ "doctype" }) },
            { QStringLiteral("qvReadIsReceipt"), list({ "doctype" }) },
            { QStringLiteral("qvReadIsCredit"), list({ "qvReadIsReceipt", "credit" }) },
            { QStringLiteral("qvIsCredit"), list({ "credit" }) },
            { QStringLiteral("qvReadCurrencyCode"), list({ "qvReadIsReceipt", "currencyCode" }) },
            { QStringLiteral("qvPaymentDate"), list({ "qvReadIsReceipt", "paymentDate" }) },
            { QStringLiteral("qvReadNet"), list({ "qvReadIsReceipt", "net" }) },
            { QStringLiteral("qvReadTax"), list({ "qvReadIsReceipt", "tax" }) },
            { QStringLiteral("qvGross"), list({ "qvReadIsReceipt", "gross" }) },
            { QStringLiteral("qvConfirmedImage"), list({ "confirmed", "doctype", "paymentDate", "statusCode" }) },
            { QStringLiteral("qvTaxDetailsObject"), list({ "taxDetailsJson" }) },
            { QStringLiteral("qvTaxDetailsList"), list({ "taxDetailsJson" }) },
        };
    }();
    return table.value(key);
}

// MARK: flags and reads

bool qvIsDocument(const ZRDocumentRecord& document) { return !textValue(document, QStringLiteral("doctype")).isNull(); }

// `doctype` alone separates the two kinds, so a record is exactly one of them at a time.
bool qvReadIsReceipt(const ZRDocumentRecord& document) { return !qvIsDocument(document); }

// Has three answers: none for a document, otherwise true for credit and false for debit, with an
// unset flag read as debit.
std::optional<bool> qvReadIsCredit(const ZRDocumentRecord& document)
{
    if (qvIsDocument(document))
        return std::nullopt;
    return qvIsCredit(document);
}

bool qvIsCredit(const ZRDocumentRecord& document)
{
    return flagValue(document, QStringLiteral("credit")).value_or(false);
}

// Choosing credit or debit also turns a document back into a receipt, since `doctype` is cleared
// whichever value is passed.
void setQvIsCredit(ZRDocumentRecord& document, bool credit)
{
    document.setValue(QStringLiteral("doctype"), QVariant());
    document.setValue(QStringLiteral("credit"), credit);
}

void setQvIsDocument(ZRDocumentRecord& document, bool isDocument)
{
    QString uid;
    if (isDocument) {
        if (const DocumentTypeSchema* type = defaultDocumentType(document.context()))
            uid = type->uid();
    }
    // An empty uid is passed on as a null string, because `qvIsDocument` tests for null and would
    // take an empty text as a type. Without a default type that has a uid, asking for a document
    // thus makes the same call as asking for a receipt.
    document.setDoctype(uid.isEmpty() ? QString() : uid);
}

std::optional<QString> qvReadCurrencyCode(const ZRDocumentRecord& document)
{
    const QString code = textValue(document, QStringLiteral("currencyCode"));
    // Withheld for documents, whereas `qvCurrencyCode` returns the stored code for both kinds.
    if (qvIsDocument(document) || code.isNull())
        return std::nullopt;
    return code;
}

QDateTime qvPaymentDate(const ZRDocumentRecord& document)
{
    // The date is only hidden for a document; it stays stored and shows again once `doctype` is
    // cleared.
    return qvIsDocument(document) ? QDateTime() : dateValue(document, QStringLiteral("paymentDate"));
}

void setQvPaymentDate(ZRDocumentRecord& document, const QDateTime& date)
{
    // On a document the call does nothing and reports nothing, so clear `doctype` before setting a
    // payment date.
    if (qvReadIsReceipt(document))
        document.setValue(QStringLiteral("paymentDate"), date.isValid() ? QVariant(date) : QVariant());
}

std::optional<Decimal> qvReadNet(const ZRDocumentRecord& document)
{
    return qvIsDocument(document) ? std::nullopt : documentMoney(document).net();
}

std::optional<Decimal> qvReadTax(const ZRDocumentRecord& document)
{
    return qvIsDocument(document) ? std::nullopt : decimalValue(document, QStringLiteral("tax"));
}

std::optional<Decimal> qvGross(const ZRDocumentRecord& document)
{
    return qvIsDocument(document) ? std::nullopt : decimalValue(document, QStringLiteral("gross"));
}

void setQvGross(ZRDocumentRecord& document, const std::optional<Decimal>& gross)
{
    // Follows the same rule as `setQvPaymentDate`: the stored gross of a document is left
    // untouched.
    if (qvReadIsReceipt(document))
        setDecimalValue(document, QStringLiteral("gross"), gross);
}

// Collects library state and record attributes for `zrStatusIconName`, which holds the actual
// choice. `facts.now` is left invalid on purpose of that function's rule, so the age of an unpaid
// record is measured against the real clock.
QString qvConfirmedImageName(const ZRDocumentRecord& document)
{
    const ZRLibraryFacts library = zrLibraryFacts(document.context());
    ZRStatusIconFacts facts;
    facts.hasLibrary = library.hasLibrary;
    facts.treeNodeUid = library.treeNodeUid;
    facts.hasSettings = library.hasSettings;
    facts.showPayment = library.showPayment;
    facts.confirmed = flagValue(document, QStringLiteral("confirmed"));
    const QVariant statusCode = document.value(QStringLiteral("statusCode"));
    // An absent code has to stay unset, as `toLongLong()` would turn it into a real-looking 0.
    if (!isAbsentValue(statusCode))
        facts.statusCode = statusCode.toLongLong();
    facts.isReceipt = qvReadIsReceipt(document);
    facts.hasPaymentDate = dateValue(document, QStringLiteral("paymentDate")).isValid();
    facts.date = dateValue(document, QStringLiteral("date"));
    return zrStatusIconName(facts);
}

// MARK: tax lines

ZRTaxDetailsMap qvTaxDetailsObject(const ZRDocumentRecord& document)
{
    const QVariant data = document.value(QStringLiteral("taxDetailsJson"));
    return zrDecodeTaxDetails(isAbsentValue(data) ? std::nullopt : std::optional<QByteArray>(data.toByteArray()));
}

void setQvTaxDetailsObject(ZRDocumentRecord& document, const ZRTaxDetailsMap& lines)
{
    // If the lines cannot be encoded, nothing is written and the earlier ones remain.
    if (const std::optional<QByteArray> json = zrEncodeTaxDetails(lines))
        document.setValue(QStringLiteral("taxDetailsJson"), *json);
}

QList<TaxDetail> qvTaxDetailsList(const ZRDocumentRecord& document)
{
    return zrTaxDetailsList(qvTaxDetailsObject(document));
}

// Changes the line of one rate and leaves the others; no amount removes the line, while zero is
// kept as a line. `tax` is not touched, so call `qvTaxUpdateSum` after the last change.
void qvSetTaxDetailWithPercent(ZRDocumentRecord& document, double percent, const std::optional<Decimal>& amount)
{
    const QString key = qvKeyForTaxRate(percent);
    ZRTaxDetailsMap lines = qvTaxDetailsObject(document);
    if (amount)
        lines.insert(key, *amount);
    else
        lines.remove(key);
    setQvTaxDetailsObject(document, lines);
}

void qvTaxUpdateSum(ZRDocumentRecord& document)
{
    // Overwrites whatever `tax` held, including an amount set directly; an empty sum clears the
    // attribute.
    setDecimalValue(document, QStringLiteral("tax"), zrTaxDetailsSum(qvTaxDetailsObject(document)));
}

// Empties the lines only. `tax` keeps its old amount until `qvTaxUpdateSum` runs.
void removeAllTaxValues(ZRDocumentRecord& document) { setQvTaxDetailsObject(document, {}); }

// Makes this rate the only one: with lines for 7 and 19 percent, setting 3.80 at 19 drops both old
// lines, adds the new one and then derives `tax` from it. The sum has to come last, as it reads
// the stored lines. Without a `tax` value no line is left.
void setTaxForRate(ZRDocumentRecord& document, const std::optional<Decimal>& tax, double rate)
{
    removeAllTaxValues(document);
    qvSetTaxDetailWithPercent(document, rate, tax);
    qvTaxUpdateSum(document);
}

std::optional<Decimal> taxForRate(const ZRDocumentRecord& document, double rate, bool isSigned)
{
    const ZRTaxDetailsMap lines = qvTaxDetailsObject(document);
    const auto line = lines.constFind(taxRateText(rate));
    if (line == lines.constEnd())
        return std::nullopt;
    // Lines are stored without regard to direction, and the sign is applied on reading: 3.80 on a
    // debit gives -3.80 when `isSigned`, and 3.80 on a credit. An unset `credit` counts as debit.
    // A rate without a line gives no value, not zero.
    return isSigned && !qvIsCredit(document) ? line->negated() : *line;
}

// MARK: classifier

QStringList tokensForPosition(const ZRDocumentRecord& document)
{
    // Absent `content` reaches the classifier as a null string, so a record without text needs no
    // check here.
    return ZRClassifier::tokensForText(textValue(document, QStringLiteral("content")));
}

QString tokenStringForPosition(const ZRDocumentRecord& document)
{
    return ZRClassifier::tokenStringForText(textValue(document, QStringLiteral("content")));
}
