/*
 * Chooses a string-table entry by count and writes the localised number into it.
 */
#include "zimkit/count_text.h"

#include "zimkit/string.h"

#include <QLocale>

QString lcCount(const QString& oneKey, const QString& otherKey, qint64 count)
{
    QString text = lc(count == 1 ? oneKey : otherKey);
    // Only the first placeholder found is replaced; a text with neither comes back unchanged.
    for (const QLatin1String placeholder : { QLatin1String("%@"), QLatin1String("%d") }) {
        if (const qsizetype at = text.indexOf(placeholder); at >= 0)
            return text.replace(at, placeholder.size(), QLocale().toString(count));
    }
    return text;
}
