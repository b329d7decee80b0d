// The library's map from asset content (size and checksum) to the documents holding it, which the
// import asks before it stores a file a second time.
#pragma once

#include "store/object_context.h"
#include "store/object_id.h"

#include <QHash>
#include <QList>
#include <QReadWriteLock>
#include <QString>

#include <optional>

/// What a find-and-reserve answered: the holder of the content, or that the caller now holds its
/// reservation under `key`.
struct DuplicateLookup {
    /// The document holding the content, or the placeholder while another import holds the key;
    /// none when the caller reserved the key.
    std::optional<ObjectId> holder;
    /// The content key; empty when the content could not be read (nothing was reserved).
    QString key;
};

/// Thread-safe: readers run concurrently, every change takes the lock alone. A key maps to every
/// document holding that content, so deleting one copy keeps the others detected; imports running
/// side by side reserve a key in the same step as they look it up.
class DuplicateCache {
public:
    /// The content key of an asset URL ("<size>:<checksum>"), or none when it is not one or names
    /// no content (size 0 or no checksum).
    static std::optional<QString> contentKey(const std::optional<QString>& assetUrl);
    /// The content key of bytes, as an asset URL of them would carry it.
    static QString contentKeyOfData(const QByteArray& data);
    /// The content key of a file's bytes (read in 1 MiB chunks); none when it cannot be read.
    static std::optional<QString> contentKeyOfFile(const QString& path);
    /// The identifier that stands for a reservation; it names no stored record.
    static ObjectId placeholderObjectId();

    /// Enters the asset's content for the document; nothing for a text that is no asset URL.
    void addAsset(const std::optional<QString>& assetUrl, const ObjectId& objectId);
    /// Removes the document from every key; other documents and reservations stay.
    void removeEntries(const ObjectId& objectId);
    /// After an asset attribute changed: the document leaves the old content's key and joins the
    /// new one's; nothing when both name the same content.
    void updateEntry(
        const ObjectId& objectId, const std::optional<QString>& newAssetUrl, const std::optional<QString>& oldAssetUrl);
    /// Refills the documents from every one that is not soft-deleted (asset and original), read
    /// through `moc` on its thread. Reservations of imports still running stay.
    void rebuild(ObjectContext* moc);
    /// Refills the documents from these, skipping the soft-deleted ones, on their context's thread
    /// (a rebuilt store's documents, which its builder holds already). Reservations stay.
    void rebuild(const QList<ManagedObject*>& documents);

    /// Looks the bytes' content up and, when no document holds it and no import has reserved it,
    /// reserves it for the caller, in one step.
    DuplicateLookup findAndSet(const QByteArray& data);
    /// The same for a file's bytes; a file that cannot be read is no duplicate and reserves nothing.
    DuplicateLookup findAndSet(const QString& filePath);
    /// Drops the reservation of `key` (an import that failed, was cancelled or skipped its item).
    void releaseReservation(const QString& key);
    /// Replaces the reservation of `key` by the document that now holds the content (its permanent
    /// id, as the change sets carry it).
    void commitReservation(const QString& key, const ObjectId& objectId);

    /// The document that holds content with this key (the one entered last), else the placeholder
    /// while the key is reserved, else none.
    std::optional<ObjectId> objectIdForKey(const QString& key) const;
    void removeAll();
    /// Number of keys held (by documents or reservations).
    qsizetype count() const;

private:
    struct Entry {
        QList<ObjectId> documents; // in the order entered; the last one answers
        bool reserved = false;
        bool isEmpty() const { return documents.isEmpty() && !reserved; }
    };
    static std::optional<ObjectId> holderOf(const Entry& entry);
    DuplicateLookup findAndSetKey(const QString& key);
    static void addToMap(QHash<QString, Entry>& map, const QString& key, const ObjectId& objectId);
    /// Makes `map` the cache's, keeping the reservations of imports under way.
    void replaceMap(QHash<QString, Entry> map);
    void enterLocked(const QString& key, const ObjectId& objectId);
    void leaveLocked(const QString& key, const ObjectId& objectId);

    mutable QReadWriteLock m_lock;
    QHash<QString, Entry> m_map;
};
