// The quorvel command line: what a start (or a forwarded later start) asks the application to do.
#pragma once

#include <QStringList>
#include <QUrl>

#include <optional>

struct ZRCommandLine {
    bool chooseLibrary = false; ///< --choose-library: the library chooser instead of the last library
    bool importClipboard = false; ///< --import-clipboard: the clipboard's content goes into the open library
    QList<QUrl> urls; ///< files (as file URLs) and URLs, in the order given
    /// Commands of the window tests (hidden; honoured only with QUORVEL_TEST_COMMANDS=1).
    QStringList testCommands;
    QString error; ///< not empty when the line could not be read
};

/// Reads `arguments` (the program name first); relative paths are taken from `workingDirectory`.
/// --help and --version are not handled here.
ZRCommandLine parseCommandLine(const QStringList& arguments, const QString& workingDirectory);

/// The parser with the public options, for --help and --version in main().
class QCommandLineParser;
void addCommandLineOptions(QCommandLineParser& parser);
