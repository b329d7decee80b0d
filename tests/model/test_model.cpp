/*
 * Exercises the record model against a real SQLite file in a temporary folder. Each test gets a
 * new context with an environment attached, creates records through the schema classes and then
 * checks lookups, soft deletion, change notices, saving, child contexts, list controllers or the
 * settings singletons. Failures are expected to come back as a false, null or zero result plus a
 * log line, so several tests read the captured log next to the return value. Many checks depend on
 * the order of the steps, since defaults are filled in at insertion and some setters save at once.
 */
#include "foundation/log.h"
#include "log_capture.h"
#include "model/context_helpers.h"
#include "model/library_environment.h"
#include "model/schema.h"
#include "model/settings_schema.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        moc = QuorvelManagedObjectModel::shared().createManagedObjectContext(QUrl::fromLocalFile(path()));
        ASSERT_TRUE(moc);
        // New source records take this id as their did, and the title of the per-device settings
        // contains it.
        environment->setDeviceId(QStringLiteral("device0000000000000000000a"));
        // The fixture keeps its own pointer to the same environment, so a test can still change
        // it, as InsertionDefaults does with the currency.
        moc->setEnvironment(environment);
    }
    QString path() const { return dir.filePath(QStringLiteral("library.sqlite")); }
    // Declared before the context so that it is destroyed after it: members go in reverse order,
    // and the database should be closed before its folder is removed.
    QTemporaryDir dir;
    std::shared_ptr<ZRLibraryEnvironment> environment = std::make_shared<ZRLibraryEnvironment>();
    std::unique_ptr<ObjectContext> moc;
};

TEST_F(ModelTest, InsertionDefaults)
{
    // Must precede the insertion, because the record takes the default currency when it is
    // created.
    environment->setDefaultCurrencyCode(QStringLiteral("EUR"));
    DocumentSchema* d = DocumentSchema::qvCreateRecordWithMoc(moc.get());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->uid().size(), 26);
    EXPECT_EQ(d->title(), QString(""));
    // The comparison above would also accept a null string, so this line is what proves the title
    // is empty but set.
    EXPECT_FALSE(d->title().isNull());
    EXPECT_TRUE(d->dateCreated().isValid());
    EXPECT_EQ(d->dateCreated(), d->dateUpdated());
    EXPECT_EQ(d->currencyCode(), QStringLiteral("EUR"));
    for (const char* key : { "busy", "archived", "star", "credit", "confirmed", "ocr", "deleted_" })
        EXPECT_EQ(d->value(QString::fromLatin1(key)), QVariant(false)) << key;
    // An amount has no default: a new document has no gross at all, which differs from a gross of
    // zero.
    EXPECT_TRUE(d->isAbsent(QStringLiteral("gross")));

    TagSchema* t = TagSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("fixed"), QStringLiteral("Red"));
    EXPECT_EQ(t->uid(), QStringLiteral("fixed"));
    EXPECT_EQ(t->title(), QStringLiteral("Red"));
    EXPECT_TRUE(t->isAbsent(QStringLiteral("currencyCode"))); // not a document attribute
    SourceSchema* s = SourceSchema::qvCreateRecordWithMoc(moc.get());
    EXPECT_EQ(s->did(), QStringLiteral("device0000000000000000000a"));
    ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
}

