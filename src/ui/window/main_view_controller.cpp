/*
 * Builds the sidebar and document panes of a library window and keeps the tree, its badges and the
 * import progress up to date while the sidebar is shown. Showing the pane starts the observers, a
 * timer and two worker queues; hiding it stops them and waits for running work. Notifications are
 * brought to the GUI thread, where requests for a new tree are merged into one pass. A pass
 * generates nodes on a worker, hands them back to the GUI thread and ends with a badge count,
 * which runs the same way on the second queue.
 */
#include "ui/window/main_view_controller.h"

#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/operation_queue.h"
#include "library/library_modules.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/settings_schema.h"
#include "ui/detail/detail_view_controller.h"
#include "ui/inspector/panel_factory.h"
#include "ui/sidebar/tree_cell_delegate.h"
#include "ui/sidebar/tree_controller.h"
#include "ui/sidebar/tree_model.h"
#include "ui/toolkit/icons.h"
#include "ui/toolkit/localize.h"
#include "ui/window/dock_badge.h"
#include "ui/window/library_window.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <optional>
#include <utility>

#include <malloc.h>

namespace {

// One operation at a time, so two passes on the same queue never use the tree factory side by
// side.
std::shared_ptr<QVOperationQueue> makeQueue()
{
    auto queue = std::make_shared<QVOperationQueue>(QString());
    queue->setMaxConcurrentOperationCount(1);
    queue->resume();
    return queue;
}

// Queues `work` with a view of its own cancelled flag.
void addCancellable(QVOperationQueue& queue, std::function<void(const std::function<bool()>& cancelled)> work)
{
    // The work needs its operation's cancelled flag, but the operation does not exist until the
    // block has been made; this holder is filled in afterwards. It is weak because the operation
    // owns the block and the block owns the holder, and a strong pointer would keep all three
    // alive for good. An operation that is gone counts as cancelled.
    auto self = std::make_shared<std::weak_ptr<QVOperation>>();
    auto operation = std::make_shared<QVBlockOperation>([self, work = std::move(work)] {
        work([self] {
            const std::shared_ptr<QVOperation> op = self->lock();
            return !op || op->isCancelled();
        });
    });
    *self = operation;
    // Must follow the assignment above: a worker may start the block at once, and an empty holder
    // would read as cancelled.
    queue.addOperation(operation);
}

} // namespace

// Creates nothing visible and starts nothing; the panes come from the two make functions, and the
// timer waits for addObservers.
ZRMainViewController::ZRMainViewController(ZRQuorvelLibrary* library, QObject* parent)
    : ZRLibraryPlaceholderViewController(library, parent)
    , m_treeFactory(std::make_unique<ZRTreeFactory>())
    , m_contentCall(new QVCoalescedCall(
          kContentSpacing, [this] { startContentPass(); }, this))
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ZRMainViewController::handleUITimer);
}

// Needed here too, since the controller can go while its pane is still shown. Queued work holds a
// bare pointer to the tree factory, so it has to end before the members are destroyed.
ZRMainViewController::~ZRMainViewController()
{
    removeObservers();
    log().info(QStringLiteral("#lib main vc dealloc"));
}

// A badge set before the sidebar first appears is kept, as addObservers makes one only when there
// is none.
void ZRMainViewController::setDockBadge(std::unique_ptr<ZRDockBadge> badge) { m_dockBadge = std::move(badge); }

