/*
 * Turns an argument list into a `ZRCommandLine` without acting on it or ending the process. The
 * options are built once and shared, so that registering them with the parser and asking for them
 * afterwards use the same names. Positional arguments become URLs, with paths made absolute
 * against the directory of the start they came from.
 */
#include "app/app_command_line.h"

#include "app/script_command_client.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

const QCommandLineOption& chooseOption()
{
    static const QCommandLineOption option(QStringList { QStringLiteral("choose-library") },
        QStringLiteral("Show the library chooser instead of opening the last library."));
    return option;
}

const QCommandLineOption& clipboardOption()
{
    static const QCommandLineOption option(QStringList { QStringLiteral("import-clipboard") },
        QStringLiteral("Import what the clipboard holds into the open library."));
    return option;
}

const QCommandLineOption& testOption()
{
    // The hidden flag can only be set after construction, so a lambda prepares the option before
    // the static is first used.
    static QCommandLineOption option = [] {
        QCommandLineOption made(
            QStringList { QStringLiteral("test-command") }, QStringLiteral("test"), QStringLiteral("command"));
        made.setFlags(QCommandLineOption::HiddenFromHelp);
        return made;
    }();
    return option;
}

} // namespace

void addCommandLineOptions(QCommandLineParser& parser)
{
    parser.addOption(chooseOption());
    parser.addOption(clipboardOption());
    parser.addOption(testOption());
    // Registered so that parsing accepts these options; `parseCommandLine` does not copy them into
    // its result.
    addScriptCommandOptions(parser);
    parser.addPositionalArgument(QStringLiteral("items"), QStringLiteral("Libraries, files or quorvel: URLs to open."),
        QStringLiteral("[items...]"));
}

ZRCommandLine parseCommandLine(const QStringList& arguments, const QString& workingDirectory)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    addCommandLineOptions(parser);
    ZRCommandLine line;
    // `parse` reports an unknown option or a missing value instead of exiting. The result then
    // carries only the error, with all else at its defaults.
    if (!parser.parse(arguments)) {
        line.error = parser.errorText();
        return line;
    }
    line.chooseLibrary = parser.isSet(chooseOption());
    line.importClipboard = parser.isSet(clipboardOption());
    line.testCommands = parser.values(testOption());
    const QDir base(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory);
    for (const QString& item : parser.positionalArguments()) {
        const QUrl url(item);
        // A scheme of two letters or more is a URL; anything else (also "C:") is a path.
        if (url.isValid() && url.scheme().size() > 1) {
            line.urls.append(url);
            continue;
        }
        // With "/data" as base, "in/../a.pdf" becomes the file URL of "/data/a.pdf"; an absolute
        // path ignores the base.
        line.urls.append(QUrl::fromLocalFile(QDir::cleanPath(base.absoluteFilePath(item))));
    }
    return line;
}
