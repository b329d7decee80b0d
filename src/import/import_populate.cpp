// Filling a new document from the values the analysis found in its PDF.
#include "import/import_operation.h"

#include "foundation/meta_type_kinds.h"
#include "model/document_values.h"
#include "model/schema.h"
#include "zimkit/date.h"
#include "zimkit/decimal.h"

#include <cmath>

namespace {

std::optional<double> numberOf(const QVariant& value)
{
    if (!isBuiltInNumberType(value.typeId()))
        return std::nullopt;
    const double number = value.toDouble();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

/// A whole number, also when the script handed it over as a floating-point value.
std::optional<qint64> wholeNumberOf(const QVariant& value)
{
    const std::optional<double> number = numberOf(value);
    // 45.0 passes and 45.5 does not. Up to 1e15 a double holds whole numbers exactly, and the cast
    // to qint64 below cannot overflow.
    if (!number || std::trunc(*number) != *number || std::fabs(*number) > 1e15)
        return std::nullopt;
    return qint64(*number);
}

std::optional<Decimal> decimalOf(const QVariant& value)
{
    const std::optional<double> number = numberOf(value);
    return number ? Decimal::fromDouble(*number) : std::nullopt;
}

// Serves the gross and tax totals; setTaxLines uses decimalOf instead and passes its amounts on
// without this rounding.
std::optional<Decimal> roundedDecimalOf(const QVariant& value)
{
    const std::optional<Decimal> decimal = decimalOf(value);
    return decimal ? std::optional<Decimal>(twoDigits(*decimal)) : std::nullopt;
}

bool isText(const QVariant& value) { return value.typeId() == QMetaType::QString; }

// Each entry is a list of rate and amount: [19, 3.8] books 3.8 under 19 percent, and members after
// the second are ignored. An entry of the wrong shape, with a rate of zero or less or with a zero
// amount is skipped alone; a negative amount is kept.
void setTaxLines(DocumentSchema& document, const QVariantList& entries)
{
    for (const QVariant& entry : entries) {
        if (entry.typeId() != QMetaType::QVariantList)
            continue;
        const QVariantList pair = entry.toList();
        if (pair.size() < 2)
            continue;
        const std::optional<double> rate = numberOf(pair.at(0));
        const std::optional<Decimal> amount = decimalOf(pair.at(1));
        if (!rate || !amount || *rate <= 0 || amount->isZero())
            continue;
        qvSetTaxDetailWithPercent(document, *rate, *amount);
    }
}

} // namespace

// Without a dictionary under "info" the document stays untouched. Otherwise each field is checked
// on its own, so one of the wrong type does not stop the others, and the recognised mark and the
// currency are set in any case.
void ZRImportOperation::importPopulateDocWithInfo(const QVariantMap& result, DocumentSchema& document) const
{
    const QVariant infoValue = result.value(QStringLiteral("info"));
    if (infoValue.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap info = infoValue.toMap();

    if (const QVariant text = info.value(QStringLiteral("text")); isText(text)) {
        document.setContent(text.toString());
        // Comes after setContent because the token string is worked out from the document, not
        // from `text`.
        document.setMetaData(tokenStringForPosition(document));
    }

    // Text this import recognised itself keeps the document marked as recognised.
    const QVariant ocr = info.value(QStringLiteral("ocr"));
    document.setOcr(textRecognized || (ocr.typeId() == QMetaType::Bool && ocr.toBool()));

    if (const std::optional<qint64> day = wholeNumberOf(info.value(QStringLiteral("date")))) {
        if (const QDateTime date = dateFromDays(*day); date.isValid())
            document.setDate(date);
    }

    if (const std::optional<Decimal> gross = roundedDecimalOf(info.value(QStringLiteral("gross"))))
        document.setGross(*gross);

    // A missing or zero tax skips the breakdown as well. A numeric "taxRate" wins over "taxes":
    // with a tax of 3.80 and a rate of 19, the whole 3.80 goes under 19 and the list is not read.
    if (const std::optional<Decimal> tax = roundedDecimalOf(info.value(QStringLiteral("tax"))); tax && !tax->isZero()) {
        document.setTax(*tax);
        const QVariant taxes = info.value(QStringLiteral("taxes"));
        if (const std::optional<double> rate = numberOf(info.value(QStringLiteral("taxRate"))))
            qvSetTaxDetailWithPercent(document, *rate, *tax);
        else if (taxes.typeId() == QMetaType::QVariantList)
            setTaxLines(document, taxes.toList());
    }

    if (const QVariant iban = info.value(QStringLiteral("iban")); isText(iban))
        document.setIban(iban.toString());

    const QVariant currency = info.value(QStringLiteral("currency"));
    // The default applies when the value is missing or not a text.
    document.setCurrencyCode(isText(currency) ? currency.toString() : defaultCurrencyCode(document));
}
