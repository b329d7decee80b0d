/*
 * Computes the next six reminder dates from the user defaults and delivers a notice as each comes
 * due. installReminders fills m_dates in ascending order, arm starts the one-shot timer for the
 * first of them, and deliverDue removes what is due and arms again. Once the list is empty the
 * timer stays off until the next installReminders.
 */
#include "app/filing_reminders.h"

#include "foundation/log.h"
#include "ui/toolkit/localize.h"
#include "zimkit/date.h"
#include "zimkit/defaults.h"

#include <algorithm>

namespace {

constexpr int reminderHour = 10;
constexpr int reminderCount = 6;
// Timers wait at most this long before looking again, so a far date or a changed clock is met.
constexpr qint64 longestWaitMs = 60 * 60 * 1000;

QDateTime startOfMonth(const QDateTime& date) { return dateWithStartOfYear(date.date().year(), date.date().month()); }

} // namespace

QList<QDateTime> filingReminderDates(const QDateTime& now, bool endOfPeriod, int period)
{
    // Period 2 means three months; 0 stays 0 and selects the weekly branch below.
    const int months = period == 2 ? 3 : period;
    QDateTime current = now.addDays(1);
    // Moves into the next period, as the start of this one has passed. Quarterly on 15 May: 16 May
    // becomes 1 May, then 1 August, which the loop aligns to 1 July.
    if (!endOfPeriod && months >= 1)
        current = startOfMonth(current).addMonths(months);
    const int weekday = endOfPeriod ? 6 : 2;
    QList<QDateTime> dates;
    for (int i = 0; i < reminderCount; ++i) {
        if (months < 1) {
            const QDateTime reminder = nextWeekDay(current, weekday, reminderHour);
            dates.append(reminder);
            // One day on, or the search would find the same weekday again.
            current = reminder.addDays(1);
            continue;
        }
        const int month = current.date().month();
        // Rounds down to the first month of the period: for August and 3 months, 8 - 7 % 3 = 7,
        // July.
        const QDateTime start = dateWithStartOfYear(current.date().year(), month - (month - 1) % months);
        const QDateTime end = start.addMonths(months);
        dates.append(endOfPeriod ? lastWorkingDayInMonthWithHourOfDay(end.addDays(-1), reminderHour)
                                 : firstWorkingDayInMonthWithHourOfDay(start, reminderHour));
        current = end;
    }
    return dates;
}

ZRFilingReminders::ZRFilingReminders(ZimUserNotificationCenter* center, Clock clock, QObject* parent)
    : QObject(parent)
    , m_center(center)
    , m_clock(std::move(clock))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ZRFilingReminders::deliverDue);
}

ZimUserNotification ZRFilingReminders::reminderNotification()
{
    ZimUserNotification notice;
    notice.title = localizedText(QStringLiteral("Quorvel"));
    notice.subtitle = localizedText(QStringLiteral("Are there documents to be filed?"));
    notice.actionTitle = localizedText(QStringLiteral("Do Begin"));
    notice.userInfo = { { QStringLiteral("reminder"), true } };
    notice.defaultSound = true;
    return notice;
}

void ZRFilingReminders::installReminders()
{
    // Cleared before the check, so switching reminders off also cancels those already set.
    m_timer.stop();
    m_dates.clear();
    if (!zrDefaultsBool(QStringLiteral("ReminderActive"))) {
        log().info(QStringLiteral("#app Filing reminders off"));
        return;
    }
    m_dates = filingReminderDates(m_clock(), zrDefaultsInt(QStringLiteral("ReminderEndOf")) != 0,
        zrDefaultsInt(QStringLiteral("ReminderPeriod")));
    log().info(QStringLiteral("#app %1 filing reminders, the first on %2")
                   .arg(m_dates.size())
                   .arg(m_dates.value(0).toString(Qt::ISODate)));
    arm();
}

void ZRFilingReminders::deliverDue()
{
    const QDateTime now = m_clock();
    // Dates missed during a sleep each get their own notice; they are removed even without a
    // center.
    while (!m_dates.isEmpty() && m_dates.first() <= now) {
        m_dates.removeFirst();
        if (m_center)
            m_center->deliver(reminderNotification());
    }
    arm();
}

void ZRFilingReminders::arm()
{
    if (m_dates.isEmpty())
        return;
    // A date already past gives 0 and fires at once; one three days off waits an hour, finds
    // nothing due and arms again.
    const qint64 wait = std::clamp<qint64>(m_clock().msecsTo(m_dates.first()), 0, longestWaitMs);
    m_timer.start(std::chrono::milliseconds(wait));
}
