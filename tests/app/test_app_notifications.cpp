// A click on a desktop notice, through a notification server on a private bus: the library opens
// and selects what the notice names.
#include "app_test_fixture.h"

#include "app/new_library_files.h"
#include "foundation/constants.h"
#include "foundation/notification_center.h"
#include "library/library_creation.h"
#include "notification_test_bus.h"
#include "ui/window/library_window.h"

// The test holds both ends of a private bus: one connection plays the desktop's notification
// server, the other is the centre the delegate uses. An action invoked on the server therefore
// travels over D-Bus to the centre, on to the delegate, and ends as a selection notification that
// the observers record.
TEST_F(AppFixture, ClickingANoticeOpensTheLibraryAndSelectsItsDocumentOrTheRecentImports)
{
    if (!PrivateBus::available())
        GTEST_SKIP() << "dbus-daemon is not installed";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    NotificationServer server(bus.connect(), { QStringLiteral("actions") });
    ASSERT_TRUE(server.isRegistered());
    auto notifications = std::make_unique<ZimDBusNotificationCenter>(bus.connect());
    // The raw pointer is taken before the move hands the centre over; afterwards the test still
    // needs it to deliver notices.
    ZimDBusNotificationCenter* center = notifications.get();
    makeDelegate(std::move(notifications));
    ASSERT_EQ(delegate->userNotificationCenter(), center);
    delegate->setupApplication();

    // A library that was open and has been closed again: a click opens it first.
    const QString path = packagePath(QStringLiteral("Notices"));
    ASSERT_TRUE(prepareLibraryPackage(path));
    writeNewLibraryFiles(path, StateCreate());
    delegate->applicationOpenFiles({ path });
    ASSERT_TRUE(waitForOpenLibrary());
    delegate->windowControllerFor(openLibrary())->libraryWindow()->close();
    ASSERT_TRUE(QTest::qWaitFor([this] { return openLibrary() == nullptr; }, 10000));

    QStringList selections;
    // Both observers append to one list, so the final comparison also checks the order between the
    // two notification names.
    auto record = [&](const QVNotification& n) { selections.append(n.name + QLatin1Char(' ') + n.object.toString()); };
    QVObserverToken byUid
        = QVNotificationCenter::defaultCenter().addObserver(NOTIFICATION_shouldSelectDocumentByUID(), record);
    QVObserverToken byNode
        = QVNotificationCenter::defaultCenter().addObserver(NOTIFICATION_shouldSelectTreeNode(), record);

    // This notice carries a uid and the next one an empty map, which is why the first click
    // selects a document and the second selects "filter/recent".
    center->deliver(
        { QStringLiteral("Receipt"), {}, {}, { { QStringLiteral("uid"), QStringLiteral("DOC-1") } }, {}, true, {} });
    center->deliver({ QStringLiteral("Reminder"), {}, {}, {}, {}, true, {} });
    // The server's ids are read by position below, so both notices must have arrived first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.notices().size() == 2 && !center->isDelivering(); }, 20000));

    server.invokeAction(server.notices()[0].id, QStringLiteral("default"));
    // Only the selection is awaited. The checks after it have no wait of their own, so the library
    // must already be open when the selection is posted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !selections.isEmpty(); }, 20000));
    ASSERT_TRUE(openLibrary());
    EXPECT_EQ(openLibrary()->fileUrl(), path);
    QWidget* window = delegate->windowControllerFor(openLibrary())->libraryWindow();
    EXPECT_TRUE(window->isVisible());

    // With the library open, a click brings its window back.
    window->hide();
    server.invokeAction(server.notices()[1].id, QStringLiteral("default"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return selections.size() >= 2; }, 20000));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(selections,
        (QStringList { NOTIFICATION_shouldSelectDocumentByUID() + QStringLiteral(" DOC-1"),
            NOTIFICATION_shouldSelectTreeNode() + QStringLiteral(" filter/recent") }));
}
