/*
 * Maps content keys of the form size and checksum to the documents that hold the content, plus a
 * flag for an import still working on it. Keys are worked out from a URL, bytes or a file before
 * the lock is taken, so hashing a large file does not hold up other threads. An import starts with
 * findAndSet and, if it got the reservation, ends it with commitReservation or releaseReservation.
 * A rebuild fills a map of its own without the lock and then swaps it in, carrying the open
 * reservations over.
 */
#include "library/duplicate_cache.h"

#include "library/asset_url.h"
#include "model/context_helpers.h"
#include "model/schema.h"

#include <QFileInfo>

#include <limits>

namespace {

// Content of 2048 bytes with checksum "ab12" gives "2048:ab12". All three key functions build
// their result here, so keys from URLs, bytes and files can be compared.
QString keyOf(qint64 size, const QString& checksum) { return QStringLiteral("%1:%2").arg(size).arg(checksum); }

} // namespace

std::optional<QString> DuplicateCache::contentKey(const std::optional<QString>& assetUrl)
{
    if (!assetUrl || assetUrl->isEmpty())
        return std::nullopt;
    const std::optional<AssetInfo> info = assetInfoFromAssetUrl(assetUrl);
    // A reference without content (size 0 or no checksum) names nothing an import could match.
    if (!info || info->size <= 0 || info->checksum.isEmpty())
        return std::nullopt;
    return keyOf(info->size, info->checksum);
}

QString DuplicateCache::contentKeyOfData(const QByteArray& data)
{
    return keyOf(data.size(), assetChecksumOfData(data));
}

std::optional<QString> DuplicateCache::contentKeyOfFile(const QString& path)
{
    const QFileInfo info(path);
    // Refuses folders and missing paths before any hashing.
    if (!info.isFile())
        return std::nullopt;
    const QString checksum = assetChecksumOfFile(path);
    // An empty checksum means the file could not be read. Going on would give every unreadable
    // file of the same size one common key.
    if (checksum.isEmpty())
        return std::nullopt;
    return keyOf(info.size(), checksum);
}

ObjectId DuplicateCache::placeholderObjectId()
{
    // No entity and a key no store hands out: equal only to itself, resolved by no context.
    return ObjectId { nullptr, std::numeric_limits<qint64>::min() };
}

// Documents win over a reservation: with documents A, B and the flag set the answer is B, and the
// placeholder is given only while no document is entered.
std::optional<ObjectId> DuplicateCache::holderOf(const Entry& entry)
{
    if (!entry.documents.isEmpty())
        return entry.documents.last();
    if (entry.reserved)
        return placeholderObjectId();
    return std::nullopt;
}

// The caller must hold the write lock.
void DuplicateCache::enterLocked(const QString& key, const ObjectId& objectId)
{
    Entry& entry = m_map[key];
    // Removing first keeps a document listed once and moves it to the end, where holderOf looks:
    // entering A into [A, B] gives [B, A].
    entry.documents.removeAll(objectId);
    entry.documents.append(objectId);
}

void DuplicateCache::leaveLocked(const QString& key, const ObjectId& objectId)
{
    const auto it = m_map.find(key);
    if (it == m_map.end())
        return;
    it->documents.removeAll(objectId);
    // A reserved entry is not empty, so it outlives its last document and the running import keeps
    // its claim.
    if (it->isEmpty())
        m_map.erase(it);
}

void DuplicateCache::addAsset(const std::optional<QString>& assetUrl, const ObjectId& objectId)
{
    if (const std::optional<QString> key = contentKey(assetUrl)) {
        QWriteLocker locker(&m_lock);
        enterLocked(*key, objectId);
    }
}

void DuplicateCache::removeEntries(const ObjectId& objectId)
{
    QWriteLocker locker(&m_lock);
    // There is no index from document to keys, so the whole map is walked. erase already returns
    // the next iterator, which is why the loop header does not advance.
    for (auto it = m_map.begin(); it != m_map.end();) {
        it->documents.removeAll(objectId);
        it = it->isEmpty() ? m_map.erase(it) : std::next(it);
    }
}

void DuplicateCache::updateEntry(
    const ObjectId& objectId, const std::optional<QString>& newAssetUrl, const std::optional<QString>& oldAssetUrl)
{
    const std::optional<QString> newKey = contentKey(newAssetUrl);
    const std::optional<QString> oldKey = contentKey(oldAssetUrl);
    // Also covers two values that both name no content. The document then keeps its place in the
    // entry's order.
    if (newKey == oldKey)
        return;
    QWriteLocker locker(&m_lock);
    if (oldKey)
        leaveLocked(*oldKey, objectId);
    if (newKey)
        enterLocked(*newKey, objectId);
}

