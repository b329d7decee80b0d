#include "browse/detail_values.h"

#include "analysis/receipt_parser_bank.h"
#include "foundation/zim_log.h"
#include "model/document_assets.h"
#include "model/document_values.h"
#include "model/schema.h"
#include "store/zr_undo_manager.h"
#include "zimkit/zim_decimal.h"

#include <typeinfo>

ZRDetailModes zrDetailModes(bool optionDown, bool shiftDown, bool commandDown, const std::optional<QString>& activeKey)
{
    ZRDetailModes modes;
    modes.taxMode = optionDown || (activeKey && *activeKey == QLatin1String("tax"));
    modes.addMode = shiftDown || commandDown;
    return modes;
}

QString zrLastKeyPathComponent(const QString& keyPath)
{
    if (keyPath.isEmpty())
        return QStringLiteral("-");
    return keyPath.section(QLatin1Char('.'), -1);
}

bool zrIsPlainString(const ZRFoundElement& value) { return typeid(value) == typeid(ZRFoundElement); }

std::optional<ZRValueHighlight> zrValueHighlight(const ZRFoundElement& value, const ZRDetailModes& modes)
{
    if (dynamic_cast<const ZRFoundNumber*>(&value)) {
        if (modes.taxMode)
            return ZRValueHighlight { ZRValueHighlight::Kind::Tax, QStringLiteral("tax"),
                modes.addMode ? QStringLiteral("add") : QStringLiteral("set") };
        return ZRValueHighlight { ZRValueHighlight::Kind::Gross, QStringLiteral("gross"), std::nullopt };
    }
    if (dynamic_cast<const ZRFoundDate*>(&value))
        return ZRValueHighlight { ZRValueHighlight::Kind::Date, QStringLiteral("date"), std::nullopt };
    return std::nullopt;
}

bool zrApplyFoundValue(
    DocumentSchema& document, const ZRFoundElement& value, const ZRDetailModes& modes, const QList<double>& taxRates)
{
    if (const auto* number = dynamic_cast<const ZRFoundNumber*>(&value)) {
        if (modes.taxMode)
            zrApplyTaxAmount(document, number->decimalNumber(), modes.addMode, taxRates);
        else
            document.setGross(number->decimalNumber());
        return true;
    }
    if (const auto* date = dynamic_cast<const ZRFoundDate*>(&value)) {
        setDayDate(document, date->date);
        return true;
    }
    if (dynamic_cast<const ZRFoundIBAN*>(&value)) {
        document.setIban(value.string);
        return true;
    }
    if (dynamic_cast<const ZRFoundIdentifier*>(&value)) {
        document.setTitle(value.string);
        return true;
    }
    // A plain string is any text under the pointer: only a real IBAN may become the document's.
    if (zrIsPlainString(value) && ZRReceiptParserBank().validateIBAN(value.string)) {
        document.setIban(value.string);
        return true;
    }
    return false;
}

void zrApplyTaxAmount(DocumentSchema& document, const Decimal& clicked, bool addMode, const QList<double>& taxRates)
{
    Decimal amount = clicked;
    if (addMode)
        if (const std::optional<Decimal> present = document.tax())
            amount = amount + *present;
    std::optional<Decimal> rate;
    if (const std::optional<Decimal> gross = document.gross())
        if (const std::optional<Decimal> exact = rateFromGrossWithTax(*gross, amount))
            rate = decimalNumberByRoundingToDecimalPlaces(*exact, 1);
    std::optional<double> listed;
    if (rate) {
        for (const double candidate : taxRates) {
            const std::optional<Decimal> known = Decimal::fromDouble(candidate);
            if (known && (*known <=> *rate) == 0) {
                listed = candidate;
                break;
            }
        }
    }
    // Amounts stay out of the log: only whether the rate is one of the library's.
    log().debug(QStringLiteral("#detail Tax click: rate %1").arg(listed ? "listed" : "not listed"));
    if (listed) {
        setTaxForRate(document, amount, *listed);
    } else {
        removeAllTaxValues(document);
        document.setTax(amount);
    }
}

void zrRemovePDFDocument(DocumentSchema& document, ZRUndoManager* undoManager)
{
    if (undoManager) {
        undoManager->beginUndoGrouping();
        undoManager->setActionName(QStringLiteral("Remove PDF document"));
    }
    setQvAsset(document, std::nullopt);
    setQvAssetOriginal(document, std::nullopt);
    if (undoManager)
        undoManager->endUndoGrouping();
    log().info(QStringLiteral("#detail Removed the PDF of %1").arg(document.uid()));
}
