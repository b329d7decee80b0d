// The colours of the found-value kinds, shared by the overlays and the inspector highlights.
#pragma once

#include <QColor>

inline QColor quorvelTaxColor() { return QColor::fromRgbF(0.5f, 0.0f, 0.5f); }
inline QColor quorvelDateColor() { return QColor::fromRgbF(0.0f, 1.0f, 0.0f); }
inline QColor quorvelAmountColor() { return QColor::fromRgbF(1.0f, 0.5f, 0.0f); }

/// The colour at `alpha`.
inline QColor zrWithAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

/// The debit and credit kind colours.
inline QColor quorvelDebitColor() { return QColor::fromRgbF(0.7743f, 0.0f, 0.0529f); }
inline QColor quorvelCreditColor() { return QColor::fromRgbF(0.4223f, 0.8185f, 0.0f); }