void DuplicateCache::rebuild(ObjectContext* moc)
{
    // Only the two file references of each live document: loading the documents whole for them
    // made every one an object the context kept (about 1.2 KB each).
    FetchRequest request(DocumentSchema::schemaEntityName(), Predicate::notEqual(QStringLiteral("deleted_"), true));
    request.propertiesToFetch
        = { FetchRequest::objectIdProperty(), QStringLiteral("asset"), QStringLiteral("assetOriginal") };
    // A null context or a failed fetch counts as no rows, which leaves just the reservations in
    // the cache.
    const std::optional<std::vector<QVariantList>> rows = moc ? moc->fetchValues(request) : std::nullopt;
    QHash<QString, Entry> map;
    for (const QVariantList& row : rows.value_or(std::vector<QVariantList>())) {
        const ObjectId id = row.at(0).value<ObjectId>();
        // Column 0 is the object id; the two file references follow in the order requested above.
        for (qsizetype i = 1; i < row.size(); ++i)
            if (const std::optional<QString> key
                = contentKey(row.at(i).isNull() ? std::nullopt : std::optional(row.at(i).toString())))
                addToMap(map, *key, id);
    }
    replaceMap(std::move(map));
}

void DuplicateCache::rebuild(const QList<ManagedObject*>& documents)
{
    QHash<QString, Entry> map;
    for (ManagedObject* object : documents) {
        const auto* document = dynamic_cast<DocumentSchema*>(object);
        if (!document || document->deleted_())
            continue;
        // When both references name the same content, addToMap still lists the document once.
        for (const QString& url : { document->asset(), document->assetOriginal() }) {
            if (const std::optional<QString> key = contentKey(url))
                addToMap(map, *key, document->objectId());
        }
    }
    replaceMap(std::move(map));
}

// Does what enterLocked does, but on a map no other thread can see yet, so it needs no lock.
void DuplicateCache::addToMap(QHash<QString, Entry>& map, const QString& key, const ObjectId& objectId)
{
    Entry& entry = map[key];
    entry.documents.removeAll(objectId);
    entry.documents.append(objectId);
}

void DuplicateCache::replaceMap(QHash<QString, Entry> map)
{
    QWriteLocker locker(&m_lock);
    for (auto it = m_map.cbegin(); it != m_map.cend(); ++it) {
        // The subscript creates an entry without documents when the new map lacks the key, so the
        // reservation is kept even if no document holds the content.
        if (it->reserved)
            map[it.key()].reserved = true;
    }
    m_map = std::move(map);
}

DuplicateLookup DuplicateCache::findAndSetKey(const QString& key)
{
    QWriteLocker locker(&m_lock);
    // May insert an empty entry, but none stays behind: an entry without a holder is reserved
    // below. Lookup and reservation share one write lock, so of two imports with equal content the
    // first gets no holder and the second gets the placeholder.
    Entry& entry = m_map[key];
    if (const std::optional<ObjectId> holder = holderOf(entry))
        return { holder, key };
    entry.reserved = true;
    return { std::nullopt, key };
}

DuplicateLookup DuplicateCache::findAndSet(const QByteArray& data) { return findAndSetKey(contentKeyOfData(data)); }

DuplicateLookup DuplicateCache::findAndSet(const QString& filePath)
{
    const std::optional<QString> key = contentKeyOfFile(filePath);
    if (!key)
        return {};
    return findAndSetKey(*key);
}

void DuplicateCache::releaseReservation(const QString& key)
{
    QWriteLocker locker(&m_lock);
    const auto it = m_map.find(key);
    if (it == m_map.end())
        return;
    it->reserved = false;
    if (it->isEmpty())
        m_map.erase(it);
}

void DuplicateCache::commitReservation(const QString& key, const ObjectId& objectId)
{
    QWriteLocker locker(&m_lock);
    // Creates the entry if it is gone, so the subscript below finds it. Both steps happen under
    // one lock, and no reader sees the key without a holder in between.
    enterLocked(key, objectId);
    m_map[key].reserved = false;
}

std::optional<ObjectId> DuplicateCache::objectIdForKey(const QString& key) const
{
    QReadLocker locker(&m_lock);
    const auto it = m_map.constFind(key);
    return it == m_map.cend() ? std::nullopt : holderOf(*it);
}

void DuplicateCache::removeAll()
{
    QWriteLocker locker(&m_lock);
    // Drops reservations too, unlike a rebuild.
    m_map.clear();
}

qsizetype DuplicateCache::count() const
{
    QReadLocker locker(&m_lock);
    return m_map.size();
}
