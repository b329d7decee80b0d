#include "browse/period_predicates.h"
#include "browse/tree_factory.h"
#include "browse/tree_factory_nodes.h"
#include "foundation/log.h"
#include "model/context_helpers.h"
#include "model/settings_schema.h"
#include "zimkit/date.h"
#include "zimkit/icu.h"
#include "zimkit/string.h"

#include <QDate>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <set>

namespace {

using namespace treenodes;

// Floor division, so that a day before the year's start belongs to the year before.
int floorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

std::shared_ptr<ZRJournalTreeObject> journalNode(
    const QString& title, const QString& uid, const QDateTime& start, const QDateTime& end, bool paymentDate)
{
    auto node = ZRTreeObject::nodeWithTitle<ZRJournalTreeObject>(title);
    node->setUid(uid);
    node->setImageName(QStringLiteral("FolderTemplate"));
    const Predicate p = andPredicate(ZRTreeFactory::activePredicate(), qvBetweenWithStart(start, end, paymentDate));
    node->setPredicate(p);
    node->setBadgePredicate(ZRTreeFactory::badgeForInboxWidthPredicate(p));
    node->setSorting(byDate());
    return node;
}

// A year with no node between the first and the last dated document is rare, so beyond this many
// years the dates are read instead of probing each year.
constexpr int kMostYearProbes = 200;

// The probes read from the date's index: a range on the date and the order by it let SQLite stop
// at the first row, where the order by row alone would sort every row of the range first.
QDateTime earliestProbed() { return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC); }

std::optional<QDateTime> edgeDate(ObjectContext* moc, const QString& key, bool first)
{
    FetchRequest request(QStringLiteral("DocumentSchema"),
        andPredicate(ZRTreeFactory::activePredicate(),
            Predicate::compare(key, Predicate::Op::GreaterOrEqual, earliestProbed())));
    request.sortDescriptors = { { key, first } };
    request.fetchLimit = 1;
    request.propertiesToFetch = { key };
    const auto rows = moc->fetchValues(request);
    if (!rows || rows->empty() || rows->front().value(0).metaType().id() != QMetaType::QDateTime)
        return std::nullopt;
    return rows->front().value(0).toDateTime();
}

// The financial years that hold dated documents, asked of the store without an object per
// document: the first and the last date, then whether each year between holds a row of its node's
// predicate (one row read each), so a library of many documents costs a few index lookups.
std::set<int> journalYears(
    ObjectContext* moc, const Predicate& dated, const QString& key, bool paymentDate, int startMonth, int startDay)
{
    std::set<int> years;
    const int yearStart = startMonth * 100 + startDay;
    // Dates before the first year of the era are not probed for.
    const auto early = moc->count(FetchRequest(QStringLiteral("DocumentSchema"),
        andPredicate(
            ZRTreeFactory::activePredicate(), Predicate::compare(key, Predicate::Op::Less, earliestProbed()))));
    const std::optional<QDateTime> first = edgeDate(moc, key, true);
    const std::optional<QDateTime> last = edgeDate(moc, key, false);
    const bool probed = early == 0 && first && last && first->isValid() && last->isValid();
    if (early == 0 && !probed)
        return years; // no dated document
    // One year more on each side: a start day a month lacks moves the year's bounds.
    const int from = probed ? zrFinancialYear(dayNumberYMD(*first), yearStart) - 1 : 0;
    const int to = probed ? zrFinancialYear(dayNumberYMD(*last), yearStart) + 1 : 0;
    if (probed && to - from <= kMostYearProbes) {
        for (int year = from; year <= to; ++year) {
            const std::optional<QDateTime> start = zrClampedDayStart(year, startMonth, startDay);
            const std::optional<QDateTime> end = zrClampedDayStart(year + 1, startMonth, startDay);
            if (!start || !end)
                continue;
            FetchRequest probe(QStringLiteral("DocumentSchema"),
                andPredicate(ZRTreeFactory::activePredicate(), qvBetweenWithStart(*start, *end, paymentDate)));
            probe.sortDescriptors = { { key, true } };
            probe.fetchLimit = 1;
            probe.propertiesToFetch = { FetchRequest::objectIdProperty() };
            if (const auto rows = moc->fetchValues(probe); rows && !rows->empty())
                years.insert(year);
        }
        return years;
    }
    FetchRequest request(QStringLiteral("DocumentSchema"), dated);
    request.propertiesToFetch = { key };
    StoreError error;
    const auto dates = moc->fetchValues(request, &error);
    if (!dates) {
        log().warn(QStringLiteral("Journal: the documents' dates could not be read: ") + error.description());
        return years;
    }
    // Many documents share a moment: each one's year is worked out once.
    QSet<qint64> seen;
    for (const QVariantList& row : *dates) {
        const QVariant& v = row.value(0);
        if (v.metaType().id() != QMetaType::QDateTime)
            continue;
        const QDateTime date = v.toDateTime();
        if (date.isValid() && !seen.contains(date.toMSecsSinceEpoch())) {
            seen.insert(date.toMSecsSinceEpoch());
            years.insert(zrFinancialYear(dayNumberYMD(date), yearStart));
        }
    }
    return years;
}

} // namespace

int zrFinancialYear(int dayNumberYMD, int yearStart) { return floorDiv(dayNumberYMD - yearStart, 10000); }

