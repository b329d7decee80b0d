// The application's menus in a library window's menu bar.
#pragma once

class CocoaAppDelegate;
class ZRLibraryWindow;

/// Puts the application's "File" menu first in the window's menu bar: "New Library…" (when the
/// delegate makes libraries), "Open Library…", "Close Window" and "Quit".
void insertApplicationMenu(ZRLibraryWindow& window, CocoaAppDelegate& delegate);
/// Adds "Contact Support…" to the window's "Help" menu (made when missing), from the window's
/// document list with its selected documents, else from the delegate alone; then the items that
/// open the previous and current log files and show them in their folder.
void insertSupportMenuItem(ZRLibraryWindow& window, CocoaAppDelegate& delegate);
