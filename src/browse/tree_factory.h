// What a library window's sidebar holds: the fixed filters, the journal by financial period, and
// the contacts, categories and tags, each node with the predicate of its documents, its sort
// order, its image name and, where it has one, its badge predicate. The badge counts are counted
// apart (off the GUI thread, in a private child context) into a cache keyed by the text form of
// each badge predicate, and written into the nodes on the GUI thread.
#pragma once

#include "browse/tree_object.h"
#include "library/quorvel_library.h"
#include "model/date_period_names.h"

#include <QDateTime>
#include <QHash>

#include <atomic>
#include <mutex>

class ObjectContext;
class SettingsSchema;
class LocalSchema;

/// Bound to one library (the sidebar owns one per window); a context set directly (tests, a
/// context without a library) takes precedence.
class ZRTreeFactory : public ZRQuorvelUtil {
public:
    ZRTreeFactory();
    ~ZRTreeFactory() override { setLibrary(nullptr); }

    /// The main context of the library whose sidebar is built; none stops building and counting.
    ObjectContext* context() const;
    void setContext(ObjectContext* moc) { m_moc = moc; }

    /// Builds a new tree and answers it; without a context, answers the previous one. Reads
    /// through the context on the calling thread (the context's own), the journal through a
    /// private child context when it runs off the GUI thread.
    ZRTreeNodeList generateContent();
    ZRTreeNodeList nodes() const;
    /// How many trees generateContent built (with a context) since the factory was made; any thread.
    int generatedCount() const { return m_generated.load(); }

    /// Appends to the parent's children, or to the top level without a parent; null is ignored.
    void addObject(const ZRTreeNodePtr& node, const ZRTreeNodePtr& parent = nullptr);
    /// The unconfirmed filter at the top level.
    void addUnconfirmed();
    /// The journal section: a node per financial year with dated documents, newest first, split
    /// into months, quarters, trimesters, semesters or weeks, then the no-date node.
    void addJournal();

    static Predicate badgeForPredicate(const Predicate& predicate) { return predicate; }
    /// None: the inbox predicate; with "ShowUnconfirmed" on, the predicate AND the inbox predicate;
    /// otherwise no badge.
    static std::optional<Predicate> badgeForInboxWidthPredicate(const std::optional<Predicate>& predicate);

    /// Counts the badge predicates and the documents of the nodes and all their descendants into
    /// the caches. Off the GUI thread, with a private child context made for the run.
    void updateBadgeCountsForNodes(const ZRTreeNodeList& nodes, ObjectContext* moc);
    /// Writes the cached counts into the badges and counts of the nodes and their descendants. GUI thread.
    void updateBadgesForNodes(const ZRTreeNodeList& nodes);

    /// Badge cache: the text form of a badge predicate → documents it matched, kept only above 0.
    QHash<QString, qint64> badgeCounts() const;
    void setBadgeCounts(const QHash<QString, qint64>& counts);
    const ZRDatePeriodNames& datePeriodNames() const { return m_datePeriodNames; }
    void setDatePeriodNames(const ZRDatePeriodNames& names) { m_datePeriodNames = names; }

    /// "Recent Imports" starts here: one calendar day before the newest import's creation, or the
    /// later reset time the library stores, else the start of `now`'s day.
    static QDateTime recentImportsDate(ObjectContext* moc, const SettingsSchema* shared, const QDateTime& now);

    static const Predicate& inboxPredicate();
    static const Predicate& activePredicate();
    static const Predicate& trashPredicate();
    static const Predicate& notDeletedPredicate();

private:
    void addSection(const QString& entity, bool showArchived, const ZRTreeNodePtr& group,
        const std::function<ZRTreeNodePtr(const QString& title)>& make, const QString& image,
        const std::function<Predicate(const QString& uid)>& predicateOf, const Predicate& unassigned,
        const QString& unassignedTitle, const QString& unassignedUid);

    ObjectContext* m_moc = nullptr;
    std::atomic<int> m_generated { 0 };
    mutable std::mutex m_mutex; // guards the node list and both caches
    ZRTreeNodeList m_nodes;
    QHash<QString, qint64> m_badgeCounts;
    QHash<QString, qint64> m_nodeCounts; // text form of a node's predicate → its documents
    ZRDatePeriodNames m_datePeriodNames;
};

/// The financial year of a calendar day given as year × 10000 + month × 100 + day, for a year
/// that starts on month × 100 + day (701 for 1 July): 20240630 is in 2023, 20240701 in 2024.
int zrFinancialYear(int dayNumberYMD, int yearStart);
/// The start of that day, the day clamped to the month's last day (31 → 30 in April, 29 or 28 in
/// February); none when the month is not 1 to 12.
std::optional<QDateTime> zrClampedDayStart(int year, int month, int day);
