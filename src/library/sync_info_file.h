// The package's description file "info.json": what kind of package it is, which format wrote it
// and which workspace it belongs to. Written once when a workspace is made, read on every opening.
// The functions keep no state; any thread.
#pragma once

#include <QString>

#include <optional>

/// The description record; members the file has beyond these are ignored.
struct SyncInfoFile {
    qint64 apiVersion = 0;
    QString workspaceId;
    QString workspaceType;
    QString createClientId;
    qint64 createDate = 0; ///< whole seconds since 1970-01-01 UTC
    std::optional<QString> createDeviceId;
    std::optional<qint64> contentEncryption; ///< not used by this system
    std::optional<qint64> contentCompression; ///< not used by this system

    bool operator==(const SyncInfoFile&) const = default;
};

/// Package format written for new workspaces; from 3 on, stored files carry ".dat".
inline constexpr qint64 kSyncInfoApiVersion = 3;
/// The workspace type of a library package.
QString syncInfoWorkspaceType();

/// The path of "info.json" inside a package folder; none without a folder.
std::optional<QString> infoFileUrl(const std::optional<QString>& packagePath);

/// Reads the description from a package folder or from "info.json" itself. None (after an
/// info-level line "Error reading file: …") when the file is missing, not JSON, lacks a required
/// member or has one of the wrong kind.
std::optional<SyncInfoFile> readInfoFile(const std::optional<QString>& path);

/// Writes the record atomically to the file's own path (its folder must exist); false after a
/// warning "Error writing file …".
bool writeInfoFile(const QString& path, const SyncInfoFile& info);

/// Writes the description of a new workspace: apiVersion 3, type "quorvel2", now, this device.
/// A failed write is only logged.
void writeNewInfoFile(const QString& path, const QString& workspaceId, const QString& clientId);

/// This machine's device identifier: the model's qvDeviceId (user default "did"), so the description
/// file and the device settings record always name the same device.
QString deviceId();
