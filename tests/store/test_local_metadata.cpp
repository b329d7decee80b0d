#include "store_test_model.h"

namespace {

using LocalMetadataTest = StoreFixture;

const QString kKey = QStringLiteral("positions");

TEST_F(LocalMetadataTest, TravelsWithAChildsRecordsAndCommitsWithTheMainSave)
{
    EXPECT_FALSE(main->storedMetadata(kKey));
    ObjectContext child(main.get());
    doc(child, QStringLiteral("c1"), QStringLiteral("applied"));
    child.setPendingMetadata(kKey, QStringLiteral("{\"a\":1}"));
    ASSERT_TRUE(child.save());
    EXPECT_FALSE(child.hasChanges());
    // In the parent now, not yet in the file.
    EXPECT_FALSE(main->storedMetadata(kKey));
    ASSERT_TRUE(main->save());
    EXPECT_EQ(main->storedMetadata(kKey), QStringLiteral("{\"a\":1}"));
    EXPECT_EQ(child.storedMetadata(kKey), QStringLiteral("{\"a\":1}"));

    // A later value replaces it; a save of metadata alone writes it too, and it survives reopening.
    main->setPendingMetadata(kKey, QStringLiteral("{\"a\":2}"));
    EXPECT_TRUE(main->hasChanges());
    ASSERT_TRUE(main->save());
    EXPECT_FALSE(main->hasChanges());
    openMain();
    EXPECT_EQ(main->storedMetadata(kKey), QStringLiteral("{\"a\":2}"));
    EXPECT_EQ(*main->count(FetchRequest(QStringLiteral("Doc"))), 1);
}

TEST_F(LocalMetadataTest, AFailedSaveCommitsNeitherRecordsNorMetadataAndKeepsBothPending)
{
    doc(*main, QStringLiteral("same"));
    ASSERT_TRUE(main->save());
    ObjectContext child(main.get());
    doc(child, QStringLiteral("same")); // breaks the unique uid index
    child.setPendingMetadata(kKey, QStringLiteral("7"));
    ASSERT_TRUE(child.save());
    StoreError error;
    EXPECT_FALSE(main->save(&error));
    EXPECT_EQ(error.code, StoreError::UniqueConstraint);
    EXPECT_FALSE(main->storedMetadata(kKey));
    EXPECT_TRUE(main->hasChanges());

    // Once the records can be written, the pending value goes with them.
    const auto clash = main->fetch(FetchRequest(QStringLiteral("Doc")));
    for (ManagedObject* o : *clash) {
        if (o->objectId().isTemporary())
            o->setValue(QStringLiteral("uid"), QStringLiteral("other"));
    }
    ASSERT_TRUE(main->save());
    EXPECT_EQ(main->storedMetadata(kKey), QStringLiteral("7"));
}

} // namespace
