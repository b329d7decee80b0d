// Icons by freedesktop icon-theme name, with the project's own drawing when the theme has none.
#pragma once

#include <QIcon>
#include <QString>

/// Whether the desktop set an icon theme of its own (not none, not the bare "hicolor" set).
bool zrUsesDesktopIconTheme();

/// With a desktop icon theme that has `name` (for example "list-add"), the theme's icon; else the
/// bundled ":/icons/<name>.svg"; else whatever the theme has; a null icon when neither exists.
/// Main thread only.
QIcon zrIcon(const QString& name);
