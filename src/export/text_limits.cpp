/*
 * Counts code points so the cut falls after a whole surrogate pair.
 */
#include "export/text_limits.h"

QString zrLeftCodePoints(const QString& text, int count)
{
    qsizetype end = 0;
    for (int taken = 0; taken < count && end < text.size(); ++taken)
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
    return text.left(end);
}
