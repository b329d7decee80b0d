#include "model/context_helpers.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "store/sqlite_connection.h"
#include "store/store_error.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A store written before the workbook grouping became a number holds it as a flag: 0, 1, or a
// text a hand or an older program wrote. Opening it upgrades each to the grouping it meant.
TEST(StoreMigrations, TheWorkbookGroupingFlagBecomesANumber)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.sqlite"));
    const struct {
        const char* uid;
        const char* stored; // SQL literal
        qint64 expected;
    } cases[] = {
        { "flag-off", "0", 0 },
        { "flag-on", "1", 1 },
        { "text-true", "'true'", 1 },
        { "text-yes", "' YES '", 1 },
        { "text-false", "'false'", 0 },
        { "out-of-range", "7", 0 },
        { "by-contact", "2", 2 },
    };
    {
        auto moc = QuorvelManagedObjectModel::shared().createManagedObjectContext(QUrl::fromLocalFile(path));
        ASSERT_TRUE(moc);
        for (const auto& c : cases)
            LocalSchema::qvCreateRecordWithMoc(moc.get(), QString::fromLatin1(c.uid), QStringLiteral("local"));
        auto* untouched = LocalSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("never-set"), QString());
        ASSERT_NE(untouched, nullptr);
        ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
    }
    {
        SqliteConnection c;
        StoreError error;
        ASSERT_TRUE(c.open(path, error, false));
        for (const auto& row : cases)
            ASSERT_TRUE(c.exec(QStringLiteral("UPDATE \"LocalSchema\" SET \"lExportXLSGrouped\" = %1 WHERE uid = '%2'")
                                   .arg(QString::fromLatin1(row.stored), QString::fromLatin1(row.uid)),
                error));
        ASSERT_TRUE(c.exec(QStringLiteral("UPDATE qv_store_meta SET value = '1' WHERE key = 'model_version'"), error));
    }
    auto moc = QuorvelManagedObjectModel::shared().createManagedObjectContext(QUrl::fromLocalFile(path));
    ASSERT_TRUE(moc);
    for (const auto& c : cases) {
        auto* local = LocalSchema::qvGetRecordWithMoc(moc.get(), QString::fromLatin1(c.uid));
        ASSERT_NE(local, nullptr) << c.uid;
        EXPECT_EQ(local->lExportXLSGrouped(), c.expected) << c.uid;
        EXPECT_EQ(local->value(QStringLiteral("lExportXLSGrouped")).typeId(), QMetaType::LongLong) << c.uid;
    }
    EXPECT_TRUE(LocalSchema::qvGetRecordWithMoc(moc.get(), QStringLiteral("never-set"))
                    ->isAbsent(QStringLiteral("lExportXLSGrouped")));
    // The new values are stored as numbers.
    auto* grouped = LocalSchema::qvGetRecordWithMoc(moc.get(), QStringLiteral("flag-on"));
    grouped->setLExportXLSGrouped(2);
    ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
    EXPECT_EQ(grouped->lExportXLSGrouped(), 2);
}

} // namespace
