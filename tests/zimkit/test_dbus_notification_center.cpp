// Desktop notices over a private D-Bus with a real notification server on it: what the server is
// sent, which clicks come back to the application, and a bus without a server.
#include "zimkit/dbus_notification_center.h"

#include "log_capture.h"
#include "notification_test_bus.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QTest>

#include <memory>

namespace {

const QString kMissing = QStringLiteral("Notification service not available");

// A QVariantMap is ordered by key, so equal maps give equal texts. An empty map gives an empty
// text, which is how a click on a notice without user info appears in the list of activations.
QString describe(const QVariantMap& map)
{
    QStringList pairs;
    for (auto it = map.begin(); it != map.end(); ++it)
        pairs.append(it.key() + QLatin1Char('=') + it.value().toString());
    return pairs.join(QLatin1Char(','));
}

class NotificationFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping or failing in SetUp also keeps the test body from running, so the tests can
        // rely on having a bus.
        if (!PrivateBus::available())
            GTEST_SKIP() << "dbus-daemon is not installed";
        bus = std::make_unique<PrivateBus>();
        ASSERT_FALSE(bus->address().isEmpty()) << "the private bus did not start";
    }

    /// Starts the server before the centre exists, as on a desktop.
    void startServer(const QStringList& capabilities = { QStringLiteral("actions"), QStringLiteral("body") })
    {
        // Server and centre are given connections separately, so that they meet on the bus as two
        // clients, as they would on a desktop. The capabilities are fixed when the server is
        // built; a test that needs others builds another server.
        server = std::make_unique<NotificationServer>(bus->connect(), capabilities);
        ASSERT_TRUE(server->isRegistered());
    }

    ZimDBusNotificationCenter& makeCenter()
    {
        // The text is the label the actions carry when a notice brings no button title of its own.
        center = std::make_unique<ZimDBusNotificationCenter>(bus->connect(), QStringLiteral("Show"));
        center->setActivationHandler([this](const QVariantMap& userInfo) { activations.append(describe(userInfo)); });
        return *center;
    }

    bool waitForNotices(int count)
    {
        // Counting what the server received is not enough: the centre must also have finished
        // delivering before a test checks its state or sends clicks. Needs a running server.
        return QTest::qWaitFor([&] { return server->notices().size() >= count && !center->isDelivering(); }, 20000);
    }

    // Members are destroyed from the last to the first, so the centre goes before the server, and
    // both go before the bus they are connected to.
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<NotificationServer> server;
    std::unique_ptr<ZimDBusNotificationCenter> center;
    QStringList activations; ///< the user info handed back, as "key=value" texts
};

QImage halfTransparent(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the left half has to be filled explicitly. The loop
    // then paints from half the width on: columns 300 to 599 of a 600 pixel image.
    image.fill(Qt::transparent);
    for (int y = 0; y < height; ++y) {
        for (int x = width / 2; x < width; ++x)
            image.setPixelColor(x, y, Qt::blue);
    }
    return image;
}

} // namespace

