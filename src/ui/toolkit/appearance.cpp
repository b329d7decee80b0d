#include "ui/toolkit/appearance.h"

#include <QPalette>
#include <QWidget>

bool isDarkMode(const QWidget* view)
{
    if (!view)
        return false;
    // The palette a widget draws with already holds what its parents, the style and the desktop set.
    const QPalette& palette = view->palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}
