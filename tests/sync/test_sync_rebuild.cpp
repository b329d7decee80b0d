// A new machine fills its empty store with the rebuild; the result is the one the incremental round
// leaves, row for row, history for history and read position for read position.
#include "library/document_library_adapter.h"
#include "library/library_creation.h"
#include "library/library_data_folder.h"
#include "library/quorvel_library_environment.h"
#include "log_capture.h"
#include "model/document_assets.h"
#include "sync_machine.h"

#include <sqlite3.h>

#include <random>

namespace {

using SyncRebuildTest = SyncSimulationTest;

/// Another machine's folder of transaction files in the package.
struct Writer {
    // Must stay declared before folder: members are initialised in declaration order, and folder's
    // initialiser reads this one.
    QString clientId;
    QString folder;
    // Index of the next file, counted from 0 without gaps. It also spaces the transaction times.
    qint64 next = 0;
    Writer(const SharedPackage& package, char first)
        : clientId(clientIdStartingWith(first))
        , folder(package.path + QStringLiteral("/transactions/") + clientId)
    {
    }
    // Takes raw bytes so that a test can also place a damaged file in the sequence. The index
    // moves on with each call, so whatever follows a damaged file lands behind it.
    void writeBytes(const QByteArray& bytes)
    {
        const QString path = syncTransactionPath(folder, next++, QStringLiteral(".dat"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // The time is computed before writeBytes advances next: file 0 gets 1700000000, file 1 gets
    // 1700000060, file 2 gets 1700000120.
    void write(const std::vector<JsonValue>& records) { writeBytes(writeTransaction(records, 1700000000 + next * 60)); }
};

// Builds the number from its text, so "1.90" does not pass through a double on the way in. The
// result is dereferenced unchecked, so the literal must be a valid number.
JsonValue number(const QString& literal) { return JsonValue(*JsonValue::fromNumberLiteral(literal)); }

// The members shared by the records here. The creation time is one constant, so records of the
// same uid differ only in version and in what the caller inserts.
JsonObject record(const QString& type, const QString& uid, qint64 version)
{
    return JsonObject { { QStringLiteral("_id"), JsonValue(uid) }, { QStringLiteral("_type"), JsonValue(type) },
        { QStringLiteral("_v"), JsonValue(version) }, { QStringLiteral("created"), JsonValue(qint64(1690000000)) } };
}

/// Random records of documents, contacts, tags and the settings: overlapping keys, versions that
/// tie across writers, tags and tax lines member by member, deletions and restores.
JsonValue randomRecord(std::mt19937& random, int step)
{
    // Gives 0 to n - 1, so n must be positive. The draws depend only on the generator's state,
    // which makes a failing seed repeatable.
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Only versions 1 to 6 exist for a handful of uids, so equal versions and older ones arriving
    // late are common.
    const qint64 version = 1 + pick(6);
    // Values 0 to 2 return early with a contact, a tag or the settings. The other five of eight
    // fall through to a document.
    switch (pick(8)) {
    case 0: {
        JsonObject r = record(QStringLiteral("contact"), QStringLiteral("c%1").arg(pick(4)), version);
        r.insert(QStringLiteral("title"), JsonValue(QStringLiteral("Contact %1").arg(step)));
        if (pick(2))
            r.insert(QStringLiteral("hide"), JsonValue(bool(pick(2))));
        return JsonValue(std::move(r));
    }
    case 1: {
        JsonObject r = record(QStringLiteral("tag"), QStringLiteral("t%1").arg(pick(3)), version);
        r.insert(QStringLiteral("title"), JsonValue(QStringLiteral("Tag %1").arg(step)));
        return JsonValue(std::move(r));
    }
    case 2: {
        // The uid is fixed, so settings records from different writers compete for the same row.
        JsonObject r = record(QStringLiteral("settings"), SettingsSchema::kUid, version);
        r.insert(QStringLiteral("sCurrency"), JsonValue(pick(2) ? "EUR" : "CHF"));
        return JsonValue(std::move(r));
    }
    default:
        break;
    }
    JsonObject r = record(QStringLiteral("doc"), QStringLiteral("d%1").arg(pick(8)), version);
    // One to four draws, not one to four different keys: the same case can come up twice.
    const int keys = 1 + pick(4);
    for (int k = 0; k < keys; ++k) {
        switch (pick(9)) {
        case 0:
            r.insert(QStringLiteral("title"), JsonValue(QStringLiteral("Title %1").arg(step)));
            break;
        case 1:
            // One draw in four inserts a default-constructed value instead of a text, so a note
            // can also be emptied by a later version.
            r.insert(QStringLiteral("notes"), pick(4) ? JsonValue(QStringLiteral("Note %1").arg(step)) : JsonValue());
            break;
        case 2:
            r.insert(QStringLiteral("hide"), JsonValue(bool(pick(2))));
            break;
        case 3:
            // The fraction is not padded: draws of 12 and 5 give "12.5", not "12.05".
            r.insert(QStringLiteral("gross"), number(QStringLiteral("%1.%2").arg(pick(500)).arg(pick(100))));
            break;
        case 4:
            r.insert(QStringLiteral("date"), JsonValue(qint64(19000 + pick(400))));
            break;
        case 5:
            // Carries one tag per draw, so the full set of a document's tags only emerges by
            // merging several records.
            r.insert(QStringLiteral("tags"),
                JsonValue(JsonObject { { QStringLiteral("t%1").arg(pick(3)), JsonValue(bool(pick(2))) } }));
            break;
        case 6:
            r.insert(QStringLiteral("taxDetails"),
                JsonValue(JsonObject { { pick(2) ? QStringLiteral("19") : QStringLiteral("7"),
                    pick(4) ? number(QStringLiteral("%1.50").arg(pick(50))) : JsonValue() } }));
            break;
        case 7:
            // True for one draw in three, otherwise false, so a deletion can be followed by a
            // restore or arrive after one.
            r.insert(QStringLiteral("_deleted"), JsonValue(bool(pick(3) == 0)));
            break;
        default:
            // May name a contact whose own record comes in a later file or not at all.
            r.insert(QStringLiteral("contact"), JsonValue(QStringLiteral("c%1").arg(pick(4))));
            break;
        }
    }
    return JsonValue(std::move(r));
}

/// Every row of every entity (by entity and uid, every attribute with the read positions' and
/// other local metadata of the store file): what both ways of filling a store must agree on. A
/// record's date of change that no file set is the time this machine made it, after `opened`.
QStringList canonicalDump(const Machine& machine, const QDateTime& opened)
{
    // Holds one line per object, followed by one line per metadata row. Two stores agree when the
    // lists are equal.
    QStringList lines;
    // A failed fetch yields no object lines instead of an error, so callers need a separate check
    // that the dump holds something.
    const auto all = machine.moc()->fetch(FetchRequest(BaseSchema::schemaEntityName()));
    for (ManagedObject* object : all.value_or(QList<ManagedObject*>())) {
        QStringList members;
        for (const AttributeDescription& attribute : object->entity()->attributes()) {
            const QVariant value = object->value(attribute.name);
            // Each kind is turned into text that loses nothing relevant to the comparison:
            // milliseconds for dates, base64 for bytes, the decimal's own text for amounts. An
            // unset value gets its own sign, so it differs from an empty string.
            QString text;
            if (!value.isValid() || value.isNull())
                text = QStringLiteral("∅");
            else if (attribute.name == QLatin1String("dateUpdated") && value.toDateTime() >= opened)
                text = QStringLiteral("(when the record was made here)");
            else if (attribute.kind == AttributeKind::Date)
                text = QString::number(value.toDateTime().toMSecsSinceEpoch());
            else if (attribute.kind == AttributeKind::Data)
                text = QString::fromLatin1(value.toByteArray().toBase64());
            else if (attribute.kind == AttributeKind::Decimal)
                text = value.value<Decimal>().toString();
            else
                text = value.toString();
            members.append(attribute.name + u'=' + text);
        }
        lines.append(object->entityName() + u' ' + members.join(u' '));
    }
    // Fetch order may differ between two stores with equal content. The metadata lines added below
    // are already ordered by their query.
    lines.sort();
    sqlite3* db = nullptr;
    // The metadata is read straight from the database file through a second, read-only connection,
    // so the dump shows what was stored there and cannot alter it.
    const QByteArray file = QDir(machine.dataFolder()).filePath(libraryDatabaseFileName()).toUtf8();
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT key, value FROM qv_local_meta ORDER BY key", -1, &st, nullptr);
        // If the statement could not be prepared, st stays null and the loop is skipped. The
        // column pointers last only until the next step, and fromUtf8 copies the text before that.
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            lines.append(QStringLiteral("meta ")
                + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + u'='
                + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))));
        }
        // The statement must be finalized before the close, since sqlite3_close refuses a
        // connection with open statements.
        sqlite3_finalize(st);
    }
    // Outside the branch because SQLite can hand back a handle even when opening fails, and it has
    // to be released too. Closing a null handle does nothing.
    sqlite3_close(db);
    return lines;
}

