// Filing reminders: six desktop notices at the start or end of the coming weeks, months or
// quarters, as the user defaults "ReminderActive", "ReminderEndOf" and "ReminderPeriod" say.
// The notification service cannot hold notices for later, so they are timers of the running
// application, set again at every start. Main thread.
#pragma once

#include "zimkit/user_notification.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

/// The six delivery dates (local time, 10 o'clock) of reminders set at `now`: `period` 0 weekly,
/// 1 monthly, 2 quarterly; `endOfPeriod` on the last working day (Fridays for weeks), else the
/// first (Mondays).
QList<QDateTime> filingReminderDates(const QDateTime& now, bool endOfPeriod, int period);

class ZRFilingReminders : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    /// Notices go to `center` (not owned, may be null: nothing is shown); `clock` answers now.
    explicit ZRFilingReminders(
        ZimUserNotificationCenter* center, Clock clock = &QDateTime::currentDateTime, QObject* parent = nullptr);

    /// Drops the reminders set so far and, when reminders are on, sets the next six.
    void installReminders();
    /// The dates of the reminders still to come.
    QList<QDateTime> scheduledDates() const { return m_dates; }

    /// Shows every reminder whose date has come and waits for the next. The timer calls it; after
    /// the clock jumped (a resume from sleep) it may be called at once.
    void deliverDue();

    /// The notice of one reminder.
    static ZimUserNotification reminderNotification();

private:
    void arm();

    ZimUserNotificationCenter* m_center;
    Clock m_clock;
    QList<QDateTime> m_dates;
    QTimer m_timer;
};
