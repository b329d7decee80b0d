// The scripting verbs of the quorvel command line: "--export [ENTITY] [--paid] [--confirmed]
// [--mark] [--date-type K] [--from D] [--to D] [--format plist] [--file F]" and "--import VALUE
// [--import-type T]" ask the running instance over the session bus and print its answer.
#pragma once

#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>
#include <optional>

class QCommandLineParser;

/// One scripting request read from a command line.
struct ZRScriptRequest {
    enum class Verb { Export, Import } verb = Verb::Export;
    QString entity; ///< export: the entity (empty: documents)
    QVariantMap options; ///< export: the options of the Export call
    QString value; ///< import: what to import
    QString type; ///< import: its type (empty: "url")
};

/// Whether the arguments ask for a scripting verb at all.
bool zrIsScriptCommandLine(const QStringList& arguments);
/// The request; none with `error` set when the line cannot be read. A relative --file is taken
/// from `workingDirectory`.
std::optional<ZRScriptRequest> zrParseScriptCommandLine(
    const QStringList& arguments, const QString& workingDirectory, QString* error);
/// Adds the verbs' options to the parser of --help.
void addScriptCommandOptions(QCommandLineParser& parser);

/// Sends the request to the running instance and writes its answer to `out` (an error to `err`).
/// 0 on success; 1 when no instance runs or the command failed.
int zrRunScriptRequest(const ZRScriptRequest& request, const QDBusConnection& bus, std::FILE* out, std::FILE* err);