TEST_F(ModelTest, LookupsFoldTitlesSkipSoftDeletedRecordsAndMatchLiterally)
{
    for (const char* title : { "Müller", "Café", "Café Müller", "x' OR '1'='1" })
        ContactSchema::qvCreateRecordWithMoc(moc.get(), QString(), QString::fromUtf8(title));
    ContactSchema* hidden
        = ContactSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("hidden"), QStringLiteral("Hidden"));
    hidden->setQvIsDeleted(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
    struct Case {
        const char* query;
        const char* expected; // nullptr: none
    };
    // Case and accents are folded on both sides, so "cafe muller" finds "Café Müller". The whole
    // title must match, which is why "Mull" finds nothing, and quotes are ordinary characters, so
    // a query that looks like SQL finds only a title with that same text.
    const Case cases[] = {
        { "MÜLLER", "Müller" },
        { "Cafe", "Café" },
        { "cafe muller", "Café Müller" },
        { "CAFÉ", "Café" },
        { "Hidden", nullptr },
        { "x' OR '1'='1", "x' OR '1'='1" },
        { "' OR 1=1 --", nullptr },
        { "Mull", nullptr },
    };
    for (const Case& c : cases) {
        ContactSchema* found = ContactSchema::qvGetRecordWithMocTitle(moc.get(), QString::fromUtf8(c.query));
        if (c.expected) {
            // Fatal, because the next line dereferences the record.
            ASSERT_TRUE(found) << c.query;
            EXPECT_EQ(found->title(), QString::fromUtf8(c.expected)) << c.query;
        } else {
            EXPECT_FALSE(found) << c.query;
        }
    }
    // The lookup by uid skips soft-deleted records just as the one by title does. An empty uid or
    // a null context gives null instead of an error.
    EXPECT_FALSE(ContactSchema::qvGetRecordWithMoc(moc.get(), QStringLiteral("hidden")));
    EXPECT_FALSE(ContactSchema::qvGetRecordWithMoc(moc.get(), QString()));
    EXPECT_FALSE(ContactSchema::qvGetRecordWithMoc(nullptr, QStringLiteral("hidden")));
    // The base entity looks across every entity; a class lookup only in its own.
    TagSchema* tag = TagSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("tag1"));
    EXPECT_EQ(BaseSchema::qvGetRecordWithMoc(moc.get(), QStringLiteral("tag1")), tag);
    EXPECT_FALSE(ContactSchema::qvGetRecordWithMoc(moc.get(), QStringLiteral("tag1")));
}

TEST_F(ModelTest, DeletingAContactDetachesItsDocuments)
{
    ContactSchema* c = ContactSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("c1"));
    CategorySchema* cat = CategorySchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("k1"));
    DocumentSchema* linked = DocumentSchema::qvCreateRecordWithMoc(moc.get());
    DocumentSchema* deletedLinked = DocumentSchema::qvCreateRecordWithMoc(moc.get());
    DocumentSchema* other = DocumentSchema::qvCreateRecordWithMoc(moc.get());
    // Documents refer to contacts and categories by uid text, so the value c2 below can be set
    // although no such contact exists.
    linked->setContact(QStringLiteral("c1"));
    linked->setCategory(QStringLiteral("k1"));
    deletedLinked->setContact(QStringLiteral("c1"));
    deletedLinked->setQvIsDeleted(true);
    other->setContact(QStringLiteral("c2"));
    ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
    // Setting the flag through this setter also archives the contact and clears the reference in
    // each document that names its uid, soft-deleted ones included. The document that names c2 and
    // the category of the linked one stay as they were.
    c->setQvIsDeleted(true);
    EXPECT_TRUE(c->archived());
    EXPECT_TRUE(linked->isAbsent(QStringLiteral("contact")));
    EXPECT_TRUE(deletedLinked->isAbsent(QStringLiteral("contact")));
    EXPECT_EQ(other->contact(), QStringLiteral("c2"));
    EXPECT_EQ(linked->category(), QStringLiteral("k1"));
    // Restoring is not a full undo: the contact leaves the archive, but the documents stay
    // detached, as their reference was cleared and not merely hidden.
    c->setQvIsDeleted(false);
    EXPECT_FALSE(c->archived());
    EXPECT_TRUE(linked->isAbsent(QStringLiteral("contact")));
    cat->setQvIsDeleted(true);
    EXPECT_TRUE(linked->isAbsent(QStringLiteral("category")));
}

