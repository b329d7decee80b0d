#include "model/tax_details.h"

#include "foundation/json_helpers.h"
#include "foundation/log.h"
#include "model/document_values.h"
#include "model/schema.h"
#include "zimkit/decimal.h"

ZRTaxDetailsMap zrDecodeTaxDetails(const std::optional<QByteArray>& json)
{
    if (!json)
        return {};
    QString error;
    const std::optional<ZRTaxDetailsMap> lines = qvJSONDecoder().decode<ZRTaxDetailsMap>(QByteArrayView(*json), &error);
    if (!lines) {
        log().warn(QStringLiteral("Error decoding tax details: ") + error);
        return {};
    }
    return *lines;
}

std::optional<QByteArray> zrEncodeTaxDetails(const ZRTaxDetailsMap& lines)
{
    QString error;
    const std::optional<QByteArray> json = qvJSONEncoder().encode(lines, &error);
    if (!json)
        log().warn(QStringLiteral("Error encoding tax details: ") + error);
    return json;
}

QList<TaxDetail> zrTaxDetailsList(const ZRTaxDetailsMap& lines)
{
    QList<TaxDetail> list;
    for (auto it = lines.constBegin(); it != lines.constEnd(); ++it) {
        // The whole key must be a number; blanks around it make it none.
        bool ok = false;
        const QString& key = it.key();
        const double percent = key.trimmed().size() == key.size() ? key.toDouble(&ok) : 0;
        list.append(TaxDetail(ok ? percent : 0, twoDigits(it.value())));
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

void qvApplyReceivedTaxLines(
    DocumentSchema& document, const std::vector<std::pair<double, std::optional<Decimal>>>& lines, bool emptyObject)
{
    // The writer sends an empty object when its document went from no tax details to the empty
    // object (a tax set to none, every line removed): the same value here; lines already held stay.
    if (lines.empty()) {
        if (emptyObject && document.isAbsent(QStringLiteral("taxDetailsJson")))
            removeAllTaxValues(document);
        return;
    }
    for (const auto& [percent, amount] : lines)
        qvSetTaxDetailWithPercent(document, percent, amount);
}