TEST_F(NotificationFixture, TheServerIsSentTitleBodyImageAndActions)
{
    const QVariantMap named { { QStringLiteral("uid"), QStringLiteral("D-1") } };
    struct Case {
        const char* name;
        bool markup;
        // The values in the rows below are, in order: title, text, informative text, user info,
        // image, whether the default sound plays, and a button title of the notice's own.
        ZimUserNotification notice;
        QString body;
        QStringList actions;
        QSize image; // empty: no image hint
    };
    // Text and informative text are joined by a line break, with no empty line when one is
    // missing, and escaped only for a server that takes markup. The larger image is scaled down
    // from 600x300 to 256x128, keeping its proportions; 40x80 stays as it is. Actions alternate
    // key and label: "default" is there in all rows, "open" only where the notice has user info. A
    // button title of its own replaces both labels.
    const Case cases[] = {
        { "one document, markup server", true,
            { QStringLiteral("Bäcker & Söhne"), QStringLiteral("3/4/25: <12,00 €>"),
                QStringLiteral("From tracker: Scans"), named, halfTransparent(600, 300), true, {} },
            QStringLiteral("3/4/25: &lt;12,00 €&gt;\nFrom tracker: Scans"),
            { QStringLiteral("default"), QStringLiteral("Show"), QStringLiteral("open"), QStringLiteral("Show") },
            QSize(256, 128) },
        { "plain server keeps the text", false,
            { QStringLiteral("A & B"), QStringLiteral("<x>"), QString(), named, halfTransparent(40, 80), true, {} },
            QStringLiteral("<x>"),
            { QStringLiteral("default"), QStringLiteral("Show"), QStringLiteral("open"), QStringLiteral("Show") },
            QSize(40, 80) },
        { "count only, no user info", true, { QStringLiteral("3 receipts imported"), {}, {}, {}, {}, false, {} },
            QString(), { QStringLiteral("default"), QStringLiteral("Show") }, QSize() },
        { "informative text alone", false,
            { QStringLiteral("2 receipts imported"), {}, QStringLiteral("From tracker: Mail"), {}, {}, true, {} },
            QStringLiteral("From tracker: Mail"), { QStringLiteral("default"), QStringLiteral("Show") }, QSize() },
        { "a button of its own", false,
            { QStringLiteral("Quorvel"), QStringLiteral("File?"), {}, { { QStringLiteral("reminder"), true } }, {},
                true, QStringLiteral("Begin") },
            QStringLiteral("File?"),
            { QStringLiteral("default"), QStringLiteral("Begin"), QStringLiteral("open"), QStringLiteral("Begin") },
            QSize() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList capabilities { QStringLiteral("actions"), QStringLiteral("body") };
        // The server has to announce markup, as this decides whether < is sent as &lt; or
        // unchanged.
        if (c.markup)
            capabilities.append(QStringLiteral("body-markup"));
        startServer(capabilities);
        makeCenter().deliver(c.notice);
        ASSERT_TRUE(waitForNotices(1));
        const ReceivedNotice& got = server->notices().first();
        EXPECT_EQ(got.appName, QStringLiteral("Quorvel Space"));
        EXPECT_EQ(got.replacesId, 0u);
        EXPECT_EQ(got.summary, c.notice.title) << "the title is never markup";
        EXPECT_EQ(got.body, c.body);
        EXPECT_EQ(got.actions, c.actions);
        EXPECT_EQ(got.expireTimeout, -1) << "the server decides how long it shows";
        // A hint that was not sent reads as false, so with the default sound it may be missing;
        // without it, it must be there and true.
        EXPECT_EQ(got.hints.value(QStringLiteral("suppress-sound")).toBool(), !c.notice.defaultSound);
        EXPECT_EQ(QSize(got.imageWidth, got.imageHeight), c.image.isEmpty() ? QSize(0, 0) : c.image);
        if (!c.image.isEmpty()) {
            EXPECT_TRUE(got.imageHasAlpha);
            EXPECT_EQ(got.imageBitsPerSample, 8);
            EXPECT_EQ(got.imageChannels, 4);
            // Checked before any pixel is read, because the lambda below indexes into these bytes
            // without a check of its own.
            ASSERT_EQ(got.imagePixels.size(), qsizetype(got.imageRowStride) * got.imageHeight);
            // RGBA bytes: the transparent left half is white, the right half stays blue.
            const auto pixel = [&](int x, int y) {
                // Rows are found by the stride, which may be larger than width * 4. The casts to
                // uchar matter where char is signed: a full channel would otherwise read as -1 and
                // not as 255.
                const char* p = got.imagePixels.constData() + y * got.imageRowStride + x * 4;
                return QColor(uchar(p[0]), uchar(p[1]), uchar(p[2]), uchar(p[3]));
            };
            EXPECT_EQ(pixel(0, 0), QColor(Qt::white));
            EXPECT_EQ(pixel(got.imageWidth - 1, got.imageHeight - 1), QColor(Qt::blue));
        }
        // Both are taken down before the next row. An assignment alone would build the new server
        // while the old one still held the service name on the bus. The centre goes first, so it
        // does not outlive its server.
        center.reset();
        server.reset();
    }
}

TEST_F(NotificationFixture, OnlyTheServersClicksOnShownNoticesReachTheHandler)
{
    startServer();
    makeCenter();
    const QVariantMap first { { QStringLiteral("uid"), QStringLiteral("U-1") } };
    const QVariantMap second { { QStringLiteral("uid"), QStringLiteral("U-2") } };
    // Back to back: the second waits with the first for the server's capabilities.
    center->deliver({ QStringLiteral("One"), {}, {}, first, {}, true, {} });
    center->deliver({ QStringLiteral("Two"), {}, {}, second, {}, true, {} });
    center->deliver({ QStringLiteral("Reminder"), {}, {}, {}, {}, true, {} });
    ASSERT_TRUE(waitForNotices(3));
    // The reminder counts too: a notice without user info can still be clicked.
    ASSERT_EQ(center->activatableCount(), 3);
    const uint one = server->notices()[0].id;
    const uint two = server->notices()[1].id;
    const uint reminder = server->notices()[2].id;

    // Another client sending the server's signal is not the server.
    QDBusConnection forger = bus->connect();
    QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    // Everything but the sender is genuine, the id as well as the action. If the centre accepted
    // it, an extra uid=U-1 would stand first in the activations.
    forged << one << QStringLiteral("default");
    ASSERT_TRUE(forger.send(forged));
    // Its reply comes after the bus has passed the signal on.
    ASSERT_TRUE(forger.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")));

    server->invokeAction(999, QStringLiteral("default")); // not ours
    server->invokeAction(one, QStringLiteral("snooze")); // not our action
    // Three valid clicks, in another order than the notices were delivered, to show that the id
    // picks the user info. A click does not use a notice up: "Two" is clicked again further down.
    server->invokeAction(two, QStringLiteral("default"));
    server->invokeAction(one, QStringLiteral("open"));
    server->invokeAction(reminder, QStringLiteral("default"));
    server->close(one);
    // The count falls from 3 to 2 once the closing has reached the centre. Without this wait the
    // test would not show that the next click meets a notice already forgotten.
    ASSERT_TRUE(QTest::qWaitFor([&] { return center->activatableCount() == 2; }, 20000));
    server->invokeAction(one, QStringLiteral("default")); // closed: forgotten
    // This last valid click also marks the end. Signals from one sender arrive in order, so when
    // it has been handled, the click on the closed notice before it has been too.
    server->invokeAction(two, QStringLiteral("open"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activations.size() >= 4; }, 20000));
    // The whole list is compared, so an activation by an ignored click would show up as an extra
    // entry. The empty text is the reminder.
    EXPECT_EQ(activations,
        (QStringList { QStringLiteral("uid=U-2"), QStringLiteral("uid=U-1"), QString(), QStringLiteral("uid=U-2") }));
}

TEST_F(NotificationFixture, WithoutAServerNoticesAreDroppedAndThatIsLoggedOnce)
{
    struct Case {
        const char* name;
        bool reachableBus;
    };
    for (const Case& c : { Case { "bus without a server", true }, Case { "no bus at all", false } }) {
        SCOPED_TRACE(c.name);
        // Capture and centre are new for each case, so "once" is counted per centre, over its
        // three notices.
        LogCapture log;
        // Connecting to a path that does not exist yields a connection object that is not
        // connected; the centre has to cope with it just as with a bus that has no server.
        center = std::make_unique<ZimDBusNotificationCenter>(c.reachableBus
                ? bus->connect()
                : QDBusConnection::connectToBus(
                    QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere")));
        for (int i = 0; i < 3; ++i) {
            center->deliver({ QStringLiteral("Receipt"), {}, {}, { { QStringLiteral("uid"), QStringLiteral("U") } }, {},
                true, {} });
            // A notice that is dropped must still end its delivery. Waiting after each one lets a
            // later notice start when the failure is already known. waitForNotices cannot be used,
            // since there is no server to ask.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !center->isDelivering(); }, 20000));
        }
        EXPECT_EQ(log.count(QStringLiteral("#notify ") + kMissing), 1);
        EXPECT_EQ(center->activatableCount(), 0);
        center.reset();
    }
    // Qt keeps named connections in a list for the whole process, so the name is released here,
    // after the centre that used it is gone.
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}