// Call this before makeDocumentPane, which connects the tree controller made here to the document
// side.
QWidget* ZRMainViewController::makeSidebarPane(QWidget* parent)
{
    auto* pane = new QWidget(parent);
    pane->setObjectName(QStringLiteral("sidebar"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);

    m_treeView = new QTreeView(pane);
    m_treeView->setObjectName(QStringLiteral("sidebarOutline"));
    m_treeView->setFrameShape(QFrame::NoFrame);
    m_treeView->setIndentation(12);
    m_treeView->setAnimated(false);
    column->addWidget(m_treeView, 1);
    m_treeController = new ZRTreeController(m_treeView, this);
    if (ZRQuorvelLibrary* own = library()) {
        m_treeController->model()->setContext(own->moc());
        m_treeController->model()->setLibraryUid(own->uid());
    }
    m_treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_treeView, &QWidget::customContextMenuRequested, this, &ZRMainViewController::showContextMenu);
    // Ctrl+V on the sidebar imports what the clipboard holds.
    auto* paste = new QAction(m_treeView);
    paste->setObjectName(QStringLiteral("paste"));
    paste->setShortcut(QKeySequence::Paste);
    // Limits the shortcut to the moments when the tree itself has the focus, so Ctrl+V in a text
    // field still pastes text there.
    paste->setShortcutContext(Qt::WidgetShortcut);
    connect(paste, &QAction::triggered, this, &ZRMainViewController::paste);
    m_treeView->addAction(paste);
    // A click on the selected row, which changes no selection, also brings the documents back.
    connect(m_treeView, &QTreeView::clicked, this, [this] {
        if (isLibrarySettingsActive())
            doShowLibrarySettings();
    });
    connect(m_treeController->delegate(), &ZRTreeCellDelegate::actionButtonClicked, this,
        [this](const QModelIndex& index) { openSettingsPopover(index); });

    auto* bar = new QWidget(pane);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 4, 6, 4);
    m_progress = new QProgressBar(bar);
    m_progress->setObjectName(QStringLiteral("importProgress"));
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(12);
    // doStopImport casts the bar's effect to this very class without a check, so the two have to
    // change together.
    m_progress->setGraphicsEffect(new QGraphicsOpacityEffect(m_progress));
    m_progress->hide();
    row->addWidget(m_progress, 1);
    m_progressStop = new QToolButton(bar);
    m_progressStop->setObjectName(QStringLiteral("importStop"));
    m_progressStop->setIcon(zrIcon(QStringLiteral("window-close")));
    m_progressStop->setToolTip(localizedText(QStringLiteral("Stop Import")));
    m_progressStop->setAutoRaise(true);
    m_progressStop->hide();
    connect(m_progressStop, &QToolButton::clicked, this, &ZRMainViewController::doStopImport);
    row->addWidget(m_progressStop);
    m_archivedButton = new QToolButton(bar);
    m_archivedButton->setObjectName(QStringLiteral("showArchived"));
    m_archivedButton->setText(localizedText(QStringLiteral("Show Archived")));
    m_archivedButton->setCheckable(true);
    m_archivedButton->setAutoRaise(true);
    connect(m_archivedButton, &QToolButton::clicked, this, &ZRMainViewController::doToggleArchiveVisibility);
    row->addWidget(m_archivedButton);
    row->addStretch();
    m_settingsButton = new QToolButton(bar);
    m_settingsButton->setObjectName(QStringLiteral("librarySettingsButton"));
    m_settingsButton->setIcon(zrIcon(QStringLiteral("document-properties")));
    m_settingsButton->setToolTip(QStringLiteral("Library Settings"));
    m_settingsButton->setAutoRaise(true);
    connect(m_settingsButton, &QToolButton::clicked, this, &ZRMainViewController::doShowLibrarySettings);
    row->addWidget(m_settingsButton);
    column->addWidget(bar);

    // Installed last, because eventFilter recognises the pane as the tree view's parent and reads
    // m_treeView to do so.
    pane->installEventFilter(this);
    return pane;
}

QWidget* ZRMainViewController::makeDocumentPane(QWidget* parent)
{
    auto* pane = new ZRView(parent);
    pane->setObjectName(QStringLiteral("documentPane"));
    m_treeDestination = new ZRTreeDestination(pane, library(), this);
    // One selected document shows its PDF beside the inspector with the standard panels.
    m_treeDestination->setDetailFactory([panels = zrStandardInspectorPanels()](ZRQuorvelLibrary* lib) {
        return static_cast<ZRViewController*>(ZRViewController::create<ZRPDFDetailViewController>(lib, panels));
    });
    // Without a sidebar made earlier this link is skipped, and selecting a row would not reach the
    // document pane.
    if (m_treeController)
        m_treeController->setDestination(m_treeDestination);
    return pane;
}

// Turns the pane's show and hide events into the appear and disappear calls. The m_appeared tests
// keep those strictly alternating, so observers are not added twice. The event itself is always
// passed on to the base class.
bool ZRMainViewController::eventFilter(QObject* watched, QEvent* event)
{
    // A minimised window hides and shows its widgets spontaneously; the sidebar keeps running.
    if (watched == m_treeView->parentWidget() && !event->spontaneous()) {
        if (event->type() == QEvent::Show && !m_appeared)
            viewDidAppear();
        else if (event->type() == QEvent::Hide && m_appeared)
            viewWillDisappear();
    }
    return ZRLibraryPlaceholderViewController::eventFilter(watched, event);
}

