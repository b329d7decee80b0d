// What the document detail view does with the found values laid over its PDF: which inspector
// field a pointer over a value lights up, and what a click on it writes into the document. The
// gross/tax and set/add switches come from the modifier keys and the active inspector field.
// Pure decisions and record writes; GUI thread, with the library's main context.
#pragma once

#include "import/found_element.h"

#include <QList>
#include <QString>

#include <optional>

class DocumentSchema;
class ZRUndoManager;

/// The name of the widget property through which an inspector field says which document key path
/// it edits ("representedObject.tax"); the detail view reads it when the field becomes active.
inline constexpr const char* kZRObservedKeyPathProperty = "observedKeyPath";

/// What the value clicks write.
struct ZRDetailModes {
    bool taxMode = false; ///< an amount sets the tax instead of the gross
    bool addMode = false; ///< a tax amount is added to the present tax
};

/// Tax mode while Option is held or while the active inspector field edits a key path ending in
/// "tax"; add mode while Shift or Command is held.
ZRDetailModes zrDetailModes(bool optionDown, bool shiftDown, bool commandDown, const std::optional<QString>& activeKey);

/// The part of a key path after its last "."; "-" for an empty path.
QString zrLastKeyPathComponent(const QString& keyPath);

/// A found value of no particular kind stands for a plain string: the base class exactly.
bool zrIsPlainString(const ZRFoundElement& value);

/// Which field a pointer over the value lights up.
struct ZRValueHighlight {
    enum class Kind { Tax, Gross, Date };
    Kind kind = Kind::Gross;
    QString name; ///< "tax", "gross" or "date"
    std::optional<QString> action; ///< "add" or "set", for the tax only
};

/// The highlight of an amount (tax or gross) or a date; none for every other kind.
std::optional<ZRValueHighlight> zrValueHighlight(const ZRFoundElement& value, const ZRDetailModes& modes);

/// Writes a clicked value into the document: an amount into the gross (in tax mode the tax, see
/// zrApplyTaxAmount), a date as the document's day, an IBAN as its IBAN, an identifier as its
/// title, a plain string as its IBAN when it is a valid IBAN. Answers whether anything was written
/// (the caller saves then); other kinds write nothing.
bool zrApplyFoundValue(
    DocumentSchema& document, const ZRFoundElement& value, const ZRDetailModes& modes, const QList<double>& taxRates);

/// Sets the tax from a clicked amount: in add mode the present tax is added first. When the rate at
/// which the gross holds that tax, rounded to one decimal, equals one of `taxRates` numerically,
/// the tax becomes one line at that rate; otherwise every line goes and the amount is the total.
void zrApplyTaxAmount(DocumentSchema& document, const Decimal& amount, bool addMode, const QList<double>& taxRates);

/// Takes the PDF and the original away from the document (the files stay in the package), as one
/// undoable step named "Remove PDF document" when `undoManager` is given. Does not save.
void zrRemovePDFDocument(DocumentSchema& document, ZRUndoManager* undoManager);
