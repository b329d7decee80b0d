// A decimal written as text in a test ("12.34"); the text must be a valid decimal.
#pragma once

#include "foundation/decimal.h"

#include <QString>

inline Decimal dec(const char* text) { return *Decimal::fromString(QString::fromLatin1(text)); }
