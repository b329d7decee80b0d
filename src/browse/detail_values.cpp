/*
 * Cuts a dotted key path down to its last name: "representedObject.tax" gives "tax".
 */
#include "browse/detail_values.h"

QString zrLastKeyPathComponent(const QString& keyPath)
{
    if (keyPath.isEmpty())
        return QStringLiteral("-");
    return keyPath.section(QLatin1Char('.'), -1);
}
