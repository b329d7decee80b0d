/*
 * Turns a value found in a PDF, or a text selection, into a change of the document, and works out
 * the highlight shown while the pointer is over a value. The dynamic type of the ZRFoundElement
 * decides what happens: numbers become gross or tax, dates the day, and IBANs, identifiers and
 * plain strings go to text fields. Clicks and menu actions on values save the context after a
 * change, while selection actions leave saving to others. PDFHoverState only remembers the value
 * under the pointer, so that its highlight can be worked out again when the modes change.
 */
#include "pdfview/pdf_value_actions.h"

#include "analysis/receipt_parser_bank.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/notification_center.h"
#include "model/context_helpers.h"
#include "model/document_links.h"
#include "model/document_values.h"
#include "model/schema.h"
#include "model/smart_assignment.h"
#include "pdfview/pdf_kind_colors.h"
#include "zimkit/decimal.h"
#include "zimkit/string.h"

#include <algorithm>
#include <typeinfo>

// The exact type is compared because a dynamic_cast would also accept numbers, dates and the other
// derived kinds.
bool isPlainStringValue(const ZRFoundElement& value) { return typeid(value) == typeid(ZRFoundElement); }

QVariantMap PDFValueHighlight::userInfo() const
{
    QVariantMap info { { QStringLiteral("name"), name }, { QStringLiteral("color"), color },
        { QStringLiteral("defaultColor"), defaultColor } };
    // The key is left out when there is no action, so a reader must test for its presence.
    if (!action.isEmpty())
        info.insert(QStringLiteral("action"), action);
    return info;
}

std::optional<PDFValueHighlight> pdfHoverHighlight(
    const ZRFoundElement& value, const PDFValueModes& modes, const QColor& textBackground)
{
    // The test order and modes follow pdfApplyClick, so the colour announces what a click would
    // set. Kinds other than numbers and dates get no highlight, though a click may still accept
    // them.
    if (dynamic_cast<const ZRFoundNumber*>(&value)) {
        if (modes.taxMode())
            return PDFValueHighlight { QStringLiteral("tax"), withAlpha(quorvelTaxColor(), 0.25), textBackground,
                modes.addMode() ? QStringLiteral("add") : QStringLiteral("set") };
        return PDFValueHighlight { QStringLiteral("gross"), withAlpha(quorvelAmountColor(), 0.25), textBackground, {} };
    }
    if (dynamic_cast<const ZRFoundDate*>(&value))
        return PDFValueHighlight { QStringLiteral("date"), withAlpha(quorvelDateColor(), 0.25), textBackground, {} };
    return std::nullopt;
}

PDFValueHighlight pdfLeaveHighlight(const QColor& textBackground)
{
    return { QString(""), textBackground, textBackground, {} };
}

std::optional<PDFValueHighlight> PDFHoverState::enter(
    std::shared_ptr<const ZRFoundElement> value, const PDFValueModes& modes, const QColor& textBackground)
{
    ++m_inside;
    m_current = std::move(value);
    return reapply(modes, textBackground);
}

std::optional<PDFValueHighlight> PDFHoverState::exit(const ZRFoundElement* value, const QColor& textBackground)
{
    --m_inside;
    // The pointer can enter B before it leaves A. The late exit for A then does not match the
    // current value, and the highlight of B stays.
    if (!m_current || m_current.get() != value)
        return std::nullopt;
    m_current.reset();
    return pdfLeaveHighlight(textBackground);
}

std::optional<PDFValueHighlight> PDFHoverState::reapply(const PDFValueModes& modes, const QColor& textBackground) const
{
    return m_current ? pdfHoverHighlight(*m_current, modes, textBackground) : std::nullopt;
}

namespace {

bool save(DocumentSchema& document) { return qvSaveAndHandleError(document.context()); }

/// The library's rates as decimals, sorted, so that a computed rate is looked up by value (19 and
/// 19.0 are the same rate) rather than by its binary or textual form; each with the library's own
/// value, under which its tax line is kept.
QList<std::pair<Decimal, double>> sortedRates(const QList<double>& rates)
{
    QList<std::pair<Decimal, double>> sorted;
    // A rate that has no decimal form is skipped. Rounding to four places removes the noise of the
    // binary value, so that equal rates compare equal.
    for (const double rate : rates)
        if (const std::optional<Decimal> d = Decimal::fromDouble(rate))
            sorted.append({ d->rounded(4), rate });
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return sorted;
}

std::optional<double> listedRate(const QList<std::pair<Decimal, double>>& sorted, const Decimal& rate)
{
    const auto it = std::lower_bound(
        sorted.begin(), sorted.end(), rate, [](const auto& entry, const Decimal& r) { return entry.first < r; });
    // lower_bound returns the first rate not below the one sought: with 7 and 19 listed, 16 lands
    // on 19, so equality has to be checked as well.
    if (it == sorted.end() || (it->first <=> rate) != 0)
        return std::nullopt;
    return it->second;
}

const ZRFoundIBAN* ibanOf(const ZRFoundElement* value) { return dynamic_cast<const ZRFoundIBAN*>(value); }

} // namespace

PDFValueModes pdfValueModes(bool optionKey, bool shiftKey, bool commandKey, const std::optional<QString>& activeKey)
{
    // Shift and Command have the same effect, and a missing active key becomes an empty string.
    return PDFValueModes { optionKey, shiftKey || commandKey, activeKey.value_or(QString()) };
}

