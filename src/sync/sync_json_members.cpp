#include "sync/sync_json_members.h"

#include "foundation/zim_log.h"
#include "model/document_tags.h"
#include "model/document_values.h"
#include "model/schema.h"
#include "model/settings_schema.h"

namespace {

void applyTaxRates(SettingsSchema& settings, const std::vector<std::pair<QString, JsonValue>>& won)
{
    TaxRateMap rates = settings.qvTaxRates();
    for (const auto& [member, memberValue] : won) {
        const JsonValue& rate = memberValue["rate"];
        if (memberValue.isObject() && rate.isNumber()) {
            TaxRate taxRate;
            taxRate.rate = rate.toDouble();
            rates.insert(taxRateKey(taxRate.rate), taxRate);
        } else {
            rates.remove(member);
        }
    }
    settings.setQvTaxRates(rates);
}

void applyTags(DocumentSchema& document, const JsonObject& value, const std::vector<std::pair<QString, JsonValue>>& won,
    bool freshBuild)
{
    const QString attribute = QStringLiteral("tagsJson");
    const QByteArray data = document.dataValue(attribute);
    // An empty object: the writer's document went from no tags to the empty set (a tag turned off
    // where none was on); the same value here, and tags already held stay.
    if (won.empty() && !(value.isEmpty() && data.isNull()))
        return;
    std::optional<QByteArray> updated = data.isNull() ? std::nullopt : std::optional<QByteArray>(data);
    if (won.empty())
        updated = qvUpdateFlagsJSON(updated, {}, false);
    for (const auto& [member, memberValue] : won)
        updated = qvUpdateFlagsJSON(updated, { member }, memberValue.isBool() && memberValue.toBool());
    if (!updated)
        return;
    if (freshBuild)
        document.setSilentPrimitiveValue(*updated, attribute);
    else
        document.setKVOPrimitiveValue(*updated, attribute);
}

/// An amount as the writer sends it; an older writer put 1 and 0 as true and false.
std::optional<Decimal> amountOf(const JsonValue& value)
{
    if (value.isBool())
        return Decimal::fromInt(value.toBool() ? 1 : 0);
    return value.isNumber() ? value.toDecimal() : std::nullopt;
}

void applyTaxLines(DocumentSchema& document, const QString& key, const JsonObject& value,
    const std::vector<std::pair<QString, JsonValue>>& won, const SyncTaxValues& taxValues)
{
    // The writer sends an empty object when its document went from no tax details to the empty
    // object (a tax set to none, every line removed): the same value here; lines already held stay.
    if (value.isEmpty() && key != QLatin1String("taxValues")) {
        if (document.isAbsent(QStringLiteral("taxDetailsJson")))
            removeAllTaxValues(document);
        return;
    }
    for (const auto& [member, memberValue] : won) {
        if (key == QLatin1String("taxValues")) {
            const auto taxValue = taxValues.constFind(member);
            if (taxValue == taxValues.constEnd())
                continue;
            const bool set = memberValue.isBool() && memberValue.toBool();
            qvSetTaxDetailWithPercent(
                document, taxValue->first.toDouble(), set ? std::optional(taxValue->second) : std::nullopt);
            continue;
        }
        const std::optional<Decimal> percent = Decimal::fromString(member);
        if (!percent) {
            log().warn(QStringLiteral("#sync #read 💥 tax line without a rate dropped for ") + document.uid());
            continue;
        }
        qvSetTaxDetailWithPercent(document, percent->toDouble(), amountOf(memberValue));
    }
}

} // namespace

void syncApplyJsonMembers(BaseSchema& record, const QString& key, const JsonObject& value,
    const std::vector<std::pair<QString, JsonValue>>& won, const SyncTaxValues& taxValues, bool freshBuild)
{
    if (key == QLatin1String("sTaxRatesJson")) {
        if (auto* settings = dynamic_cast<SettingsSchema*>(&record); settings && !won.empty())
            applyTaxRates(*settings, won);
        return;
    }
    auto* document = dynamic_cast<DocumentSchema*>(&record);
    if (!document)
        return;
    if (key == QLatin1String("tagsJson")) {
        applyTags(*document, value, won, freshBuild);
        return;
    }
    applyTaxLines(*document, key, value, won, taxValues);
}
