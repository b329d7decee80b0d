/*
 * Checks a cache that finds a document by the content of its files rather than by their URLs. A
 * key can be had from an asset URL, from raw bytes or from a file on disk, and the routes have to
 * agree. Entries come in by a rebuild from a saved library, by direct calls with ids made up here,
 * or by a reservation that is later released or committed. The results are read back through
 * objectIdForKey, findAndSet and count, where a document with two files counts twice.
 */
#include "library/duplicate_cache.h"

#include "foundation/constants.h"
#include "library/asset_url.h"
#include "library/library_fixture.h"
#include "model/context_helpers.h"
#include "model/schema.h"

#include <gtest/gtest.h>

TEST(DuplicateCache, KeysFollowTheAssetContentAndRebuildSkipsDeletedDocuments)
{
    TestPackage package;
    ZRQuorvelLibrary library;
    ASSERT_EQ(library.read(package.path, qvLibraryPackageType()), std::nullopt);
    const QString client = qvUUID();
    // The two URLs differ in index and file name but carry the same three bytes, so they must
    // share one key.
    const QString pdf
        = assetUrlFromAssetInfo(client, 1, assetInfoFromData("pdf", QStringLiteral("a.pdf"), std::nullopt));
    const QString samePdfElsewhere
        = assetUrlFromAssetInfo(client, 7, assetInfoFromData("pdf", QStringLiteral("b.pdf"), std::nullopt));
    const QString original
        = assetUrlFromAssetInfo(client, 2, assetInfoFromData("orig", QStringLiteral("a.png"), std::nullopt));
    // One document with two different contents gives two entries, one for the asset and one for
    // the original.
    auto* kept = DocumentSchema::qvCreateRecordWithMoc(library.moc());
    kept->setAsset(pdf);
    kept->setAssetOriginal(original);
    auto* gone = DocumentSchema::qvCreateRecordWithMoc(library.moc());
    // This content appears nowhere else, so a rebuild that took in the deleted document would
    // count 3 instead of 2.
    gone->setAsset(assetUrlFromAssetInfo(client, 3, assetInfoFromData("gone", std::nullopt, std::nullopt)));
    gone->setDeleted_(true);
    ASSERT_TRUE(qvSaveAndHandleError(library.moc()));

    DuplicateCache& cache = library.duplicatesCache();
    cache.rebuild(library.moc());
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(DuplicateCache::contentKey(pdf), DuplicateCache::contentKey(samePdfElsewhere));
    EXPECT_EQ(cache.objectIdForKey(*DuplicateCache::contentKey(samePdfElsewhere)), kept->objectId());
    // An ordinary web address has no content key. The result is optional for this reason, and the
    // other calls may use * only because their input is a real asset URL.
    EXPECT_EQ(DuplicateCache::contentKey(QStringLiteral("https://example.org/a.pdf")), std::nullopt);

    // Same content under another URL changes nothing; new content is entered for the document.
    cache.updateEntry(gone->objectId(), samePdfElsewhere, pdf);
    // Both references passed to the update have the same key, so the entry must not move from the
    // holder to the document named in the call.
    EXPECT_EQ(cache.objectIdForKey(*DuplicateCache::contentKey(pdf)), kept->objectId());
    cache.addAsset(QStringLiteral("no asset"), gone->objectId());
    EXPECT_EQ(cache.count(), 2);
    // Removal goes by document, so both of its entries leave at once and the count drops from 2 to
    // 0.
    cache.removeEntries(kept->objectId());
    EXPECT_EQ(cache.count(), 0);
    // Puts one entry back, otherwise the zero after the close would prove nothing.
    cache.addAsset(pdf, kept->objectId());
    library.close();
    EXPECT_EQ(cache.count(), 0);
}

namespace {

// Makes an id from the model's entity and a chosen number, with no store or record behind it.
// Equal numbers give equal ids, which the comparisons below rely on.
ObjectId documentId(qint64 key)
{
    static const EntityDescription* entity
        = QuorvelManagedObjectModel::shared().model()->entity(DocumentSchema::schemaEntityName());
    return ObjectId { entity, key };
}

QString testClientId()
{
    static const QString client = qvUUID();
    return client;
}

// Only the bytes matter for the key. The index merely makes the URLs differ, and the client and
// file name stay the same.
QString assetOf(const QByteArray& bytes, qint64 index)
{
    return assetUrlFromAssetInfo(
        testClientId(), index, assetInfoFromData(bytes, QStringLiteral("a.pdf"), std::nullopt));
}

} // namespace

