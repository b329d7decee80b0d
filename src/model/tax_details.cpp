#include "model/tax_details.h"

#include "foundation/json_value.h"
#include "foundation/zim_log.h"

QString zrTaxRateKey(double percent)
{
    const std::optional<Decimal> rate = Decimal::fromDouble(percent);
    if (!rate)
        return QString::number(percent); // NaN or infinite: the number's own text
    // Number formatters round half-to-even; canonical decimals print without trailing zeros.
    return rate->rounded(4, Decimal::RoundHalfEven).toString();
}

ZRTaxDetailsMap zrDecodeTaxDetails(const std::optional<QByteArray>& json)
{
    ZRTaxDetailsMap lines;
    if (!json)
        return lines;
    JsonParseError error;
    const std::optional<JsonValue> value = JsonValue::parse(QByteArrayView(*json), &error);
    QString problem;
    if (!value)
        problem = error.toString();
    else if (!value->isObject())
        problem = QStringLiteral("expected an object");
    else {
        for (const auto& [key, member] : value->toObject()) {
            const std::optional<Decimal> amount = member.toDecimal();
            if (!amount) {
                problem = QStringLiteral("expected a number for a rate");
                break;
            }
            lines.insert(key, *amount);
        }
    }
    if (!problem.isEmpty()) {
        log().warn(QStringLiteral("Error decoding tax details: ") + problem);
        return {};
    }
    return lines;
}

QByteArray zrEncodeTaxDetails(const ZRTaxDetailsMap& lines)
{
    JsonObject object;
    for (auto it = lines.constBegin(); it != lines.constEnd(); ++it)
        object.insert(it.key(), JsonValue(it.value()));
    return JsonValue(std::move(object)).toJson(JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes);
}

QList<TaxDetail> zrTaxDetailsList(const ZRTaxDetailsMap& lines)
{
    QList<TaxDetail> list;
    for (auto it = lines.constBegin(); it != lines.constEnd(); ++it) {
        // The whole key must be a number; blanks around it make it none.
        bool ok = false;
        const QString& key = it.key();
        const double percent = key.trimmed().size() == key.size() ? key.toDouble(&ok) : 0;
        list.append(TaxDetail(ok ? percent : 0, it.value().rounded(2, Decimal::RoundHalfUp)));
    }
    return list;
}

Decimal zrTaxDetailsSum(const ZRTaxDetailsMap& lines)
{
    Decimal sum;
    for (const TaxDetail& line : zrTaxDetailsList(lines))
        sum += line.amount();
    return sum;
}
