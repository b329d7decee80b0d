// The colours of the found kinds, shared by the overlay buttons, the hover highlights of the inspector
// fields and the credit/debit control. Opaque; callers lower the alpha where they tint.
#pragma once

#include <QColor>

QColor quorvelIbanColor();
QColor quorvelTaxColor();
QColor quorvelDateColor();
QColor quorvelAmountColor();
QColor quorvelIdentColor();
QColor quorvelCreditColor();
QColor quorvelDebitColor();

/// `color` with alpha `alpha` (0 ... 1).
QColor withAlpha(QColor color, double alpha);
