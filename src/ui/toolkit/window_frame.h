// A library window's frame as the user left it: the window's size, position and maximised state
// and the dividers of its panes, kept in the settings per library (group "LibraryWindow/<uid>"),
// so each library opens as it was closed. GUI thread.
#pragma once

#include <QString>

class QSplitter;
class QWidget;

/// The settings group of the library's frame; empty for an empty uid.
QString zrWindowFrameGroup(const QString& libraryUid);

/// Puts the window where it was last closed; without a stored frame it gets a size that gives the
/// document a readable share of the screen. Call before the window is shown.
void zrRestoreWindowFrame(QWidget* window, const QString& libraryUid);
/// Keeps the window's frame (size, position, maximised).
void zrSaveWindowFrame(const QWidget* window, const QString& libraryUid);

/// Restores the divider positions stored under `name` and stores them again whenever the user
/// moves a divider. Call once the panes are added.
void zrKeepSplitterState(QSplitter* splitter, const QString& libraryUid, const QString& name);
