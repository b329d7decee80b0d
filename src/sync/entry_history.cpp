/*
 * Turns key and writer texts into small shared numbers, keeps each record's stamps as a list
 * sorted by those numbers, reads and writes that list as JSON, and settles whether a remote change
 * replaces a held stamp. The number table is the one state shared between threads, behind a
 * reader/writer lock; a history has no lock of its own. Stored bytes become a history through
 * inserts that number each text, and the remote rule then compares versions first and writer texts
 * only on a tie. A winning change is entered in the history at once, so the next change of that
 * key is measured against it.
 */
#include "sync/entry_history.h"

#include "foundation/log.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace synchistorytext {
namespace {

    // The two containers mirror each other: `ids[text]` is the index of that text in `texts`.
    // Entries are only appended, never removed or reordered, which is what keeps numbers held in
    // histories valid.
    struct Texts {
        std::shared_mutex mutex;
        QHash<QString, quint32> ids;
        std::deque<std::pair<QString, QByteArray>> texts; ///< by id: the text and its quoted form
        Texts()
        {
            // Takes number 0 for the empty text before anything else can, so the first other text
            // gets 1.
            ids.insert(QString(), 0);
            texts.emplace_back(QString(), jsonQuoteUtf8(QString(), false));
        }
    };

    Texts& texts()
    {
        static Texts shared;
        return shared;
    }

} // namespace

quint32 idOf(const QString& text)
{
    Texts& t = texts();
    {
        // Known texts need only the shared lock. It is released at the end of this block because a
        // `std::shared_mutex` cannot upgrade a shared lock; taking the exclusive one while still
        // holding it would deadlock.
        std::shared_lock locker(t.mutex);
        const auto found = t.ids.constFind(text);
        if (found != t.ids.constEnd())
            return *found;
    }
    std::unique_lock locker(t.mutex);
    // Looked up again because another thread may have added the same text between the two locks;
    // without this, one text could get two numbers.
    const auto found = t.ids.constFind(text);
    if (found != t.ids.constEnd())
        return *found;
    // The size before the append is the index the text is about to take.
    const auto id = quint32(t.texts.size());
    t.texts.emplace_back(text, jsonQuoteUtf8(text, false));
    t.ids.insert(text, id);
    return id;
}

std::optional<quint32> findId(const QString& text)
{
    // Never adds the text, so asking for an unknown key does not grow the table.
    Texts& t = texts();
    std::shared_lock locker(t.mutex);
    const auto found = t.ids.constFind(text);
    return found != t.ids.constEnd() ? std::optional(*found) : std::nullopt;
}

QString textOf(quint32 id)
{
    Texts& t = texts();
    std::shared_lock locker(t.mutex);
    // A number not yet given out yields an empty string, the same result as number 0.
    return id < t.texts.size() ? t.texts[id].first : QString();
}

} // namespace synchistorytext

SyncHistory::SyncHistory(std::initializer_list<std::pair<QString, SyncHistoryStamp>> stamps)
{
    for (const auto& [key, stamp] : stamps)
        insert(key, stamp);
}

void SyncHistory::insert(const QString& key, const SyncHistoryStamp& stamp)
{
    insert(synchistorytext::idOf(key), synchistorytext::idOf(stamp.writer), stamp.version);
}

void SyncHistory::insert(quint32 key, quint32 writer, qint64 version)
{
    // Finds the first entry whose key is not below `key`. With keys 2, 5, 9, inserting 5
    // overwrites that entry, while 7 goes in before 9; this keeps keys unique and sorted, as the
    // binary search in `find` requires.
    const auto at = std::lower_bound(
        m_entries.begin(), m_entries.end(), key, [](const Entry& entry, quint32 k) { return entry.key < k; });
    if (at != m_entries.end() && at->key == key) {
        at->writer = writer;
        at->version = version;
        return;
    }
    m_entries.insert(at, Entry { key, writer, version });
}

const SyncHistory::Entry* SyncHistory::find(quint32 key) const
{
    const auto at = std::lower_bound(
        m_entries.begin(), m_entries.end(), key, [](const Entry& entry, quint32 k) { return entry.key < k; });
    // The pointer leads into the vector, so a later insert into this history can invalidate it.
    return at != m_entries.end() && at->key == key ? &*at : nullptr;
}

SyncHistoryStamp SyncHistory::value(const QString& key) const
{
    const std::optional<quint32> id = synchistorytext::findId(key);
    const Entry* entry = id ? find(*id) : nullptr;
    return entry ? SyncHistoryStamp { entry->version, synchistorytext::textOf(entry->writer) } : SyncHistoryStamp();
}

QStringList SyncHistory::keys() const
{
    QStringList out;
    out.reserve(size());
    // The order is that of the key numbers, meaning the order in which the process first met the
    // texts, not alphabetical.
    for (const Entry& entry : m_entries)
        out.append(synchistorytext::textOf(entry.key));
    return out;
}