TEST(DuplicateCache, AChangedAssetLeavesItsOldContentAndCopiesStayFoundWhenOneGoes)
{
    DuplicateCache cache;
    const ObjectId first = documentId(1);
    const ObjectId second = documentId(2);
    const QString oldPdf = assetOf("old", 1);
    const QString newPdf = assetOf("new", 2);
    // The lookup after the update needs the key of the old content, so it is worked out here from
    // the old URL.
    const QString key = *DuplicateCache::contentKey(oldPdf);

    cache.addAsset(oldPdf, first);
    // The order of the arguments is document, new reference, old reference. The old one tells the
    // cache which key to give up.
    cache.updateEntry(first, newPdf, oldPdf);
    EXPECT_EQ(cache.objectIdForKey(key), std::nullopt) << "old content no longer held";
    EXPECT_EQ(cache.objectIdForKey(*DuplicateCache::contentKey(newPdf)), first);

    // Two documents with the same content: deleting one keeps the other found.
    cache.addAsset(newPdf, second);
    // Both documents claim the same key at this point, and only the claim of the removed one may
    // go.
    cache.removeEntries(second);
    EXPECT_EQ(cache.objectIdForKey(*DuplicateCache::contentKey(newPdf)), first);

    // A reference without content removes the old key and enters nothing.
    const QString empty = assetOf("", 3);
    cache.updateEntry(first, empty, newPdf);
    EXPECT_EQ(cache.count(), 0);
}

TEST(DuplicateCache, FindAndSetReservesUnknownContentUntilReleasedOrCommitted)
{
    TestPackage package;
    ZRQuorvelLibrary library;
    ASSERT_EQ(library.read(package.path, qvLibraryPackageType()), std::nullopt);
    DuplicateCache cache;
    const QByteArray bytes = "%PDF-1.4 same bytes";

    // The lookup and the reservation are one step: the first caller gets no holder and owns the
    // key from then on, while the next one meets the placeholder.
    const DuplicateLookup first = cache.findAndSet(bytes);
    EXPECT_EQ(first.holder, std::nullopt);
    EXPECT_EQ(first.key, DuplicateCache::contentKeyOfData(bytes));
    EXPECT_EQ(cache.findAndSet(bytes).holder, DuplicateCache::placeholderObjectId()) << "reserved";
    // The placeholder is an id without a record, so a caller must compare against it before
    // looking for a document.
    EXPECT_EQ(library.moc()->existingObject(DuplicateCache::placeholderObjectId()), nullptr);

    // The library holds no documents, so anything found afterwards can only be the reservation.
    cache.rebuild(library.moc());
    EXPECT_EQ(cache.findAndSet(bytes).holder, DuplicateCache::placeholderObjectId()) << "a rebuild keeps it";
    cache.releaseReservation(first.key);
    EXPECT_EQ(cache.count(), 0);
    // This lookup reserves the key once more, and that reservation is the one committed below.
    EXPECT_EQ(cache.findAndSet(bytes).holder, std::nullopt) << "importable again";

    cache.commitReservation(first.key, documentId(7));
    EXPECT_EQ(cache.findAndSet(bytes).holder, documentId(7));
    cache.removeEntries(documentId(7));
    EXPECT_EQ(cache.count(), 0);

    // A file's key equals the key of its bytes; an unreadable file reserves nothing.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.pdf"));
    writeFileText(path, bytes);
    // The cache is empty here, so the lookup by path makes the reservation that the lookup by
    // bytes then finds.
    EXPECT_EQ(cache.findAndSet(path).key, first.key);
    EXPECT_EQ(cache.findAndSet(bytes).holder, DuplicateCache::placeholderObjectId());
    // A missing holder alone looks like new content. The empty key is what shows that nothing was
    // read or reserved, and the count of 1 is the entry for a.pdf.
    const DuplicateLookup missing = cache.findAndSet(dir.filePath(QStringLiteral("missing.pdf")));
    EXPECT_EQ(missing.holder, std::nullopt);
    EXPECT_TRUE(missing.key.isEmpty());
    EXPECT_EQ(cache.count(), 1);
}

TEST(DuplicateCache, ARebuildReadsTheFileReferencesWithoutKeepingTheDocuments)
{
    // The first sync round fills the cache from a whole library: it must not leave every document
    // loaded in the round's context.
    TestPackage package;
    ZRQuorvelLibrary library;
    ASSERT_EQ(library.read(package.path, qvLibraryPackageType()), std::nullopt);
    const QString client = qvUUID();
    QList<DocumentSchema*> documents;
    QList<QString> assets;
    for (int i = 0; i < 40; ++i) {
        auto* document = DocumentSchema::qvCreateRecordWithMoc(library.moc());
        // The contents run from "pdf 0" to "pdf 39", all different, so 40 documents must give 40
        // entries.
        assets.append(assetUrlFromAssetInfo(
            client, i, assetInfoFromData(QByteArray("pdf ") + QByteArray::number(i), std::nullopt, std::nullopt)));
        document->setAsset(assets.last());
        documents.append(document);
    }
    ASSERT_TRUE(qvSaveAndHandleError(library.moc()));

    ZRPrivateManagedObjectContext round(library.moc());
    PersistentStore* store = library.moc()->store();
    // Taken before the rebuild and compared while the round's context is still alive, so documents
    // it kept loaded would raise the number.
    const qint64 held = store->heldObjectCount();
    DuplicateCache& cache = library.duplicatesCache();
    cache.rebuild(&round);
    EXPECT_EQ(store->heldObjectCount(), held);
    EXPECT_EQ(cache.count(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(cache.objectIdForKey(*DuplicateCache::contentKey(assets.at(i))), documents.at(i)->objectId()) << i;
}
