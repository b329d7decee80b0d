/*
 * Runs generateFakeData with a lambda in place of the script and reads back from disk what it
 * wrote. The lambda records the arguments it is given and returns a prepared result, so both
 * directions of the exchange can be checked. The package is followed from its info file to the
 * creating client's first transaction, and results without a usable item list must leave nothing
 * behind.
 */
#include "file_fixture.h"

#include "library/demo_workspaces.h"
#include "library/library_creation.h"
#include "library/sync_info_file.h"
#include "sync/demo_library_generation.h"
#include "sync/transaction.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Members are initialised in declaration order, so dir must stay above path, which is built from
// it. The constructor body runs last and creates the package folder before any generation starts.
// The application settings outlive the temporary folder, so the destructor removes the key;
// otherwise one run would leak into the next.
struct DemoPackage {
    DemoPackage() { QDir().mkpath(path); }
    ~DemoPackage() { QSettings().remove(QStringLiteral("DemoWorkspacesGenerated")); }
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Demo.quorvel"));
    TaxRateMap rates { { qvKeyForTaxRate(8.1), TaxRate(8.1) }, { qvKeyForTaxRate(2.6), TaxRate(2.6) } };
};

QVariantMap record(const char* id, const char* type)
{
    return { { QStringLiteral("_id"), QString::fromLatin1(id) }, { QStringLiteral("_type"), QString::fromLatin1(type) },
        { QStringLiteral("title"), QStringLiteral("demo") } };
}

TEST(DemoLibraryGeneration, TheScriptsRecordsFollowTheSettingsInTheFirstTransaction)
{
    DemoPackage demo;
    QVariantList arguments;
    // Only "items" adds records to the transaction. "pdf" and "other" are there to show that the
    // saved copy of the result keeps every key.
    const QVariantMap result { { QStringLiteral("items"),
                                   QVariantList { record("demo-contact", "contact"), record("demo-doc", "doc") } },
        { QStringLiteral("pdf"),
            QVariantList { QVariantMap { { QStringLiteral("id"), QStringLiteral("demo-doc") } } } },
        { QStringLiteral("other"), 7 } };
    const std::vector<JsonValue> changes = initialChanges(QStringLiteral("CHF"), demo.rates);
    ASSERT_TRUE(generateFakeData(
        demo.path, QStringLiteral("CHF"), demo.rates, changes, QStringLiteral("de"), [&](const QVariantList& given) {
            arguments = given;
            return std::optional<QVariantMap>(result);
        }));

    ASSERT_EQ(arguments.size(), 4);
    EXPECT_EQ(arguments[0].toLongLong(), 250);
    EXPECT_EQ(arguments[1].toString(), QStringLiteral("de"));
    QList<double> rates;
    for (const QVariant& r : arguments[2].toList())
        rates.append(r.toDouble());
    // The position of a rate in the list is not part of the contract, so the values are sorted
    // before the comparison.
    std::sort(rates.begin(), rates.end());
    EXPECT_EQ(rates, QList<double>({ 2.6, 8.1 }));
    EXPECT_EQ(arguments[3].toString(), QStringLiteral("CHF"));

    const std::optional<SyncInfoFile> info = readInfoFile(demo.path);
    ASSERT_TRUE(info);
    EXPECT_TRUE(isDemoWorkspaceGeneratedHere(info->workspaceId));
    const std::optional<SyncTransaction> first = readTransaction(
        contentOf(demo.path + QStringLiteral("/transactions/") + info->createClientId + QStringLiteral("/1/0.dat")));
    ASSERT_TRUE(first);
    // Two initial changes plus two items make 4, so the script's records begin at index 2, in the
    // order the script gave them.
    ASSERT_EQ(first->changes.size(), 4u);
    EXPECT_EQ(first->changes[0][QStringLiteral("_id")], changes[0][QStringLiteral("_id")]); // the shared settings
    EXPECT_EQ(first->changes[0][QStringLiteral("sCurrency")].toString(), QStringLiteral("CHF"));
    EXPECT_EQ(first->changes[2][QStringLiteral("_id")].toString(), QStringLiteral("demo-contact"));
    EXPECT_EQ(first->changes[3][QStringLiteral("_id")].toString(), QStringLiteral("demo-doc"));
    EXPECT_TRUE(QDir(demo.path + QStringLiteral("/assets/") + info->createClientId).exists());

    const std::optional<JsonValue> fake = JsonValue::parse(contentOf(demo.path + QStringLiteral("/fake.json")));
    ASSERT_TRUE(fake);
    EXPECT_EQ(*fake, JsonValue::fromVariant(result));
}

TEST(DemoLibraryGeneration, NoUsableResultLeavesNoPackage)
{
    const struct {
        const char* name;
        std::optional<QVariantMap> result;
    } cases[] = {
        { "no result", std::nullopt },
        { "no items", QVariantMap { { QStringLiteral("pdf"), QVariantList() } } },
        { "items that are no list", QVariantMap { { QStringLiteral("items"), QStringLiteral("x") } } },
    };
    for (const auto& c : cases) {
        // A new package for each case also clears the settings key between cases.
        DemoPackage demo;
        EXPECT_FALSE(generateFakeData(demo.path, QStringLiteral("EUR"), demo.rates,
            initialChanges(QStringLiteral("EUR"), demo.rates), QStringLiteral("en"),
            [&](const QVariantList&) { return c.result; }))
            << c.name;
        // The constructor had already made this folder, so a failed generation has to remove it,
        // not merely refrain from creating it.
        EXPECT_FALSE(QFileInfo::exists(demo.path)) << c.name;
        EXPECT_FALSE(QSettings().contains(QStringLiteral("DemoWorkspacesGenerated"))) << c.name;
    }
}

} // namespace
