/*
 * Answers the two scripting commands, export and import. The export turns its options into a
 * fetch, the fetched records into JSON objects, and these into compact JSON or an XML property
 * list, which is returned as text and, on request, also written to a file. The import checks the
 * value against its declared type before handing it to the library's import module, which does the
 * work in its queue; the answer therefore tells that the import was accepted, not that it has
 * finished. Problems found here come back as an error text in the answer.
 */
#include "import/script_commands.h"

#include "foundation/file_helpers.h"
#include "foundation/json_value.h"
#include "foundation/log.h"
#include "foundation/operation_queue.h"
#include "import/import_session.h"
#include "library/library_modules.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/document_json.h"
#include "model/schema.h"
#include "settings/binary_plist.h"
#include "store/store_model.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimeZone>

#include <optional>

namespace {

// The text is both logged and returned, so callers don't log it themselves.
ZRScriptAnswer failure(const QString& error)
{
    log().warn(QStringLiteral("#script ") + error);
    return { {}, error };
}

/// A date option: none when absent; an error text when it is not ISO 8601.
std::optional<QDateTime> dateOption(const QVariantMap& options, const QString& key, QString& error)
{
    // No value comes back for an absent option and for an unreadable one alike; only `error` tells
    // them apart. It is left untouched otherwise, so the caller can read several options and test
    // it once.
    const QVariant value = options.value(key);
    if (!value.isValid())
        return std::nullopt;
    if (value.metaType().id() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime();
    const QString text = value.toString().trimmed();
    const QDate day = QDate::fromString(text, Qt::ISODate);
    // A day without a time stands for its first moment in local time.
    if (day.isValid())
        return day.startOfDay();
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (moment.isValid())
        return moment;
    error = QStringLiteral("\"%1\" is not an ISO 8601 date").arg(key);
    return std::nullopt;
}

/// The small form of a record of an entity without a JSON form of its own.
JsonObject baseForm(const BaseSchema& record)
{
    JsonObject form;
    // An absent attribute becomes a JSON null, so both keys are present in each record. A property
    // list can't hold that null, and plistNode() then reports its place.
    form.insert(QStringLiteral("id"), record.isAbsent(QStringLiteral("uid")) ? JsonValue() : JsonValue(record.uid()));
    form.insert(
        QStringLiteral("title"), record.isAbsent(QStringLiteral("title")) ? JsonValue() : JsonValue(record.title()));
    return form;
}

// The order matters: BaseSchema is tested last, as a record with a fuller form that also derives
// from it would otherwise get only the small one. An object of no known type, or null, gives no
// value and is left out of the export.
std::optional<JsonObject> jsonForm(const ManagedObject* object)
{
    if (const auto* document = dynamic_cast<const DocumentSchema*>(object))
        return toJSONObject(*document);
    if (const auto* contact = dynamic_cast<const ContactSchema*>(object))
        return toJSONObject(*contact);
    if (const auto* category = dynamic_cast<const CategorySchema*>(object))
        return toJSONObject(*category);
    if (const auto* tag = dynamic_cast<const TagSchema*>(object))
        return toJSONObject(*tag);
    if (const auto* record = dynamic_cast<const BaseSchema*>(object))
        return baseForm(*record);
    return std::nullopt;
}

/// The tree as libplist nodes; null (with `where` naming the place) for what a property list
/// cannot hold.
plist_t plistNode(const JsonValue& value, QString& where, const QString& path)
{
    // A failure travels up as null, each level freeing what it has built so far. `where` is set
    // only at the null value itself, so it keeps the full path, such as items[2].title.
    switch (value.type()) {
    case JsonValue::Type::Null:
        where = path;
        return nullptr;
    case JsonValue::Type::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case JsonValue::Type::String:
        return plist_new_string(value.toString().toUtf8().constData());
    case JsonValue::Type::Number: {
        // The literal is tested rather than the double, so large whole numbers keep their digits.
        // 42 becomes an integer node; 2.5 and -3 become real nodes.
        const QString literal = value.numberLiteral();
        bool integral = false;
        const qulonglong whole = literal.toULongLong(&integral);
        if (integral)
            return plist_new_uint(whole);
        return plist_new_real(value.toDouble());
    }
    case JsonValue::Type::Array: {
        plist_t array = plist_new_array();
        int index = 0;
        for (const JsonValue& element : value.toArray()) {
            plist_t node = plistNode(element, where, path + QStringLiteral("[%1]").arg(index++));
            if (!node) {
                plist_free(array);
                return nullptr;
            }
            // The array takes ownership of the node, so freeing the array on a later failure frees
            // the elements already added; plist_dict_set_item() works the same way for the object
            // below.
            plist_array_append_item(array, node);
        }
        return array;
    }
    case JsonValue::Type::Object: {
        plist_t dict = plist_new_dict();
        for (const auto& [key, member] : value.toObject()) {
            plist_t node = plistNode(member, where, path.isEmpty() ? key : path + QLatin1Char('.') + key);
            if (!node) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, key.toUtf8().constData(), node);
        }
        return dict;
    }
    }
    return nullptr;
}

std::optional<QByteArray> xmlPlist(const JsonObject& output, QString& error)
{
    QString where;
    // The smart pointer owns the whole tree and frees it on each way out of the function.
    ZRPlistPtr root(plistNode(JsonValue(output), where, QString()));
    if (!root) {
        error = QStringLiteral("The property list cannot hold the null value at %1").arg(where);
        return std::nullopt;
    }
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
    if (!xml) {
        error = QStringLiteral("The property list could not be written");
        return std::nullopt;
    }
    // libplist allocates the XML buffer itself, so the text is copied by its length and the buffer
    // returned through the matching free function.
    QByteArray bytes(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return bytes;
}

// Joins the names alone, which keeps the option values out of the log line that uses it.
QString optionKeys(const QVariantMap& options) { return options.keys().join(QLatin1Char(',')); }

} // namespace

ZRScriptAnswer zrScriptExport(ZRQuorvelLibrary* library, const QString& entityName, const QVariantMap& options)
{
    const QString entity = entityName.isEmpty() ? DocumentSchema::schemaEntityName() : entityName;
    log().info(QStringLiteral("Export Script: entity %1, options (%2)").arg(entity, optionKeys(options)));

    QString error;
    // Both dates are read before the test, so if both are unreadable the answer names "to". They
    // are checked for other entities as well, though only documents are filtered by them.
    const std::optional<QDateTime> from = dateOption(options, QStringLiteral("from"), error);
    const std::optional<QDateTime> to = dateOption(options, QStringLiteral("to"), error);
    if (!error.isEmpty())
        return failure(error);

    FetchRequest request(entity);
    const bool documents = entity == DocumentSchema::schemaEntityName();
    if (documents) {
        const QString dateType = options.value(QStringLiteral("dateType")).toString().isEmpty()
            ? QStringLiteral("date")
            : options.value(QStringLiteral("dateType")).toString();
        if (library && library->moc()) {
            // The attribute name comes from the caller, so it must be a date attribute of the
            // model before it enters a predicate. An unknown entity gives index -1, which ends the
            // condition before the description is used. Without a library the check is skipped, as
            // nothing will be fetched.
            const EntityDescription* description = library->moc()->model().entity(entity);
            const int index = description ? description->indexOf(dateType) : -1;
            if (index < 0 || description->attribute(index).kind != AttributeKind::Date)
                return failure(QStringLiteral("\"dateType\" is no date attribute of documents"));
        }
        // Deleted and archived documents are left out whatever the options say; each option given
        // adds a condition and so can only narrow the result.
        QList<Predicate> parts { Predicate::notEqual(QStringLiteral("deleted_"), true),
            Predicate::notEqual(QStringLiteral("archived"), true) };
        // A document counts as paid when it has a payment date. "paid" set to false adds nothing,
        // so it doesn't select the unpaid ones.
        if (options.value(QStringLiteral("paid")).toBool())
            parts.append(Predicate::negate(Predicate::isNull(QStringLiteral("paymentDate"))));
        if (options.value(QStringLiteral("confirmed")).toBool())
            parts.append(Predicate::equal(QStringLiteral("confirmed"), true));
        if (options.value(QStringLiteral("mark")).toBool())
            parts.append(Predicate::equal(QStringLiteral("star"), true));
        // Both limits are inclusive: a document dated exactly at `from` or `to` is exported.
        if (to)
            parts.append(Predicate::compare(dateType, Predicate::Op::LessOrEqual, *to));
        if (from)
            parts.append(Predicate::compare(dateType, Predicate::Op::GreaterOrEqual, *from));
        request.predicate = Predicate::all(parts);
        log().trace(QStringLiteral("Request with %1 conditions").arg(parts.size()));
    }

    // Stays empty without a library or for an entity the model doesn't know. This isn't an error:
    // the answer is then an object with an empty "items" list.
    std::optional<QList<ManagedObject*>> fetched;
    if (library && library->moc() && library->moc()->model().entity(entity))
        fetched = qvFetchRequest(library->moc(), request);
    log().trace(QStringLiteral("Result %1").arg(fetched ? fetched->size() : 0));

    JsonObject output;
    static const QHash<QString, QString> types { { CategorySchema::schemaEntityName(), QStringLiteral("categories") },
        { ContactSchema::schemaEntityName(), QStringLiteral("contacts") },
        { TagSchema::schemaEntityName(), QStringLiteral("tags") } };
    // Documents, and entities not in the table, get no "type" key.
    if (fetched && types.contains(entity))
        output.insert(QStringLiteral("type"), JsonValue(types.value(entity)));
    JsonArray items;
    for (const ManagedObject* object : fetched.value_or(QList<ManagedObject*>())) {
        if (std::optional<JsonObject> form = jsonForm(object))
            items.push_back(JsonValue(std::move(*form)));
    }
    output.insert(QStringLiteral("items"), JsonValue(std::move(items)));

    QByteArray bytes;
    // Only the exact text "plist" selects the property list; any other format, or none, gives
    // JSON.
    if (options.value(QStringLiteral("format")).toString() == QLatin1String("plist")) {
        const std::optional<QByteArray> xml = xmlPlist(output, error);
        if (!xml) {
            log().error(QStringLiteral("PList Error ") + error);
            return { {}, error };
        }
        bytes = *xml;
    } else {
        bytes = JsonValue(output).toJson(JsonWriteCompact);
    }

    const QVariant file = options.value(QStringLiteral("file"));
    if (file.isValid() && !file.toString().isEmpty()) {
        // A text is a path or a file URL; a path must be absolute, as the caller's working folder
        // is not this process's.
        const QString text = file.metaType().id() == QMetaType::QString ? file.toString() : QString();
        const bool urlText = text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
        const QUrl url = urlText ? QUrl(text, QUrl::StrictMode) : qvFileURL(file);
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        if (path.isEmpty() || QFileInfo(path).isRelative()
            || (!urlText && !text.isEmpty() && QDir::isRelativePath(text)))
            return failure(QStringLiteral("\"file\" is no absolute path or file URL"));
        // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed
        // write leaves an existing file as it was. The chain of conditions commits only after all
        // bytes were taken.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            return failure(QStringLiteral("The output could not be written to the file (%1)").arg(out.errorString()));
    }
    log().info(QStringLiteral("#script Export of %1: %2 item(s), %3 bytes")
                   .arg(entity)
                   .arg(fetched ? fetched->size() : 0)
                   .arg(bytes.size()));
    // The text is returned even when it was also written to a file.
    return { QString::fromUtf8(bytes), {} };
}

ZRScriptAnswer zrScriptImport(ZRQuorvelLibrary* library, const QVariant& value, const QString& typeName)
{
    const QString type = typeName.isEmpty() ? QStringLiteral("url") : typeName;
    const bool isBytes = value.metaType().id() == QMetaType::QByteArray;
    // Bytes are counted as such and texts in UTF-16 units; this number goes into both the log and
    // the answer.
    const qsizetype size = isBytes ? value.toByteArray().size() : value.toString().size();
    log().info(QStringLiteral("Import Script: type %1, %2 %3")
                   .arg(type)
                   .arg(size)
                   .arg(isBytes ? QStringLiteral("bytes") : QStringLiteral("characters")));
    if (!value.isValid() || size == 0)
        return failure(QStringLiteral("Nothing to import"));
    ZRImport* module = library ? library->importModule() : nullptr;
    if (!module || !module->importQueue())
        return failure(QStringLiteral("No library is open"));

    // Used by the record, mail and HTML imports below; files and web addresses are handed to the
    // module without it.
    auto session = std::make_shared<ZRImportSession>();
    session->userNotify = true;
    session->completionOperation = module->defaultCompletionOperation(session);

    // Bytes leave the text empty, so bytes passed as "url" or "path" are refused by the checks
    // below.
    const QString text = isBytes ? QString() : value.toString();
    if (type == QLatin1String("url") || type == QLatin1String("path")) {
        QString path;
        // A value that already is a URL is treated as one even under the type "path". A text under
        // "url" needs a scheme: "/tmp/a.pdf" is refused here but accepted as "path".
        if (value.metaType().id() == QMetaType::QUrl || type == QLatin1String("url")) {
            const QUrl url = value.metaType().id() == QMetaType::QUrl ? value.toUrl() : QUrl(text, QUrl::StrictMode);
            if (!url.isValid() || url.scheme().isEmpty())
                return failure(QStringLiteral("The value is not a URL"));
            const QString scheme = url.scheme().toLower();
            if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
                // The import downloads web URLs itself.
                module->importFiles(QVariantList { url }, nullptr, {});
                module->kickOffImports();
                return { QStringLiteral("{type = %1; size = %2}").arg(type).arg(size), {} };
            }
            if (!url.isLocalFile())
                return failure(QStringLiteral("URLs of the scheme %1 cannot be imported").arg(url.scheme()));
            path = url.toLocalFile();
        } else {
            // A "path" may be written as a file URL too; a text without that prefix is taken
            // literally, so a percent sign in a name is kept.
            path = text.startsWith(QLatin1String("file:")) ? QUrl(text).toLocalFile() : text;
        }
        const QFileInfo info(path);
        // The type still decides what may be named: "url" also accepts a folder, "path" just a
        // regular file.
        const bool taken = type == QLatin1String("url") ? info.exists() : info.isFile();
        if (path.isEmpty() || info.isRelative() || !taken)
            return failure(type == QLatin1String("url") ? QStringLiteral("The URL names no file or folder")
                                                        : QStringLiteral("The path names no regular file"));
        // The files' batch has a completion of its own, which posts its notice; the empty script
        // session would only add a second one that counts nothing.
        module->importFiles(QStringList { path });
        module->kickOffImports();
        return { QStringLiteral("{type = %1; size = %2}").arg(type).arg(size), {} };
    } else if (type == QLatin1String("json")) {
        JsonParseError parseError;
        const std::optional<JsonValue> json = isBytes
            ? JsonValue::parse(QByteArrayView(value.toByteArray()), &parseError)
            : JsonValue::parse(QStringView(text), &parseError);
        if (!json)
            return failure(QStringLiteral("The JSON does not parse: ") + parseError.toString());
        // A bare text, number, boolean or null is valid JSON but holds no record, so it is refused
        // before it reaches the queue.
        if (!json->isObject() && !json->isArray())
            return failure(QStringLiteral("The JSON is neither a record nor a list of records"));
        module->addImportWithJSON(json, session);
    } else if (type == QLatin1String("mail") || type == QLatin1String("html")) {
        // The module takes bytes, so a text is encoded as UTF-8 first. The type identifier passed
        // along distinguishes a mail message from a web page.
        const QByteArray bytes = isBytes ? value.toByteArray() : text.toUtf8();
        module->addImportWithData(bytes,
            type == QLatin1String("mail") ? QStringLiteral("com.apple.mail.email") : QStringLiteral("public.html"),
            session);
    } else {
        return failure(QStringLiteral("Unknown import type %1").arg(type));
    }
    // The completion is queued after the import has been handed over with the same session; the
    // queue is then set going.
    module->importQueue()->addOperation(session->completionOperation);
    module->kickOffImports();
    // An example of the answer is {type = json; size = 120}.
    return { QStringLiteral("{type = %1; size = %2}").arg(type).arg(size), {} };
}