// The flag goes up first because the notification handlers drop what arrives while it is down.
// Imports are started last, when the observers that show their progress are in place.
void ZRMainViewController::viewDidAppear()
{
    m_appeared = true;
    m_cancelled = false;
    addObservers();
    // The window's menu items reach the sidebar's actions while it is shown.
    if (auto* window = qobject_cast<ZRLibraryWindow*>(m_treeView->window()))
        window->registerSupplementalTarget(this);
    if (ZRQuorvelLibrary* own = library())
        if (ZRImport* import = own->importModule())
            import->kickOffImports();
}

// Lowering the flag first makes handlers already queued on the event loop do nothing when their
// turn comes.
void ZRMainViewController::viewWillDisappear()
{
    m_appeared = false;
    if (auto* window = qobject_cast<ZRLibraryWindow*>(m_treeView->window()))
        window->unregisterSupplementalTarget(this);
    removeObservers();
}

// Makes the first tree right here on the GUI thread, so the sidebar has its rows at once; later
// trees come from startContentPass. The badges follow with the first timer tick, about a second
// later.
void ZRMainViewController::addObservers()
{
    m_cancelled = false;
    if (!m_dockBadge)
        m_dockBadge = std::make_unique<ZRDockBadge>();
    m_treeFactory->setLibrary(library());
    setTreeContent(m_treeFactory->generateContent());
    m_needsBadgeUpdate = true;
    // New queues each time, as removeObservers drops the old ones.
    m_renderQueue = makeQueue();
    m_badgeQueue = makeQueue();

    QVNotificationCenter& center = QVNotificationCenter::defaultCenter();
    // Posts may come from any thread; each handler runs on the GUI thread.
    auto observe = [&](const QString& name, std::function<void(const QVariant&)> handler) {
        QPointer<ZRMainViewController> self(this);
        // A post from the GUI thread runs the handler before the post returns; one from another
        // thread is queued. By then the controller may be gone or its pane hidden, hence the test
        // of both before the handler is called.
        m_observers.push_back(center.addObserver(name, [self, handler](const QVNotification& n) {
            QMetaObject::invokeMethod(
                qApp,
                [self, handler, object = n.object] {
                    if (self && self->m_appeared)
                        handler(object);
                },
                zimQueueIsMain() ? Qt::DirectConnection : Qt::QueuedConnection);
        }));
    };
    observe(NOTIFICATION_shouldSelectTreeNode(), [this](const QVariant& object) {
        ZIM_ASSERT_MAIN();
        if (object.typeId() != QMetaType::QString)
            return;
        // Asking for the row that is already selected changes nothing.
        const ZRTreeNodePtr selected = m_treeController->selectedNode();
        if (!selected || selected->uid() != object.toString())
            refreshDocumentsForUID(object.toString());
    });
    observe(NOTIFICATION_shouldUpdateProgressUI(), [this](const QVariant& object) { handleProgress(object); });
    observe(NOTIFICATION_shouldUpdateTree(),
        [this](const QVariant& object) { updateContentForce(object.typeId() == QMetaType::Bool && object.toBool()); });
    // Merely marks the badges as stale, so a burst of posts leads to one count at the next tick.
    observe(NOTIFICATION_shouldUpdateBadge(), [this](const QVariant&) { m_needsBadgeUpdate = true; });
    observe(NOTIFICATION_shouldUpdateView(), [this](const QVariant&) { updateContentForce(true); });
    m_timer.start();
    updateArchivedButton();
}

// Undoes addObservers, and can be called again when nothing is running, as happens when the pane
// was hidden before the controller is destroyed. Observers and timer go first, so no new work is
// asked for during the wait.
void ZRMainViewController::removeObservers()
{
    m_observers.clear();
    m_timer.stop();
    // A running pass reads through the factory and the library's context: it ends before either
    // goes. Its result is queued to this thread, so waiting here cannot block it.
    for (const auto& queue : { m_renderQueue, m_badgeQueue })
        if (queue) {
            // Cancelling before waiting lets a pass stop at its next check instead of running to
            // its end.
            queue->cancelAllOperations();
            queue->waitUntilAllOperationsAreFinished();
        }
    m_renderQueue.reset();
    m_badgeQueue.reset();
    // Zero means that no pass is running. A result still waiting in the event loop carries its own
    // pass number, finds that it does not match and is dropped.
    m_contentRunning = 0;
    m_contentWanted = false;
    m_contentForced = false;
    m_contentCall->cancel();
    m_treeFactory->setLibrary(nullptr);
}