std::optional<QDateTime> zrClampedDayStart(int year, int month, int day)
{
    if (month < 1 || month > 12)
        return std::nullopt;
    const int last = QDate(year, month, 1).daysInMonth();
    return dateWithYear(year, month, std::clamp(day, 1, last));
}

void ZRTreeFactory::addUnconfirmed()
{
    addObject(makeNode<ZRTreeObject>(QStringLiteral("Unconfirmed"), QStringLiteral("filter/inbox"),
        QStringLiteral("UnconfirmedTemplate"), inboxPredicate(), inboxPredicate(), byCreation()));
}

void ZRTreeFactory::addJournal()
{
    if (!context())
        return;
    // Off the GUI thread the reads go through a child context of this build's own.
    std::unique_ptr<ZRPrivateManagedObjectContext> privateContext;
    ObjectContext* moc = context();
    if (!zimQueueIsMain()) {
        privateContext = qvPrivateMOC(context());
        moc = privateContext.get();
    }
    const SettingsSchema* shared = SettingsSchema::qvGetRecordWithMoc(moc, SettingsSchema::kUid);
    const bool paymentDate = shared && shared->sPaymentDateSignificant();
    const QString key = qvDateKey(paymentDate);

    const Predicate dated = andPredicate(activePredicate(), Predicate::notEqual(key, QVariant()));
    int period = shared ? shared->qvJournal() : 1;
    if (period != 3 && period != 4 && period != 6 && period != 52)
        period = 1;
    const int startDay = shared ? shared->qvFinancialYearDay() : 1;
    // A month past December would give no year at all; it counts as December.
    const int startMonth = std::clamp(shared ? shared->qvFinancialYearMonth() : 1, 1, 12);
    const int yearStart = startMonth * 100 + startDay;
    const std::set<int> years = journalYears(moc, dated, key, paymentDate, startMonth, startDay);

    const auto section = makeGroup(QStringLiteral("Journal"), QStringLiteral("journal"));
    addObject(section);

    const Predicate noDate = Predicate::all({ activePredicate(), Predicate::isNull(key),
        Predicate::any(
            { Predicate::isNull(QStringLiteral("busy")), Predicate::equal(QStringLiteral("busy"), false) }) });
    const QStringList names = m_datePeriodNames.value(period);
    const QLocale locale;
    bool anyYear = false;
    for (auto it = years.rbegin(); it != years.rend(); ++it) {
        const int year = *it;
        const std::optional<QDateTime> start = zrClampedDayStart(year, startMonth, startDay);
        const std::optional<QDateTime> end = zrClampedDayStart(year + 1, startMonth, startDay);
        if (!start || !end)
            continue;
        const QString yearText = QString::number(year);
        const QString title
            = yearStart < 102 ? yearText : yearText + QStringLiteral(" / ") + QString::number(year + 1).mid(2);
        auto yearNode = journalNode(title, QStringLiteral("journal/") + yearText, *start, *end, paymentDate);
        log().info(QStringLiteral("Journal year: ") + yearNode->predicate()->toString());
        addObject(yearNode, section);
        anyYear = true;
        const QString prefix = QStringLiteral("journal/") + yearText + u'/';
        if (period == 52) {
            // Seven-day steps from the year's first day; the last one may reach into the next year.
            // A week number that the locale's calendar gives twice in one year (the first days of
            // January and the last of December) gets the week's place in the year as well.
            QSet<int> seen;
            int ordinal = 0;
            for (QDateTime d = *start; d < *end;) {
                const QDateTime next = d.addDays(7);
                const std::optional<int> week = zrIcuWeekOfYear(d, locale);
                if (!next.isValid() || !week)
                    break;
                ++ordinal;
                QString uid = prefix + QStringLiteral("week_") + QString::number(*week);
                if (seen.contains(*week))
                    uid += u'_' + QString::number(ordinal);
                seen.insert(*week);
                QString weekTitle = lc(QStringLiteral("o.journalWeek"));
                weekTitle.replace(QStringLiteral("%@"), locale.toString(*week));
                addObject(journalNode(weekTitle, uid, d, next, paymentDate), yearNode);
                d = next;
            }
            continue;
        }
        if (names.isEmpty())
            continue;
        const int count = 12 / period;
        for (int i = 0; i < count; ++i) {
            const int index = period == 1 ? (startMonth - 1 + i) % 12 : i;
            if (index >= names.size())
                continue;
            QString periodTitle = names[index];
            if (startDay != 1)
                periodTitle += QStringLiteral(" / ") + names[(index + 1) % names.size()];
            const int m = i * period + startMonth - 1;
            const auto from = zrClampedDayStart(year + m / 12, m % 12 + 1, startDay);
            const auto to = zrClampedDayStart(year + (m + period) / 12, (m + period) % 12 + 1, startDay);
            if (!from || !to)
                continue;
            addObject(journalNode(periodTitle, prefix + QString::number(index + 1), *from, *to, paymentDate), yearNode);
        }
    }

    if (!anyYear || qvCount(moc, QStringLiteral("DocumentSchema"), noDate) > 0) {
        auto node = ZRTreeObject::nodeWithTitle<ZRTreeObject>(lc(QStringLiteral("no-date")));
        node->setUid(QStringLiteral("journal/others"));
        node->setImageName(QStringLiteral("FolderTemplate"));
        node->setPredicate(noDate);
        node->setSorting(byDate());
        addObject(node, section);
    }
}
