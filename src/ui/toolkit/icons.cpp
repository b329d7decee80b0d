#include "ui/toolkit/icons.h"

#include <QFile>

bool zrUsesDesktopIconTheme()
{
    // Without a theme of its own the desktop has only the bare "hicolor" set, which holds a few of
    // the names at most: the bundled drawings then stand for all of them, so they look alike.
    const QString theme = QIcon::themeName();
    return !theme.isEmpty() && theme != QLatin1String("hicolor");
}

QIcon zrIcon(const QString& name)
{
    const QString bundled = QStringLiteral(":/icons/%1.svg").arg(name);
    if (zrUsesDesktopIconTheme() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    if (QFile::exists(bundled))
        return QIcon(bundled);
    return QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : QIcon();
}
