/*
 * Turns a package folder or a property-list file from disk into notes, links, file paths and
 * record dictionaries. Both public readers go through readPropertyList, which bounds the size
 * before parsing, and then check the type of what they take. In a package the two sources are
 * independent: a bad Info.plist still leaves the files of "Files" in the result.
 */
#include "import/import_package.h"

#include "foundation/log.h"
#include "import/pasteboard_values.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

std::optional<QVariant> readPropertyList(const QString& path)
{
    QFile file(path);
    // The size is compared before readAll, so an oversized file is refused without being loaded
    // into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kPasteboardValueMaximumBytes)
        return std::nullopt;
    return zrPasteboardPropertyList(file.readAll());
}

} // namespace

ZRImportPackage zrReadImportPackage(const QString& folder)
{
    ZRImportPackage package;
    const QDir dir(folder);
    const QFileInfo infoFile(dir.filePath(QStringLiteral("Info.plist")));
    // A link in place of "Info.plist" is not followed either.
    const std::optional<QVariant> info
        = infoFile.isFile() && !infoFile.isSymLink() ? readPropertyList(infoFile.filePath()) : std::nullopt;
    if (info && info->typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = info->toMap();
        const QVariant note = map.value(QStringLiteral("note"));
        if (note.typeId() == QMetaType::QString)
            package.note = note.toString();
        // A missing "urls" yields an empty list, so the loop simply does not run.
        const QVariantList urls = map.value(QStringLiteral("urls")).toList();
        for (const QVariant& entry : urls) {
            // A member that is not a text becomes an empty URL, which is invalid and so ends in
            // the same refusal as a foreign scheme.
            const QUrl url(entry.typeId() == QMetaType::QString ? entry.toString() : QString(), QUrl::StrictMode);
            const QString scheme = url.scheme().toLower();
            if (url.isValid() && !url.host().isEmpty()
                && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
                package.urls.append(url);
            else
                log().warn(QStringLiteral("#import Import package link refused (scheme \"%1\")").arg(scheme.left(16)));
        }
    } else if (infoFile.exists()) {
        // Reached for a link, an oversized file or a root that is not a dictionary; a package
        // without the file stays silent.
        log().warn(QStringLiteral("#import Import package Info.plist not readable"));
    }
    const QDir files(dir.filePath(QStringLiteral("Files")));
    // Hidden files are asked for explicitly, since QDir leaves them out otherwise.
    const QFileInfoList entries = files.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isFile())
            continue;
        package.files.append(entry.absoluteFilePath());
    }
    return package;
}

std::optional<QVariantList> zrReadImportFile(const QString& path)
{
    const std::optional<QVariant> root = readPropertyList(path);
    if (!root || root->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QVariantList records;
    for (const QVariant& member : root->toList()) {
        if (member.typeId() == QMetaType::QVariantMap)
            records.append(member);
    }
    return records;
}
