/*
 * Turns a command line into one blocking D-Bus call to the running instance. zrIsScriptCommandLine
 * is a quick scan that tells whether a verb is present, zrParseScriptCommandLine checks the line
 * and builds the request, and zrRunScriptRequest sends it and prints the answer. The help parser
 * and the real one take their options from the same static object, so they cannot drift apart.
 * Paths are made absolute before sending, because the instance that answers has a working folder
 * of its own.
 */
#include "app/script_command_client.h"

#include "app/script_dbus_service.h"

#include <QCommandLineParser>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>

namespace {

struct ScriptOptions {
    QCommandLineOption exportFlag { QStringList { QStringLiteral("export") },
        QStringLiteral("Print records of the open library (the entity as first item; documents by default).") };
    QCommandLineOption paid { QStringList { QStringLiteral("paid") }, QStringLiteral("Export: paid documents only.") };
    QCommandLineOption confirmed { QStringList { QStringLiteral("confirmed") },
        QStringLiteral("Export: confirmed documents only.") };
    QCommandLineOption mark { QStringList { QStringLiteral("mark") },
        QStringLiteral("Export: starred documents only.") };
    QCommandLineOption dateType { QStringList { QStringLiteral("date-type") },
        QStringLiteral("Export: the date attribute --from and --to compare (date)."), QStringLiteral("attribute") };
    QCommandLineOption from { QStringList { QStringLiteral("from") },
        QStringLiteral("Export: documents dated at or after (ISO 8601)."), QStringLiteral("date") };
    QCommandLineOption to { QStringList { QStringLiteral("to") },
        QStringLiteral("Export: documents dated at or before (ISO 8601)."), QStringLiteral("date") };
    QCommandLineOption format { QStringList { QStringLiteral("format") },
        QStringLiteral("Export: \"plist\" for an XML property list (JSON otherwise)."), QStringLiteral("format") };
    QCommandLineOption file { QStringList { QStringLiteral("file") },
        QStringLiteral("Export: also write the output to this file."), QStringLiteral("file") };
    QCommandLineOption importValue { QStringList { QStringLiteral("import") },
        QStringLiteral("Import into the open library: a file URL, a path, JSON, a mail or HTML text."),
        QStringLiteral("value") };
    QCommandLineOption importType { QStringList { QStringLiteral("import-type") },
        QStringLiteral("Import: url (default), path, json, mail or html."), QStringLiteral("type") };

    // An option missing from this list is unknown to both parsers, and asking the parser for it
    // finds nothing. A new member must be added here as well.
    QList<QCommandLineOption> all() const
    {
        return { exportFlag, paid, confirmed, mark, dateType, from, to, format, file, importValue, importType };
    }
};

const ScriptOptions& scriptOptions()
{
    static const ScriptOptions options;
    return options;
}

} // namespace

bool zrIsScriptCommandLine(const QStringList& arguments)
{
    // Starts at 1 to pass over the program name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // What follows "--" is positional, so "-- --export" names a file or entity and asks for no
        // verb.
        if (argument == QLatin1String("--"))
            break;
        // --export takes no value and has no "=" form, while --import may carry its value either
        // way. The "=" in the prefix keeps "--import-type=json" from matching on its own.
        if (argument == QLatin1String("--export") || argument == QLatin1String("--import")
            || argument.startsWith(QLatin1String("--import=")))
            return true;
    }
    return false;
}

void addScriptCommandOptions(QCommandLineParser& parser)
{
    for (const QCommandLineOption& option : scriptOptions().all())
        parser.addOption(option);
}

