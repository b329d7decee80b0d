/*
 * Turns the winning members of one received key into typed pairs and hands them as one list to the
 * record's apply operation. Rates need a settings record and the other keys a document; a record
 * of the wrong kind is left alone. A member value of an unexpected type is not skipped but passed
 * on as none, or as false for a tag.
 */
#include "sync/json_members.h"

#include "foundation/log.h"
#include "model/document_tags.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "model/tax_details.h"

namespace {

/// An amount as the writer sends it; an older writer put 1 and 0 as true and false.
std::optional<Decimal> amountOf(const JsonValue& value)
{
    if (value.isBool())
        return Decimal::fromInt(value.toBool() ? 1 : 0);
    return value.isNumber() ? value.toDecimal() : std::nullopt;
}

} // namespace

void syncApplyJsonMembers(BaseSchema& record, const QString& key, const JsonObject& value,
    const std::vector<std::pair<QString, JsonValue>>& won, const SyncTaxValues& taxValues, bool freshBuild)
{
    if (key == QLatin1String("sTaxRatesJson")) {
        auto* settings = dynamic_cast<SettingsSchema*>(&record);
        // Without winners the rates stop here, whereas tags and tax lines go on with an empty
        // list, because an empty `value` has a meaning of its own for them.
        if (!settings || won.empty())
            return;
        std::vector<std::pair<QString, std::optional<double>>> rates;
        for (const auto& [member, memberValue] : won) {
            const JsonValue& rate = memberValue["rate"];
            rates.emplace_back(
                member, memberValue.isObject() && rate.isNumber() ? std::optional(rate.toDouble()) : std::nullopt);
        }
        qvApplyReceivedTaxRates(*settings, rates);
        return;
    }
    auto* document = dynamic_cast<DocumentSchema*>(&record);
    if (!document)
        return;
    if (key == QLatin1String("tagsJson")) {
        std::vector<std::pair<QString, bool>> tags;
        for (const auto& [member, memberValue] : won)
            tags.emplace_back(member, memberValue.isBool() && memberValue.toBool());
        // The emptiness is that of the received object, not of `won`, which can also be empty
        // because every member lost.
        qvApplyReceivedTagMembers(*document, tags, value.isEmpty(), freshBuild);
        return;
    }
    std::vector<std::pair<double, std::optional<Decimal>>> lines;
    for (const auto& [member, memberValue] : won) {
        if (key == QLatin1String("taxValues")) {
            // A legacy tax value named by its identifier: set or cleared as a whole.
            const auto taxValue = taxValues.constFind(member);
            if (taxValue == taxValues.constEnd())
                continue;
            const bool set = memberValue.isBool() && memberValue.toBool();
            // For an identifier standing for 19 percent and 3.80, true passes (19, 3.80) and
            // anything else passes (19, none).
            lines.emplace_back(taxValue->first.toDouble(), set ? std::optional(taxValue->second) : std::nullopt);
            continue;
        }
        const std::optional<Decimal> percent = Decimal::fromString(member);
        if (!percent) {
            log().warn(QStringLiteral("#sync #read 💥 tax line without a rate dropped for ") + document->uid());
            continue;
        }
        // The member's name is the rate: "19" with 3.8 passes (19, 3.8), and with an old true it
        // passes (19, 1).
        lines.emplace_back(percent->toDouble(), amountOf(memberValue));
    }
    qvApplyReceivedTaxLines(*document, lines, value.isEmpty() && key != QLatin1String("taxValues"));
}
