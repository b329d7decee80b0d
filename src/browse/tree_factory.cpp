/*
 * Builds the sidebar tree of a library and counts the documents behind its nodes. generateContent
 * empties the top-level list and refills it, reading the settings to decide which optional parts
 * appear; addSection does the work shared by contacts, categories and tags. Counting is a separate
 * pass: updateBadgeCountsForNodes runs the queries and fills two caches, then updateBadgesForNodes
 * copies the cached numbers into the nodes. Because the caches are keyed by predicate text and not
 * by node, counts carry over to a rebuilt tree whose predicates read the same.
 */
#include "browse/tree_factory.h"

#include "browse/period_predicates.h"
#include "browse/tree_factory_nodes.h"
#include "foundation/log.h"
#include "model/context_helpers.h"
#include "model/settings_schema.h"
#include "zimkit/date.h"
#include "zimkit/defaults.h"
#include "zimkit/string.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace {

using namespace treenodes;

const QString kDocuments = QStringLiteral("DocumentSchema");

const QList<SortDescriptor>& byUpdate()
{
    static const QList<SortDescriptor> order { { QStringLiteral("dateUpdated"), false } };
    return order;
}

} // namespace

// Neither deleted nor archived: the base that the inbox, the fixed filters and the section nodes
// narrow further. It is built once on first use, so the returned reference stays valid.
const Predicate& ZRTreeFactory::activePredicate()
{
    static const Predicate p = Predicate::all({ Predicate::notEqual(QStringLiteral("deleted_"), true),
        Predicate::notEqual(QStringLiteral("archived"), true) });
    return p;
}

const Predicate& ZRTreeFactory::inboxPredicate()
{
    static const Predicate p = andPredicate(activePredicate(), Predicate::notEqual(QStringLiteral("confirmed"), true));
    return p;
}

// Archived but not deleted, so no document matches both this and activePredicate.
const Predicate& ZRTreeFactory::trashPredicate()
{
    static const Predicate p = Predicate::all(
        { Predicate::equal(QStringLiteral("archived"), true), Predicate::notEqual(QStringLiteral("deleted_"), true) });
    return p;
}

const Predicate& ZRTreeFactory::notDeletedPredicate()
{
    static const Predicate p = Predicate::notEqual(QStringLiteral("deleted_"), true);
    return p;
}

ZRTreeFactory::ZRTreeFactory()
    : m_datePeriodNames(zrDatePeriodNames())
{
}

ObjectContext* ZRTreeFactory::context() const
{
    if (m_moc)
        return m_moc;
    return library() ? library()->moc() : nullptr;
}

// Copies the list under the lock, so a caller can walk the top level while another thread changes
// the member. The nodes themselves are not copied.
ZRTreeNodeList ZRTreeFactory::nodes() const
{
    std::lock_guard lock(m_mutex);
    return m_nodes;
}

// Locks only for the top level; children are appended outside the lock. The mutex is not
// recursive, so this must not be called while holding it.
void ZRTreeFactory::addObject(const ZRTreeNodePtr& node, const ZRTreeNodePtr& parent)
{
    if (!node)
        return;
    if (parent) {
        parent->appendChild(node);
        return;
    }
    std::lock_guard lock(m_mutex);
    m_nodes.append(node);
}

std::optional<Predicate> ZRTreeFactory::badgeForInboxWidthPredicate(const std::optional<Predicate>& predicate)
{
    // Without a predicate the badge covers the whole inbox, whatever the setting says.
    if (!predicate)
        return inboxPredicate();
    if (zrDefaultsBool(QStringLiteral("ShowUnconfirmed")))
        return badgeForPredicate(andPredicate(*predicate, inboxPredicate()));
    return std::nullopt;
}

