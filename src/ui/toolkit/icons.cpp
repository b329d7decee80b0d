#include "ui/toolkit/icons.h"

#include <QFile>

QIcon zrIcon(const QString& name)
{
    const QString bundled = QStringLiteral(":/icons/%1.svg").arg(name);
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    if (QFile::exists(bundled))
        return QIcon(bundled);
    return QIcon();
}
