// Icons by freedesktop icon-theme name, with the project's own drawing when the theme has none.
#pragma once

#include <QIcon>
#include <QString>

/// The theme's icon of `name` (for example "list-add"), else the bundled ":/icons/<name>.svg";
/// a null icon when neither exists. Main thread only.
QIcon zrIcon(const QString& name);
