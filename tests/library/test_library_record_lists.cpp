/*
 * Follows the contact, category and tag lists of a library through the life of its store. A list
 * is null before a package is read, then one lasting object sorted by title, and the tag list is
 * checked to be null again after close. The same steps run for all three through a table of
 * functions. Records are inserted into the library's object context without a save, so the lists
 * have to show pending objects too.
 */
#include "library/quorvel_library.h"

#include "foundation/constants.h"
#include "library/library_fixture.h"
#include "model/schema.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Keeps the arranged order, so comparing the result checks sorting as well as content.
QStringList titles(const ObjectArrayModel* list)
{
    QStringList t;
    for (const ManagedObject* o : list->arrangedObjects())
        t.append(o->textValue(QStringLiteral("title")));
    return t;
}

TEST(LibraryRecordLists, ListTheLiveContactsCategoriesAndTagsByTitleWhileTheStoreIsOpen)
{
    TestPackage package;
    ZRQuorvelLibrary library;
    EXPECT_EQ(library.sendersArrayController(), nullptr) << "no store yet";
    ASSERT_EQ(library.read(package.path, qvLibraryPackageType()), std::nullopt);
    ObjectContext* moc = library.moc();
    // Functions, not pointers, so that a list is first asked for after its records were inserted
    // and can be asked for again to compare the two answers.
    const struct {
        const char* entity;
        std::function<ObjectArrayModel*()> list;
    } lists[] = {
        { "ContactSchema", [&] { return library.sendersArrayController(); } },
        { "CategorySchema", [&] { return library.categoriesArrayController(); } },
        { "TagSchema", [&] { return library.tagsArrayController(); } },
    };
    for (const auto& l : lists) {
        const QString entity = QString::fromLatin1(l.entity);
        // Inserted out of order, so a sorted result cannot come from the order of insertion.
        for (const char* title : { "Zebra", "Apple", "Mango" })
            moc->insertObject(entity)->setValue(QStringLiteral("title"), QString::fromLatin1(title));
        ObjectArrayModel* list = l.list();
        ASSERT_TRUE(list) << l.entity;
        EXPECT_EQ(list, l.list()) << "one list for the library's life";
        EXPECT_EQ(list->entityName(), entity);
        EXPECT_EQ(titles(list), (QStringList { "Apple", "Mango", "Zebra" })) << l.entity;
        // A soft-deleted record leaves the list once the change is processed.
        dynamic_cast<BaseSchema*>(list->arrangedObjects().at(1))->setQvIsDeleted(true);
        moc->processPendingChanges();
        EXPECT_EQ(titles(list), (QStringList { "Apple", "Zebra" })) << l.entity;
    }
    library.close();
    EXPECT_EQ(library.tagsArrayController(), nullptr) << "let go with the store";
}

} // namespace
