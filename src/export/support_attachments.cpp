/*
 * Gathers support data in three independent ways: chosen preferences are converted recursively
 * into property list nodes and serialised as XML, a folder is filtered for log files, and two
 * entries of a library package are zipped. The preferences pass through one filter for file names
 * at the top level and again inside nested lists and maps, so a path cannot slip through in a
 * container.
 */
#include "export/support_attachments.h"

#include "export/export_zip.h"
#include "settings/binary_plist.h"
#include "zimkit/file.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// Leading spaces do not hide a path, and "FILE:" counts like "file:"; a URL object counts only
// when it is local.
bool namesAFile(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QUrl)
        return value.toUrl().isLocalFile();
    if (value.metaType().id() != QMetaType::QString)
        return false;
    const QString text = value.toString().trimmed();
    return text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1String("~/"))
        || text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

// Null means the type has no node here; otherwise the caller owns the node until it is put into a
// container.
plist_t plistNode(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Negative integers cannot go into an unsigned node, so -3 is stored as the real -3.0.
        return value.toLongLong() >= 0 ? plist_new_uint(value.toULongLong()) : plist_new_real(value.toDouble());
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    case QMetaType::QDateTime:
        // Dates are stored as ISO text in UTC, not as date nodes.
        return plist_new_string(value.toDateTime().toUTC().toString(Qt::ISODate).toUtf8().constData());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant& element : value.toList()) {
            // A dropped element leaves no gap: later elements move up.
            if (plist_t node = namesAFile(element) ? nullptr : plistNode(element))
                plist_array_append_item(array, node);
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (plist_t node = namesAFile(it.value()) ? nullptr : plistNode(it.value()))
                plist_dict_set_item(dict, it.key().toUtf8().constData(), node);
        }
        return dict;
    }
    default:
        return nullptr;
    }
}

} // namespace

const QStringList& zrSupportPrivateKeys()
{
    static const QStringList keys { QStringLiteral("cid"), QStringLiteral("did"), QStringLiteral("AppUserID") };
    return keys;
}

QByteArray zrSupportPreferencesPlist(const QVariantMap& values, const QStringList& keys)
{
    ZRPlistPtr root(plist_new_dict());
    QStringList sorted = keys;
    // Sorting comes first because it makes the order independent of the caller's.
    sorted.sort();
    sorted.removeDuplicates();
    for (const QString& key : std::as_const(sorted)) {
        if (zrSupportPrivateKeys().contains(key) || !values.contains(key) || namesAFile(values.value(key)))
            continue;
        if (plist_t node = plistNode(values.value(key)))
            plist_dict_set_item(static_cast<plist_t>(root.get()), key.toUtf8().constData(), node);
    }
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
    // The bytes are copied, so the library's buffer can be freed right after.
    QByteArray bytes(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return bytes;
}

QStringList zrSupportLogFiles(const QString& folder)
{
    QStringList files;
    for (const QString& name : zrListDir(folder)) {
        const QString path = QDir(folder).filePath(name);
        // The ending is case-sensitive, and a folder named like a log is skipped.
        if (name.endsWith(QLatin1String(".log")) && QFileInfo(path).isFile())
            files.append(path);
    }
    return files;
}

bool zrZipLibraryLog(const QString& packagePath, const QString& target, QString* error)
{
    // Cleaning removes a trailing slash, which would otherwise leave fileName() empty.
    const QFileInfo package(QDir::cleanPath(packagePath));
    if (!package.isDir()) {
        if (error)
            *error = QStringLiteral("no library package");
        return false;
    }
    const QString name = package.fileName();
    return zrZipEntries(package.absolutePath(),
        { name + QStringLiteral("/transactions"), name + QStringLiteral("/info.json") }, target, error);
}
