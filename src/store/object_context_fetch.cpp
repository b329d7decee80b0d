// Fetching, counting and id lookup of ObjectContext: SQL for what is in the file, overlaid with
// the unsaved state of the context and its parents.
#include "store/object_context.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace {

bool absent(const QVariant& v) { return !v.isValid() || v.isNull(); }

/// The entity a request names; null, with the error said, when the model does not have it.
const EntityDescription* requestedEntity(const StoreModel& model, const QString& entityName, StoreError& error)
{
    if (const EntityDescription* e = model.entity(entityName))
        return e;
    error.domain = QStringLiteral("QuorvelStore");
    error.code = StoreError::FetchFailed;
    error.message = QStringLiteral("no entity named %1").arg(entityName);
    error.userInfo = { { QStringLiteral("reason"), error.message } };
    return nullptr;
}

/// The rows a query gives, counted no further than `cap`; nothing when it fails.
std::optional<qint64> cappedCount(
    SqliteConnection& c, const QString& from, const QString& where, const QVariantList& params, qint64 cap)
{
    StoreError error;
    SqliteStatement st
        = c.prepare(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %2 LIMIT ?)").arg(from, where), error);
    if (!st.isValid())
        return std::nullopt;
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    st.bind(int(params.size()) + 1, cap);
    if (!st.step())
        return std::nullopt;
    return st.columnInt64(0);
}

// How many rows a long read passes between lettings go of its cached pages, and how much of them
// a read in another order than the file's keeps (see fetchRowsLocked).
constexpr int kRowsBetweenReleases = 1024;
constexpr qint64 kPagesKeptWhileSorted = qint64(32) << 20;

// Checking a word on one row reads that row's indexed values (about 1 KB of a document); joining
// the index's matches reads its list of rows, about a tenth of that per row it holds. So a word is
// checked per row when its other terms leave few rows and it is in ten times as many.
constexpr qint64 kRowsCheckedAtMost = 5000;
constexpr qint64 kMatchesPerCheckedRow = 10;

/// What the file held when a choice was made: it stands until a write, here or elsewhere.
struct FileVersion {
    qint64 changes = -1; ///< rows this connection has written
    qint64 others = -1; ///< SQLite's count of other connections' commits
    bool operator==(const FileVersion&) const = default;
};

FileVersion fileVersion(SqliteConnection& c)
{
    StoreError error;
    SqliteStatement st = c.prepare(QStringLiteral("PRAGMA data_version"), error);
    if (!st.isValid() || !st.step())
        return {};
    return { sqlite3_total_changes64(c.handle()), st.columnInt64(0) };
}

/// The choices made, per connection and query: a list shows its first page and then counts the
/// same search, and refills on every change of the window, so each is counted out once. Either
/// form finds the same rows, so a choice kept too long costs time, never a wrong answer.
struct TextChoices {
    std::mutex mutex;
    QHash<QString, std::pair<FileVersion, bool>> choices;
};
TextChoices& textChoices()
{
    static TextChoices kept;
    return kept;
}

/// Chooses how a word of an AND is searched, from how many rows the other terms leave and how
/// many the word is in, both counted only as far as the choice needs.
CompiledPredicate::TextPlan textPlan(SqliteConnection& c, const EntityDescription& e)
{
    CompiledPredicate::TextPlan plan;
    plan.choose = [&c, &e](const QString& query, const QString& othersSql, const QVariantList& othersParams) {
        QString key = QString::number(quintptr(c.handle())) + QChar(0x1f) + query + QChar(0x1f) + othersSql;
        for (const QVariant& v : othersParams)
            key += QChar(0x1e) + QString::number(v.typeId()) + u':' + v.toString();
        const FileVersion version = fileVersion(c);
        TextChoices& kept = textChoices();
        {
            std::lock_guard lock(kept.mutex);
            const auto it = kept.choices.constFind(key);
            if (it != kept.choices.cend() && it->first == version)
                return it->second;
        }
        bool perRow = false;
        const std::optional<qint64> left
            = cappedCount(c, e.sqlTable(), othersSql, othersParams, kRowsCheckedAtMost + 1);
        if (left && *left <= kRowsCheckedAtMost) {
            const qint64 enough = std::max<qint64>(1, *left * kMatchesPerCheckedRow);
            const QString fts = e.sqlTextIndexTable();
            const std::optional<qint64> matches
                = cappedCount(c, fts, fts + QStringLiteral(" MATCH ?"), { query }, enough);
            perRow = matches && *matches >= enough;
        }
        std::lock_guard lock(kept.mutex);
        if (kept.choices.size() > 256)
            kept.choices.clear();
        kept.choices.insert(key, { version, perRow });
        return perRow;
    };
    return plan;
}

} // namespace

