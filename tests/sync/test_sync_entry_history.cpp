/*
 * Checks how sync decides, key by key, whether a remote change replaces the value held here: the
 * higher version wins, and at equal versions the writer that sorts first. The first tests call the
 * rule directly and look at its result, the stamp it leaves, the set of applied keys and its log
 * lines. The middle ones check that a history keeps its content through its stored JSON form and
 * whatever the order of insertion. The last ones let simulated machines edit and read each other's
 * logs, and expect all of them to end with equal values.
 */
#include "log_capture.h"
#include "sync/entry_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Only the stamp of this one key is set; the entry's own version keeps its default.
SyncEntryHistory entryWith(const QString& key, qint64 version, const QString& writer)
{
    SyncEntryHistory entry;
    entry.history.insert(key, SyncHistoryStamp { version, writer });
    return entry;
}

} // namespace

// Runs each case twice on equal starting entries, with logging and then in the quiet mode, because
// the call changes the entry it is given. The sixth case shows that this machine's id plays no
// part once the held stamp names a writer: local "a" sorts before remote "b", yet "b" replaces the
// held "c".
TEST(SyncEntryHistory, RuleDecidesByVersionThenByWriter)
{
    const QString title = QStringLiteral("title");
    const struct {
        const char* name;
        // Without a value the case starts from an empty entry, so the key has no stamp at all.
        std::optional<SyncHistoryStamp> held;
        qint64 version;
        const char* remote;
        // Matters where the held stamp has an empty writer. In the last case "a" stands in for it
        // and sorts before "b", so the local value stays, and the stamp keeps its empty writer.
        const char* local;
        bool applied;
        SyncHistoryStamp after;
        QStringList lines; // every line, by a fragment, in order
    } cases[] = {
        { "no history", std::nullopt, 100, "b", "a", true, { 100, "b" },
            { QStringLiteral("Remote value is used for DocumentSchema.title") } },
        { "local is newer", SyncHistoryStamp { 100, "a" }, 99, "b", "a", false, { 100, "a" },
            { QStringLiteral("Local value is newer for DocumentSchema.title") } },
        { "remote is newer", SyncHistoryStamp { 100, "a" }, 101, "b", "a", true, { 101, "b" },
            { QStringLiteral("Remote value is used") } },
        { "tie, held writer sorts first", SyncHistoryStamp { 100, "a" }, 100, "b", "a", false, { 100, "a" },
            { QStringLiteral("💥 Conflict detected for DocumentSchema.title for #u1 at time 100"),
                QStringLiteral("Local value wins for DocumentSchema.title") } },
        { "tie, remote writer sorts first", SyncHistoryStamp { 100, "c" }, 100, "b", "c", true, { 100, "b" },
            { QStringLiteral("Conflict detected"), QStringLiteral("Remote value wins"),
                QStringLiteral("Remote value is used") } },
        { "tie with a remote writer held, decided by the writers not by this machine", SyncHistoryStamp { 100, "c" },
            100, "b", "a", true, { 100, "b" },
            { QStringLiteral("Conflict detected"), QStringLiteral("Remote value wins"),
                QStringLiteral("Remote value is used") } },
        { "the same pair again changes nothing", SyncHistoryStamp { 100, "b" }, 100, "b", "a", false, { 100, "b" },
            {} },
        { "an older stamp without writer counts as this machine's", SyncHistoryStamp { 100, "" }, 100, "b", "a", false,
            { 100, "" }, { QStringLiteral("Conflict detected"), QStringLiteral("Local value wins") } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A held stamp is entered directly, not through an edit, so that a case can hold any
        // writer, even an empty one.
        SyncEntryHistory entry = c.held ? entryWith(title, c.held->version, c.held->writer) : SyncEntryHistory();
        QSet<QString> applied;
        LogCapture logs;
        const SyncRemoteChange change { c.version, QString::fromUtf8(c.remote), QStringLiteral("DocumentSchema"),
            QStringLiteral("u1") };
        // The last argument is false here, which lets the rule log; the second run passes true and
        // must log nothing.
        EXPECT_EQ(changeNewerAsHistory(title, entry, change, applied, QString::fromUtf8(c.local), false), c.applied);
        EXPECT_EQ(entry.history.value(title), c.after);
        EXPECT_EQ(applied.contains(title), c.applied);
        const QStringList messages = logs.messages();
        // Has to stop the test on a mismatch, since the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(messages.size(), c.lines.size()) << qPrintable(messages.join('\n'));
        for (qsizetype i = 0; i < c.lines.size(); ++i)
            EXPECT_TRUE(messages[i].contains(c.lines[i])) << qPrintable(messages[i]);
        // A conflict is a warning because two writers used the same version; the plain outcomes,
        // including the line naming the winner, stay at debug level.
        for (const ZimLogLine& line : logs.lines()) {
            EXPECT_EQ(
                line.level, line.message.contains(QStringLiteral("Conflict")) ? ZimLogLevelWarning : ZimLogLevelDebug);
            EXPECT_TRUE(line.message.startsWith(QStringLiteral("#sync #read ")));
        }

        // A fresh build decides the same and logs nothing.
        SyncEntryHistory again = c.held ? entryWith(title, c.held->version, c.held->writer) : SyncEntryHistory();
        QSet<QString> appliedAgain;
        LogCapture quiet;
        EXPECT_EQ(
            changeNewerAsHistory(title, again, change, appliedAgain, QString::fromUtf8(c.local), true), c.applied);
        EXPECT_TRUE(quiet.messages().isEmpty());
    }
}

// The change has version 50. It is refused for t1, held at 80, but accepted for t2, which has no
// stamp, so a newer stamp on one member must not block its neighbours under the same attribute.
TEST(SyncEntryHistory, MembersOfJsonAttributesAreDecidedOnTheirOwnKeys)
{
    SyncEntryHistory entry = entryWith(QStringLiteral("tagsJson.t1"), 80, QStringLiteral("a"));
    QSet<QString> applied;
    const SyncRemoteChange change { 50, QStringLiteral("b"), QStringLiteral("DocumentSchema"), QStringLiteral("u") };
    EXPECT_TRUE(changeNewerAsHistory(QStringLiteral("tagsJson.t2"), entry, change, applied, QStringLiteral("a"), true));
    EXPECT_FALSE(
        changeNewerAsHistory(QStringLiteral("tagsJson.t1"), entry, change, applied, QStringLiteral("a"), true));
    // The set collects accepted keys only, across several calls for one change.
    EXPECT_EQ(applied, QSet<QString> { QStringLiteral("tagsJson.t2") });
}

// Pins the exact bytes of the stored form, compares them with the general JSON writer, and then
// reads older and broken forms.
TEST(SyncEntryHistory, StoredFormReadsBackAndToleratesOtherForms)
{
    SyncHistory history;
    history.insert(QStringLiteral("title"), { 7, QStringLiteral("c1") });
    history.insert(QStringLiteral("tagsJson.t\"1"), { 9, QStringLiteral("c2") });
    const QByteArray data = syncHistoryData(history);
    // The keys come out sorted, not in the order of insertion: "tagsJson" precedes "title"
    // although it was entered second. The quote inside the key must be escaped.
    EXPECT_EQ(data, QByteArray(R"({"tagsJson.t\"1":[9,"c2"],"title":[7,"c1"]})"));
    EXPECT_EQ(syncHistoryFromData(data), history);

    // The stored bytes are exactly the general JSON writer's compact, sorted form.
    const auto generalForm = [](const SyncHistory& h) {
        JsonObject object;
        // Sorted by hand, so that the expected bytes do not depend on the order in which the
        // history returns its keys.
        QStringList sorted = h.keys();
        sorted.sort();
        for (const QString& key : sorted)
            object.insert(key, JsonValue(JsonArray { JsonValue(h[key].version), JsonValue(h[key].writer) }));
        // Slashes stay as they are; otherwise the sample key ending in "7/19" would be written
        // differently here.
        return JsonValue(std::move(object)).toJson(JsonWriteWithoutEscapingSlashes);
    };
    // Covers the places where a specialised writer could differ: an empty history, a negative
    // version, an empty writer, control characters, non-ASCII text, and an upper-case key that
    // sorts before the lower-case ones. The large version is 2^53 + 1, which a double cannot hold,
    // so a detour through floating point would change it.
    const SyncHistory samples[] = {
        {},
        history,
        { { QStringLiteral("taxDetailsJson.7/19"), { -3, QString() } },
            { QStringLiteral("tagsJson.\u00e9\n\t\x01"), { 1, QStringLiteral("w\u00fc\"") } },
            { QStringLiteral("Title"), { Q_INT64_C(9007199254740993), QStringLiteral("c") } } },
    };
    for (const SyncHistory& sample : samples)
        EXPECT_EQ(syncHistoryData(sample), generalForm(sample));

    // A bare number is read as a version with an empty writer. The string and the one-element
    // array are dropped without spoiling the valid neighbours, which leaves two of the four keys.
    const SyncHistory older = syncHistoryFromData(R"({"title":5,"bad":"x","pair":[1],"ok":[3,"w"]})");
    EXPECT_EQ(older.size(), 2);
    EXPECT_EQ(older.value(QStringLiteral("title")), (SyncHistoryStamp { 5, QString() }));
    EXPECT_EQ(older.value(QStringLiteral("ok")), (SyncHistoryStamp { 3, QStringLiteral("w") }));

    EXPECT_TRUE(syncHistoryFromData(QByteArray()).isEmpty());
    // The second sample is valid JSON but not an object. Both give an empty history and a warning
    // instead of a failure.
    for (const QByteArray& broken : { QByteArray("not json"), QByteArray("[1,2]") }) {
        LogCapture logs;
        EXPECT_TRUE(syncHistoryFromData(broken).isEmpty());
        EXPECT_TRUE(logs.contains(QStringLiteral("Error syncHistory.get: "), ZimLogLevelWarning));
    }
}

TEST(SyncEntryHistory, HistoriesOfTheSameStampsAreEqualWhateverOrderTheyWereEnteredIn)
{
    // Keys met for the first time in different orders (so numbered in different orders), a key
    // entered again with a later stamp, and writers shared between keys.
    const std::vector<std::pair<QString, SyncHistoryStamp>> stamps {
        { QStringLiteral("zeta.order.one"), { 4, QStringLiteral("w2") } },
        { QStringLiteral("alpha.order.one"), { 9, QStringLiteral("w1") } },
        { QStringLiteral("tagsJson.m1"), { 2, QStringLiteral("w2") } },
        { QStringLiteral("beta.order.one"), { 1, QString() } },
    };
    // Must start sorted: next_permutation stops after the last ordering, so only a sorted start
    // visits all 24.
    std::vector<size_t> order { 0, 1, 2, 3 };
    std::optional<SyncHistory> first;
    do {
        SyncHistory history;
        // This early stamp is replaced when the loop below enters the same key again, so the size
        // must still be four and the later stamp must be the one found.
        history.insert(stamps[order[0]].first, { 1, QStringLiteral("early") });
        for (size_t i : order)
            history.insert(stamps[i].first, stamps[i].second);
        ASSERT_EQ(history.size(), 4);
        for (const auto& [key, stamp] : stamps)
            EXPECT_EQ(history.value(key), stamp) << key.toStdString();
        EXPECT_EQ(syncHistoryFromData(syncHistoryData(history)), history);
        // The first ordering becomes the reference for the others, both for equality and for the
        // stored bytes.
        if (!first)
            first = history;
        EXPECT_EQ(history, *first);
        EXPECT_EQ(syncHistoryData(history), syncHistoryData(*first));
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(syncHistoryData(*first),
        QByteArray(R"({"alpha.order.one":[9,"w1"],"beta.order.one":[1,""],"tagsJson.m1":[2,"w2"],)"
                   R"("zeta.order.one":[4,"w2"]})"));
    // Looking up an unknown key gives a default stamp.
    EXPECT_EQ(first->value(QStringLiteral("never.entered")), SyncHistoryStamp());
}

namespace {

/// One machine of the simulation: per record its history entry and the values of its keys; its own
/// changes form its append-only log, which the others read in order.
struct SimulatedMachine {
    // One edit of one record: all its keys share the version that the edit gave the record.
    struct Change {
        QString uid;
        qint64 version;
        QList<std::pair<QString, int>> values;
    };

    QString id;
    QHash<QString, SyncEntryHistory> entries;
    QHash<QString, QHash<QString, int>> values;
    std::vector<Change> log;
    // For each other machine's id, how many changes of its log were already read, which is also
    // the position of the next one.
    QHash<QString, size_t> read;

    // Raises the record's version by one and stamps every changed key with it before the change
    // enters the log, so readers see the same version that this machine holds.
    void edit(const QString& uid, const QList<std::pair<QString, int>>& changed)
    {
        SyncEntryHistory& entry = entries[uid];
        entry.version += 1;
        for (const auto& [key, value] : changed) {
            syncEnterLocalChange(entry, key, entry.version, id);
            values[uid][key] = value;
        }
        log.push_back({ uid, entry.version, changed });
    }

    // Reads on from the last position up to, but not including, log index upTo; a limit beyond the
    // end, such as SIZE_MAX, reads the whole log.
    void readFrom(const SimulatedMachine& other, size_t upTo)
    {
        // A reference, so advancing it in the loop is what remembers the progress. It starts at 0
        // for a machine not read before.
        size_t& position = read[other.id];
        for (; position < std::min(upTo, other.log.size()); ++position) {
            const Change& change = other.log[position];
            SyncEntryHistory& entry = entries[change.uid];
            QSet<QString> applied;
            // The log's owner is the writer, since a log holds only its machine's own edits and
            // changes read from others are never appended.
            const SyncRemoteChange remote { change.version, other.id, QStringLiteral("E"), change.uid };
            for (const auto& [key, value] : change.values) {
                if (changeNewerAsHistory(key, entry, remote, applied, id, true))
                    values[change.uid][key] = value;
            }
            // Keeps the record's version at least as high as any version read, even if no key was
            // accepted. After holding 2 and reading 5, the next local edit gets 6 and wins over
            // what it was made on top of; without this it would get 3 and lose.
            entry.version = std::max(entry.version, change.version);
        }
    }
};

} // namespace

// All three machines edit the same key at the same version before anyone reads, so the writers
// alone decide. "m0" sorts first and wrote its index, 1, which every machine must end with in all
// six reading orders.
TEST(SyncEntryHistory, ConcurrentEditsOfOneKeyConvergeInEveryReadingOrder)
{
    const QStringList ids { QStringLiteral("m2"), QStringLiteral("m0"), QStringLiteral("m1") };
    std::vector<int> order { 0, 1, 2 };
    do {
        std::vector<SimulatedMachine> machines;
        for (int i = 0; i < 3; ++i) {
            machines.push_back(SimulatedMachine { ids[i], {}, {}, {}, {} });
            machines.back().edit(QStringLiteral("r"), { { QStringLiteral("title"), i } });
        }
        for (SimulatedMachine& reader : machines) {
            for (int index : order) {
                if (&machines[size_t(index)] != &reader)
                    reader.readFrom(machines[size_t(index)], SIZE_MAX);
            }
        }
        for (const SimulatedMachine& machine : machines)
            EXPECT_EQ(machine.values[QStringLiteral("r")][QStringLiteral("title")], 1) << qPrintable(machine.id);
    } while (std::next_permutation(order.begin(), order.end()));
}

// Mixes edits with partial reads, then lets everyone catch up and compares the results. Each seed
// drives its own generator, and a failure names the seed so that the run can be repeated.
TEST(SyncEntryHistory, RandomEditsAndReadsConvergeOnThreeMachines)
{
    const QStringList keys { QStringLiteral("title"), QStringLiteral("archived"), QStringLiteral("tagsJson.t1"),
        QStringLiteral("tagsJson.t2") };
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        std::vector<SimulatedMachine> machines;
        for (const char* id : { "kq3", "a7z", "m00" })
            machines.push_back(SimulatedMachine { QString::fromLatin1(id), {}, {}, {}, {} });
        // Grows with every edited key, so no two edits write the same value and equal values mean
        // that the same edit won.
        int nextValue = 0;
        for (int step = 0; step < 60; ++step) {
            SimulatedMachine& machine = machines[random() % 3];
            // About two steps in three edit and the rest read; a read step that picks the machine
            // itself does nothing.
            if (random() % 3 != 0) {
                QList<std::pair<QString, int>> changed;
                const int count = 1 + int(random() % 2);
                // A change record holds each key once.
                const qsizetype first = qsizetype(random() % keys.size());
                // Takes neighbouring keys and wraps round: with first 3 and count 2 these are keys
                // 3 and 0. They differ as long as count does not exceed the number of keys.
                for (int i = 0; i < count; ++i)
                    changed.append({ keys[(first + i) % keys.size()], ++nextValue });
                machine.edit(QStringLiteral("r%1").arg(random() % 3), changed);
            } else {
                SimulatedMachine& other = machines[random() % 3];
                // Asks for one to four changes beyond those already read, so machines fall behind
                // by different amounts and later edit on top of partial knowledge.
                if (&other != &machine)
                    machine.readFrom(other, machine.read.value(other.id) + 1 + random() % 4);
            }
        }
        // Everyone reads everything, clients in a random order.
        for (SimulatedMachine& reader : machines) {
            std::vector<size_t> order { 0, 1, 2 };
            std::shuffle(order.begin(), order.end(), random);
            for (size_t index : order) {
                if (&machines[index] != &reader)
                    reader.readFrom(machines[index], SIZE_MAX);
            }
        }
        // Compares all records and keys with those of the first machine; which edit should have
        // won is not checked here.
        for (size_t i = 1; i < machines.size(); ++i)
            ASSERT_EQ(machines[i].values, machines[0].values) << "seed " << seed;
    }
}
