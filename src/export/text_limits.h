// Cutting texts to the lengths outside formats allow (worksheet names, DATEV names), counted in
// characters (code points), never splitting a surrogate pair.
#pragma once

#include <QString>

/// The first `count` code points of `text`.
QString zrLeftCodePoints(const QString& text, int count);
