/*
 * Finds or creates two singleton records, the shared settings and the settings of one device, and
 * wraps their raw attributes in accessors that give usable values. Reading is forgiving: unset
 * numbers get a default, unreadable tax rates give an empty map and a warning, and column lists
 * may contain comments and trailing commas. The number setters save at once, while the setters for
 * tax rates and columns contain no save call. The last two functions merge received tax rates into
 * the stored ones and choose the currency to show.
 */
#include "model/settings_schema.h"

#include "foundation/json_helpers.h"
#include "foundation/log.h"
#include "model/context_helpers.h"

#include <algorithm>
#include <limits>

SettingsSchema* SettingsSchema::qvSingletonWithMoc(ObjectContext* moc)
{
    if (SettingsSchema* found = qvGetRecordWithMoc(moc, kUid))
        return found;
    // The uid is unique in the store: a second record beside a deleted one could never be saved,
    // so a deleted record comes back to life with its values.
    if (moc) {
        // The predicate asks for the uid alone and leaves the deletion mark out, so it also
        // matches a record that the lookup above passed over.
        FetchRequest request(schemaEntityName(), Predicate::equal(QStringLiteral("uid"), kUid));
        request.fetchLimit = 1;
        const auto result = moc->fetch(request);
        if (result && !result->isEmpty())
            if (auto* deleted = dynamic_cast<SettingsSchema*>(result->front())) {
                deleted->setQvIsDeleted(false);
                qvSaveAndHandleError(moc);
                return deleted;
            }
    }
    SettingsSchema* created = qvCreateRecordWithMoc(moc, kUid, QStringLiteral("Shared settings"));
    if (created)
        qvSaveAndHandleError(moc);
    return created;
}

TaxRateMap SettingsSchema::qvTaxRates(bool* decoded) const
{
    // Success is assumed first and only the fail lambda revokes it. An attribute that was never
    // set therefore reports true with an empty map, which tells it apart from unreadable data.
    if (decoded)
        *decoded = true;
    TaxRateMap rates;
    const QByteArray data = sTaxRatesJson();
    if (data.isNull())
        return rates;
    JsonParseError parseError;
    const auto json = JsonValue::parse(QByteArrayView(data), &parseError);
    auto fail = [&](const QString& why) {
        log().warn(QStringLiteral("Error decoding tax rates: ") + why);
        if (decoded)
            *decoded = false;
        // Returning a new map drops the rates read before the bad entry: if the second of three
        // entries is broken, none is returned.
        return TaxRateMap();
    };
    if (!json)
        return fail(parseError.toString());
    auto readRate = [](const JsonValue& v, double& rate) {
        if (!v.isObject() || !v.toObject().value(QStringLiteral("rate")).isNumber())
            return false;
        rate = v.toObject().value(QStringLiteral("rate")).toDouble();
        return true;
    };
    // Two layouts are accepted. An object brings its own keys; a list has none, so each key is
    // computed from the rate. Since setQvTaxRates writes an object, a stored list changes its
    // layout the next time the rates are set.
    if (json->isObject()) {
        for (const auto& member : json->toObject().members()) {
            double rate = 0;
            if (!readRate(member.second, rate))
                return fail(
                    QStringLiteral("the rate of key %1 is not an object with a numeric \"rate\"").arg(member.first));
            rates.insert(member.first, TaxRate { rate });
        }
    } else if (json->isArray()) {
        for (const JsonValue& v : json->toArray()) {
            double rate = 0;
            if (!readRate(v, rate))
                return fail(QStringLiteral("a list entry is not an object with a numeric \"rate\""));
            rates.insert(qvKeyForTaxRate(rate), TaxRate { rate });
        }
    } else {
        return fail(QStringLiteral("expected an object of rates"));
    }
    return rates;
}

void SettingsSchema::setQvTaxRates(const TaxRateMap& rates)
{
    JsonObject object;
    for (auto it = rates.cbegin(); it != rates.cend(); ++it)
        object.insert(it.key(), it->jsonObject());
    setSTaxRatesJson(qvJSONSafeValue(JsonValue(object)).toUtf8());
}

QList<double> SettingsSchema::qvTaxRatesList() const
{
    QList<double> list;
    const auto rates = qvTaxRates();
    for (const TaxRate& r : rates)
        list.append(r.rate);
    // Callers get numeric order whatever order the map yields: 19, 0 and 7 come back as 0, 7 and
    // 19.
    std::sort(list.begin(), list.end());
    return list;
}

namespace {

// Zero and negative numbers count as not set: with a fallback of 3, a stored 0 gives 3 and a
// stored 5 gives 5.
int positiveOr(qint64 stored, int fallback) { return stored > 0 ? int(stored) : fallback; }

void storeShort(SettingsSchema* record, const QString& key, int value)
{
    // A value outside the range is the caller's error. Where the assertion does not stop the
    // program, the clamp keeps the value within the Int16 attribute: 40000 is stored as 32767
    // instead of wrapping to a negative number.
    ZIM_ASSERT(value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max());
    record->setValue(
        key, qint64(std::clamp<int>(value, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max())));
    qvSaveAndHandleError(record->context());
}

} // namespace