// ---- fetching --------------------------------------------------------------------

std::vector<int> ObjectContext::fetchIndexes(const EntityDescription* e, const FetchRequest& request) const
{
    std::vector<int> indexes;
    if (request.propertiesToFetch.isEmpty()) {
        for (int i = 0; i < int(e->attributes().size()); ++i)
            if (!e->attribute(i).separate)
                indexes.push_back(i);
        return indexes;
    }
    std::vector<char> wanted(e->attributes().size(), 0);
    for (const QString& key : request.propertiesToFetch)
        if (int i = e->indexOf(key); i >= 0)
            wanted[size_t(i)] = 1;
    for (const SortDescriptor& s : request.sortDescriptors)
        if (int i = e->indexOf(s.key); i >= 0)
            wanted[size_t(i)] = 1;
    if (e->uidIndex() >= 0)
        wanted[size_t(e->uidIndex())] = 1;
    for (int i = 0; i < int(wanted.size()); ++i)
        if (wanted[size_t(i)])
            indexes.push_back(i);
    return indexes;
}

void ObjectContext::gatherOverlayLocked(
    const EntityDescription* e, QHash<ObjectId, Row>& overlay, QSet<ObjectId>& deleted) const
{
    if (m_parent) {
        std::lock_guard lock(m_parent->m_mutex);
        m_parent->gatherOverlayLocked(e, overlay, deleted);
    }
    for (ManagedObject* o : m_changed) {
        if (o->m_entity != e)
            continue;
        const ObjectId id = m_store->resolve(o->m_id);
        if (o->m_state == ManagedObject::State::Deleted) {
            overlay.remove(id);
            deleted.insert(id);
            continue;
        }
        ensureLoadedLocked(o);
        Row row { id, o->m_layout, o->m_values };
        overlay.insert(id, std::move(row));
        deleted.remove(id);
    }
}

bool ObjectContext::hasOverlayLocked(const std::vector<const EntityDescription*>& entities) const
{
    for (const ObjectContext* c = this; c; c = c->m_parent) {
        // A parent's lock is taken after the child's, as everywhere.
        std::unique_lock<std::recursive_mutex> lock;
        if (c != this)
            lock = std::unique_lock(c->m_mutex);
        for (const ManagedObject* o : c->m_changed)
            if (std::find(entities.begin(), entities.end(), o->m_entity) != entities.end())
                return true;
    }
    return false;
}

