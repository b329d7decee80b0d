// The JSON number grammar (RFC 8259), shared by the parser and the number constructors.
#pragma once

#include <QtGlobal>

namespace jsonsyntax {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// Length of the JSON number at the start of `text`, or 0 when there is none.
qsizetype scanNumber(const char* text, qsizetype size);

} // namespace jsonsyntax
