// A library package in a temporary folder, and clean-up of the private data this machine makes
// for it, for the tests that open libraries.
#pragma once

#include "event_wait.h"
#include "foundation/identifiers.h"
#include "library/library_data_folder.h"
#include "library/library_package.h"
#include "library/quorvel_library.h"
#include "library/sync_info_file.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

inline void writeFileText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

inline QByteArray readFileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A package "<name>.quorvel" with a description file of a new workspace; removes this machine's
/// private data of it at the end.
struct TestPackage {
    explicit TestPackage(const QString& name = QStringLiteral("Office"))
        : path(dir.filePath(name + QStringLiteral(".quorvel")))
    {
        QDir().mkpath(path);
        writeNewInfoFile(*infoFileUrl(path), workspaceId, qvUUID());
    }
    ~TestPackage()
    {
        if (const auto folder = libraryDataFolderUrl(workspaceId, libraryUrlForPath(path)))
            QDir(*folder).removeRecursively();
        if (const auto folder = libraryTmpFolderUrl(workspaceId, libraryUrlForPath(path)))
            QDir(*folder).removeRecursively();
    }

    /// Replaces the description file by this text.
    void writeInfo(const QByteArray& json) const { writeFileText(*infoFileUrl(path), json); }
    QString dataFolder() const { return *libraryDataFolderUrl(workspaceId, libraryUrlForPath(path)); }
    QString databasePath() const { return QDir(dataFolder()).filePath(libraryDatabaseFileName()); }

    QTemporaryDir dir;
    QString workspaceId = qvUUID();
    QString path;
};