TEST_F(ModelTest, PrimitiveSettersAnnounceOnlyRealChanges)
{
    DocumentSchema* d = DocumentSchema::qvCreateRecordWithMoc(moc.get());
    // Set before the observer is added, so this change does not appear among the notices.
    d->setReference(QStringLiteral("R1"));
    QStringList notices;
    // The observer is called twice for a change, first with did false before the value is replaced
    // and then with true afterwards.
    moc->addValueObserver([&](ManagedObject*, const QString& key, bool did) {
        notices.append((did ? QStringLiteral("did:") : QStringLiteral("will:")) + key);
    });
    d->setKVOPrimitiveValue(QStringLiteral("R1"), QStringLiteral("reference"));
    // The gross is absent already, so storing a null value is no change and must stay unannounced,
    // like the equal text above.
    d->setKVOPrimitiveValue(QVariant(), QStringLiteral("gross"));
    EXPECT_TRUE(notices.isEmpty());
    d->setKVOPrimitiveValue(QStringLiteral("R2"), QStringLiteral("reference"));
    EXPECT_EQ(notices, (QStringList { "will:reference", "did:reference" }));
    d->setSilentPrimitiveValue(QStringLiteral("R3"), QStringLiteral("reference"));
    // Still the two notices from R2: the silent setter stores R3 without telling observers.
    EXPECT_EQ(notices.size(), 2);
    EXPECT_EQ(d->reference(), QStringLiteral("R3"));
    LogCapture logs;
    // An unknown key is logged and otherwise ignored; the caller gets no exception.
    d->setKVOPrimitiveValue(1, QStringLiteral("noSuchKey"));
    EXPECT_EQ(logs.startingWith(QStringLiteral("exception for setKVOPrimitiveValue. key=noSuchKey")).size(), 1);
}

TEST_F(ModelTest, DefaultDocumentTypeIsMadeOnce)
{
    DocumentTypeSchema* t = defaultDocumentType(moc.get());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->uid(), kDefaultDocumentTypeUid);
    EXPECT_EQ(t->name(), QStringLiteral("document"));
    EXPECT_EQ(t->title(), QStringLiteral("documenttype.default"));
    // With the title changed, the second call can find the record only by something else, such as
    // its fixed uid. A lookup by title would miss it and create a second one.
    t->setTitle(QStringLiteral("Renamed"));
    ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
    EXPECT_EQ(defaultDocumentType(moc.get()), t);
    EXPECT_EQ(qvCount(moc.get(), DocumentTypeSchema::schemaEntityName()), 1);
}

TEST_F(ModelTest, AttributeNameTable)
{
    const auto& keys = schemaKeysByName();
    EXPECT_EQ(keys.size(), 8);
    // The base has no entry of its own, because its eleven keys are repeated at the front of the
    // other lists.
    EXPECT_FALSE(keys.contains(QStringLiteral("BaseSchema")));
    const QStringList base = { "archived", "dateCreated", "dateUpdated", "deleted_", "name", "notes", "syncHistory_",
        "syncTime_", "title", "type", "uid" };
    // The numbers count only the keys a class adds after the eleven shared ones, so DocumentSchema
    // has 11 + 29 = 40 in all. Adding an attribute means raising the number here.
    const std::pair<const char*, int> sizes[]
        = { { "DocumentSchema", 29 }, { "ContactSchema", 1 }, { "CategorySchema", 0 }, { "TagSchema", 0 },
              { "DocumentTypeSchema", 1 }, { "SourceSchema", 6 }, { "SettingsSchema", 32 }, { "LocalSchema", 23 } };
    for (const auto& [entity, own] : sizes) {
        const QStringList k = keys.value(QString::fromLatin1(entity));
        EXPECT_EQ(k.size(), 11 + own) << entity;
        EXPECT_EQ(k.mid(0, 11), base) << entity;
    }
    // Index 11 is the first position after the shared keys 0 to 10.
    EXPECT_EQ(keys.value("DocumentSchema")[11], QStringLiteral("amount"));
    EXPECT_EQ(keys.value("DocumentSchema").last(), QStringLiteral("urlString"));
    EXPECT_EQ(keys.value("SettingsSchema")[11], QStringLiteral("sCurrency"));
    EXPECT_EQ(keys.value("SettingsSchema").last(), QStringLiteral("sTemplateReference"));
    EXPECT_EQ(keys.value("LocalSchema").last(), QStringLiteral("lTemplate"));
}