// Passed to the Machine constructor rather than called afterwards, because the store is already
// filled when the constructor returns.
void forceIncremental(SyncEngine& engine) { engine.setIncrementalRebuildForTesting(true); }

/// The lines of `a` and `b` that differ, for the failure message.
std::string differences(const QStringList& a, const QStringList& b)
{
    // Lines missing from b are marked with a minus, lines missing from a with a plus. The search
    // is quadratic, but the streamed message is evaluated only when the expectation fails.
    std::string out;
    for (const QString& line : a)
        if (!b.contains(line))
            out += "- " + line.toStdString() + "\n";
    for (const QString& line : b)
        if (!a.contains(line))
            out += "+ " + line.toStdString() + "\n";
    return out;
}

} // namespace

// Fills two machines from the same random files, one by each route, and compares their dumps. The
// seed fixes the whole history, so the number in the trace is enough to reproduce a failure.
TEST_F(SyncRebuildTest, TheRebuildOfRandomHistoriesEqualsTheIncrementalRound)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // A new package for each seed, so no history mixes with the one before.
        SharedPackage shared;
        std::vector<Writer> writers { Writer(shared, 'a'), Writer(shared, 'k'), Writer(shared, 'w') };
        std::mt19937 random(seed);
        // Sixty files of one to five records, spread at random over three writers, so edits of one
        // uid are scattered over several folders.
        for (int step = 0; step < 60; ++step) {
            std::vector<JsonValue> records;
            const int count = 1 + int(random() % 5);
            for (int i = 0; i < count; ++i)
                records.push_back(randomRecord(random, step));
            writers[random() % writers.size()].write(records);
        }
        // Set one second back, so a change date stamped by either machine counts as made here even
        // if it was cut to whole seconds. The files' own times lie far earlier and are compared
        // exactly.
        const QDateTime opened = QDateTime::currentDateTimeUtc().addSecs(-1);
        Machine incremental(shared, QString(), forceIncremental);
        Machine rebuilt(shared);
        const QStringList expected = canonicalDump(incremental, opened);
        const QStringList dump = canonicalDump(rebuilt, opened);
        // Two empty dumps would be equal as well, so this makes sure there was something to
        // compare.
        EXPECT_GT(expected.size(), 10);
        EXPECT_TRUE(dump == expected) << differences(expected, dump);
    }
}