namespace {

template <class Row>
int compareRows(const Row& a, const Row& b, const EntityDescription* e, const QList<SortDescriptor>& sorts)
{
    for (const SortDescriptor& s : sorts) {
        const int i = e->indexOf(s.key);
        if (i < 0)
            continue;
        const QVariant& va = a.at(i);
        const QVariant& vb = b.at(i);
        int c;
        if (absent(va) || absent(vb))
            c = absent(va) == absent(vb) ? 0 : (absent(va) ? -1 : 1);
        else
            c = storevalue::compare(va, vb, e->attribute(i).kind);
        if (c != 0)
            return s.ascending ? c : -c;
    }
    return 0;
}

/// Whether sorted rows fall back on their uids: sorted by anything but the uid itself. The file
/// orders such ties by uid too (see the ORDER BY below), so a row keeps its place when it is saved.
bool tiesByUid(const EntityDescription* e, const QList<SortDescriptor>& sorts)
{
    if (sorts.isEmpty() || e->uidIndex() < 0)
        return false;
    return std::none_of(
        sorts.begin(), sorts.end(), [](const SortDescriptor& s) { return s.key == QLatin1String("uid"); });
}

/// Binary order of the uids' UTF-8 text, as SQLite compares the column; rows without one first.
template <class Row> int compareUids(const Row& a, const Row& b)
{
    const int ia = a.id.entity->uidIndex(), ib = b.id.entity->uidIndex();
    if (ia < 0 || ib < 0)
        return 0;
    const QVariant& va = a.at(ia);
    const QVariant& vb = b.at(ib);
    if (absent(va) || absent(vb))
        return absent(va) == absent(vb) ? 0 : (absent(va) ? -1 : 1);
    const int c = va.toString().toUtf8().compare(vb.toString().toUtf8());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

/// Rows of equal sort keys: by uid where the request sorts, then in the file's order, where the
/// records not saved yet come after the saved ones in the order they were made (as they will be
/// written).
template <class Row> bool tieOrder(const Row& a, const Row& b, bool byUid)
{
    if (byUid) {
        if (const int c = compareUids(a, b); c != 0)
            return c < 0;
    }
    const bool ta = a.id.isTemporary(), tb = b.id.isTemporary();
    if (ta != tb)
        return !ta;
    return ta ? a.id.key > b.id.key : a.id.key < b.id.key;
}

/// Rows fetched from the tables of several entities, put in the request's order (across tables the
/// uid decides ties; within one, the table's own order stands), then its offset and limit applied.
template <class Row> void orderAcrossTables(std::vector<Row>& rows, const FetchRequest& request)
{
    if (rows.size() > 1) // a lookup's one row needs no sort (nor the buffer a stable sort takes)
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            const int cmp = compareRows(a, b, a.id.entity, request.sortDescriptors);
            if (cmp != 0)
                return cmp < 0;
            return tiesByUid(a.id.entity, request.sortDescriptors) && compareUids(a, b) < 0;
        });
    const size_t offset = size_t(std::max(0, request.fetchOffset));
    rows.erase(rows.begin(), rows.begin() + qsizetype(std::min(offset, rows.size())));
    if (request.fetchLimit > 0 && rows.size() > size_t(request.fetchLimit))
        rows.resize(size_t(request.fetchLimit));
}

} // namespace

ObjectContext::FetchStatement* ObjectContext::cachedStatementLocked(SqliteConnection& connection, const QString& shape,
    const std::function<QString()>& sql, StoreError& error, bool* made) const
{
    if (m_statements.size() > 256)
        m_statements.clear(); // conditions of many forms (IN lists of varying length) do not pile up
    FetchStatement& cached = m_statements[shape];
    if (made)
        *made = !cached.statement;
    if (cached.statement)
        return &cached;
    SqliteStatement prepared = connection.prepare(sql(), error);
    if (!prepared.isValid()) {
        m_statements.remove(shape);
        return nullptr;
    }
    cached.statement = prepared.handle();
    return &cached;
}