// Keeps the list beside the controller's: startContentPass compares new nodes with it, and
// updateBadges counts for it. Setting the controller's content directly would leave both working
// on old nodes.
void ZRMainViewController::setTreeContent(const ZRTreeNodeList& content)
{
    m_treeContent = content;
    if (m_treeController)
        m_treeController->setContent(content);
}

// Brings the button in line with the stored setting. setChecked does not emit clicked, so this
// cannot set off another toggle.
void ZRMainViewController::updateArchivedButton()
{
    ZRQuorvelLibrary* own = library();
    LocalSchema* local = own ? own->settingsLocal() : nullptr;
    if (m_archivedButton)
        m_archivedButton->setChecked(local && local->lShowArchived());
}

// Runs once a second while the sidebar is shown. The dashboard is told on each tick, the badges
// are counted just when marked as stale.
void ZRMainViewController::handleUITimer()
{
    ZIM_ASSERT_MAIN();
    if (m_needsBadgeUpdate)
        updateBadges();
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateDashboard());
}

void ZRMainViewController::updateContentForce(bool force)
{
    // An import asks once per document: the requests up to the next turn, those that come while a
    // rebuild runs and those soon after one become one rebuild.
    m_contentWanted = true;
    // Force sticks until a pass takes it: requests with false, true and false before the next pass
    // give one forced pass.
    m_contentForced = m_contentForced || force;
    // With a pass under way the wish is only noted; that pass asks for the next one when its
    // result arrives.
    if (!m_contentRunning)
        m_contentCall->request();
}

void ZRMainViewController::startContentPass()
{
    ZRQuorvelLibrary* own = library();
    if (!m_contentWanted || !own || !own->moc() || !m_renderQueue)
        return;
    // Both flags are cleared before the work is queued, so a request made during the pass is kept
    // for the one after it.
    const bool force = std::exchange(m_contentForced, false);
    m_contentWanted = false;
    const int pass = ++m_contentPasses;
    m_contentRunning = pass;
    // A count still running is for the nodes about to be replaced; the pass starts a new one when
    // it delivers.
    m_badgeQueue->cancelAllOperations();
    m_renderQueue->cancelAllOperations();
    updateArchivedButton();
    QPointer<ZRMainViewController> self(this);
    // A bare pointer is enough because removeObservers waits for the queue before the factory
    // loses its library or is destroyed.
    ZRTreeFactory* factory = m_treeFactory.get();
    // Copied on the GUI thread, so the worker does not read m_treeContent while it may be
    // changing.
    const ZRTreeNodeList current = m_treeContent;
    addCancellable(*m_renderQueue, [self, factory, current, force, pass](const std::function<bool()>& cancelled) {
        std::optional<ZRTreeNodeList> content;
        bool keep = false;
        if (!cancelled()) {
            content = factory->generateContent();
            // Equal content is not installed again, which leaves the rows on display alone. A
            // forced pass skips the comparison and replaces them in any case.
            keep = !force && zrTreeNodesEqual(current, *content);
        }
        if (cancelled())
            content.reset();
        // Sent even when the pass was cancelled and has no content, since m_contentRunning has to
        // be reset; otherwise updateContentForce would wait for this pass for ever.
        QMetaObject::invokeMethod(qApp, [self, content, keep, pass] {
            if (!self || self->m_contentRunning != pass)
                return;
            self->m_contentRunning = 0;
            if (self->m_appeared && content) {
                if (!keep) {
                    self->m_treeFactory->updateBadgesForNodes(*content);
                    self->setTreeContent(*content);
                }
                // Counted also when the old nodes were kept: the same rows may by now hold a
                // different number of documents.
                self->updateBadges();
            }
            if (self->m_contentWanted)
                self->m_contentCall->request();
        });
    });
}

