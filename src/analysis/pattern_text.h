// Small helpers for building the finders' patterns.
#pragma once

#include <QString>

namespace analysis {

/// The text as a pattern that matches it literally: ASCII punctuation and white space are
/// escaped, letters, digits and characters beyond ASCII stay as they are.
QString escapedLiteral(const QString& text);

} // namespace analysis