int SettingsSchema::qvJournal() const { return positiveOr(sJournalViewPerYear(), 1); }
void SettingsSchema::setQvJournal(int value) { storeShort(this, QStringLiteral("sJournalViewPerYear"), value); }
int SettingsSchema::qvFinancialYearDay() const { return positiveOr(sFinancialYearDay(), 1); }
void SettingsSchema::setQvFinancialYearDay(int value) { storeShort(this, QStringLiteral("sFinancialYearDay"), value); }
int SettingsSchema::qvFinancialYearMonth() const { return positiveOr(sFinancialYearMonth(), 1); }
void SettingsSchema::setQvFinancialYearMonth(int value)
{
    storeShort(this, QStringLiteral("sFinancialYearMonth"), value);
}
int SettingsSchema::qvFeaturePages() const { return positiveOr(sFeaturePages(), 3); }
void SettingsSchema::setQvFeaturePages(int value) { storeShort(this, QStringLiteral("sFeaturePages"), value); }

LocalSchema* LocalSchema::qvSingletonWithMoc(ObjectContext* moc)
{
    const QString did = qvDeviceId(moc);
    if (LocalSchema* found = qvGetRecordWithMoc(moc, did))
        return found;
    // The uid must be set before the save, because the next call finds the record by it. A null
    // context or a failed cast gives a null result.
    auto* created = dynamic_cast<LocalSchema*>(moc ? moc->insertObject(schemaEntityName()) : nullptr);
    if (!created)
        return nullptr;
    created->setUid(did);
    created->setTitle(QStringLiteral("Per device settings for ") + did);
    qvSaveAndHandleError(moc);
    return created;
}

namespace {

// Lenient reading of hand-edited JSON: comments and trailing commas are dropped outside strings,
// then the strict parser reads the rest.
QString withoutJson5Extras(const QString& text, bool commas);

QString withoutJson5Extras(const QString& text) { return withoutJson5Extras(withoutJson5Extras(text, false), true); }

// One pass: comments (commas == false) or trailing commas (commas == true).
QString withoutJson5Extras(const QString& text, bool commas)
{
    QString out;
    out.reserve(text.size());
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inString) {
            out.append(c);
            // An escaped character is copied together with its backslash, so an escaped quote does
            // not end the string and the text after it is not mistaken for a comment.
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                out.append(text[++i]);
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inString = true;
            out.append(c);
        } else if (!commas && c == QLatin1Char('/') && i + 1 < text.size() && text[i + 1] == QLatin1Char('/')) {
            while (i < text.size() && text[i] != QLatin1Char('\n'))
                ++i;
        } else if (!commas && c == QLatin1Char('/') && i + 1 < text.size() && text[i + 1] == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            // Stops on the slash that closes the comment; the loop's own increment then steps past
            // it. An unclosed comment swallows the rest of the text.
            i = end < 0 ? text.size() : end + 1;
        } else if (commas && c == QLatin1Char(',')) {
            qsizetype j = i + 1;
            while (j < text.size() && text[j].isSpace())
                ++j;
            if (j < text.size() && (text[j] == QLatin1Char(']') || text[j] == QLatin1Char('}')))
                continue;
            out.append(c);
        } else {
            out.append(c);
        }
    }
    return out;
}

std::optional<JsonValue> readColumns(const QString& text)
{
    if (text.isNull())
        return std::nullopt;
    // The cleaned text is a temporary that lives until the parse call has returned, so the view
    // stays valid during parsing.
    return JsonValue::parse(QStringView(withoutJson5Extras(text)));
}

QVariant columnsText(const QVariant& value)
{
    const auto text = qvJSONString(value);
    return text ? QVariant(*text) : QVariant();
}

} // namespace

std::optional<JsonValue> LocalSchema::qvReportColumns() const { return readColumns(lReportColumns()); }
void LocalSchema::setQvReportColumns(const QVariant& value)
{
    setValue(QStringLiteral("lReportColumns"), columnsText(value));
}
std::optional<JsonValue> LocalSchema::qvExportColumns() const { return readColumns(lExportColumns()); }
void LocalSchema::setQvExportColumns(const QVariant& value)
{
    setValue(QStringLiteral("lExportColumns"), columnsText(value));
}

void qvApplyReceivedTaxRates(
    SettingsSchema& settings, const std::vector<std::pair<QString, std::optional<double>>>& rates)
{
    TaxRateMap current = settings.qvTaxRates();
    for (const auto& [key, rate] : rates) {
        if (rate) {
            TaxRate taxRate;
            taxRate.rate = *rate;
            // The key is worked out afresh from the rate; the received key matters only for a
            // removal. Entries are applied in list order, so a later removal can undo an earlier
            // insertion.
            current.insert(taxRateKey(taxRate.rate), taxRate);
        } else {
            current.remove(key);
        }
    }
    settings.setQvTaxRates(current);
}

QString qvShownCurrencyCode(const SettingsSchema& settings, const QLocale& locale)
{
    const QString stored = settings.sCurrency();
    // Only a null string counts as unset. The ISO code of the locale comes next, then USD for a
    // locale without a currency, such as the C locale.
    if (!stored.isNull())
        return stored;
    const QString code = locale.currencySymbol(QLocale::CurrencyIsoCode);
    return code.isEmpty() ? QStringLiteral("USD") : code;
}