bool ObjectContext::fetchRowsLocked(const EntityDescription* e, const FetchRequest& request,
    const CompiledPredicate& compiled, std::vector<Row>& rows, bool applyLimit, StoreError& error,
    QList<ManagedObject*>* objects)
{
    QHash<ObjectId, Row> overlay;
    QSet<ObjectId> deleted;
    gatherOverlayLocked(e, overlay, deleted);
    const bool overlaid = !overlay.isEmpty() || !deleted.isEmpty();

    // Everything about the statement is kept per request shape (entity, columns, the condition's
    // shape, order, limit): its text, the prepared statement and the layout of its rows. Only the
    // condition's values are taken from the request each time.
    QString shape;
    shape.reserve(128);
    QVariantList params;
    params.reserve(8);
    SqliteConnection* c = connectionLocked(error);
    if (!c)
        return false;
    CompiledPredicate::TextPlan plan = textPlan(*c, *e);
    compiled.toSql(*e, nullptr, shape, params, &plan);
    const bool sqlLimit = applyLimit && !overlaid && (request.fetchLimit > 0 || request.fetchOffset > 0);
    shape += QChar(0x1f);
    shape += QChar(char16_t(e->number()));
    shape += QChar(sqlLimit ? u'L' : u'-');
    if (request.propertiesToFetch.isEmpty()) {
        shape += u'*';
    } else {
        for (const QString& key : request.propertiesToFetch) {
            shape += QChar(0x1e);
            shape += key;
        }
    }
    for (const SortDescriptor& s : request.sortDescriptors) {
        shape += QChar(0x1f);
        shape += QChar(s.ascending ? u'A' : u'D');
        shape += s.key;
    }
    std::vector<int> indexes; // of the columns, known once the statement is made
    bool made = false;
    FetchStatement* cached = cachedStatementLocked(
        *c, shape,
        [&] {
            indexes = fetchIndexes(e, request);
            QString where;
            QString whereShape;
            QVariantList unused;
            plan.replayed = 0;
            compiled.toSql(*e, &where, whereShape, unused, &plan);
            QStringList cols { QStringLiteral("pk") };
            for (int i : indexes)
                cols.append(e->sqlColumn(i));
            QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                              .arg(cols.join(QStringLiteral(", ")), e->sqlTable(), where);
            QStringList order;
            for (const SortDescriptor& s : request.sortDescriptors) {
                const int i = e->indexOf(s.key);
                if (i < 0)
                    continue;
                order.append(e->sqlColumn(i)
                    + (e->attribute(i).kind == AttributeKind::Decimal ? QStringLiteral(" COLLATE QVDEC") : QString())
                    + (s.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
            }
            if (tiesByUid(e, request.sortDescriptors))
                order.append(e->sqlColumn(e->uidIndex()));
            order.append(QStringLiteral("pk"));
            sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
            if (sqlLimit)
                sql += QStringLiteral(" LIMIT ? OFFSET ?");
            return sql;
        },
        error, &made);
    if (!cached)
        return false;
    if (made) {
        // Each row holds the requested attributes only, in attribute order as the columns are.
        std::vector<char> held(e->attributes().size(), 0);
        for (int i : indexes)
            held[size_t(i)] = 1;
        cached->layout = m_store->valueLayout(e, held);
        auto kinds = std::make_shared<std::vector<AttributeKind>>();
        kinds->reserve(indexes.size());
        for (int i : indexes)
            kinds->push_back(e->attribute(i).kind);
        cached->kinds = std::move(kinds);
    }
    if (sqlLimit) {
        params.append(request.fetchLimit > 0 ? qint64(request.fetchLimit) : qint64(-1));
        params.append(qint64(request.fetchOffset));
    }
    SqliteStatement st(cached->statement);
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    // Copied out: the cache may change while the rows are read (materializing runs code of the
    // object classes).
    const ValueLayout* layout = cached->layout;
    const std::shared_ptr<const std::vector<AttributeKind>> kindsHeld = cached->kinds;
    const std::vector<AttributeKind>& kinds = *kindsHeld;
    // Rows in their final order become objects as they are read, without a list of rows between.
    const bool direct = objects && !overlaid;
    // A long read does not keep the pages it has passed: they would hold the memory its objects
    // need, and push out of the cache the index pages that lookups come back to. Rows in the file's
    // order pass each page once, so those go as the read moves on. Rows in another order (a list by
    // date) come back to the pages they share, again and again: read anew each time, they would
    // cost a quarter of the read, so those stay up to a bound, and all go when the read is done.
    const bool fileOrder = request.sortDescriptors.isEmpty();
    int read = 0;
    int rc = 0;
    while (st.step(&rc)) {
        const ObjectId id { e, st.columnInt64(0) };
        if (overlaid && (overlay.contains(id) || deleted.contains(id)))
            continue;
        if (++read % kRowsBetweenReleases == 0 && (fileOrder || c->cachedPageBytes() > kPagesKeptWhileSorted))
            c->releaseCachedPages();
        Row one;
        Row& row = direct ? one : rows.emplace_back();
        row.id = id;
        row.layout = layout;
        row.values.reserve(kinds.size());
        for (size_t k = 0; k < kinds.size(); ++k)
            row.values.push_back(st.value(int(k) + 1, kinds[k]));
        if (direct)
            objects->append(materializeLocked(std::move(one)));
    }
    if (read >= kRowsBetweenReleases)
        c->releaseCachedPages();
    if (rc != sqliteresult::Done) {
        c->fillError(error, QStringLiteral("fetch"));
        error.domain = QStringLiteral("QuorvelStore");
        error.code = StoreError::FetchFailed;
        return false;
    }
    if (!overlaid)
        return true;
    for (auto it = overlay.begin(); it != overlay.end(); ++it) {
        const Row& row = *it;
        if (compiled.matches([&](int i) { return row.at(i); }))
            rows.push_back(row);
    }
    const bool byUid = tiesByUid(e, request.sortDescriptors);
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        const int cmp = compareRows(a, b, e, request.sortDescriptors);
        if (cmp != 0)
            return cmp < 0;
        return tieOrder(a, b, byUid);
    });
    if (applyLimit) {
        const size_t offset = size_t(std::max(0, request.fetchOffset));
        rows.erase(rows.begin(), rows.begin() + qsizetype(std::min(offset, rows.size())));
        if (request.fetchLimit > 0 && rows.size() > size_t(request.fetchLimit))
            rows.resize(size_t(request.fetchLimit));
    }
    return true;
}

