/*
 * Keeps, for each attribute key of a record, the version and writer of its last accepted change,
 * and decides from these stamps whether a remote change may replace the local value. Stored bytes
 * become a history through syncHistoryFromData and go back through syncHistoryData. Between the
 * two, syncEnterLocalChange stamps local edits and changeNewerAsHistory tests remote ones, both
 * updating the entry in place. Machines that see the same changes in a different order settle on
 * the same winner, because ties are broken by comparing writer ids.
 */
#include "sync/sync_entry_history.h"

#include "foundation/zim_log.h"

#include <algorithm>
#include <utility>
#include <vector>

// Unreadable data gives an empty history, the same as no data. A key without a stamp then accepts
// a remote change of whatever version.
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
        // A bare number is a stamp without a writer; changeNewerAsHistory later takes the empty
        // writer as this machine. Values of another shape are skipped and the remaining keys still
        // load.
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

namespace {

// The same few keys and writer ids are quoted again and again when a round writes back thousands of
// histories; their quoted form is kept per thread.
const QByteArray& quotedJsonText(const QString& text)
{
    // The returned reference points into this table, so it must be used before the next call,
    // which may clear or rehash it. Being per thread, the table needs no lock.
    thread_local QHash<QString, QByteArray> quoted;
    const auto found = quoted.constFind(text);
    if (found != quoted.constEnd())
        return *found;
    if (quoted.size() > 4096)
        quoted.clear();
    return *quoted.insert(text, jsonQuoteUtf8(text, false));
}

} // namespace

QByteArray syncHistoryData(const SyncHistory& history)
{
    // Written directly in the compact JSON form: {"key":[version,"writer"],...}, keys sorted.
    std::vector<std::pair<const QString*, const SyncHistoryStamp*>> entries;
    entries.reserve(size_t(history.size()));
    for (auto it = history.cbegin(); it != history.cend(); ++it)
        entries.emplace_back(&it.key(), &it.value());
    // Sorting makes equal histories give equal bytes, whatever order the container iterates in.
    // Only pointers move, and they stay valid because the history isn't changed here.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    QByteArray out;
    // About what a key with its version and writer takes, so that the bytes are rarely moved.
    out.reserve(2 + qsizetype(entries.size()) * 64);
    out += '{';
    for (size_t i = 0; i < entries.size(); ++i) {
        const SyncHistoryStamp& stamp = *entries[i].second;
        if (i > 0)
            out += ',';
        out += quotedJsonText(*entries[i].first);
        out += ":[";
        out += QByteArray::number(stamp.version);
        out += ',';
        out += quotedJsonText(stamp.writer);
        out += ']';
    }
    out += '}';
    return out;
}

// Overwrites without comparing, so the caller must pass a version above the held one, or the edit
// can lose to older remote changes.
void syncEnterLocalChange(SyncEntryHistory& entry, const QString& key, qint64 version, const QString& localClientId)
{
    entry.history.insert(key, SyncHistoryStamp { version, localClientId });
}

// True means the caller should apply the value; the stamp has then already moved, so asking again
// with the same change answers false.
bool changeNewerAsHistory(const QString& key, SyncEntryHistory& entry, const SyncRemoteChange& change,
    QSet<QString>& appliedKeys, const QString& localClientId, bool freshBuild)
{
    // Only the log lines name the place; a fresh build writes none and builds no text for them.
    const auto place = [&] { return change.entity + u'.' + key; };
    const auto found = entry.history.constFind(key);
    if (found != entry.history.constEnd()) {
        const qint64 held = found->version;
        const QString writer = found->writer.isEmpty() ? localClientId : found->writer;
        if (held > change.version) {
            if (!freshBuild)
                log().debug(QStringLiteral("#sync #read ✅ Local value is newer for ") + place());
            return false;
        }
        if (held == change.version) {
            // The same change seen again (or this machine's own under a reused identifier).
            if (writer == change.clientId)
                return false;
            if (!freshBuild)
                log().warn(QStringLiteral("#sync #read 💥 Conflict detected for ") + place() + QStringLiteral(" for #")
                    + change.uid + QStringLiteral(" at time ") + QString::number(change.version));
            // The smaller id wins a tie. With version 5 from "A" and "B", the machine holding "A"
            // refuses "B", while the one holding "B" accepts "A", so both end with "A".
            if (writer < change.clientId) {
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
    entry.history.insert(key, SyncHistoryStamp { change.version, change.clientId });
    appliedKeys.insert(key);
    return true;
}

// Counts up from at least zero: -3 and 0 both give 1, and 7 gives 8. At the maximum the version
// stays put instead of overflowing, and equal versions are then decided by writer id.
qint64 syncNextVersion(qint64 version)
{
    if (version >= kSyncMaxVersion) {
        log().error(QStringLiteral("#sync A record reached the highest version; its changes keep that version"));
        return kSyncMaxVersion;
    }
    return std::max<qint64>(version, 0) + 1;
}
