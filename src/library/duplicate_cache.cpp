#include "library/duplicate_cache.h"

#include "library/asset_url.h"
#include "model/context_helpers.h"
#include "model/schema.h"

std::optional<QString> DuplicateCache::contentKey(const std::optional<QString>& assetUrl)
{
    if (!assetUrl || assetUrl->isEmpty())
        return std::nullopt;
    const std::optional<AssetInfo> info = assetInfoFromAssetUrl(assetUrl);
    if (!info)
        return std::nullopt;
    return QStringLiteral("%1:%2").arg(info->size).arg(info->checksum);
}

void DuplicateCache::addAsset(const std::optional<QString>& assetUrl, const ObjectId& objectId)
{
    if (const std::optional<QString> key = contentKey(assetUrl)) {
        QWriteLocker locker(&m_lock);
        m_map.insert(*key, objectId);
    }
}

void DuplicateCache::removeEntries(const ObjectId& objectId)
{
    QWriteLocker locker(&m_lock);
    m_map.removeIf([&objectId](const QHash<QString, ObjectId>::iterator& it) { return it.value() == objectId; });
}

void DuplicateCache::updateEntry(
    const ObjectId& objectId, const std::optional<QString>& newAssetUrl, const std::optional<QString>& oldAssetUrl)
{
    const std::optional<QString> newKey = contentKey(newAssetUrl);
    if (newKey == contentKey(oldAssetUrl))
        return;
    if (newKey) {
        QWriteLocker locker(&m_lock);
        m_map.insert(*newKey, objectId);
    }
}

void DuplicateCache::rebuild(ObjectContext* moc)
{
    const std::optional<QList<ManagedObject*>> documents
        = qvFetch(moc, DocumentSchema::schemaEntityName(), Predicate::notEqual(QStringLiteral("deleted_"), true));
    rebuild(documents.value_or(QList<ManagedObject*>()));
}

void DuplicateCache::rebuild(const QList<ManagedObject*>& documents)
{
    QHash<QString, ObjectId> map;
    for (ManagedObject* object : documents) {
        const auto* document = dynamic_cast<DocumentSchema*>(object);
        if (!document || document->deleted_())
            continue;
        for (const QString& url : { document->asset(), document->assetOriginal() }) {
            if (const std::optional<QString> key = contentKey(url))
                map.insert(*key, document->objectId());
        }
    }
    QWriteLocker locker(&m_lock);
    m_map = std::move(map);
}

std::optional<ObjectId> DuplicateCache::objectIdForKey(const QString& key) const
{
    QReadLocker locker(&m_lock);
    const auto it = m_map.constFind(key);
    return it == m_map.cend() ? std::nullopt : std::optional<ObjectId>(*it);
}

void DuplicateCache::removeAll()
{
    QWriteLocker locker(&m_lock);
    m_map.clear();
}

qsizetype DuplicateCache::count() const
{
    QReadLocker locker(&m_lock);
    return m_map.size();
}
