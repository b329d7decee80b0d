#include "library/duplicate_cache.h"

#include "foundation/constants.h"
#include "library/asset_url.h"
#include "library/library_fixture.h"
#include "model/schema.h"

#include <gtest/gtest.h>

TEST(DuplicateCache, KeysFollowTheAssetContentAndRebuildSkipsDeletedDocuments)
{
    TestPackage package;
    ZRQuorvelLibrary library;
    ASSERT_EQ(library.read(package.path, qvLibraryPackageType()), std::nullopt);
    const QString client = qvUUID();
    const QString pdf
        = assetUrlFromAssetInfo(client, 1, assetInfoFromData("pdf", QStringLiteral("a.pdf"), std::nullopt));
    const QString samePdfElsewhere
        = assetUrlFromAssetInfo(client, 7, assetInfoFromData("pdf", QStringLiteral("b.pdf"), std::nullopt));
    const QString original
        = assetUrlFromAssetInfo(client, 2, assetInfoFromData("orig", QStringLiteral("a.png"), std::nullopt));
    auto* kept = DocumentSchema::qvCreateRecordWithMoc(library.moc());
    kept->setAsset(pdf);
    kept->setAssetOriginal(original);
    auto* gone = DocumentSchema::qvCreateRecordWithMoc(library.moc());
    gone->setAsset(assetUrlFromAssetInfo(client, 3, assetInfoFromData("gone", std::nullopt, std::nullopt)));
    gone->setDeleted_(true);
    ASSERT_TRUE(qvSaveAndHandleError(library.moc()));

    DuplicateCache& cache = library.duplicatesCache();
    cache.rebuild(library.moc());
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(DuplicateCache::contentKey(pdf), DuplicateCache::contentKey(samePdfElsewhere));
    EXPECT_EQ(cache.objectIdForKey(*DuplicateCache::contentKey(samePdfElsewhere)), kept->objectId());
    EXPECT_EQ(DuplicateCache::contentKey(QStringLiteral("https://example.org/a.pdf")), std::nullopt);

    // Same content under another URL changes nothing; new content is entered for the document.
    cache.updateEntry(gone->objectId(), samePdfElsewhere, pdf);
    EXPECT_EQ(cache.objectIdForKey(*DuplicateCache::contentKey(pdf)), kept->objectId());
    cache.addAsset(QStringLiteral("no asset"), gone->objectId());
    EXPECT_EQ(cache.count(), 2);
    cache.removeEntries(kept->objectId());
    EXPECT_EQ(cache.count(), 0);
    cache.addAsset(pdf, kept->objectId());
    library.close();
    EXPECT_EQ(cache.count(), 0);
}
