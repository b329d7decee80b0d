/*
 * Drives the main view controller of an open library through saved records, posted notifications
 * and button clicks, then reads the outcome from tree badges, widget states, settings and launcher
 * counts. The fixture creates the controller without showing it, so records saved before show()
 * are already there for the first tree. Record changes reach the badges by a save followed by a
 * notification, and the rebuild comes later, so those tests poll for the result instead of reading
 * it at once. The last test counts rebuilds to check that many requests are merged.
 */
#include "event_wait.h"
#include "import/import_module_fixture.h"
#include "notification_test_bus.h"
#include "test_pictures.h"

#include "foundation/constants.h"
#include "foundation/notification_center.h"
#include "model/settings_schema.h"
#include "ui/sidebar/tree_controller.h"
#include "ui/sidebar/tree_model.h"
#include "ui/toolkit/localize.h"
#include "ui/window/dock_badge.h"
#include "ui/window/main_view_controller.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QSettings>

namespace {

// Records the launcher counts sent on the bus.
class LauncherListener : public QObject {
    Q_OBJECT
public:
    explicit LauncherListener(QDBusConnection connection)
        : m_connection(std::move(connection))
    {
        // The empty service name accepts the signal from any sender, so path, interface and member
        // alone decide what is recorded. The string-based SLOT has to name the parameter types of
        // update(), without const and reference.
        m_connection.connect(QString(), ZRDockBadge::path(), ZRDockBadge::interface(), QStringLiteral("Update"), this,
            SLOT(update(QString, QVariantMap)));
    }
    // Kept in order of arrival, so last() is the newest count sent.
    QList<QPair<QString, QVariantMap>> updates;

public Q_SLOTS:
    void update(const QString& app, const QVariantMap& properties) { updates.append({ app, properties }); }

private:
    QDBusConnection m_connection;
};

// The sidebar of an open library with its real import module, shown in a window of its own.
class SidebarViewTest : public ::testing::Test {
protected:
    // Stored settings outlive a test. The selection and expansion are removed before the
    // controller exists, so that it starts from its defaults and not from what an earlier test
    // selected.
    void SetUp() override
    {
        QSettings().remove(ZRTreeController::selectionKey());
        QSettings().remove(ZRTreeController::expansionKey());
        controller = ZRViewController::create<ZRMainViewController>(&library.open.library);
        // Without a private bus the listener stays null and the checks of the sent signals are
        // skipped; the checks of the badge's label still run.
        if (PrivateBus::available() && !bus.address().isEmpty()) {
            controller->setDockBadge(std::make_unique<ZRDockBadge>(bus.connect()));
            listener = std::make_unique<LauncherListener>(bus.connect());
        }
    }
    // Runs before the fixture's members are destroyed, so the controller goes while the library it
    // works on is still open.
    void TearDown() override { delete controller; }

    // Work such as starting the imports hangs on the view appearing, so this returns only once the
    // controller reports that, or fails the test.
    void show()
    {
        QWidget* view = controller->view();
        view->resize(900, 600);
        view->show();
        ASSERT_TRUE(waitUntil([&] { return controller->hasAppeared(); }));
    }
    ObjectContext* moc() { return library.open.library.moc(); }
    // A uid that isn't in the tree gives an invalid index and so an empty string. A wait on a
    // badge therefore just keeps polling until a rebuild has added the node.
    QString badge(const QString& uid)
    {
        return controller->treeController()->model()->indexForUid(uid).data(ZRTreeModel::BadgeRole).toString();
    }
    // Static, so that lambdas run on other threads can call it without capturing the fixture.
    static void post(const QString& name, const QVariant& object = {})
    {
        QVNotificationCenter::defaultCenter().post(name, object);
    }

