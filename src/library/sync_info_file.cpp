/*
 * Reads, writes and judges the description record of a library package. readInfoFile and
 * writeInfoFile convert between JSON and SyncInfoFile under the same member names, so a member
 * added to one must be added to the other. writeNewInfoFile fills in a record for a new workspace
 * and hands it to writeInfoFile. checkInfoFileForOpening takes the result of a read, an absent one
 * included, and answers why the package cannot be opened, or none when it can.
 */
#include "library/sync_info_file.h"

#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "library/document_read_error.h"
#include "library/json_record.h"
#include "library/library_package.h"
#include "model/schema.h"

#include <QDir>
#include <QFileInfo>

QString syncInfoWorkspaceType() { return QStringLiteral("quorvel2"); }

std::optional<QString> infoFileUrl(const std::optional<QString>& packagePath)
{
    if (!packagePath)
        return std::nullopt;
    return QDir(*packagePath).filePath(LibraryPackage::infoFileName.toString());
}

std::optional<SyncInfoFile> readInfoFile(const std::optional<QString>& path)
{
    if (!path)
        return std::nullopt;
    const QString fileName = LibraryPackage::infoFileName.toString();
    // Decided by the last path component alone, without asking the disk: "/a/Lib/info.json" is
    // taken as it is, "/a/Lib" becomes "/a/Lib/info.json".
    const QString filePath = QFileInfo(*path).fileName() == fileName ? *path : QDir(*path).filePath(fileName);

    QString error;
    const std::optional<JsonValue> value = readJsonFile(filePath, &error);
    if (value) {
        JsonRecordReader reader(*value);
        SyncInfoFile info;
        info.apiVersion = reader.requiredInteger(QStringLiteral("apiVersion"));
        info.workspaceId = reader.requiredString(QStringLiteral("workspaceId"));
        info.workspaceType = reader.requiredString(QStringLiteral("workspaceType"));
        info.createClientId = reader.requiredString(QStringLiteral("createClientId"));
        info.createDate = reader.requiredInteger(QStringLiteral("createDate"));
        info.createDeviceId = reader.optionalString(QStringLiteral("createDeviceId"));
        info.contentEncryption = reader.optionalInteger(QStringLiteral("contentEncryption"));
        info.contentCompression = reader.optionalInteger(QStringLiteral("contentCompression"));
        // The reader is asked once, after the last member, so a record with one bad member is
        // dropped whole and no half-filled one gets out.
        if (reader.ok())
            return info;
        error = reader.error();
    }
    log().info(QStringLiteral("Error reading file: ") + *path + QLatin1Char(' ') + error);
    return std::nullopt;
}

bool writeInfoFile(const QString& path, const SyncInfoFile& info)
{
    JsonObject object {
        { QStringLiteral("apiVersion"), info.apiVersion },
        { QStringLiteral("workspaceId"), info.workspaceId },
        { QStringLiteral("workspaceType"), info.workspaceType },
        { QStringLiteral("createClientId"), info.createClientId },
        { QStringLiteral("createDate"), info.createDate },
    };
    // An absent optional member is left out of the object rather than written as null, so it reads
    // back as absent.
    if (info.createDeviceId)
        object.insert(QStringLiteral("createDeviceId"), *info.createDeviceId);
    if (info.contentEncryption)
        object.insert(QStringLiteral("contentEncryption"), *info.contentEncryption);
    if (info.contentCompression)
        object.insert(QStringLiteral("contentCompression"), *info.contentCompression);

    QString error;
    if (!writeJsonFileAtomically(path, JsonValue(std::move(object)), &error)) {
        log().warn(QStringLiteral("Error writing file ") + path + QLatin1Char(' ') + error);
        return false;
    }
    return true;
}

void writeNewInfoFile(const QString& path, const QString& workspaceId, const QString& clientId)
{
    SyncInfoFile info;
    info.apiVersion = kSyncInfoApiVersion;
    info.workspaceId = workspaceId;
    info.workspaceType = syncInfoWorkspaceType();
    info.createClientId = clientId;
    info.createDate = currentUnixSeconds();
    info.createDeviceId = deviceId();
    writeInfoFile(path, info);
}

QString deviceId() { return qvDeviceId(); }

std::optional<DocumentReadError> checkInfoFileForOpening(const std::optional<SyncInfoFile>& info)
{
    // The type is judged before the version: a package of another type with apiVersion 9 is
    // reported as an invalid format, not as one that needs a newer program.
    if (!info || !isIdentifierText(info->workspaceId) || info->workspaceType != syncInfoWorkspaceType())
        return DocumentReadError::invalidFormat;
    // 3, the version written for new workspaces, passes and 4 is refused; there is no lower bound,
    // so older versions pass too.
    if (info->apiVersion >= 4)
        return DocumentReadError::newerVersionRequired;
    return std::nullopt;
}