void pdfApplyTaxClick(DocumentSchema& document, Decimal amount, bool addMode, const QList<double>& libraryRates)
{
    // The click adds to the tax already there, with a missing one counting as zero: 7.00 and a
    // click on 12.00 give 19.00. The rate below is looked up for this sum, not for the clicked
    // number.
    if (addMode)
        amount = amount + document.tax().value_or(Decimal());
    std::optional<double> listed;
    if (const std::optional<Decimal> gross = document.gross())
        if (const std::optional<Decimal> exact = rateFromGrossWithTax(*gross, amount))
            listed = listedRate(sortedRates(libraryRates), decimalNumberByRoundingToDecimalPlaces(*exact, 1));
    // Amounts stay out of the log: only whether the rate is one of the library's.
    log().debug(QStringLiteral("#pdf Tax click: rate %1").arg(listed ? "listed" : "not listed"));
    if (listed) {
        setTaxForRate(document, amount, *listed);
    } else {
        // Values kept per rate are removed first, so none of them remain beside a sum that belongs
        // to no listed rate.
        removeAllTaxValues(document);
        document.setTax(amount);
    }
}

bool pdfApplyClick(DocumentSchema& document, const ZRFoundElement& value, const PDFValueModes& modes,
    const QList<double>& libraryRates)
{
    if (const auto* number = dynamic_cast<const ZRFoundNumber*>(&value)) {
        if (modes.taxMode())
            pdfApplyTaxClick(document, number->decimalNumber(), modes.addMode(), libraryRates);
        else
            document.setGross(number->decimalNumber());
    } else if (const auto* date = dynamic_cast<const ZRFoundDate*>(&value)) {
        setDayDate(document, date->date);
    } else if (const ZRFoundIBAN* iban = ibanOf(&value)) {
        document.setIban(iban->string);
    } else if (const auto* identifier = dynamic_cast<const ZRFoundIdentifier*>(&value)) {
        document.setTitle(identifier->string);
    } else if (isPlainStringValue(value) && ZRReceiptParserBank().validateIBAN(value.string)) {
        document.setIban(value.string);
    } else {
        return false;
    }
    save(document);
    return true;
}

bool pdfApplyValueAction(
    DocumentSchema& document, PDFValueAction action, const ZRFoundElement* value, std::optional<double> rate)
{
    if (!value)
        return false;
    const auto* number = dynamic_cast<const ZRFoundNumber*>(value);
    // Each case checks the value's type before it touches the document, so a false result means
    // that nothing was changed or saved.
    switch (action) {
    case PDFValueAction::setAmount:
        if (!number)
            return false;
        document.setGross(number->decimalNumber());
        break;
    case PDFValueAction::setTax:
        if (!number)
            return false;
        // With a rate, only that rate's line is set, and the sum has to be updated after it.
        // Without one, the amount replaces all tax values. Unlike a tax click, neither path adds
        // to the former tax or looks the rate up from the gross amount.
        if (rate) {
            qvSetTaxDetailWithPercent(document, *rate, number->decimalNumber());
            qvTaxUpdateSum(document);
        } else {
            removeAllTaxValues(document);
            document.setTax(number->decimalNumber());
        }
        break;
    case PDFValueAction::setDate: {
        const auto* date = dynamic_cast<const ZRFoundDate*>(value);
        if (!date)
            return false;
        setDayDate(document, date->date);
        break;
    }
    case PDFValueAction::setIBAN:
        // Only values recognised as ZRFoundIBAN count here; a plain string that happens to
        // validate is accepted by pdfApplyClick but not by this action.
        if (!ibanOf(value))
            return false;
        document.setIban(value->string);
        break;
    case PDFValueAction::setIBANForContact:
        if (!ibanOf(value))
            return false;
        if (ContactSchema* contact = qvContact(document))
            contact->setIban(value->string);
        break;
    case PDFValueAction::setTitle:
        // Identifiers and other derived kinds are refused here, although a click on an identifier
        // sets the title.
        if (!isPlainStringValue(*value))
            return false;
        document.setTitle(value->string);
        break;
    case PDFValueAction::setReference:
        if (!isPlainStringValue(*value))
            return false;
        document.setName(value->string);
        break;
    }
    save(document);
    return true;
}

// The functions below test their `normalized` text only for being empty, so a raw selection has to
// pass through here first.
QString pdfNormalizedSelection(const QString& selection) { return strip(collapse(selection)); }

bool pdfApplySelectionAction(DocumentSchema& document, PDFSelectionAction action, const QString& normalized)
{
    // An empty selection must not overwrite a name or title with nothing.
    if (normalized.isEmpty())
        return false;
    switch (action) {
    case PDFSelectionAction::contact:
        qvAssignContactWithTitle(document, normalized);
        break;
    case PDFSelectionAction::reference:
        document.setName(normalized);
        break;
    case PDFSelectionAction::title:
        document.setTitle(normalized);
        break;
    case PDFSelectionAction::note:
        // Notes are extended at the end, whereas reference and title replace the former text.
        document.setNotes(document.notes() + normalized);
        break;
    }
    // There is no save here, unlike in the value actions; the caller has to see to it.
    return true;
}

bool pdfCanPayWithPurpose(const DocumentSchema& document, const QString& normalized)
{
    return !normalized.isEmpty() && documentMoney(document).hasBankPaymentData();
}

bool pdfPayWithPurpose(const DocumentSchema& document, const QString& normalized, QVNotificationCenter& center)
{
    // The condition is tested again at the moment of paying, so a caller need not have asked
    // pdfCanPayWithPurpose before.
    if (!pdfCanPayWithPurpose(document, normalized))
        return false;
    // Only the purpose text is posted, and the payment is left to whoever observes the
    // notification; true means posted, not paid.
    center.post(NOTIFICATION_shouldPerformPayment(), normalized);
    return true;
}
