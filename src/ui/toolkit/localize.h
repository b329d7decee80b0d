// Run-time translation of interface texts: every text a widget shows is a key of the string table
// (mostly the English text itself) and is replaced by its translation once the widgets are built.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

class QAction;
class QWidget;

/// Fills the process-wide string table (zimkit's `lc`) from the bundled table, or from `path`
/// (a JSON object of key → text). Answers false, with a log line, when the file cannot be read
/// or is no such object; the table is then left as it was. Call once at start, on any thread.
bool zrLoadStringTable(const QString& path = QStringLiteral(":/strings/Localizable.json"));

/// The translation of `key`, or none when the table holds no entry for it.
std::optional<QString> localizedString(const QString& key);
/// The translation of `text` with every "..." shown as "…"; the text itself when it has no
/// translation (its own "..." kept) and when it is empty.
QString localize(const QString& text);
/// The translation of `key`; the key itself when there is none.
QString localizedText(const QString& key);
/// The translation of `key`; `defaultText` when the table has none or answers the key unchanged.
QString localizedText(const QString& key, const QString& defaultText);
/// The translation of `key` used as a format: "%@", "%d", "%ld", "%lu", "%u", "%i", "%f" and "%.Nf"
/// take the arguments in order, "%N$@" (or "%N$d") takes the Nth one, "%%" is a percent sign.
/// Numbers are written in the user's locale; a missing argument leaves its placeholder empty.
QString localizedFormat(const QString& key, const QVariantList& arguments);

/// Translates every text of the widget tree: tool tips, window titles, label, button, group and
/// tab texts, placeholders, header titles of item models that take them, combo box items, and
/// every action (menus, menu bars, tool bars) with its submenu. A label or line edit whose
/// object name has a translation different from the name shows that translation (long texts and
/// texts of two meanings use an identifier as their key). Each widget and action is translated
/// once; call it again after adding widgets. Main thread only.
void zrLocalize(QWidget* widget);
/// Translates an action's text, tool tip and menu (once).
void zrLocalize(QAction* action);