    ImportLibrary library;
    PrivateBus bus;
    // Null without a bus. Declared after the bus, so it is destroyed before it.
    std::unique_ptr<LauncherListener> listener;
    ZRMainViewController* controller = nullptr;
};

TEST_F(SidebarViewTest, AppearingBuildsTheTreeStartsImportsAndBadgesFollowASave)
{
    // Nothing may be imported before the view is shown; the queue is released by the appearing,
    // not by creating the controller.
    EXPECT_TRUE(library.module().importQueue()->isSuspended());
    show();
    EXPECT_TRUE(waitUntil([&] { return !library.module().importQueue()->isSuspended(); }))
        << "the sidebar starts the imports";
    EXPECT_TRUE(controller->isTimerRunning());
    ASSERT_FALSE(controller->treeContent().isEmpty());
    ASSERT_TRUE(controller->treeController()->selectedNode());
    EXPECT_EQ(controller->treeController()->selectedNode()->uid(), QStringLiteral("all"));

    // New documents are unconfirmed, so both count for the inbox and its badge becomes 2.
    for (const char* uid : { "d1", "d2" })
        DocumentSchema::qvCreateRecordWithMoc(moc(), QString::fromLatin1(uid));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    // What the sync engine posts after a save that changed documents.
    post(NOTIFICATION_shouldUpdateBadge());
    EXPECT_TRUE(waitUntil([&] { return badge(QStringLiteral("filter/inbox")) == QStringLiteral("2"); }, 30000));
    // By the time the tree shows the new count, the pending flag must be cleared, or the same
    // update would still be outstanding.
    EXPECT_FALSE(controller->needsBadgeUpdate());
    ASSERT_TRUE(controller->dockBadge());
    // The dock badge carries the inbox count, here the same 2 as the tree.
    EXPECT_EQ(controller->dockBadge()->label(), std::optional<QString>(QStringLiteral("2")));
    if (listener) {
        // The signal crosses the bus and arrives through the event loop, later than the label
        // changes, so it needs a wait of its own.
        ASSERT_TRUE(waitUntil([&] { return !listener->updates.isEmpty(); }, 30000));
        EXPECT_EQ(listener->updates.last().first, QStringLiteral("application://quorvel.desktop"));
        EXPECT_EQ(listener->updates.last().second.value(QStringLiteral("count")).toLongLong(), 2);
        EXPECT_TRUE(listener->updates.last().second.value(QStringLiteral("count-visible")).toBool());
    }

    // A confirmed document leaves the inbox; a rebuild asked from another thread is applied too.
    auto* first = DocumentSchema::qvGetRecordWithMoc(moc(), QStringLiteral("d1"));
    ASSERT_TRUE(first);
    first->setConfirmed(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    // The main thread is blocked in join() and runs no events meanwhile, so the post must return
    // without waiting for it. The rebuild is then seen while the next line polls: two documents
    // less the confirmed one leaves 1.
    std::thread([] { post(NOTIFICATION_shouldUpdateTree()); }).join();
    EXPECT_TRUE(waitUntil([&] { return badge(QStringLiteral("filter/inbox")) == QStringLiteral("1"); }, 30000));
    EXPECT_TRUE(waitUntil([&] { return controller->dockBadge()->label() == QStringLiteral("1"); }, 30000));
}

TEST_F(SidebarViewTest, SelectTreeNodeNotification)
{
    show();
    ZRTreeNodePtr shown;
    int changes = 0;
    // Counts the signals as well as keeping the node, since a repeated selection of the same node
    // would not show in the node alone.
    QObject::connect(controller->treeController(), &ZRTreeController::selectedNodeChanged, [&](const ZRTreeNodePtr& n) {
        shown = n;
        ++changes;
    });
    // The selection is made within the post, so the result is read without a wait.
    post(NOTIFICATION_shouldSelectTreeNode(), QStringLiteral("filter/recent"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->uid(), QStringLiteral("filter/recent"));
    // None of these three posts may change the selection: the node is already selected, 7 is not
    // the uid of a node, and the last uid is unknown. The count stays 1 and the stored selection
    // stays that of the first post.
    post(NOTIFICATION_shouldSelectTreeNode(), QStringLiteral("filter/recent"));
    post(NOTIFICATION_shouldSelectTreeNode(), 7);
    post(NOTIFICATION_shouldSelectTreeNode(), QStringLiteral("no such node"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(QSettings().value(ZRTreeController::selectionKey()).toString(), QStringLiteral("filter/recent"));
}

// The bar and its stop button take the archive toggle's place while imports run.
TEST_F(SidebarViewTest, ProgressRowWhileImportsRun)
{
    show();
    QProgressBar* bar = controller->progressIndicator();
    auto progress = [](int max, int value) {
        post(NOTIFICATION_shouldUpdateProgressUI(),
            QVariantMap { { QStringLiteral("max"), max }, { QStringLiteral("value"), value } });
    };
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(controller->archivedButton()->isHidden());

    // The field indeterminate is compared only in rows where the bar is shown.
    struct Case {
        int max, value;
        bool barShown, indeterminate;
    };
    // With 3 to do, value 0 shows a busy bar, 1 shows real progress and 3 hides the bar as
    // finished. A maximum of 0 means there is nothing to do, so the bar is hidden as well.
    for (const Case& c : std::vector<Case> {
             { 3, 0, true, true }, { 3, 1, true, false }, { 3, 3, false, false }, { 0, 0, false, true } }) {
        progress(c.max, c.value);
        const std::string label = std::to_string(c.value) + " of " + std::to_string(c.max);
        // isHidden() tells the widget's own state and doesn't depend on whether its parents are
        // visible.
        EXPECT_EQ(!bar->isHidden(), c.barShown) << label;
        EXPECT_EQ(!controller->progressStop()->isHidden(), c.barShown) << label;
        EXPECT_EQ(controller->archivedButton()->isHidden(), c.barShown) << label;
        if (c.barShown) {
            // Qt draws a progress bar as busy when its minimum and maximum are both 0.
            EXPECT_EQ(bar->maximum() == 0, c.indeterminate) << label;
        }
    }

    // The module reports from its worker threads.
    std::thread([&] { progress(5, 2); }).join();
    // A report from another thread is applied later than the post returns, unlike those above,
    // which are checked at once.
    ASSERT_TRUE(waitUntil([&] { return !bar->isHidden(); }));
    EXPECT_EQ(bar->value(), 2);

    controller->doStopImport();
    // Fetched before the wait and read after it, so the bar has to keep this same effect object
    // while the stop is carried out.
    auto* effect = static_cast<QGraphicsOpacityEffect*>(bar->graphicsEffect());
    EXPECT_TRUE(controller->progressStop()->isHidden());
    // The stop button goes at once, but the cancelled state lasts until the queue has drained.
    // Only then is the bar hidden and its opacity back at 1.0, ready for the next import.
    EXPECT_TRUE(waitUntil([&] { return !controller->isCancelled(); }, 30000)) << "the empty queue drains";
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(controller->archivedButton()->isHidden());
    EXPECT_EQ(effect->opacity(), 1.0);
}

TEST_F(SidebarViewTest, ArchiveToggleShowsArchivedEntries)
{
    auto* shared = SettingsSchema::qvSingletonWithMoc(moc());
    // The tag section has to be switched on, or the tag would be missing whatever the archive
    // toggle says.
    shared->setSShowTag(true);
    auto* tag = TagSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("tagOld"), QStringLiteral("Old"));
    tag->setArchived(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    show();
    auto* local = library.open.library.settingsLocal();
    ASSERT_TRUE(local);
    // The starting state is read rather than assumed; the checks below compare with it and with
    // its opposite.
    const bool before = local->lShowArchived();
    EXPECT_EQ(controller->archivedButton()->isChecked(), before);
    auto shows = [&] { return controller->treeController()->model()->indexForUid(QStringLiteral("tagOld")).isValid(); };
    EXPECT_EQ(shows(), before);

    controller->archivedButton()->click();
    EXPECT_EQ(local->lShowArchived(), !before);
    // The click has to save the setting itself, leaving no pending change in the context.
    EXPECT_FALSE(moc()->hasChanges()) << "saved";
    EXPECT_EQ(controller->archivedButton()->isChecked(), !before);
    post(NOTIFICATION_shouldUpdateTree());
    EXPECT_TRUE(waitUntil([&] { return shows() == !before; }, 30000));
}

// A library with entries in every section, drawn as the user sees it. With QUORVEL_TEST_OUTPUT set
// (the virtual-display run) the picture is kept there.
TEST_F(SidebarViewTest, ScreenshotOfTheTreeWithCounts)
{
    // The titles as the user reads them (the test process has no string table until asked).
    ASSERT_TRUE(zrLoadStringTable());
    auto* shared = SettingsSchema::qvSingletonWithMoc(moc());
    shared->setSShowContact(true);
    shared->setSShowCategory(true);
    shared->setSShowTag(true);
    ContactSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("con1"), QStringLiteral("Hardware Store"));
    CategorySchema::qvCreateRecordWithMoc(moc(), QStringLiteral("cat1"), QStringLiteral("Office"));
    CategorySchema::qvCreateRecordWithMoc(moc(), QStringLiteral("cat2"), QStringLiteral("Travel"));
    TagSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("tag1"), QStringLiteral("Tax 2024"));
    // Documents 0 to 3 go to cat1 and 4 to 6 to cat2, while 0 to 2 stay unconfirmed. So the inbox
    // shows 3, and cat1 shows its 3 unconfirmed documents, not all 4.
    for (int i = 0; i < 7; ++i) {
        auto* d = DocumentSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("doc%1").arg(i));
        d->setDate(QDateTime(QDate(2024, 1 + i, 10), QTime(9, 0)));
        d->setCategory(i < 4 ? QStringLiteral("cat1") : QStringLiteral("cat2"));
        d->setContact(QStringLiteral("con1"));
        d->setConfirmed(i >= 3);
    }
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    // Set before the view appears so that the first tree is counted with it, and removed after the
    // waits so that later tests don't inherit it.
    QSettings().setValue(QStringLiteral("ShowUnconfirmed"), true);
    show();
    QWidget* sidebar = controller->treeView()->parentWidget();
    sidebar->window()->resize(760, 720);
    EXPECT_TRUE(waitUntil([&] { return badge(QStringLiteral("filter/inbox")) == QStringLiteral("3"); }, 30000));
    EXPECT_TRUE(waitUntil([&] { return badge(QStringLiteral("cat1")) == QStringLiteral("3"); }, 30000));
    QSettings().remove(QStringLiteral("ShowUnconfirmed"));

    ASSERT_NO_FATAL_FAILURE(keepTestPicture(sidebar->grab().toImage(), QStringLiteral("sidebar.png")));
}

} // namespace

#include "test_sidebar_view.moc"

TEST_F(SidebarViewTest, AFactoryBoundToALibraryBuildsFromItsContext)
{
    // The factory works without a view or controller. A library without records still gives
    // content, and binding it to null drops the context.
    ZRTreeFactory factory;
    factory.setLibrary(&library.open.library);
    EXPECT_FALSE(factory.generateContent().isEmpty());
    factory.setLibrary(nullptr);
    EXPECT_EQ(factory.context(), nullptr);
}

TEST_F(SidebarViewTest, AnImportsRebuildRequestsBecomeFewRebuilds)
{
    show();
    // The rebuild caused by the appearing has to be over before the starting count is taken, or it
    // would be counted as an answer to the requests.
    ASSERT_TRUE(waitUntil([&] { return !controller->isUpdatingContent(); }, 30000));
    const int before = controller->treeFactory()->generatedCount();
    // One request per imported document, each in a turn of its own; the next document comes once
    // its request was answered by a rebuild or waits for one.
    QElapsedTimer clock;
    clock.start();
    const int documents = 60;
    for (int i = 0; i < documents; ++i) {
        // Taken before the post, so that a rebuild done while the events are processed already
        // counts as the answer.
        const int seen = controller->treeFactory()->generatedCount();
        post(NOTIFICATION_shouldUpdateView());
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitUntil(
            [&] {
                return controller->treeFactory()->generatedCount() > seen || controller->hasContentRebuildWaiting();
            },
            30000));
    }
    // And a burst in one turn.
    for (int i = 0; i < documents; ++i)
        post(NOTIFICATION_shouldUpdateTree());
    // Measured before the closing wait, so a rebuild that ends during that wait has to fit into
    // the fixed allowance of 3.
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(waitUntil([&] { return !controller->isUpdatingContent(); }, 30000));
    const int rebuilds = controller->treeFactory()->generatedCount() - before;
    EXPECT_GE(rebuilds, 1) << "the last request is answered";
    // The limit grows with time, not with requests, so a slow machine doesn't fail it. If the
    // spacing were 100 ms and the requests took 450 ms, the integer division would allow 3 + 4 = 7
    // rebuilds for 120 requests.
    EXPECT_LE(rebuilds, 3 + elapsed / ZRMainViewController::kContentSpacing.count())
        << 2 * documents << " requests in " << elapsed << " ms";
}