TEST_F(ModelTest, SaveCountAndOpeningErrorsAreLoggedNotRaised)
{
    EXPECT_TRUE(qvSaveAndHandleError(moc.get())); // nothing to save
    SettingsSchema* s = SettingsSchema::qvCreateRecordWithMoc(moc.get());
    // Two values that their attributes do not accept, set on one record: the setters take them
    // without complaint, and only the save rejects them.
    s->setValue(QStringLiteral("sFeaturePages"), 70000);
    s->setValue(QStringLiteral("sJournalViewPerYear"), QStringLiteral("yearly"));
    {
        LogCapture logs;
        EXPECT_FALSE(qvSaveAndHandleError(moc.get()));
        // One detailed line for each bad value, but a single domain line for the failed save as a
        // whole.
        EXPECT_EQ(logs.startingWith(QStringLiteral("CoreData detailed error: ")).size(), 2);
        EXPECT_EQ(logs.startingWith(QStringLiteral("CoreData error domain: ")).size(), 1);
        // A failed save keeps the changes pending, so the caller can correct the values and save
        // again, or discard them.
        EXPECT_TRUE(moc->hasChanges());
    }
    {
        LogCapture logs;
        // A failed count also returns 0, so the result alone cannot tell an error from an empty
        // table; the log line can.
        EXPECT_EQ(qvCount(moc.get(), QStringLiteral("DocumentSchema"), Predicate::equal("nokey", 1)), 0);
        EXPECT_EQ(logs.startingWith(QStringLiteral("CoreData error domain: ")).size(), 1);
        EXPECT_FALSE(qvFetch(moc.get(), QStringLiteral("NoSuchEntity")));
    }
    const QString text = dir.filePath(QStringLiteral("text.sqlite"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Without the header of an SQLite database the file cannot be opened as a store, although it
    // exists and is readable.
    f.write(QByteArray(4096, 'x'));
    f.close();
    LogCapture logs;
    // Starts with a different error, so the check below proves that the call wrote its own.
    CoreDataError error = CoreDataError::missingModel;
    EXPECT_FALSE(QuorvelManagedObjectModel::shared().createManagedObjectContext(QUrl::fromLocalFile(text), &error));
    EXPECT_EQ(error, CoreDataError::problemsWithStore);
    EXPECT_EQ(logs.startingWith(QStringLiteral("Error adding persistent store: ")).size(), 1);
}

TEST_F(ModelTest, SaveToParentReachesParentAndFileAndIdsResolve)
{
    auto child = qvPrivateMOC(moc.get());
    DocumentSchema* d = DocumentSchema::qvCreateRecordWithMoc(child.get(), QStringLiteral("doc1"));
    d->setGross(Decimal::fromString(u"12.30"));
    // One call carries the change through the parent into the file: the parent has nothing left to
    // save, and a second context opened on the same path counts the document.
    child->qvSaveToParent();
    EXPECT_FALSE(moc->hasChanges());
    DocumentSchema* inMain = DocumentSchema::qvGetRecordWithMoc(moc.get(), QStringLiteral("doc1"));
    ASSERT_TRUE(inMain);
    // The trailing zero of 12.30 is not kept in the text form, so comparing amounts as text needs
    // the shortened form.
    EXPECT_EQ(inMain->gross()->toString(), QStringLiteral("12.3"));
    auto reopened = QuorvelManagedObjectModel::shared().createManagedObjectContext(QUrl::fromLocalFile(path()));
    EXPECT_EQ(qvCount(reopened.get(), QStringLiteral("DocumentSchema")), 1);
    // Takes a URI text and an object id in the same list. Both name one record, and the result
    // holds it twice, so duplicates are kept and not merged.
    const QList<ManagedObject*> found
        = qvObjectsWithIDs(moc.get(), { inMain->uriText(), QVariant::fromValue(inMain->objectId()) });
    EXPECT_EQ(found, (QList<ManagedObject*> { inMain, inMain }));
}

TEST_F(ModelTest, ArrayControllerHidesSoftDeletedRecordsWhateverTheFilter)
{
    TagSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("t1"), QStringLiteral("Blue"));
    TagSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("t2"), QStringLiteral("Amber"));
    TagSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("t3"), QStringLiteral("Gone"))->setQvIsDeleted(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
    // The second filter asks for deleted records outright and must still show none, since the
    // controller's own condition applies on top of the caller's.
    for (const Predicate& filter :
        { Predicate(), Predicate::equal("deleted_", true), Predicate::notEqual("title", QStringLiteral("Blue")) }) {
        auto controller = arrayControllerWithMoc(
            moc.get(), TagSchema::schemaEntityName(), filter, { { QStringLiteral("title"), true } });
        // Qt's tester checks that the model keeps the rules of item models, and in this mode a
        // violation aborts the run.
        QAbstractItemModelTester tester(controller.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        for (ManagedObject* o : controller->arrangedObjects())
            EXPECT_FALSE(o->flagValue(QStringLiteral("deleted_")));
        if (filter.isEmpty()) {
            // Blue was created first, so Amber in the first row shows that the ascending sort by
            // title is applied.
            EXPECT_EQ(controller->data(controller->index(0, 0)).toString(), QStringLiteral("Amber"));
        }
    }
}

TEST_F(ModelTest, SettingsSingletonsAndTheirAccessors)
{
    int saves = 0;
    // Connected before the singleton is first requested, so the save made by its creation is
    // counted.
    QObject::connect(moc.get(), &ObjectContext::didSave, [&](const ChangeSet&) { ++saves; });
    SettingsSchema* shared = SettingsSchema::qvSingletonWithMoc(moc.get());
    ASSERT_TRUE(shared);
    EXPECT_EQ(SettingsSchema::qvSingletonWithMoc(moc.get()), shared);
    // The first call creates the record and saves it; the second finds it and has nothing to save.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(shared->uid(), QStringLiteral("00000000000000000000000001"));
    EXPECT_EQ(shared->title(), QStringLiteral("Shared settings"));
    LocalSchema* local = LocalSchema::qvSingletonWithMoc(moc.get());
    EXPECT_EQ(LocalSchema::qvSingletonWithMoc(moc.get()), local);
    EXPECT_EQ(local->title(), QStringLiteral("Per device settings for device0000000000000000000a"));

    // Nothing stored, zero and a negative number are all treated as unset, so the getters answer
    // with their defaults of 3 and 1 whichever of them is stored.
    for (const QVariant& stored : { QVariant(), QVariant(0), QVariant(-2) }) {
        shared->setValue(QStringLiteral("sFeaturePages"), stored);
        shared->setValue(QStringLiteral("sJournalViewPerYear"), stored);
        EXPECT_EQ(shared->qvFeaturePages(), 3);
        EXPECT_EQ(shared->qvJournal(), 1);
        EXPECT_EQ(shared->qvFinancialYearMonth(), 1);
    }
    shared->setQvJournal(3);
    // The save covers the whole context, including the values the loop above left pending, so
    // calling such a setter also commits unrelated edits.
    EXPECT_FALSE(moc->hasChanges()); // the number setters save at once
    EXPECT_EQ(shared->qvJournal(), 3);

    shared->setQvTaxRates(
        { { QStringLiteral("19"), { 19 } }, { QStringLiteral("7"), { 7 } }, { QStringLiteral("7.5"), { 7.5 } } });
    // The keys are in text order, which puts "19" before "7" and "7.5". The list of rates below is
    // sorted as numbers instead and gives 7, 7.5, 19.
    EXPECT_EQ(QString::fromUtf8(shared->sTaxRatesJson()),
        QStringLiteral("{\"19\":{\"rate\":19},\"7\":{\"rate\":7},\"7.5\":{\"rate\":7.5}}"));
    EXPECT_EQ(shared->qvTaxRatesList(), (QList<double> { 7, 7.5, 19 }));
    shared->setSTaxRatesJson(QByteArray("[{\"rate\":19},{\"rate\":7},{\"rate\":7}]")); // the older list form
    // The list form has no keys, so each rate becomes its own: the entry with rate 19 is found
    // under "19".
    EXPECT_EQ(shared->qvTaxRates().value(QStringLiteral("19")).rate, 19);
    {
        LogCapture logs;
        shared->setSTaxRatesJson(QByteArray("not json"));
        // Starts as the opposite of the expected answer, so a call that never wrote it would be
        // noticed.
        bool decoded = true;
        // Unreadable text gives an empty map as well, so a caller who must tell it from having no
        // rates needs the decoded flag.
        EXPECT_TRUE(shared->qvTaxRates(&decoded).isEmpty());
        EXPECT_FALSE(decoded);
        EXPECT_EQ(logs.startingWith(QStringLiteral("Error decoding tax rates: ")).size(), 1);
    }
    shared->setSTaxRatesJson(QByteArray());
    EXPECT_TRUE(shared->qvTaxRatesList().isEmpty());
    bool decoded = false;
    shared->qvTaxRates(&decoded);
    EXPECT_TRUE(decoded) << "a missing list is an empty one";

    // The comment and the comma after the last entry are not valid in strict JSON, but this reader
    // accepts both and finds two entries.
    local->setLExportColumns(QStringLiteral("[\"date\", \"gross\", // the amount\n]"));
    const auto columns = local->qvExportColumns();
    ASSERT_TRUE(columns);
    EXPECT_EQ(columns->toArray().size(), 2u);
    local->setLReportColumns(QStringLiteral("[1, 2"));
    // The tolerance has limits: an array that is never closed gives no value at all, not the
    // entries read so far.
    EXPECT_FALSE(local->qvReportColumns());
    local->setQvReportColumns(QVariantList { QStringLiteral("title"), 2 });
    EXPECT_EQ(local->lReportColumns(), QStringLiteral("[\"title\",2]"));
    // A list holding a date is not stored, and the text written just before goes too: the
    // attribute ends up absent and does not keep the old columns.
    local->setQvReportColumns(QVariantList { QDateTime::currentDateTime() });
    EXPECT_TRUE(local->isAbsent(QStringLiteral("lReportColumns")));
}

TEST_F(ModelTest, TheShownCurrencyIsTheRecordsElseTheLocalesElseUSD)
{
    SettingsSchema* shared = SettingsSchema::qvSingletonWithMoc(moc.get());
    ASSERT_TRUE(shared);
    // A null text falls through to the currency of the locale, and the C locale has none, which
    // leaves USD. The empty text in the last row counts as stored, so it is shown as it is and the
    // German locale is not asked.
    const struct {
        QString stored; ///< null: none stored
        QLocale locale;
        QString shown;
    } cases[] = {
        { QStringLiteral("CHF"), QLocale(QLocale::German, QLocale::Germany), QStringLiteral("CHF") },
        { QString(), QLocale(QLocale::German, QLocale::Germany), QStringLiteral("EUR") },
        { QString(), QLocale(QLocale::English, QLocale::UnitedKingdom), QStringLiteral("GBP") },
        { QString(), QLocale::c(), QStringLiteral("USD") },
        { QStringLiteral(""), QLocale(QLocale::German, QLocale::Germany), QStringLiteral("") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString() + " " + c.locale.name().toStdString());
        shared->setSCurrency(c.stored);
        ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
        EXPECT_EQ(qvShownCurrencyCode(*shared, c.locale), c.shown);
    }
}

TEST_F(ModelTest, ADeletedSharedRecordIsRevivedNotDoubled)
{
    SettingsSchema* shared = SettingsSchema::qvSingletonWithMoc(moc.get());
    ASSERT_TRUE(shared);
    shared->setSCurrency(QStringLiteral("CHF"));
    // Writes the flag directly instead of going through setQvIsDeleted, so only this one value
    // changes before the save.
    shared->setValue(QStringLiteral("deleted_"), true);
    ASSERT_TRUE(qvSaveAndHandleError(moc.get()));

    SettingsSchema* found = SettingsSchema::qvSingletonWithMoc(moc.get());
    ASSERT_TRUE(found);
    // The same object must come back with its flag cleared, so pointers to the settings held
    // elsewhere remain usable.
    EXPECT_EQ(found, shared);
    EXPECT_FALSE(found->deleted_());
    EXPECT_EQ(found->sCurrency(), QStringLiteral("CHF")) << "the record keeps its values";
    EXPECT_FALSE(moc->hasChanges()) << "the revival is saved at once";
    // The request has no predicate, so a soft-deleted leftover would be counted too; a size of one
    // rules out a second record beside the revived one.
    FetchRequest all(SettingsSchema::schemaEntityName());
    EXPECT_EQ(moc->fetch(all)->size(), 1);
}

} // namespace