QDateTime ZRTreeFactory::recentImportsDate(ObjectContext* moc, const SettingsSchema* shared, const QDateTime& now)
{
    std::optional<QDateTime> newest;
    // One row is enough: with the sort on the import group date, the first document belongs to the
    // newest import. Its creation time, not the group date, is what the result is based on.
    const auto found = qvFetch(moc, kDocuments, [](FetchRequest& r) {
        r.predicate = activePredicate();
        r.sortDescriptors = { { QStringLiteral("importGroupDate"), false } };
        r.propertiesToFetch = { QStringLiteral("importGroupDate"), QStringLiteral("dateCreated") };
        r.fetchLimit = 1;
    });
    if (found && !found->isEmpty()) {
        const QDateTime created = found->front()->dateValue(QStringLiteral("dateCreated"));
        if (created.isValid())
            newest = dateByAddingDays(created, -1, 0, 0);
    }
    // A value of 0, also used when there is no settings record, counts as no reset.
    const double resetSeconds = shared ? shared->sImportDateRecent() : 0.0;
    if (resetSeconds > 0) {
        const QDateTime reset = QDateTime::fromMSecsSinceEpoch(qint64(resetSeconds * 1000.0));
        // The later moment wins. If the newest document was created on 10 March at 14:00, the
        // candidate is 9 March 14:00; a reset on 9 March at 18:00 replaces it, one at 09:00 does
        // not.
        if (!newest || *newest < reset)
            return reset;
        return *newest;
    }
    return newest.value_or(dayStart(now));
}

void ZRTreeFactory::addSection(const QString& entity, bool showArchived, const ZRTreeNodePtr& group,
    const std::function<ZRTreeNodePtr(const QString& title)>& make, const QString& image,
    const std::function<Predicate(const QString& uid)>& predicateOf, const Predicate& unassigned,
    const QString& unassignedTitle, const QString& unassignedUid)
{
    // Added before the fetch, so the group and its unassigned node appear even when the fetch
    // fails or finds nothing.
    addObject(group);
    const auto records = qvFetch(context(), entity, [&](FetchRequest& r) {
        // This decides only which records get a row. The documents of a row are limited to the
        // active ones below, even for an archived record.
        r.predicate = showArchived ? notDeletedPredicate() : activePredicate();
        r.propertiesToFetch = { QStringLiteral("title"), QStringLiteral("uid") };
    });
    struct Entry {
        QString title;
        QString uid;
        ObjectId id;
    };
    std::vector<Entry> entries;
    if (records)
        for (ManagedObject* o : *records)
            entries.push_back(
                { o->textValue(QStringLiteral("title")), o->textValue(QStringLiteral("uid")), o->objectId() });
    // Titles are compared by the user's locale without regard to case; ties such as "Tax" and
    // "tax" keep their fetch order under the stable sort.
    QCollator collator { QLocale() };
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entries.begin(), entries.end(),
        [&](const Entry& a, const Entry& b) { return collator.compare(a.title, b.title) < 0; });
    for (const Entry& e : entries) {
        ZRTreeNodePtr node = make(e.title);
        node->setUid(e.uid);
        node->setImageName(image);
        const Predicate p = andPredicate(activePredicate(), predicateOf(e.uid));
        node->setPredicate(p);
        // The row lists all active documents of the record, but its badge counts only the
        // unconfirmed ones among them, or is absent when the setting is off.
        node->setBadgePredicate(badgeForInboxWidthPredicate(p));
        node->setEditable(true);
        node->setEntity(e.id);
        addObject(node, group);
    }
    // The closing node, for documents without such a record. It gets no entity and cannot be
    // edited, and a drop on it clears the field.
    ZRTreeNodePtr none = make(lc(unassignedTitle));
    none->setUid(unassignedUid);
    none->setImageName(image);
    const Predicate p = andPredicate(activePredicate(), unassigned);
    none->setPredicate(p);
    none->setBadgePredicate(badgeForInboxWidthPredicate(p));
    none->setEditable(false);
    addObject(none, group);
}

