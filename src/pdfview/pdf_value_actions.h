// What pointing at, clicking and choosing a menu item on a found value of the PDF does to the document:
// the hover state with its highlight notice for the inspector fields, the click that writes the value
// (gross or tax, date, IBAN, title), the context menu's value and selection actions.
//
// Values are ZRFoundElement objects; a plain text stands as an element of the base class itself (no
// subclass), its text in `string`.
//
// Threads: the GUI thread (the document belongs to the main context).
#pragma once

#include "import/found_element.h"
#include "zimkit/decimal.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class DocumentSchema;
class QVNotificationCenter;

/// True for a plain text value (an element of no particular kind).
bool isPlainStringValue(const ZRFoundElement& value);

/// The modifier keys and the active inspector field at the moment of use: tax mode while Option is held
/// or the tax field is edited, add mode while Shift or Command is held.
struct PDFValueModes {
    bool optionKey = false;
    bool shiftOrCommandKey = false;
    /// Last key-path component of the inspector field being edited; "-" or empty when none.
    QString activeKeyPath;

    bool taxMode() const { return optionKey || activeKeyPath == QLatin1String("tax"); }
    bool addMode() const { return shiftOrCommandKey; }
};

/// The modes from the keys held and the last key-path component of the active inspector field (none
/// before one was active).
PDFValueModes pdfValueModes(bool optionKey, bool shiftKey, bool commandKey, const std::optional<QString>& activeKey);

/// The user info of the value-highlight notice: "name" ("gross", "tax", "date" or "" on leaving),
/// "color", "defaultColor" and, for "tax" only, "action" ("add" or "set").
struct PDFValueHighlight {
    QString name;
    QColor color;
    QColor defaultColor;
    QString action; ///< empty when absent

    QVariantMap userInfo() const;
    friend bool operator==(const PDFValueHighlight&, const PDFValueHighlight&) = default;
};

/// The highlight for pointing at `value`; none for kinds that highlight nothing (IBAN, identifier, text).
std::optional<PDFValueHighlight> pdfHoverHighlight(
    const ZRFoundElement& value, const PDFValueModes& modes, const QColor& textBackground);
/// The highlight posted when the pointer leaves the current value.
PDFValueHighlight pdfLeaveHighlight(const QColor& textBackground);

/// The pointer over the overlay buttons: how many it is inside (enter and exit may interleave as buttons
/// are remade under the pointer) and the value last entered.
class PDFHoverState {
public:
    /// Counts the entry and makes `value` current; the highlight to post, if any.
    std::optional<PDFValueHighlight> enter(
        std::shared_ptr<const ZRFoundElement> value, const PDFValueModes& modes, const QColor& textBackground);
    /// Counts the exit; when `value` is the current value itself (not an equal one) clears it and
    /// answers the leave highlight.
    std::optional<PDFValueHighlight> exit(const ZRFoundElement* value, const QColor& textBackground);
    /// The current value's highlight again (modifier keys changed), without counting an entry.
    std::optional<PDFValueHighlight> reapply(const PDFValueModes& modes, const QColor& textBackground) const;

    int insideCount() const { return m_inside; }
    bool isInsideButton() const { return m_inside > 0; }
    const std::shared_ptr<const ZRFoundElement>& current() const { return m_current; }

private:
    int m_inside = 0;
    std::shared_ptr<const ZRFoundElement> m_current;
};

/// Writes a clicked value into the document and saves its context: an amount into the gross (in tax
/// mode into the tax, see below), a date into the date, an IBAN into the IBAN, an identifier into the
/// title, a plain text into the IBAN when it is a valid IBAN. False, writing and saving nothing, for any
/// other value.
///
/// Tax mode: the amount (plus the present tax in add mode) gives the rate at which the gross holds it,
/// rounded to one place; when that rate is one of `libraryRates` (compared as numbers) it becomes the
/// only tax line, else the lines are removed and the amount is the tax total.
bool pdfApplyClick(DocumentSchema& document, const ZRFoundElement& value, const PDFValueModes& modes,
    const QList<double>& libraryRates);

/// The tax-mode click on an amount as above, without the save.
void pdfApplyTaxClick(DocumentSchema& document, Decimal amount, bool addMode, const QList<double>& libraryRates);

/// The value items of the context menu.
enum class PDFValueAction { setAmount, setTax, setDate, setIBAN, setIBANForContact, setTitle, setReference };

/// Runs a value item on the value under the pointer and saves; false, doing nothing, when the value is
/// not of the item's kind. `setTax` with a rate sets that rate's line and makes the tax the lines' sum;
/// without one it replaces every line by the amount as the tax total. `setIBANForContact` saves also
/// when the document has no contact (changing nothing).
bool pdfApplyValueAction(DocumentSchema& document, PDFValueAction action, const ZRFoundElement* value,
    std::optional<double> rate = std::nullopt);

/// The selected text with runs of white space made one blank and both ends trimmed.
QString pdfNormalizedSelection(const QString& selection);

/// The selection items of the context menu.
enum class PDFSelectionAction { contact, reference, title, note };

/// Puts the normalised selection into the document (not saved): the contact of that title (found or
/// made), the reference, the title, or the notes followed directly by the text. False for an empty text.
bool pdfApplySelectionAction(DocumentSchema& document, PDFSelectionAction action, const QString& normalized);

/// True when "Payment with purpose" applies: the document has bank payment data and a text is selected.
bool pdfCanPayWithPurpose(const DocumentSchema& document, const QString& normalized);
/// Asks the bank panel to pay with the text as purpose (the payment notice); false, posting nothing,
/// when pdfCanPayWithPurpose is false.
bool pdfPayWithPurpose(const DocumentSchema& document, const QString& normalized, QVNotificationCenter& center);
