// Filing reminders: the six dates for each period and end, none while reminders are off, and a
// due reminder shown by the desktop's notification server.
#include "app/filing_reminders.h"

#include "notification_test_bus.h"
#include "ui/toolkit/localize.h"
#include "zimkit/dbus_notification_center.h"
#include "zimkit/defaults.h"

#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Checks the dates computed for a given moment, how a change of settings replaces the dates
// already set, and the way of a due reminder to a notification server on a private bus. The tests
// supply the time, as an argument or as a clock function, so no result depends on the day of the
// run. installReminders() fills the list from the settings, and deliverDue() then hands over what
// the clock has passed.
QDateTime at(int year, int month, int day, int hour = 10) { return QDateTime(QDate(year, month, day), QTime(hour, 0)); }

class RecordingCenter : public ZimUserNotificationCenter {
public:
    void deliver(const ZimUserNotification& notification) override { delivered.append(notification); }
    QList<ZimUserNotification> delivered;
};

} // namespace

TEST(FilingReminders, SixDatesForEachPeriodAndEnd)
{
    struct Case {
        const char* name;
        QDateTime now;
        bool endOf;
        // 0 is weekly, 1 monthly and 2 quarterly, the same numbers the tests below store as
        // ReminderPeriod.
        int period;
        QList<QDateTime> dates;
    };
    // Dates on a weekend move to a weekday, in a direction that depends on the end: 1 June 2024 is
    // a Saturday, so the beginning becomes Monday 3 June; 31 March 2024 is a Sunday, so the end
    // becomes Friday 29 March. A public holiday does not count: 1 January 2025 stays.
    const QList<Case> cases {
        // Wednesday 13 March 2024.
        { "weekly, beginning", at(2024, 3, 13, 15), false, 0,
            { at(2024, 3, 18), at(2024, 3, 25), at(2024, 4, 1), at(2024, 4, 8), at(2024, 4, 15), at(2024, 4, 22) } },
        { "weekly, end", at(2024, 3, 13, 15), true, 0,
            { at(2024, 3, 15), at(2024, 3, 22), at(2024, 3, 29), at(2024, 4, 5), at(2024, 4, 12), at(2024, 4, 19) } },
        { "monthly, beginning", at(2024, 3, 15), false, 1,
            { at(2024, 4, 1), at(2024, 5, 1), at(2024, 6, 3), at(2024, 7, 1), at(2024, 8, 1), at(2024, 9, 2) } },
        { "monthly, end", at(2024, 3, 15), true, 1,
            { at(2024, 3, 29), at(2024, 4, 30), at(2024, 5, 31), at(2024, 6, 28), at(2024, 7, 31), at(2024, 8, 30) } },
        { "quarterly, beginning", at(2024, 2, 10), false, 2,
            { at(2024, 4, 1), at(2024, 7, 1), at(2024, 10, 1), at(2025, 1, 1), at(2025, 4, 1), at(2025, 7, 1) } },
        { "quarterly, end", at(2024, 2, 10), true, 2,
            { at(2024, 3, 29), at(2024, 6, 28), at(2024, 9, 30), at(2024, 12, 31), at(2025, 3, 31), at(2025, 6, 30) } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(filingReminderDates(c.now, c.endOf, c.period), c.dates) << c.name;
}

TEST(FilingReminders, InactiveRemindersAreDroppedAndNoneAreSet)
{
    QSettings().clear();
    RecordingCenter center;
    ZRFilingReminders reminders(&center, [] { return at(2024, 3, 15, 9); });
    zrSetDefault(QStringLiteral("ReminderActive"), true);
    zrSetDefault(QStringLiteral("ReminderPeriod"), 1);
    reminders.installReminders();
    EXPECT_EQ(reminders.scheduledDates().size(), 6);

    zrSetDefault(QStringLiteral("ReminderActive"), false);
    // Installing again must drop the six dates of the first call, even though it sets no new ones.
    reminders.installReminders();
    EXPECT_TRUE(reminders.scheduledDates().isEmpty());
    reminders.deliverDue();
    EXPECT_TRUE(center.delivered.isEmpty());
    QSettings().clear();
}

TEST(FilingReminders, ADueReminderReachesTheNotificationServer)
{
    if (!PrivateBus::available())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QSettings().clear();
    zrLoadStringTable();
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    NotificationServer server(bus.connect(), { QStringLiteral("actions") });
    ASSERT_TRUE(server.isRegistered());
    ZimDBusNotificationCenter center(bus.connect());

    QDateTime now = at(2024, 3, 16, 12);
    // The clock captures now by reference, so moving the variable forward is enough to make a
    // reminder due.
    ZRFilingReminders reminders(&center, [&now] { return now; });
    zrSetDefault(QStringLiteral("ReminderActive"), true);
    zrSetDefault(QStringLiteral("ReminderPeriod"), 0);
    zrSetDefault(QStringLiteral("ReminderEndOf"), 0);
    // Set up on a Saturday: the Monday after is the first of six.
    reminders.installReminders();
    ASSERT_EQ(reminders.scheduledDates().size(), 6);
    ASSERT_EQ(reminders.scheduledDates().first(), at(2024, 3, 18));
    reminders.deliverDue();
    EXPECT_EQ(reminders.scheduledDates().size(), 6) << "nothing is due yet";

    // One second past 10:00 on the Monday: the first date is due, the next, a week later, is not.
    now = at(2024, 3, 18).addSecs(1);
    reminders.deliverDue();

    ASSERT_TRUE(QTest::qWaitFor([&] { return server.notices().size() == 1; }, 20000));
    const ReceivedNotice notice = server.notices().first();
    EXPECT_EQ(notice.summary, localizedText(QStringLiteral("Quorvel")));
    EXPECT_TRUE(notice.body.contains(localizedText(QStringLiteral("Are there documents to be filed?"))));
    EXPECT_TRUE(notice.actions.contains(localizedText(QStringLiteral("Do Begin"))));
    // The delivered date leaves the list and no new one is added at its end, so six become five.
    EXPECT_EQ(reminders.scheduledDates().size(), 5);
    QSettings().clear();
}