ZRTreeNodeList ZRTreeFactory::generateContent()
{
    log().debug(QStringLiteral("#tree generateContent"));
    if (!context())
        return nodes();
    ++m_generated;
    {
        // The inner scope releases the lock before the addObject calls below, which take the same
        // mutex and would otherwise deadlock.
        std::lock_guard lock(m_mutex);
        m_nodes.clear();
    }
    // Can be null; the payment filter and the three record sections are then left out.
    SettingsSchema* shared = SettingsSchema::qvGetRecordWithMoc(context(), SettingsSchema::kUid);
    const QString deleted = QStringLiteral("deleted_");

    addObject(makeNode<ZRTreeObject>(QStringLiteral("All"), QStringLiteral("all"), QStringLiteral("HomeTemplate"),
        activePredicate(), std::nullopt, byDate()));
    addUnconfirmed();
    if (shared && shared->sShowPayment()) {
        // Unpaid here means no payment date, an amount that is present and not 0, and no doctype.
        // A gross of -50 qualifies; 0 or a missing amount does not.
        const Predicate p = andPredicate(activePredicate(),
            Predicate::all({ Predicate::isNull(QStringLiteral("paymentDate")),
                Predicate::notEqual(QStringLiteral("gross"), QVariant()),
                Predicate::notEqual(QStringLiteral("gross"), 0), Predicate::isNull(QStringLiteral("doctype")) }));
        addObject(makeNode<ZRTreeObject>(QStringLiteral("Not Paid"), QStringLiteral("filter/notpaid"),
            QStringLiteral("UnpaidTemplate"), p, badgeForPredicate(p), byCreation()));
    }
    const Predicate starred = andPredicate(activePredicate(), Predicate::equal(QStringLiteral("star"), true));
    addObject(makeNode<ZRStarTreeObject>(QStringLiteral("Starred"), QStringLiteral("filter/starred"),
        QStringLiteral("StarMarkTemplate"), starred, badgeForPredicate(starred), byCreation()));
    const Predicate noFile = andPredicate(activePredicate(), Predicate::isNull(QStringLiteral("asset")));
    addObject(makeNode<ZRTreeObject>(QStringLiteral("tree.nofile"), QStringLiteral("filter/empty"),
        QStringLiteral("EmptyTemplate"), noFile, badgeForPredicate(noFile), byCreation()));

    // Read once, so that the start of the recent filter and the date shown on its node come from
    // the same moment, even around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const Predicate recent = andPredicate(activePredicate(),
        Predicate::compare(QStringLiteral("importGroupDate"), Predicate::Op::GreaterOrEqual,
            recentImportsDate(context(), shared, now)));
    auto recentNode = makeNode<ZRImportTreeObject>(QStringLiteral("Recent Imports"), QStringLiteral("filter/recent"),
        QStringLiteral("RecentTemplate"), recent, badgeForPredicate(recent), byCreation());
    recentNode->setDateString(descriptionDate(dayStart(now)));
    addObject(recentNode);

    // There is no badge predicate, yet the node still gets a document count, because that follows
    // the main predicate.
    auto trash = makeNode<ZRTrashTreeObject>(QStringLiteral("Trash"), QStringLiteral("journal/trash"),
        QStringLiteral("TrashTemplate"), trashPredicate(), std::nullopt, byUpdate());
    trash->setTrash(true);
    addObject(trash);

    addJournal();

    // Looked up by device id, so listing archived records is a choice per device, unlike the
    // shared settings above.
    LocalSchema* local = LocalSchema::qvGetRecordWithMoc(context(), qvDeviceId(context()));
    const bool showArchived = local && local->lShowArchived();
    if (shared && shared->sShowContact())
        addSection(
            QStringLiteral("ContactSchema"), showArchived,
            makeGroup(QStringLiteral("Contacts"), QStringLiteral("senders")),
            [](const QString& title) { return ZRTreeObject::nodeWithTitle<ZRContactTreeObject>(title); },
            QStringLiteral("ProviderTemplate"),
            [](const QString& uid) { return Predicate::equal(QStringLiteral("contact"), uid); },
            Predicate::isNull(QStringLiteral("contact")), QStringLiteral("no-provider"),
            QStringLiteral("senders/unassigned"));
    if (shared && shared->sShowCategory())
        addSection(
            QStringLiteral("CategorySchema"), showArchived,
            makeGroup(QStringLiteral("Categories"), QStringLiteral("categories")),
            [](const QString& title) { return ZRTreeObject::nodeWithTitle<ZRCategoryTreeObject>(title); },
            QStringLiteral("CategoryTemplate"),
            [](const QString& uid) { return Predicate::equal(QStringLiteral("category"), uid); },
            Predicate::isNull(QStringLiteral("category")), QStringLiteral("no-category"),
            QStringLiteral("category/unassigned"));
    if (shared && shared->sShowTag()) {
        // A document whose only tags were deleted has no tags: only live tags count.
        QStringList liveTags;
        if (const auto tags = qvFetch(context(), QStringLiteral("TagSchema"), [&](FetchRequest& r) {
                r.predicate = Predicate::notEqual(deleted, true);
                r.propertiesToFetch = { QStringLiteral("uid") };
            }))
            for (ManagedObject* t : *tags)
                liveTags.append(t->textValue(QStringLiteral("uid")));
        // The order of a fetch without sort descriptors should not reach the predicate built from
        // this list, since the predicate's text is the key of the count caches.
        liveTags.sort();
        // With live tags A and B, a document that holds only the deleted C has a flag count of 0
        // and falls under the unassigned node, although its tag list is not empty.
        addSection(
            QStringLiteral("TagSchema"), showArchived, makeGroup(QStringLiteral("Tags"), QStringLiteral("tags")),
            [](const QString& title) { return ZRTreeObject::nodeWithTitle<ZRTagTreeObject>(title); },
            QStringLiteral("TagTemplate"),
            [](const QString& uid) { return Predicate::hasFlag(QStringLiteral("tagsJson"), uid); },
            Predicate::flagCount(QStringLiteral("tagsJson"), Predicate::Op::Equal, 0, liveTags),
            QStringLiteral("no-tags"), QStringLiteral("tags/unassigned"));
    }
    return nodes();
}

