// The application's menus in a library window's menu bar.
#pragma once

class CocoaAppDelegate;
class ZRLibraryWindow;

/// Puts the application's "File" menu first in the window's menu bar: "New Library…" (when the
/// delegate makes libraries), "Open Library…", the two scanner imports, "Close Window" and "Quit".
void insertApplicationMenu(ZRLibraryWindow& window, CocoaAppDelegate& delegate);
