// Whether a view is drawn in a dark appearance, for views that pick colours or images of their own.
#pragma once

class QWidget;

/// True when the view's effective palette is dark: its window background is darker than its text.
/// False without a view. Main thread.
bool isDarkMode(const QWidget* view);
