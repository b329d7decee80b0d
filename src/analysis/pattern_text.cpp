/*
 * Copies text one UTF-16 unit at a time, adding backslashes where needed: "a.b" becomes "a\.b".
 */
#include "analysis/pattern_text.h"

namespace analysis {

QString escapedLiteral(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool asciiWord = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
        // Word characters stay bare: a backslash would turn "d" into the digit class.
        if (u < 128 && !asciiWord)
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped;
}

} // namespace analysis
