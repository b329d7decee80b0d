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

    std::set<int> years;
    const Predicate dated = andPredicate(activePredicate(), Predicate::notEqual(key, QVariant()));
    int period = shared ? shared->qvJournal() : 1;
    if (period != 3 && period != 4 && period != 6 && period != 52)
        period = 1;
    const int startDay = shared ? shared->qvFinancialYearDay() : 1;
    // A month past December would give no year at all; it counts as December.
    const int startMonth = std::clamp(shared ? shared->qvFinancialYearMonth() : 1, 1, 12);
    const int yearStart = startMonth * 100 + startDay;
    // The dates alone, without an object per document: a library of many documents would
    // otherwise load them all into the context on every build.
    FetchRequest request(QStringLiteral("DocumentSchema"), dated);
    request.propertiesToFetch = { key };
    StoreError error;
    if (const auto dates = moc->fetchValues(request, &error)) {
        // Many documents share a day: each day's year is worked out once.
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
    } else {
        log().warn(QStringLiteral("Journal: the documents' dates could not be read: ") + error.description());
    }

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