SyncHistory syncHistoryFromData(const QByteArray& data)
{
    SyncHistory history;
    if (data.isEmpty())
        return history;
    JsonParseError error;
    const auto json = JsonValue::parse(QByteArrayView(data), &error);
    if (!json || !json->isObject()) {
        log().warn(QStringLiteral("Error syncHistory.get: ")
            + (json ? QStringLiteral("not a JSON object") : error.toString()));
        return history;
    }
    for (const auto& [key, value] : json->toObject()) {
        if (const auto version = value.toInt64()) {
            history.insert(key, SyncHistoryStamp { *version, QString() });
        } else if (value.isArray() && value.toArray().size() == 2) {
            const JsonArray& pair = value.toArray();
            const auto stamped = pair[0].toInt64();
            if (stamped && pair[1].isString())
                history.insert(key, SyncHistoryStamp { *stamped, pair[1].toString() });
        }
    }
    return history;
}

QByteArray syncHistoryData(const SyncHistory& history)
{
    // Written directly in the compact JSON form: {"key":[version,"writer"],...}, keys sorted by
    // their text; the texts are read under one lock.
    synchistorytext::Texts& t = synchistorytext::texts();
    // Held to the end of the function, so the code below indexes the table directly: calling
    // `textOf` here would lock the same mutex twice on one thread, which is undefined behaviour.
    std::shared_lock locker(t.mutex);
    // Sorting pointers leaves the history itself in key number order. Numbers depend on the run,
    // so sorting by text is what makes equal histories give equal bytes.
    std::vector<const SyncHistory::Entry*> entries;
    entries.reserve(size_t(history.size()));
    for (const SyncHistory::Entry& entry : history.entries())
        entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [&t](const SyncHistory::Entry* a, const SyncHistory::Entry* b) {
        return t.texts[a->key].first < t.texts[b->key].first;
    });
    QByteArray out;
    // About what a key with its version and writer takes, so that the bytes are rarely moved.
    out.reserve(2 + qsizetype(entries.size()) * 64);
    out += '{';
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            out += ',';
        // `second` is the text already quoted when it was numbered, so no escaping is done per
        // write.
        out += t.texts[entries[i]->key].second;
        out += ":[";
        out += QByteArray::number(entries[i]->version);
        out += ',';
        out += t.texts[entries[i]->writer].second;
        out += ']';
    }
    out += '}';
    return out;
}

void syncEnterLocalChange(SyncEntryHistory& entry, const QString& key, qint64 version, const QString& localClientId)
{
    // Overwrites the held stamp without comparing versions, and leaves `entry.version` for the
    // caller to advance.
    entry.history.insert(key, SyncHistoryStamp { version, localClientId });
}

bool changeNewerAsHistory(const QString& key, SyncEntryHistory& entry, const SyncRemoteChange& change,
    QSet<QString>& appliedKeys, const QString& localClientId, bool freshBuild)
{
    if (!syncRemoteChangeWins(synchistorytext::idOf(key), synchistorytext::idOf(change.clientId), entry, change,
            localClientId, freshBuild))
        return false;
    // Reached only after a win, so a refused change leaves the set as it was.
    appliedKeys.insert(key);
    return true;
}

bool syncRemoteChangeWins(quint32 key, quint32 writer, SyncEntryHistory& entry, const SyncRemoteChange& change,
    const QString& localClientId, bool freshBuild)
{
    // Only the log lines name the place; a fresh build writes none and builds no text for them.
    const auto place = [&] { return change.entity + u'.' + synchistorytext::textOf(key); };
    // A key with no stamp skips every comparison, and the remote change wins.
    if (const SyncHistory::Entry* found = entry.history.find(key)) {
        const qint64 held = found->version;
        if (held > change.version) {
            if (!freshBuild)
                log().debug(QStringLiteral("#sync #read ✅ Local value is newer for ") + place());
            return false;
        }
        if (held == change.version) {
            // The same change seen again (or this machine's own under a reused identifier). Equal
            // writer numbers are equal texts; a stamp without a writer is this machine's.
            if (found->writer == writer && writer != 0)
                return false;
            const QString heldWriter = found->writer == 0 ? localClientId : synchistorytext::textOf(found->writer);
            if (heldWriter == change.clientId)
                return false;
            if (!freshBuild)
                log().warn(QStringLiteral("#sync #read 💥 Conflict detected for ") + place() + QStringLiteral(" for #")
                    + change.uid + QStringLiteral(" at time ") + QString::number(change.version));
            // On a tie the smaller text wins. At version 7, a machine holding "a" refuses "b",
            // while one holding "b" accepts "a", so both end with "a". The texts must be compared,
            // since numbers differ between processes.
            if (heldWriter < change.clientId) {
                if (!freshBuild)
                    log().debug(QStringLiteral("#sync #read ✅ Local value wins for ") + place());
                return false;
            }
            if (!freshBuild)
                log().debug(QStringLiteral("#sync #read ✅ Remote value wins for ") + place());
        }
    }
    if (!freshBuild)
        log().debug(QStringLiteral("#sync #read ✅ Remote value is used for ") + place());
    // `found` must not be used after this insert. `entry.version` is not changed here.
    entry.history.insert(key, writer, change.version);
    return true;
}

qint64 syncNextVersion(qint64 version)
{
    // Checked before adding, so the sum cannot overflow. Otherwise 7 gives 8, and a negative
    // version such as -5 is raised to 0 first and gives 1.
    if (version >= kSyncMaxVersion) {
        log().error(QStringLiteral("#sync A record reached the highest version; its changes keep that version"));
        return kSyncMaxVersion;
    }
    return std::max<qint64>(version, 0) + 1;
}