std::optional<QList<ManagedObject*>> ObjectContext::fetch(const FetchRequest& request, StoreError* errorOut)
{
    StoreError localError;
    StoreError& error = errorOut ? *errorOut : localError;
    std::lock_guard lock(m_mutex);
    const EntityDescription* e = requestedEntity(model(), request.entityName, error);
    if (!e)
        return std::nullopt;
    const std::vector<const EntityDescription*>& concretes = e->concreteEntities();
    const bool single = concretes.size() == 1;
    std::vector<Row> rows;
    QList<ManagedObject*> result;
    StoreError probe;
    CompiledPredicate forAll;
    if (!single && request.fetchLimit > 0 && request.sortDescriptors.isEmpty() && !hasOverlayLocked(concretes)
        && (forAll = request.predicate.compile(*e, probe)).isValid()) {
        // Unsorted and limited over several tables: the result is the first rows in table order, so
        // each table is asked for what is still missing and the later ones not at all once it is
        // complete (a lookup by uid stops at the table that has it). A predicate valid for the
        // requested entity is valid for every table of it (they start with its attributes); one that
        // is not takes the general path, which reports it as before. The tables start with the
        // requested entity's attributes, so its compiled form serves them all.
        SqliteConnection* c = connectionLocked(error);
        if (!c)
            return std::nullopt;
        const SqliteReadTransaction snapshot(*c);
        const size_t wanted = size_t(std::max(0, request.fetchOffset)) + size_t(request.fetchLimit);
        FetchRequest part = request;
        part.fetchOffset = 0;
        for (size_t k = 0; k < concretes.size() && rows.size() < wanted; ++k) {
            part.fetchLimit = int(std::min<size_t>(wanted - rows.size(), size_t(INT_MAX)));
            if (!fetchRowsLocked(concretes[k], part, forAll, rows, true, error))
                return std::nullopt;
        }
    } else {
        // Several tables are read in one snapshot of the file.
        SqliteConnection* c = single ? nullptr : connectionLocked(error);
        if (!single && !c)
            return std::nullopt;
        std::optional<SqliteReadTransaction> snapshot;
        if (c)
            snapshot.emplace(*c);
        for (const EntityDescription* concrete : concretes) {
            const CompiledPredicate compiled = request.predicate.compile(*concrete, error);
            if (!compiled.isValid())
                return std::nullopt;
            if (!fetchRowsLocked(concrete, request, compiled, rows, single, error, single ? &result : nullptr))
                return std::nullopt;
        }
    }
    if (!single)
        orderAcrossTables(rows, request);
    result.reserve(result.size() + qsizetype(rows.size()));
    for (Row& row : rows)
        result.append(materializeLocked(std::move(row)));
    return result;
}

std::optional<std::vector<QVariantList>> ObjectContext::fetchValues(const FetchRequest& request, StoreError* errorOut)
{
    StoreError localError;
    StoreError& error = errorOut ? *errorOut : localError;
    std::lock_guard lock(m_mutex);
    const EntityDescription* e = requestedEntity(model(), request.entityName, error);
    if (!e)
        return std::nullopt;
    const std::vector<const EntityDescription*>& concretes = e->concreteEntities();
    const bool single = concretes.size() == 1;
    SqliteConnection* c = single ? nullptr : connectionLocked(error);
    if (!single && !c)
        return std::nullopt;
    std::optional<SqliteReadTransaction> snapshot;
    if (c)
        snapshot.emplace(*c);
    std::vector<Row> rows;
    for (const EntityDescription* concrete : concretes) {
        const CompiledPredicate compiled = request.predicate.compile(*concrete, error);
        if (!compiled.isValid())
            return std::nullopt;
        if (!fetchRowsLocked(concrete, request, compiled, rows, single, error))
            return std::nullopt;
    }
    if (!single)
        orderAcrossTables(rows, request);
    std::vector<QVariantList> values;
    values.reserve(rows.size());
    const QString idKey = FetchRequest::objectIdProperty();
    for (const Row& row : rows) {
        QVariantList& out = values.emplace_back();
        out.reserve(request.propertiesToFetch.size());
        for (const QString& key : request.propertiesToFetch) {
            if (key == idKey) {
                out.append(QVariant::fromValue(row.id));
                continue;
            }
            const int i = row.id.entity->indexOf(key);
            out.append(i >= 0 ? row.at(i) : QVariant());
        }
    }
    return values;
}

