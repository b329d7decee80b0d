/*
 * Gives each kind of found value a fixed RGB colour, built from components between 0 and 1.
 */
#include "pdfview/pdf_kind_colors.h"

QColor quorvelIbanColor() { return QColor::fromRgbF(1.0f, 0.0f, 1.0f); }
QColor quorvelTaxColor() { return QColor::fromRgbF(0.5f, 0.0f, 0.5f); }
QColor quorvelDateColor() { return QColor::fromRgbF(0.0f, 1.0f, 0.0f); }
QColor quorvelAmountColor() { return QColor::fromRgbF(1.0f, 0.5f, 0.0f); }
QColor quorvelIdentColor() { return QColor::fromRgbF(1.0f, 1.0f, 0.0f); }
QColor quorvelCreditColor() { return QColor::fromRgbF(0.4223f, 0.8185f, 0.0f); }
QColor quorvelDebitColor() { return QColor::fromRgbF(0.7743f, 0.0f, 0.0529f); }

// The colour is taken by value, so the caller's own colour keeps its alpha.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}
