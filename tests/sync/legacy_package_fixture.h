// An old-format library package built in a temporary folder from the fixture recipe: the store from
// literal SQL (left in write-ahead-log mode with its rows still in the -wal file), the stored files and
// Settings.plist.
#pragma once

#include "file_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

inline QString legacyFixture(const QString& name) { return QStringLiteral(QUORVEL_TEST_FIXTURES "/legacy/") + name; }

/// Runs `sql` into a new store at `path`; `keepWal` leaves the rows in the -wal file beside it.
inline void makeLegacyStore(const QString& path, const QByteArray& sql, bool keepWal = true)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    if (keepWal) {
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;", nullptr, nullptr, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

/// SHA-256 of every file below `folder`, by relative path.
inline QMap<QString, QByteArray> treeDigests(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(folder).relativeFilePath(path),
            QCryptographicHash::hash(contentOf(path), QCryptographicHash::Sha256).toHex());
    }
    return out;
}

/// The old package "Old Library" with the fixture's store, files and settings.
struct LegacyPackage {
    LegacyPackage()
        : path(dir.filePath(QStringLiteral("Old Library")))
    {
        QDir().mkpath(path + QStringLiteral("/Documents"));
        makeLegacyStore(
            path + QStringLiteral("/Database.sqlite"), contentOf(legacyFixture(QStringLiteral("old_library.sql"))));
        for (const QString& name : QDir(legacyFixture(QStringLiteral("Documents"))).entryList(QDir::Files))
            QFile::copy(
                legacyFixture(QStringLiteral("Documents/")) + name, path + QStringLiteral("/Documents/") + name);
        QFile::copy(legacyFixture(QStringLiteral("Settings.plist")), path + QStringLiteral("/Settings.plist"));
    }
    QTemporaryDir dir;
    QString path;
};