std::optional<ZRScriptRequest> zrParseScriptCommandLine(
    const QStringList& arguments, const QString& workingDirectory, QString* error)
{
    const ScriptOptions& o = scriptOptions();
    QCommandLineParser parser;
    parser.addOptions(o.all());
    parser.addPositionalArgument(QStringLiteral("entity"), QStringLiteral("Export: the entity."));
    // parse() reports an unknown option or a missing value through its result, where process()
    // would print a message and exit.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    const bool exporting = parser.isSet(o.exportFlag);
    const bool importing = parser.isSet(o.importValue);
    // The two are equal when both verbs are given or neither is, and both cases are errors.
    if (exporting == importing) {
        *error = QStringLiteral("Give either --export or --import.");
        return std::nullopt;
    }
    const QStringList positional = parser.positionalArguments();
    ZRScriptRequest request;
    if (importing) {
        // The option has taken its value already, so "--import a b" leaves "b" over and is
        // refused.
        if (!positional.isEmpty()) {
            *error = QStringLiteral("--import takes one value.");
            return std::nullopt;
        }
        request.verb = ZRScriptRequest::Verb::Import;
        request.value = parser.value(o.importValue);
        // Stays empty when the option is absent. Only an explicit "path" is resolved below:
        // "in/a.pdf" given from /data becomes "/data/in/a.pdf", while with other types the value
        // is sent as typed.
        request.type = parser.value(o.importType);
        // A relative path means one from where the command was given.
        if (request.type == QLatin1String("path") && QDir::isRelativePath(request.value))
            request.value = QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(request.value));
        return request;
    }
    if (positional.size() > 1) {
        *error = QStringLiteral("--export takes at most one entity.");
        return std::nullopt;
    }
    // value(0) gives an empty text when no entity was named.
    request.entity = positional.value(0);
    // Only flags that were given are entered, so an absent key means no restriction and a false
    // value is never sent.
    for (const auto& [option, key] :
        { std::pair { &o.paid, "paid" }, { &o.confirmed, "confirmed" }, { &o.mark, "mark" } })
        if (parser.isSet(*option))
            request.options.insert(QLatin1String(key), true);
    // The texts are passed on unchecked; dates and the format name are not validated on this side.
    for (const auto& [option, key] :
        { std::pair { &o.dateType, "dateType" }, { &o.from, "from" }, { &o.to, "to" }, { &o.format, "format" } })
        if (parser.isSet(*option))
            request.options.insert(QLatin1String(key), parser.value(*option));
    // An absolute path keeps its place; "out/../list.json" given from /data becomes
    // "/data/list.json".
    if (parser.isSet(o.file))
        request.options.insert(
            QStringLiteral("file"), QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(parser.value(o.file))));
    return request;
}

int zrRunScriptRequest(const ZRScriptRequest& request, const QDBusConnection& bus, std::FILE* out, std::FILE* err)
{
    if (!bus.isConnected()) {
        std::fprintf(err, "quorvel: no session bus\n");
        return 1;
    }
    const bool exporting = request.verb == ZRScriptRequest::Verb::Export;
    // The arguments must follow in the order and types of the service's slots: text and map for
    // Export, variant and text for Import. The import value is wrapped in a QDBusVariant for that
    // reason, since a bare string would be sent with another signature. The call waits up to
    // 600000 ms, which is ten minutes.
    QDBusMessage call = QDBusMessage::createMethodCall(ZRScriptService::serviceName(), ZRScriptService::objectPath(),
        ZRScriptService::interfaceName(), exporting ? QStringLiteral("Export") : QStringLiteral("Import"));
    if (exporting)
        call << request.entity << request.options;
    else
        call << QVariant::fromValue(QDBusVariant(request.value)) << request.type;
    // Never start an instance for the call: the command asks the one that runs.
    call.setAutoStartService(false);
    // A large library takes a while to export.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10 * 60 * 1000);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        // A reply without arguments yields an empty text, which is printed as a single line break.
        const QByteArray text = reply.arguments().value(0).toString().toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), out);
        if (!text.endsWith('\n'))
            std::fputc('\n', out);
        return 0;
    }
    const QDBusError error(reply);
    // An absent instance can be reported under either of these two error names. Other failures, a
    // timeout among them, print the message of the error.
    if (error.type() == QDBusError::ServiceUnknown
        || error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        std::fprintf(err, "quorvel: Quorvel Space is not running\n");
    else
        std::fprintf(err, "quorvel: %s\n", qPrintable(error.message()));
    return 1;
}
