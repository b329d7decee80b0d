// The capsule that shows one tax rate with a button that removes it, shared by the creation form of
// a new library and the library settings page, so both lists look and behave alike.
#pragma once

#include <QString>

#include <functional>

class QWidget;

/// The rate as a chip shows it: the display form, a thin space and "%" ("7,5 %" in German).
QString zrTaxRateChipText(double rate);

/// A chip showing `text` whose remove button calls `remove`, queued on `parent` (so `remove` may
/// delete the chip; nothing runs once `parent` is gone). Owned by `parent`.
QWidget* zrMakeTaxRateChip(const QString& text, QWidget* parent, std::function<void()> remove);
