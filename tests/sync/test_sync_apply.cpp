// Applying other machines' changes: what a read round leaves behind besides the records themselves
// (the duplicate cache, the default currency of new documents) and values that must come out the
// same on every machine.
#include "library/asset_url.h"
#include "library/library_creation.h"
#include "model/document_tags.h"
#include "model/document_values.h"
#include "sync_machine.h"

namespace {

using SyncApplyTest = SyncSimulationTest;

/// Writes `records` as transaction `index` of `clientId` into the package, as that machine would.
void writeClientFile(const SharedPackage& package, const QString& clientId, qint64 index,
    const std::vector<JsonValue>& records, qint64 time = 1700000000)
{
    const QString path = syncTransactionPath(package.path + QStringLiteral("/transactions/") + clientId, index, ".dat");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::NewOnly));
    file.write(writeTransaction(records, time));
}

/// A document record as an older writer or a converter writes it: no currency member.
JsonValue documentWithoutCurrency(const QString& uid, qint64 version = 1)
{
    return JsonValue(
        JsonObject { { QStringLiteral("_id"), JsonValue(uid) }, { QStringLiteral("_type"), JsonValue("doc") },
            { QStringLiteral("_v"), JsonValue(version) }, { QStringLiteral("title"), JsonValue("Lunch") },
            { QStringLiteral("gross"), JsonValue(Decimal::fromString(u"12.50").value()) } });
}

JsonValue settingsCurrency(const QString& code, qint64 version)
{
    return JsonValue(JsonObject { { QStringLiteral("_id"), JsonValue(SettingsSchema::kUid) },
        { QStringLiteral("_type"), JsonValue("settings") }, { QStringLiteral("_v"), JsonValue(version) },
        { QStringLiteral("sCurrency"), JsonValue(code) } });
}

QString assetOf(const QByteArray& content)
{
    return assetUrlFromAssetInfo(clientIdStartingWith('q'), 1, assetInfoFromData(content, QStringLiteral("a.pdf"), {}));
}

} // namespace

TEST_F(SyncApplyTest, TheDuplicateCacheKnowsTheLibrarysFilesAfterReopeningAndOnAFreshMachine)
{
    const QString kept = assetOf("kept pdf");
    const QString original = assetOf("kept scan");
    const QString deleted = assetOf("deleted pdf");
    Machine a(package, clientIdStartingWith('a'));
    auto* doc = DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("d"), QStringLiteral("Invoice"));
    doc->setAsset(kept);
    doc->setAssetOriginal(original);
    auto* gone = DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("gone"), QStringLiteral("Old"));
    gone->setAsset(deleted);
    a.commit();
    gone->setDeleted_(true);
    a.commit();

    a.reopen();
    Machine fresh(package);
    for (Machine* machine : { &a, &fresh }) {
        const DuplicateCache& cache = machine->library->duplicatesCache();
        const auto holder = [&](const QString& asset) -> ManagedObject* {
            const std::optional<ObjectId> id = cache.objectIdForKey(*DuplicateCache::contentKey(asset));
            return id ? machine->moc()->existingObject(*id) : nullptr;
        };
        DocumentSchema* document = machine->document(QStringLiteral("d"));
        EXPECT_EQ(holder(kept), document);
        EXPECT_EQ(holder(original), document);
        // The same file under another name and index is a duplicate; a deleted document's is not.
        EXPECT_EQ(holder(assetOf("kept pdf")), document);
        EXPECT_FALSE(cache.objectIdForKey(*DuplicateCache::contentKey(deleted)));
        EXPECT_EQ(cache.count(), 2);
    }
}

TEST_F(SyncApplyTest, EmptyTaxLinesAndTagsEndTheSameOnEveryMachine)
{
    Machine a(package, clientIdStartingWith('a'));
    Machine b(package, clientIdStartingWith('b'));
    Machine c(package, clientIdStartingWith('c'));
    auto* taxed = DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("taxed"), QStringLiteral("Taxed"));
    qvSetTaxDetailWithPercent(*taxed, 19, Decimal::fromString(u"3.80"));
    qvSetTaxDetailWithPercent(*taxed, 7, Decimal::fromString(u"0.70"));
    // A new document whose tax was set to none, and whose one tag was turned off, holds empty
    // objects, not no values.
    auto* untaxed = DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("untaxed"), QStringLiteral("Free"));
    setTaxForRate(*untaxed, std::nullopt, 19);
    qvSetTag(*untaxed, QStringLiteral("t1"), false);
    a.commit();
    ASSERT_EQ(untaxed->taxDetailsJson(), QByteArray("{}"));
    ASSERT_EQ(untaxed->tagsJson(), QByteArray("{}"));
    b.sync();
    c.sync();
    EXPECT_EQ(b.dump(), a.dump());

    // B removes one line, C the other (the last one from C's view once B's change is in).
    qvSetTaxDetailWithPercent(*b.document(QStringLiteral("taxed")), 7, std::nullopt);
    b.commit();
    c.sync();
    qvSetTaxDetailWithPercent(*c.document(QStringLiteral("taxed")), 19, std::nullopt);
    c.commit();
    ASSERT_EQ(c.document(QStringLiteral("taxed"))->taxDetailsJson(), QByteArray("{}"));
    for (Machine* m : { &a, &b, &a, &b })
        m->sync();
    for (Machine* m : { &a, &b, &c }) {
        EXPECT_TRUE(qvTaxDetailsList(*m->document(QStringLiteral("taxed"))).isEmpty());
        EXPECT_EQ(m->dump(), c.dump());
    }

    Machine fresh(package);
    EXPECT_EQ(fresh.dump(), c.dump());
}

TEST_F(SyncApplyTest, NewDocumentsOfTheFirstRoundTakeTheLibrarysCurrency)
{
    // The library was made in EUR; a later change made it CHF; documents without a currency
    // member come from a client read before the one holding the settings.
    const QString early = clientIdStartingWith('a');
    const QString changer = clientIdStartingWith('c');
    const QString creator = clientIdStartingWith('z');
    writeClientFile(package, early, 0, { documentWithoutCurrency(QStringLiteral("before")) });
    std::vector<JsonValue> created = initialChanges(QStringLiteral("EUR"), {});
    created.push_back(documentWithoutCurrency(QStringLiteral("with"), 0));
    ASSERT_TRUE(transactionWriteInitalChanges(package.path, package.workspaceId, creator, created));
    writeClientFile(package, changer, 0, { settingsCurrency(QStringLiteral("CHF"), 1) });

    Machine fresh(package);
    for (const char* uid : { "before", "with" }) {
        ASSERT_TRUE(fresh.document(QLatin1String(uid))) << uid;
        EXPECT_EQ(fresh.document(QLatin1String(uid))->currencyCode(), QStringLiteral("CHF")) << uid;
        EXPECT_TRUE(isDefaultCurrency(*fresh.document(QLatin1String(uid)))) << uid;
    }
    EXPECT_EQ(DocumentSchema::defaultCurrencyCode(fresh.moc()), QStringLiteral("CHF"));

    // Reopened, the machine knows its currency from its store before the first round reads more.
    fresh.library->close();
    ASSERT_EQ(fresh.library->currency(), QStringLiteral("USD"));
    fresh.library.reset();
    writeClientFile(package, early, 1, { documentWithoutCurrency(QStringLiteral("later")) });
    fresh.reopen();
    ASSERT_TRUE(fresh.document(QStringLiteral("later")));
    EXPECT_EQ(fresh.document(QStringLiteral("later"))->currencyCode(), QStringLiteral("CHF"));
}