// Counts on the badge queue and applies the result on the GUI thread. A newer call cancels the
// older one, and the checks between the steps let an outdated count stop early.
void ZRMainViewController::updateBadges()
{
    ZRQuorvelLibrary* own = library();
    if (!own || !own->moc() || !m_badgeQueue)
        return;
    m_badgeQueue->cancelAllOperations();
    QPointer<ZRMainViewController> self(this);
    ZRTreeFactory* factory = m_treeFactory.get();
    ObjectContext* moc = own->moc();
    const ZRTreeNodeList content = m_treeContent;
    addCancellable(*m_badgeQueue, [self, factory, moc, content](const std::function<bool()>& cancelled) {
        if (cancelled())
            return;
        qint64 unconfirmed = 0;
        {
            // The worker reads through a private context of its own instead of the library's. The
            // block around it ends its life before the trim below, which could not hand back
            // memory still in use.
            auto child = qvPrivateMOC(moc);
            unconfirmed = qvCount(child.get(), QStringLiteral("DocumentSchema"), ZRTreeFactory::inboxPredicate());
            if (cancelled())
                return;
            factory->updateBadgeCountsForNodes(content, child.get());
        }
        // The counts read the whole library through the child's own connection, whose page cache
        // went with it; glibc keeps that memory in this thread's arena unless it is handed back.
        malloc_trim(0);
        if (cancelled())
            return;
        QMetaObject::invokeMethod(qApp, [self, content, unconfirmed] {
            if (!self || !self->m_appeared)
                return;
            self->m_needsBadgeUpdate = false;
            // The nodes take their new values before the model and the cells are told, so a
            // repaint set off by either finds the new numbers.
            self->m_treeFactory->updateBadgesForNodes(content);
            if (self->m_dockBadge)
                self->m_dockBadge->setCount(unconfirmed);
            if (self->m_treeController)
                self->m_treeController->model()->badgesDidChange();
            QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateTreeCell());
        });
    });
}

// No value means the row now selected, which is selected again by its uid; with no selection
// nothing happens.
void ZRMainViewController::refreshDocumentsForUID(const std::optional<QString>& uid)
{
    std::optional<QString> wanted = uid;
    if (!wanted) {
        const ZRTreeNodePtr selected = m_treeController ? m_treeController->selectedNode() : nullptr;
        if (!selected)
            return;
        wanted = selected->uid();
    }
    if (m_treeController)
        m_treeController->selectNodeByUID(wanted);
}

// Expects a map with "value" and "max". With 0 of 12 the bar shows activity without a length, with
// 3 of 12 it stands at a quarter, and with 12 of 12 it gives its place back to the archive button.
// Missing entries read as 0, which counts as done.
void ZRMainViewController::handleProgress(const QVariant& object)
{
    ZIM_ASSERT_MAIN();
    const QVariantMap map = object.toMap();
    const double max = map.value(QStringLiteral("max")).toDouble();
    const double value = map.value(QStringLiteral("value")).toDouble();
    const bool done = value >= max;
    const bool indeterminate = value == 0 || m_cancelled;
    // The bar counts in whole steps; an indeterminate one is a bar with an empty range.
    m_progress->setRange(0, indeterminate ? 0 : int(max));
    if (!indeterminate)
        m_progress->setValue(int(value));
    m_progress->setVisible(!done);
    m_archivedButton->setVisible(done);
    m_progressStop->setVisible(!m_cancelled && !done);
}

// Stopping takes time, so the bar is dimmed and m_cancelled keeps it without a length, whatever
// progress is still reported. Once the imports have stopped, the closure below restores the normal
// state; without an import module it runs at once.
void ZRMainViewController::doStopImport()
{
    m_cancelled = true;
    m_progressStop->hide();
    static_cast<QGraphicsOpacityEffect*>(m_progress->graphicsEffect())->setOpacity(0.5);
    ZRQuorvelLibrary* own = library();
    ZRImport* import = own ? own->importModule() : nullptr;
    QPointer<ZRMainViewController> self(this);
    auto finished = [self] {
        if (!self)
            return;
        self->m_progress->hide();
        self->m_archivedButton->show();
        self->m_progressStop->hide();
        static_cast<QGraphicsOpacityEffect*>(self->m_progress->graphicsEffect())->setOpacity(1.0);
        self->m_cancelled = false;
    };
    if (!import) {
        finished();
        return;
    }
    import->stopAllWithCompletionBlock([finished] {
        // The completion may come from another thread, and the closure touches widgets, so it is
        // moved to the GUI thread unless already there.
        QMetaObject::invokeMethod(qApp, finished, zimQueueIsMain() ? Qt::DirectConnection : Qt::QueuedConnection);
});
}

void ZRMainViewController::doToggleArchiveVisibility()
{
    ZRQuorvelLibrary* own = library();
    LocalSchema* local = own ? own->settingsLocal() : nullptr;
    if (!local) {
        // The button is checkable and has flipped itself on the click; with no settings to store
        // the change in, it is put back.
        updateArchivedButton();
        return;
    }
    local->setLShowArchived(!local->lShowArchived());
    qvSaveAndHandleError(own->moc());
    updateArchivedButton();
}
