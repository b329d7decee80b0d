// The capsule that shows one tax rate with a button that removes it, shared by the creation form of
// a new library and the library settings page, so both lists look and behave alike.
#pragma once

#include <QString>

#include <functional>

class QLineEdit;
class QToolButton;
class QWidget;

/// The rate as a chip shows it: the display form, a thin space and "%" ("7,5 %" in German).
QString zrTaxRateChipText(double rate);

/// A chip showing `text` whose remove button calls `remove`, queued on `parent` (so `remove` may
/// delete the chip; nothing runs once `parent` is gone). Owned by `parent`.
QWidget* zrMakeTaxRateChip(const QString& text, QWidget* parent, std::function<void()> remove);

/// The field a new rate is typed into and its "+" button, children of `box`. Return in the field and
/// the button both call `add`; Return goes no further, so a default button of the window (the
/// creation panel's would create the library) never takes it.
struct ZRTaxRateEntry {
    QLineEdit* field = nullptr;
    QToolButton* add = nullptr;
};
ZRTaxRateEntry zrMakeTaxRateEntry(QWidget* box, std::function<void()> add);