std::optional<qint64> ObjectContext::count(const FetchRequest& request, StoreError* errorOut)
{
    StoreError localError;
    StoreError& error = errorOut ? *errorOut : localError;
    std::lock_guard lock(m_mutex);
    const EntityDescription* e = requestedEntity(model(), request.entityName, error);
    if (!e)
        return std::nullopt;
    SqliteConnection* c = connectionLocked(error);
    if (!c)
        return std::nullopt;
    qint64 total = 0;
    for (const EntityDescription* concrete : e->concreteEntities()) {
        const CompiledPredicate compiled = request.predicate.compile(*concrete, error);
        if (!compiled.isValid())
            return std::nullopt;
        QHash<ObjectId, Row> overlay;
        QSet<ObjectId> deleted;
        gatherOverlayLocked(concrete, overlay, deleted);
        const bool overlaid = !overlay.isEmpty() || !deleted.isEmpty();
        QString shape;
        QVariantList params;
        CompiledPredicate::TextPlan plan = textPlan(*c, *concrete);
        compiled.toSql(*concrete, nullptr, shape, params, &plan);
        shape += QChar(0x1f);
        shape += QChar(char16_t(concrete->number()));
        shape += QChar(overlaid ? u'K' : u'N');
        // 'K' and 'N' where a fetch's shape has 'L' or '-': the shapes of counts and fetches differ.
        const FetchStatement* cached = cachedStatementLocked(
            *c, shape,
            [&] {
                QString where;
                QString unusedShape;
                QVariantList unused;
                plan.replayed = 0;
                compiled.toSql(*concrete, &where, unusedShape, unused, &plan);
                return (overlaid ? QStringLiteral("SELECT pk FROM %1 WHERE %2")
                                 : QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2"))
                    .arg(concrete->sqlTable(), where);
            },
            error);
        if (!cached)
            return std::nullopt;
        SqliteStatement st(cached->statement);
        for (int i = 0; i < params.size(); ++i)
            st.bind(i + 1, params[i]);
        int rc = 0;
        while (st.step(&rc)) {
            if (!overlaid) {
                total += st.columnInt64(0);
                continue;
            }
            const ObjectId id { concrete, st.columnInt64(0) };
            if (!overlay.contains(id) && !deleted.contains(id))
                ++total;
        }
        if (rc != sqliteresult::Done) {
            c->fillError(error, QStringLiteral("count"));
            error.domain = QStringLiteral("QuorvelStore");
            error.code = StoreError::FetchFailed;
            return std::nullopt;
        }
        for (auto it = overlay.cbegin(); it != overlay.cend(); ++it) {
            const Row& row = *it;
            if (compiled.matches([&](int i) { return row.at(i); }))
                ++total;
        }
    }
    total = std::max<qint64>(0, total - request.fetchOffset);
    if (request.fetchLimit > 0)
        total = std::min<qint64>(total, request.fetchLimit);
    return total;
}

ManagedObject* ObjectContext::existingObject(const ObjectId& id, StoreError* errorOut)
{
    if (id.isNull())
        return nullptr;
    StoreError localError;
    StoreError& error = errorOut ? *errorOut : localError;
    std::lock_guard lock(m_mutex);
    if (ManagedObject* o = registeredLocked(id)) {
        if (o->m_state == ManagedObject::State::Deleted || o->m_state == ManagedObject::State::Forgotten)
            return nullptr;
        exposeLocked(o);
        return o;
    }
    Row row;
    if (!snapshotLocked(id, row, error))
        return nullptr;
    return materializeLocked(std::move(row));
}

QList<ManagedObject*> ObjectContext::existingObjects(const QList<ObjectId>& ids, StoreError* errorOut)
{
    StoreError localError;
    StoreError& error = errorOut ? *errorOut : localError;
    std::lock_guard lock(m_mutex);
    QList<ManagedObject*> out;
    out.reserve(ids.size());
    if (m_parent) {
        for (const ObjectId& id : ids)
            if (ManagedObject* o = existingObject(id, &error))
                out.append(o);
        return out;
    }
    // A lookup by id reads one row per statement: those nobody holds yet go a chunk at a time.
    QHash<const EntityDescription*, QList<qint64>> missing;
    QSet<ObjectId> asked;
    for (const ObjectId& raw : ids) {
        if (raw.isNull() || registeredLocked(raw))
            continue;
        const ObjectId id = m_store->resolve(raw);
        if (!id.isTemporary() && !asked.contains(id) && !registeredLocked(id)) {
            asked.insert(id);
            missing[id.entity].append(id.key);
        }
    }
    for (auto it = missing.cbegin(); it != missing.cend(); ++it)
        if (!readStoreRowsLocked(it.key(), it.value(), error))
            return {};
    for (const ObjectId& id : ids) {
        if (id.isNull())
            continue;
        if (ManagedObject* o = registeredLocked(id)) {
            if (o->m_state == ManagedObject::State::Deleted || o->m_state == ManagedObject::State::Forgotten)
                continue;
            exposeLocked(o);
            out.append(o);
        } else if (!asked.contains(m_store->resolve(id))) {
            // Not read above (a temporary id the file has not taken): as a single lookup finds it.
            if (ManagedObject* found = existingObject(id, &error))
                out.append(found);
        }
        // An id read above and still not held has no record in the file.
    }
    return out;
}

bool ObjectContext::readStoreRowsLocked(const EntityDescription* e, const QList<qint64>& keys, StoreError& error)
{
    SqliteConnection* c = connectionLocked(error);
    if (!c)
        return false;
    QStringList cols { QStringLiteral("pk") };
    const int count = int(e->attributes().size());
    std::vector<AttributeKind> kinds;
    kinds.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        cols.append(e->sqlColumn(i));
        kinds.push_back(e->attribute(i).kind);
    }
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE pk IN (SELECT value FROM json_each(?))")
                            .arg(cols.join(QStringLiteral(", ")), e->sqlTable());
    const ValueLayout* layout = completeLayoutLocked(e);
    reserveObjectsLocked(keys.size());
    // In key order, each chunk reads its own stretch of the file, and each page once: its pages go
    // after it. (Chunks of keys in the callers' order would each pass most pages of the table.)
    QList<qint64> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    constexpr qsizetype kChunk = 5000;
    for (qsizetype at = 0; at < sorted.size(); at += kChunk) {
        QByteArray list = "[";
        for (qsizetype k = at; k < std::min(sorted.size(), at + kChunk); ++k) {
            if (k > at)
                list += ',';
            list += QByteArray::number(sorted[k]);
        }
        list += ']';
        SqliteStatement st = c->prepare(sql, error);
        if (!st.isValid())
            return false;
        st.bind(1, QString::fromLatin1(list));
        int rc = SQLITE_OK;
        while (st.step(&rc)) {
            Row row;
            row.id = ObjectId { e, st.columnInt64(0) };
            row.layout = layout;
            // Each value is made in its place: no empty values first to be replaced.
            row.values.reserve(size_t(count));
            for (int i = 0; i < count; ++i)
                row.values.push_back(st.value(i + 1, kinds[size_t(i)]));
            materializeLocked(std::move(row));
        }
        c->releaseCachedPages();
        if (rc != SQLITE_DONE) {
            error.domain = QStringLiteral("SQLite");
            error.code = rc;
            error.message = QStringLiteral("The records could not be read.");
            return false;
        }
    }
    return true;
}

QList<ManagedObject*> ObjectContext::objectsWithIds(const QVariantList& ids)
{
    QList<ManagedObject*> out;
    for (const QVariant& v : ids) {
        ObjectId id;
        if (v.canConvert<ObjectId>() && v.metaType() == QMetaType::fromType<ObjectId>())
            id = v.value<ObjectId>();
        else if (v.metaType().id() == QMetaType::QString)
            id = m_store->idFromUriText(v.toString());
        if (ManagedObject* o = existingObject(id))
            out.append(o);
    }
    return out;
}
