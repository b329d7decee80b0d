/*
 * Decides what an overlay button shows and sets, from one found value and the document's present
 * values. `PDFOverlayDocumentFacts::of` collects those values; `pdfOverlaySpec` then fills in page
 * and box and branches on the type text, with amounts and days going to helpers that complete the
 * same spec. A value that does not fit its type yields no button.
 */
#include "pdfview/pdf_overlay_kinds.h"

#include "analysis/value_transformers.h"
#include "foundation/meta_type_kinds.h"
#include "model/document_values.h"
#include "model/schema.h"
#include "pdfview/pdf_kind_colors.h"
#include "zimkit/date.h"
#include "zimkit/decimal.h"

#include <cmath>
#include <limits>

namespace {

// Brings a document amount to the same whole number that `amountSpec` makes of a found one, so 19
// and 19.00 both compare as 1900.
std::optional<qint64> hundredths(const Decimal& value) { return amountIntegerValue(twoDigits(value)); }

std::optional<qint64> integerOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // An unsigned value above the signed 64-bit maximum gives none instead of turning
        // negative.
        return value.toULongLong() <= quint64(std::numeric_limits<qint64>::max())
            ? std::optional<qint64>(qint64(value.toULongLong()))
            : std::nullopt;
    case QMetaType::Double:
    case QMetaType::Float: {
        // The script's numbers reach us as doubles; a whole one is an integer.
        const double d = value.toDouble();
        // The bound lies just under 2^53, up to which a double holds every whole number exactly.
        // 19000.0 gives 19000, while 19000.5 gives none.
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15)
            return qint64(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<PDFOverlaySpec> amountSpec(
    PDFOverlaySpec spec, const QVariant& value, const PDFOverlayDocumentFacts& facts, bool taxMode)
{
    if (!isBuiltInNumberType(value.typeId()) || value.typeId() == QMetaType::Bool)
        return std::nullopt;
    const std::optional<Decimal> number = Decimal::fromDouble(value.toDouble());
    if (!number)
        return std::nullopt;
    const Decimal rounded = twoDigits(*number);
    const std::optional<qint64> cents = amountIntegerValue(rounded);
    if (!cents)
        return std::nullopt;
    const std::optional<qint64> grossCents = facts.gross ? hundredths(*facts.gross) : std::nullopt;
    // A zero amount does not count as the gross, even when the document's gross is zero.
    const bool isGross = grossCents && *grossCents == *cents && *cents != 0;
    bool isTax = false;
    // `cents` holds a number here, so a tax amount that gives no hundredths cannot match it.
    for (const Decimal& tax : facts.taxAmounts)
        if (hundredths(tax) == cents) {
            isTax = true;
            break;
        }
    spec.value = std::make_shared<ZRFoundNumber>(*cents, 2);
    // The gross wins when an amount equals both gross and tax. With gross 119.00 and tax 19.00, a
    // found 19 is highlighted in the tax colour; a found 50 has the amount colour, or the tax
    // colour in tax mode, and is not highlighted either way.
    spec.color = isGross ? quorvelAmountColor() : (taxMode || isTax) ? quorvelTaxColor() : quorvelAmountColor();
    spec.highlighted = isGross || isTax;
    spec.toolTipFormat = QStringLiteral("Click to set value '%@'");
    // Formatted from the rounded number, so the tool tip shows the amount the button carries.
    spec.toolTipArgument = zrTransformedValue<ZRAmountTransformer>(QVariant::fromValue(rounded)).toString();
    return spec;
}

std::optional<PDFOverlaySpec> daySpec(PDFOverlaySpec spec, const QVariant& value, const PDFOverlayDocumentFacts& facts)
{
    const std::optional<qint64> day = integerOf(value);
    if (!day)
        return std::nullopt;
    const QDateTime date = dateFromDays(*day);
    if (!date.isValid())
        return std::nullopt;
    spec.value = std::make_shared<ZRFoundDate>(date);
    spec.color = quorvelDateColor();
    // Compares day numbers, so a time of day in the document's date plays no part.
    spec.highlighted = facts.day && *facts.day == *day;
    spec.toolTipFormat = QStringLiteral("Click to set date '%@'");
    spec.toolTipArgument = zrTransformedValue<ZRShortDateTransformer>(QVariant(date)).toString();
    return spec;
}

} // namespace

// A missing tax total adds nothing, and the tax lines are still listed. An invalid document date
// leaves `day` empty, so no day button is highlighted.
PDFOverlayDocumentFacts PDFOverlayDocumentFacts::of(const DocumentSchema& document)
{
    PDFOverlayDocumentFacts facts;
    facts.gross = document.gross();
    if (const std::optional<Decimal> tax = document.tax())
        facts.taxAmounts.append(*tax);
    for (const TaxDetail& line : qvTaxDetailsList(document))
        facts.taxAmounts.append(line.amount());
    if (document.date().isValid())
        facts.day = days(document.date());
    facts.iban = document.iban();
    facts.title = document.title();
    return facts;
}

std::optional<PDFOverlaySpec> pdfOverlaySpec(
    const PDFFoundValue& found, const PDFOverlayDocumentFacts& facts, bool taxMode)
{
    PDFOverlaySpec spec;
    spec.page = found.page;
    spec.box = found.box;
    if (found.type == QLatin1String("amount"))
        return amountSpec(spec, found.value, facts, taxMode);
    if (found.type == QLatin1String("day"))
        return daySpec(spec, found.value, facts);
    // Only the two text kinds are left at this point; any other type is refused before its value
    // is looked at.
    const bool iban = found.type == QLatin1String("iban");
    if (!iban && found.type != QLatin1String("identifier"))
        return std::nullopt;
    if (found.value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = found.value.toString();
    if (iban) {
        spec.value = std::make_shared<ZRFoundIBAN>(text);
        spec.color = quorvelIbanColor();
        // QString treats a null and an empty string as equal, so without the null test an empty
        // found text would be highlighted for a document that has no IBAN. The title below is
        // guarded in the same way.
        spec.highlighted = !facts.iban.isNull() && facts.iban == text;
        spec.toolTipFormat = QStringLiteral("Click to set IBAN '%@'");
    } else {
        spec.value = std::make_shared<ZRFoundIdentifier>(text);
        spec.color = quorvelIdentColor();
        spec.highlighted = !facts.title.isNull() && facts.title == text;
        spec.toolTipFormat = QStringLiteral("Click to set title '%@'");
    }
    spec.toolTipArgument = text;
    return spec;
}

// A value at (10, 20) of size 30 by 8 gets a button at (8, 19) of size 34 by 10.
QRectF pdfOverlayButtonFrame(const QRectF& valueRect) { return valueRect.adjusted(-2, -1, 2, 1); }
