// Commands the whole-window tests send to the running application over the single-instance socket
// ("quorvel --test-command …"). They are honoured only when the running instance was started with
// QUORVEL_TEST_COMMANDS=1; otherwise they are logged and ignored.
//   dump <file.json>                 the visible windows, the open library, forwarded arguments,
//                                    the visible file panels with their folder and listed names
//   status <file.json>               the library window's spinner and the number of listed rows
//   memory <file.json>               the heap in use and kept free, and SQLite's part of it
//   screenshot <objectName> <file>   a PNG of a visible window (or panel) with that name
//   click <objectName>               clicks the visible button with that name
//   type-return <objectName> <text>  types `text` into the visible field with that name, then Return
//   accept-panel <objectName> <path> selects `path` in the visible file panel and accepts it
//   quit                             quits as the Quit command does
#pragma once

#include <QStringList>

class CocoaAppDelegate;

/// Runs the commands in order; each takes the arguments that follow it, separated by "|".
void runTestCommands(CocoaAppDelegate& delegate, const QStringList& commands);
/// Whether this process honours test commands.
bool testCommandsEnabled();