// Visits each node before its children. The queries run without the lock, which is taken only to
// store a result, so readers of the caches do not wait for a count to finish.
void ZRTreeFactory::updateBadgeCountsForNodes(const ZRTreeNodeList& nodes, ObjectContext* moc)
{
    if (zimQueueIsMain())
        zimLogAssertionFailure("![ZimQueue isMain]", QStringLiteral("Code running unexpectedly on main thread."),
            ZimSourceLocation::current());
    if (!moc)
        return;
    std::function<void(const ZRTreeNodeList&)> visit = [&](const ZRTreeNodeList& list) {
        for (const ZRTreeNodePtr& node : list) {
            std::optional<qint64> badgeCount;
            if (const auto& badge = node->badgePredicate()) {
                const qint64 n = qvCount(moc, kDocuments, *badge);
                badgeCount = n;
                const QString key = badge->toString();
                if (key.size() >= 2) {
                    std::lock_guard lock(m_mutex);
                    // A count of 0 removes the entry, so an older number does not outlive the last
                    // matching document.
                    if (n > 0)
                        m_badgeCounts.insert(key, n);
                    else
                        m_badgeCounts.remove(key);
                }
            }
            if (const auto& predicate = node->predicate()) {
                // Where list and badge share one predicate, as on the Starred node, the count just
                // taken is reused instead of querying twice. Reading badgeCount is valid then,
                // because a badge predicate exists and has been counted.
                const bool same = node->badgePredicate() && *node->badgePredicate() == *predicate;
                const qint64 n = same ? *badgeCount : qvCount(moc, kDocuments, *predicate);
                std::lock_guard lock(m_mutex);
                // Zero is stored here, unlike in the badge cache, so a missing entry means not
                // counted yet.
                m_nodeCounts.insert(predicate->toString(), n);
            }
            if (!node->children().isEmpty())
                visit(node->children());
        }
    };
    visit(nodes);
}

void ZRTreeFactory::updateBadgesForNodes(const ZRTreeNodeList& nodes)
{
    for (const ZRTreeNodePtr& node : nodes) {
        std::optional<QString> badge;
        std::optional<qint64> count;
        {
            // Both numbers are copied out under the lock, and the node's setters run after it is
            // released.
            std::lock_guard lock(m_mutex);
            if (const auto& p = node->badgePredicate()) {
                const QString key = p->toString();
                if (key.size() >= 2 && m_badgeCounts.contains(key))
                    badge = QString::number(m_badgeCounts.value(key));
            }
            if (const auto& p = node->predicate()) {
                const auto it = m_nodeCounts.constFind(p->toString());
                if (it != m_nodeCounts.constEnd())
                    count = *it;
            }
        }
        // A badge predicate without a cached count clears the badge, which is how a count of 0
        // disappears. Nodes without a badge predicate are left alone.
        if (node->badgePredicate())
            node->setBadge(badge);
        // A node that has not been counted keeps its former count.
        if (count)
            node->setCount(*count);
        if (!node->children().isEmpty())
            updateBadgesForNodes(node->children());
    }
}

QHash<QString, qint64> ZRTreeFactory::badgeCounts() const
{
    std::lock_guard lock(m_mutex);
    return m_badgeCounts;
}

// Replaces the whole badge cache but touches no node: the numbers show only after
// updateBadgesForNodes. The document counts stay as they are.
void ZRTreeFactory::setBadgeCounts(const QHash<QString, qint64>& counts)
{
    std::lock_guard lock(m_mutex);
    m_badgeCounts = counts;
}