// Puts the awkward inputs into one package, compares both routes as above, then checks the outcome
// itself, since two routes could also agree on a wrong result.
TEST_F(SyncRebuildTest, DamagedFilesWrongEntitiesLegacyTaxValuesAndThisDevicesWatchedFolderRebuildAsIncrementally)
{
    Writer a(package, 'a');
    Writer k(package, 'k');
    JsonObject taxValue = record(QStringLiteral("taxvalue"), QStringLiteral("tv1"), 1);
    taxValue.insert(QStringLiteral("percent"), number(QStringLiteral("19")));
    taxValue.insert(QStringLiteral("amount"), number(QStringLiteral("1.90")));
    JsonObject taxed = record(QStringLiteral("doc"), QStringLiteral("taxed"), 1);
    // Refers to the tax value by uid only. The percentage and amount sit in this writer's previous
    // file, so they must be remembered from one file to the next.
    taxed.insert(QStringLiteral("taxValues"), JsonValue(JsonObject { { QStringLiteral("tv1"), JsonValue(true) } }));
    JsonObject folder = record(QStringLiteral("source"), QStringLiteral("folder"), 1);
    // Both machines run on the device of this test, so the source counts as their own, and it
    // arrives marked active.
    folder.insert(QStringLiteral("did"), JsonValue(qvDeviceId()));
    folder.insert(QStringLiteral("active"), JsonValue(true));
    folder.insert(QStringLiteral("folderPath"), JsonValue("/home/someone/Scans"));
    JsonObject document = record(QStringLiteral("doc"), QStringLiteral("d1"), 1);
    document.insert(QStringLiteral("title"), JsonValue("Receipt"));
    // Same uid as the document but with a higher version, so comparing versions alone would let
    // the contact win.
    JsonObject wrongEntity = record(QStringLiteral("contact"), QStringLiteral("d1"), 2);
    wrongEntity.insert(QStringLiteral("title"), JsonValue("Not a document"));
    JsonObject later = record(QStringLiteral("doc"), QStringLiteral("d2"), 1);
    later.insert(QStringLiteral("title"), JsonValue("After the damaged file"));

    JsonObject settings = record(QStringLiteral("settings"), SettingsSchema::kUid, 1);
    settings.insert(QStringLiteral("sCurrency"), JsonValue("EUR"));
    a.write({ JsonValue(settings), JsonValue(taxValue), JsonValue(document) });
    a.write({ JsonValue(taxed), JsonValue(folder) });
    k.write({ JsonValue(wrongEntity) });
    // Takes index 1 of this writer, so its read position must stay at 1 and d2, at index 2, must
    // not appear.
    k.writeBytes("damaged");
    k.write({ JsonValue(later) });
    // A client of more files than the rebuild reads at once, damaged a few windows in.
    Writer w(package, 'w');
    constexpr int kManyFiles = 70;
    for (int i = 0; i < kManyFiles; ++i) {
        JsonObject made = record(QStringLiteral("doc"), QStringLiteral("many%1").arg(i), 1);
        made.insert(QStringLiteral("title"), JsonValue(QStringLiteral("File %1").arg(i)));
        w.write({ JsonValue(made) });
    }
    // Takes index 70, right after the 70 good files, so the read position must end at kManyFiles
    // although a readable file follows.
    w.writeBytes("damaged");
    w.write({ JsonValue(record(QStringLiteral("doc"), QStringLiteral("beyond"), 1)) });
    // Records of a type no entity has and keys no attribute has, each met twice in one round.
    Writer q(package, 'q');
    JsonObject odd = record(QStringLiteral("doc"), QStringLiteral("d3"), 1);
    // A valid title beside the unknown key shows that only the key is ignored, not the whole
    // record.
    odd.insert(QStringLiteral("title"), JsonValue("Odd keys"));
    odd.insert(QStringLiteral("nosuchkey"), JsonValue(true));
    JsonObject oddAgain = record(QStringLiteral("doc"), QStringLiteral("d3"), 2);
    // Version 2 brings nothing but the unknown key, so the title from version 1 must survive it.
    oddAgain.insert(QStringLiteral("nosuchkey"), JsonValue(false));
    q.write({ JsonValue(record(QStringLiteral("gadget"), QStringLiteral("g1"), 1)), JsonValue(odd) });
    q.write({ JsonValue(record(QStringLiteral("gadget"), QStringLiteral("g2"), 1)), JsonValue(oddAgain) });

    // Starts before either machine opens, so the counts further down include the messages of both.
    LogCapture logs;
    const QDateTime opened = QDateTime::currentDateTimeUtc().addSecs(-1);
    Machine incremental(package, QString(), forceIncremental);
    Machine rebuilt(package);
    const QStringList expected = canonicalDump(incremental, opened);
    const QStringList dump = canonicalDump(rebuilt, opened);
    EXPECT_TRUE(dump == expected) << differences(expected, dump);

    // What both did: the damaged file stops its client, the wrong entity is skipped, the legacy tax
    // value serves the later document, the watched folder waits for this device's user.
    ASSERT_TRUE(rebuilt.document(QStringLiteral("d1")));
    EXPECT_FALSE(rebuilt.document(QStringLiteral("d2")));
    // The contact with the same uid must not have left a second row.
    EXPECT_EQ(rebuilt.countOf(QStringLiteral("d1")), 1);
    // One problem for each damaged file, in the folders of k and w.
    EXPECT_EQ(rebuilt.engine->readProblems().size(), 2);
    EXPECT_EQ(rebuilt.engine->status().remoteClientIndex.value(k.clientId), 1);
    EXPECT_EQ(rebuilt.engine->status().remoteClientIndex.value(w.clientId), kManyFiles);
    for (int i = 0; i < kManyFiles; ++i)
        EXPECT_TRUE(rebuilt.document(QStringLiteral("many%1").arg(i))) << i;
    EXPECT_FALSE(rebuilt.document(QStringLiteral("beyond")));
    EXPECT_EQ(rebuilt.engine->status().remoteClientIndex.value(a.clientId), 2);
    // The document had no tax details of its own. They can only come from the referenced tax
    // value.
    EXPECT_FALSE(rebuilt.document(QStringLiteral("taxed"))->taxDetailsJson().isEmpty());
    const auto sources = rebuilt.moc()->fetch(FetchRequest(
        SourceSchema::schemaEntityName(), Predicate::equal(QStringLiteral("uid"), QStringLiteral("folder"))));
    ASSERT_TRUE(sources && sources->size() == 1);
    // The record said active, but a folder on this device must not start being watched because of
    // a change that came in through sync.
    EXPECT_FALSE(dynamic_cast<SourceSchema*>(sources->front())->active());
    const auto count = [&logs](const QString& fragment) {
        // Kept in a local list, so begin and end belong to the same object.
        const QStringList messages = logs.messages();
        return std::count_if(messages.begin(), messages.end(), [&](const QString& m) { return m.contains(fragment); });
    };
    // One wrong record met by two machines gives two messages.
    EXPECT_EQ(count(QStringLiteral("exists under another entity")), 2);
    EXPECT_EQ(count(QStringLiteral("of this device changed elsewhere")), 2);
    // Logged at every record, by both machines.
    EXPECT_EQ(count(QStringLiteral("invalid or unsupported type=")), 4);
    // Two records with the key, each met by two machines, give four messages. The unsupported type
    // adds up the same way.
    EXPECT_EQ(count(QStringLiteral("invalid key nosuchkey for DocumentSchema")), 4);
    ASSERT_TRUE(rebuilt.document(QStringLiteral("d3")));
    EXPECT_EQ(rebuilt.document(QStringLiteral("d3"))->title(), QStringLiteral("Odd keys"));
    // Unknown types and keys do not stop a client, unlike a damaged file: both files count as
    // read.
    EXPECT_EQ(rebuilt.engine->status().remoteClientIndex.value(q.clientId), 2);
}

