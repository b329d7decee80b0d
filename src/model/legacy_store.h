// Reads the records of an old-format library's store ("Database.sqlite"). The file is never opened in
// place: it is copied with its -wal and -shm companions into a private temporary folder and the copy is
// opened read-only, so nothing the reader does can change or migrate the old package.
//
// Threads: one reader serves one thread at a time; it keeps no state besides the open copy.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;

/// One old record: the values of the attributes read (absent: the record has none) and the Z_PK of each
/// to-one relationship read that points somewhere. Values are QString, qint64, double, Decimal or QDateTime
/// (UTC) after the attribute's kind.
struct LegacyRow {
    qint64 pk = 0;
    QHash<QString, QVariant> values;
    QHash<QString, qint64> toOne;

    /// The attribute's value, or an invalid QVariant.
    QVariant value(const QString& name) const { return values.value(name); }
    /// The target of a to-one relationship, or none.
    std::optional<qint64> target(const QString& name) const;
};

class LegacyStoreReader {
public:
    ~LegacyStoreReader();
    LegacyStoreReader(const LegacyStoreReader&) = delete;
    LegacyStoreReader& operator=(const LegacyStoreReader&) = delete;

    /// Opens a copy of the store at `databasePath`. Null with `error` filled (a text safe to show and
    /// log) when the file is missing, is no SQLite database or has no Z_PRIMARYKEY table.
    static std::unique_ptr<LegacyStoreReader> open(const QString& databasePath, QString* error);

    /// Every row of the entity and of the entities below it, in Z_PK order, with the named attributes
    /// and to-one relationships (names unknown to the entity are skipped; a column the file lacks reads
    /// as none). None when the store does not number the entity or the read fails.
    std::optional<std::vector<LegacyRow>> fetch(const QString& entityName, const QStringList& names) const;
    /// The (owner Z_PK, target Z_PK) pairs of a join-table relationship, in table order; none when the
    /// relationship has no join table or the file lacks it.
    std::optional<std::vector<std::pair<qint64, qint64>>> joined(
        const QString& entityName, const QString& relationship) const;

private:
    LegacyStoreReader() = default;

    sqlite3* m_db = nullptr;
    QString m_copyFolder;
    QHash<QString, qint64> m_entityNumbers; ///< Z_NAME → Z_ENT
    QHash<qint64, qint64> m_parents; ///< Z_ENT → Z_SUPER
    QStringList m_columns; ///< the columns of ZBASEENTITY
};
