/*
 * Checks that a list model built with a fixed base predicate keeps soft-deleted records out,
 * whatever filter is set on top of it. The model loads once from the main context and then follows
 * the change sets that processPendingChanges() sends out, so later edits show up without a save or
 * a reload.
 */
#include "store_test_model.h"

#include "store/object_array_model.h"

#include <QAbstractItemModelTester>

namespace {

using ObjectArrayModelTest = StoreFixture;

TEST_F(ObjectArrayModelTest, NeverShowsSoftDeletedRecordsWhateverItsFilter)
{
    for (const char* u : { "b", "a", "c" })
        doc(*main, QString::fromLatin1(u), QStringLiteral("T ") + QString::fromLatin1(u));
    doc(*main, QStringLiteral("gone"), QStringLiteral("T gone"))->setValue(QStringLiteral("deleted_"), true);
    ASSERT_TRUE(main->save());
    const Predicate live = Predicate::notEqual("deleted_", true);
    ObjectArrayModel arrayModel(main.get(), QStringLiteral("Doc"), live, {}, { { QStringLiteral("uid"), true } });
    // The tester checks the model's consistency at each change it signals and aborts on a breach.
    // Declared after the model, it is destroyed before it.
    QAbstractItemModelTester tester(&arrayModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
    arrayModel.forceLoad();
    EXPECT_EQ(uids(arrayModel.arrangedObjects()), (QStringList { "a", "b", "c" }));
    EXPECT_EQ(arrayModel.data(arrayModel.index(0, 0)).toString(), QStringLiteral("T a"));

    // The second filter asks for exactly what the base predicate excludes, and the third matches
    // "T gone" by its title. Only the combination with the base predicate keeps the record out.
    for (const Predicate& filter :
        { Predicate(), Predicate::equal("deleted_", true),
            Predicate::compare("title", Predicate::Op::BeginsWith, QStringLiteral("t"), Predicate::CaseInsensitive) }) {
        arrayModel.setFilterPredicate(filter);
        EXPECT_FALSE(uids(arrayModel.arrangedObjects()).contains(QStringLiteral("gone")))
            << filter.toString().toStdString();
    }
    // A record soft-deleted after loading leaves the list with the next change set.
    arrayModel.setFilterPredicate({});
    main->fetch(FetchRequest(QStringLiteral("Doc"), Predicate::equal("uid", QStringLiteral("a"))))
        ->front()
        ->setValue(QStringLiteral("deleted_"), true);
    main->processPendingChanges();
    EXPECT_EQ(uids(arrayModel.arrangedObjects()), (QStringList { "b", "c" }));
    // With "a" gone the list holds b and c; "d" is not soft-deleted, so it joins them and makes
    // three rows.
    doc(*main, QStringLiteral("d"));
    main->processPendingChanges();
    EXPECT_EQ(arrayModel.rowCount(), 3);
}

} // namespace
