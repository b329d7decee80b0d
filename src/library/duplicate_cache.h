// The library's map from asset content (size and checksum) to the document holding it, which the
// import asks before it stores a file a second time.
#pragma once

#include "store/object_context.h"
#include "store/object_id.h"

#include <QHash>
#include <QReadWriteLock>
#include <QString>

#include <optional>

/// Thread-safe: readers run concurrently, every change takes the lock alone.
class DuplicateCache {
public:
    /// The content key of an asset URL ("<size>:<checksum>"), or none when it is not one.
    static std::optional<QString> contentKey(const std::optional<QString>& assetUrl);

    /// Enters the asset's content for the document; nothing for a text that is no asset URL.
    void addAsset(const std::optional<QString>& assetUrl, const ObjectId& objectId);
    /// Removes every entry of the document.
    void removeEntries(const ObjectId& objectId);
    /// After an asset attribute changed: enters the new content unless it has the old one's key.
    void updateEntry(
        const ObjectId& objectId, const std::optional<QString>& newAssetUrl, const std::optional<QString>& oldAssetUrl);
    /// Refills the map from every document that is not soft-deleted (asset and original), read
    /// through `moc` on its thread.
    void rebuild(ObjectContext* moc);
    /// Refills the map from these documents, skipping the soft-deleted ones, on their context's
    /// thread (a rebuilt store's documents, which its builder holds already).
    void rebuild(const QList<ManagedObject*>& documents);
    /// The document holding content with this key, if any.
    std::optional<ObjectId> objectIdForKey(const QString& key) const;
    void removeAll();
    qsizetype count() const;

private:
    mutable QReadWriteLock m_lock;
    QHash<QString, ObjectId> m_map;
};
