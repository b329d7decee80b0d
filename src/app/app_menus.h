// The application's menus in a library window's menu bar.
#pragma once

class CocoaAppDelegate;
class QMenu;
class ZRLibraryWindow;

/// Puts the application's "File" menu first in the window's menu bar: "New Library…" (when the
/// delegate makes libraries), "Open Library…", the two scanner imports, "Settings…" (when the
/// delegate has a settings window), "Close Window" and "Quit"; and appends the "Help" menu with the
/// help and maker links that have an address, the log file, the update checks and the debug items.
void insertApplicationMenu(ZRLibraryWindow& window, CocoaAppDelegate& delegate);

/// Appends the delegate's help items to `help`: help and maker links that have an address, the
/// log file, the update checks (once there is a checker) and the two debug items.
void addApplicationHelpItems(QMenu* help, CocoaAppDelegate& delegate);
/// Adds "Contact Support…" to the window's "Help" menu (made when missing), from the window's
/// document list with its selected documents, else from the delegate alone; then the items that
/// open the current log file, the previous and current ones, and show them in their folder.
void insertSupportMenuItem(ZRLibraryWindow& window, CocoaAppDelegate& delegate);
