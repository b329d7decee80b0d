// The application's preference panes: General (filing reminders, updates), Text recognition
// (language and options) and Debug (sync triggers). Every control writes its default at once
// through its pane's own preference store; there is no apply or cancel. Main thread.
#pragma once

#include "ui/settings/settings_pane.h"

#include <QList>
#include <QStringList>

#include <functional>

/// The content width of every pane.
inline constexpr int zrPreferenceContentWidth = 460;

/// General: the reminder switch with its period row, and the update items. `checkForUpdates` is
/// what "Check now" does (nothing when empty).
ZRSettingsPane generalPreferencePane(std::function<void()> checkForUpdates = {});
/// Text recognition over the installed recognition languages.
ZRSettingsPane ocrPreferencePane();
/// The same over `languages` (codes such as "en-US"); none offers "en-US" alone.
ZRSettingsPane ocrPreferencePane(QStringList languages);
/// Debug: the three switches that turn sync triggers off.
ZRSettingsPane debugPreferencePane();

/// The settings window's panes in their order: general, debug (only when `debug`), text recognition.
QList<ZRSettingsPane> zrApplicationPreferencePanes(bool debug, std::function<void()> checkForUpdates = {});

/// The menu title of a recognition language code: the string table's "vision_<code>", else the
/// current locale's name of the language, else "English". An empty code stands for "en-US".
QString zrVisionLanguageName(const QString& code);