// Follows the settings from the creation's first transaction to a creating machine, a second
// machine and a restart. A promised file name serves as the visible effect, because it depends on
// the export template in those settings.
TEST_F(SyncSimulationTest, SettingsValuesAreRightFromTheFirstMomentOnTheCreatingAndARebuildingMachine)
{
    // A new library as the creation writes it: its first transaction holds the settings record.
    const StateCreate state(QLocale(QLocale::German, QLocale::Germany));
    // Written before any machine opens, so even the creator has to take its settings from the
    // package.
    ASSERT_TRUE(transactionWriteInitalChanges(package.path, package.workspaceId, qvUUID(), initialChanges(state)));
    // Looks at the adapter's settings and at the environment's facts, since showPayment is exposed
    // by both and has to be right in each. The label tells which machine failed.
    const auto expectSettingsSeen = [](const Machine& machine, const char* which) {
        const LibraryModelSettings seen = machine.library->environment().adapter()->settings();
        EXPECT_TRUE(seen.hasSettings) << which;
        EXPECT_EQ(seen.currency, QStringLiteral("EUR")) << which;
        EXPECT_TRUE(seen.showPayment) << which;
        EXPECT_TRUE(seen.templateExport && !seen.templateExport->isEmpty()) << which;
        EXPECT_TRUE(seen.taxRates.contains(19.0) && seen.taxRates.contains(7.0)) << which;
        EXPECT_TRUE(machine.library->environment().facts().showPayment) << which;
    };

    Machine creator(package);
    expectSettingsSeen(creator, "creator");
    DocumentSchema* chair = DocumentSchema::qvCreateRecordWithMoc(creator.moc());
    chair->setTitle(QStringLiteral("Office chair"));
    chair->setDate(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    creator.commit();
    // The uid and name are copied out now, so the later checks look the document up again and do
    // not depend on this object after the reopen.
    const QString uid = chair->uid();
    const QString name = promisedFileName(*chair);
    // Without this the comparisons below would also pass if each machine fell back to the same
    // default name.
    EXPECT_NE(name, QStringLiteral("quorvel-export.pdf")) << "the library's export template names it";

    Machine second(package); // rebuilds its store from the package
    expectSettingsSeen(second, "second machine");
    ASSERT_TRUE(second.document(uid));
    // Equal names need the document's values and the export template to have arrived on the second
    // machine.
    EXPECT_EQ(promisedFileName(*second.document(uid)), name);

    // After a restart, when nothing is rebuilt, the names were always right.
    creator.reopen();
    ASSERT_TRUE(creator.document(uid));
    // The same name after the restart shows that it does not depend on anything held only in the
    // first session's memory.
    EXPECT_EQ(promisedFileName(*creator.document(uid)), name);
}
