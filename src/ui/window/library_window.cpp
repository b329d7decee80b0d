/*
 * Puts together the main window of a library and the controller that drives it. The window holds
 * the toolbar, menus and problem banners; its target items are only method names, looked up among
 * the registered supplemental targets and called there. The controller builds the window under a
 * loading overlay, links the library, the sync engine and the search field to it, and swaps the
 * overlay for the main view in finishLoading(). detachAndClose() ends this: after it
 * finishLoading() does nothing, and the window's close callbacks are gone.
 */
#include "ui/window/library_window.h"

#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/notification_center.h"
#include "import/pasteboard_acceptance.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "store/undo_manager.h"
#include "ui/toolkit/icons.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/spinner.h"
#include "ui/toolkit/window_frame.h"
#include "ui/window/library_actions.h"
#include "ui/window/main_view_controller.h"
#include "zimkit/defaults.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaMethod>
#include <QMimeData>
#include <QStackedLayout>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <malloc.h>

namespace {

// AltGr is listed on its own because Qt reports it as a key different from Alt.
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr;
}

} // namespace

ZRLibraryWindow::ZRLibraryWindow(QWidget* parent)
    : ZRWindow(parent)
{
    setObjectName(QStringLiteral("libraryWindow"));
    setWindowIcon(zrIcon(QStringLiteral("quorvel")));
    setAcceptDrops(true);
    // The toolbar cannot be hidden: no context menu offers it, and its toggle is gone.
    setContextMenuPolicy(Qt::NoContextMenu);

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(20, 20));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolbar->toggleViewAction()->setVisible(false);
    m_toolbar->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, m_toolbar);

    // One action serves both the toolbar and the Library menu, so a change of its state shows in
    // both places. The controller connects it to the library in loadWindow().
    m_syncAction = new QAction(zrIcon(QStringLiteral("view-refresh")), QStringLiteral("Sync Now"), this);
    m_syncAction->setObjectName(QStringLiteral("doSync"));
    m_syncAction->setToolTip(QStringLiteral("sync.tooltip"));
    m_fullSyncAction = new QAction(QStringLiteral("Full Sync"), this);
    m_fullSyncAction->setObjectName(QStringLiteral("doSyncFull"));
    m_toolbar->addAction(m_syncAction);

    // A plain button, not a validated item: it shows the totals of everything listed.
    m_dashboardButton = new QToolButton(m_toolbar);
    m_dashboardButton->setObjectName(QStringLiteral("dashboardButton"));
    m_dashboardButton->setIcon(zrIcon(QStringLiteral("view-dashboard")));
    m_dashboardButton->setText(QStringLiteral("Dashboard"));
    m_dashboardButton->setToolTip(QStringLiteral("Dashboard"));
    m_dashboardButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_dashboardButton->setAutoRaise(true);
    m_dashboardButton->setEnabled(false);
    // The target is looked up at each click, so the button keeps no pointer to an object that may
    // have gone since.
    connect(m_dashboardButton, &QToolButton::clicked, this, [this] {
        if (QObject* target = supplementalTargetForAction("doShowDashboard"))
            QMetaObject::invokeMethod(target, "doShowDashboard");
    });
    m_toolbar->addWidget(m_dashboardButton);

    auto* spacer = new QWidget(m_toolbar);
    // The expanding spacer takes the free width and pushes the search field and the share button
    // to the right end.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);

    m_searchField = new QLineEdit(m_toolbar);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Search"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->addAction(zrIcon(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    m_searchField->setFixedWidth(240);
    m_toolbar->addWidget(m_searchField);

    m_shareButton = new QToolButton(m_toolbar);
    m_shareButton->setObjectName(QStringLiteral("shareButton"));
    m_shareButton->setIcon(zrIcon(QStringLiteral("document-send")));
    m_shareButton->setToolTip(QStringLiteral("Share"));
    m_shareButton->setAutoRaise(true);
    // Nothing can be selected for sharing until the document list exists.
    m_shareButton->setEnabled(false);
    m_toolbar->addWidget(m_shareButton);

    QMenu* library = menuBar()->addMenu(QStringLiteral("&Library"));
    library->setObjectName(QStringLiteral("libraryMenu"));
    m_syncAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    library->addAction(m_syncAction);
    library->addAction(m_fullSyncAction);
    library->addSeparator();
    // These items name a method instead of a handler. The name must match a method of a registered
    // target; when no target has it, validation leaves the item disabled.
    addTargetAction(library, QStringLiteral("New Contact"), QStringLiteral("doAddSender"));
    addTargetAction(library, QStringLiteral("New Category"), QStringLiteral("doAddCategory"));
    addTargetAction(library, QStringLiteral("New Tag"), QStringLiteral("doAddTag"));
    library->addSeparator();
    addTargetAction(library, QStringLiteral("Library Settings"), QStringLiteral("doShowLibrarySettings"));
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("viewMenu"));
    addTargetAction(view, QStringLiteral("Show Archived"), QStringLiteral("doToggleArchiveVisibility"));
    view->addSeparator();
    // Both items call the same method and differ in the tag, which arrives as an int argument. A
    // tag of 0 is still a valid QVariant, so "as List" passes 0 and is not taken for an item
    // without a tag.
    addTargetAction(view, QStringLiteral("as List"), QStringLiteral("doUpdateViewMode"), 0);
    addTargetAction(view, QStringLiteral("as Table"), QStringLiteral("doUpdateViewMode"), 1);
    QMenu* sort = view->addMenu(QStringLiteral("Sort By"));
    sort->setObjectName(QStringLiteral("sortMenu"));
    // The sort items carry no tag, so addTargetAction() would leave them without a check mark;
    // setCheckable() gives them one.
    for (const auto& [title, action] :
        { std::pair { "Date", "doSortByDate" }, { "Payment Date", "doSortByPaymentDate" },
            { "Amount", "doSortByGross" }, { "Currency", "doSortByCurrency" }, { "Contact", "doSortByProvider" },
            { "Category", "doSortByCategory" }, { "Last Change", "doSortByUpdated" } })
        addTargetAction(sort, QString::fromLatin1(title), QString::fromLatin1(action))->setCheckable(true);
    sort->addSeparator();
    addTargetAction(sort, QStringLiteral("Ascending"), QStringLiteral("doSortAscending"))->setCheckable(true);
    addTargetAction(sort, QStringLiteral("Descending"), QStringLiteral("doSortDescending"))->setCheckable(true);
    view->addSeparator();
    QMenu* journal = view->addMenu(QStringLiteral("Journal"));
    // The number travels as the tag, so one method, doJournalView, serves all five items.
    for (const auto& [title, periods] :
        { std::pair { "Months", 1 }, { "Quarters", 3 }, { "Trimesters", 4 }, { "Semesters", 6 }, { "Weeks", 52 } })
        addTargetAction(journal, QString::fromLatin1(title), QStringLiteral("doJournalView"), periods);
    // Item states are worked out when a menu opens, not when a target changes. A further top-level
    // menu with target items has to be added to this list.
    for (QMenu* menu : { library, view, journal, sort })
        connect(menu, &QMenu::aboutToShow, this, &ZRLibraryWindow::validateTargetActions);

    // The write-problem banner lies above the main view and takes no room while hidden.
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_writeProblemBanner = new QLabel(content);
    m_writeProblemBanner->setObjectName(QStringLiteral("writeProblemBanner"));
    m_writeProblemBanner->setWordWrap(true);
    m_writeProblemBanner->setContentsMargins(12, 8, 12, 8);
    // A child label does not fill its background without this, and the warning color would not
    // show.
    m_writeProblemBanner->setAutoFillBackground(true);
    QPalette warning = m_writeProblemBanner->palette();
    warning.setColor(QPalette::Window, QColor(0xfc, 0xe9, 0xa8));
    warning.setColor(QPalette::WindowText, QColor(0x3a, 0x2a, 0x00));
    m_writeProblemBanner->setPalette(warning);
    m_writeProblemBanner->hide();
    column->addWidget(m_writeProblemBanner);
    // Read problems have a label of their own, so both kinds can show at once and clearing one
    // leaves the other.
    m_readProblemBanner = new QLabel(content);
    m_readProblemBanner->setObjectName(QStringLiteral("readProblemBanner"));
    m_readProblemBanner->setWordWrap(true);
    m_readProblemBanner->setContentsMargins(12, 8, 12, 8);
    m_readProblemBanner->setAutoFillBackground(true);
    m_readProblemBanner->setPalette(warning);
    m_readProblemBanner->hide();
    column->addWidget(m_readProblemBanner);
    m_mainView = new ZRView(content);
    m_mainView->setObjectName(QStringLiteral("mainView"));
    // The stretch of 1 gives the main view all the height the banners do not use.
    column->addWidget(m_mainView, 1);
    setCentralWidget(content);
    resize(1240, 780);
}

// Adds an item that is answered by whichever supplemental target has a method called `action`.
// With a valid `tag` that method must take an int, without one it must take no argument, or
// invokeMethod() finds no match. For example, the tag 3 with doJournalView calls doJournalView(3).
QAction* ZRLibraryWindow::addTargetAction(QMenu* menu, const QString& title, const QString& action, const QVariant& tag)
{
    QAction* item = menu->addAction(title);
    item->setObjectName(action);
    item->setData(tag);
    item->setCheckable(tag.isValid() || action == QLatin1String("doToggleArchiveVisibility"));
    connect(item, &QAction::triggered, this, [this, item] {
        const QByteArray name = item->objectName().toLatin1();
        if (QObject* target = supplementalTargetForAction(name.constData())) {
            if (item->data().isValid())
                QMetaObject::invokeMethod(target, name.constData(), Q_ARG(int, item->data().toInt()));
            else
                QMetaObject::invokeMethod(target, name.constData());
        }
        // A click on a checkable item flips its check mark by itself. Validation hands the items
        // to their targets again, which can then set the marks to the real state.
        validateTargetActions();
    });
    m_targetActions.append(item);
    return item;
}

// Package and store problems are kept in separate fields, so an empty reason here clears the
// package part and leaves a store problem on display.
void ZRLibraryWindow::showWriteProblem(const QString& reason)
{
    m_packageProblem = reason;
    updateWriteBanner();
}

void ZRLibraryWindow::showStoreProblem(const QString& reason, bool readOnly)
{
    m_storeProblem = reason;
    m_storeReadOnly = readOnly;
    updateWriteBanner();
}

// Works from the stored reasons alone, so it can run after either of them changed. With both set
// the banner has two lines, the store's first. When one is cleared the other line stays, and Full
// Sync remains disabled until both are empty.
void ZRLibraryWindow::updateWriteBanner()
{
    // A full rebuild would drop the changes that are still waiting to be written.
    const bool waiting = !m_packageProblem.isEmpty() || !m_storeProblem.isEmpty();
    m_fullSyncAction->setEnabled(!waiting);
    m_fullSyncAction->setToolTip(waiting ? localizedText(QStringLiteral("w.fullSyncWaiting")) : QString());
    QStringList lines;
    if (!m_storeProblem.isEmpty())
        lines.append(
            localizedFormat(m_storeReadOnly ? QStringLiteral("w.storeReadOnly") : QStringLiteral("w.storeProblem"),
                { m_storeProblem }));
    if (!m_packageProblem.isEmpty())
        lines.append(localizedFormat(QStringLiteral("w.writeProblem"), { m_packageProblem }));
    if (lines.isEmpty()) {
        m_writeProblemBanner->hide();
        m_writeProblemBanner->clear();
        return;
    }
    m_writeProblemBanner->setText(lines.join(u'\n'));
    m_writeProblemBanner->show();
}

// An empty reason hides the banner. Unlike the write problems, a read problem leaves Full Sync as
// it is.
void ZRLibraryWindow::showReadProblem(const QString& reason)
{
    if (reason.isEmpty()) {
        m_readProblemBanner->hide();
        m_readProblemBanner->clear();
        return;
    }
    m_readProblemBanner->setText(localizedFormat(QStringLiteral("w.readProblem"), { reason }));
    m_readProblemBanner->show();
}

ZRLibraryWindow::~ZRLibraryWindow()
{
    m_supplementalTargets.clear();
    // The window's represented object has to be cleared before the window is destroyed.
    ZIM_ASSERT(!representedObject().isValid() || representedObject().isNull());
}

// A second call returns at once, so the base class setup runs a single time.
void ZRLibraryWindow::awakeFromNib()
{
    if (m_didInit)
        return;
    m_didInit = true;
    m_allowContinuity = false;
    ZRWindow::awakeFromNib();
    doUpdateWindowTitle();
}

// With a sender the call only queues another one without a sender, so the name is read after the
// current event has been handled. The window is the timer's context, which drops the queued call
// if the window goes first. The title is empty when the showWindowTitle default is off.
void ZRLibraryWindow::doUpdateWindowTitle(QObject* sender)
{
    if (sender) {
        QTimer::singleShot(0, this, [this] { doUpdateWindowTitle(); });
        return;
    }
    ZRQuorvelLibrary* own = windowController() ? windowController()->library() : nullptr;
    const QString name = own ? own->displayName() : QStringLiteral("Quorvel Space");
    setWindowTitle(zrDefaultsBool(QStringLiteral("showWindowTitle")) ? name : QString());
}

// Registering twice keeps one entry at its first place. That place matters, because the first
// target that answers an action wins. The dashboard button is refreshed here and on removal, as it
// is not among the items that validateTargetActions() handles.
void ZRLibraryWindow::registerSupplementalTarget(QObject* target)
{
    if (target && !m_supplementalTargets.contains(target))
        m_supplementalTargets.append(target);
    m_dashboardButton->setEnabled(supplementalTargetForAction("doShowDashboard"));
}

void ZRLibraryWindow::unregisterSupplementalTarget(QObject* target)
{
    m_supplementalTargets.removeAll(target);
    m_dashboardButton->setEnabled(supplementalTargetForAction("doShowDashboard"));
}

// Walks the targets in order of registration and returns the first one that has a method of this
// name and passes the window check for its kind, or null. Only the name is compared, so an
// overload with other parameters also counts as an answer. For controllers isViewLoaded() is asked
// before view(), so a lookup never asks for a view that is not loaded yet.
QObject* ZRLibraryWindow::supplementalTargetForAction(const char* action) const
{
    for (const QPointer<QObject>& target : m_supplementalTargets) {
        // Targets are held weakly; one that was destroyed without being unregistered is skipped.
        if (!target)
            continue;
        const QMetaObject* meta = target->metaObject();
        bool answers = false;
        for (int i = 0; i < meta->methodCount() && !answers; ++i)
            answers = meta->method(i).name() == action;
        if (!answers)
            continue;
        if (auto* widget = qobject_cast<QWidget*>(target.data())) {
            if (widget->window())
                return target;
        } else if (auto* controller = qobject_cast<ZRViewController*>(target.data())) {
            if (controller->isViewLoaded() && controller->view()->window())
                return target;
        } else if (auto* owner = qobject_cast<ZRViewController*>(target->parent())) {
            // A helper object answering for the controller that owns it.
            if (owner->isViewLoaded() && owner->view()->window())
                return target;
        }
    }
    return nullptr;
}

void ZRLibraryWindow::validateTargetActions()
{
    for (QAction* item : std::as_const(m_targetActions)) {
        const QByteArray name = item->objectName().toLatin1();
        QObject* target = supplementalTargetForAction(name.constData());
        // Stays false when there is no target, or when the target has no validateUserInterfaceItem
        // that can be invoked, so such an item is disabled. The item itself is passed along, which
        // lets a target adjust its text or check mark too.
        bool enabled = false;
        if (target)
            QMetaObject::invokeMethod(
                target, "validateUserInterfaceItem", Q_RETURN_ARG(bool, enabled), Q_ARG(QAction*, item));
        item->setEnabled(enabled);
    }
}

// shouldClose can refuse before anything else happens. The frame is saved only for a close that
// was accepted, and didClose comes last, so its handler runs with the frame already stored.
void ZRLibraryWindow::closeEvent(QCloseEvent* event)
{
    if (shouldClose && !shouldClose()) {
        event->ignore();
        return;
    }
    ZRWindow::closeEvent(event);
    if (event->isAccepted())
        zrSaveWindowFrame(this, m_frameLibraryUid);
    if (event->isAccepted() && didClose)
        didClose();
}

// Qt sends move and drop events only after an accepted enter event, so unsupported data is turned
// away here. A refused drag writes its formats to the debug log, which shows the type names a
// source offers when its data is not taken.
void ZRLibraryWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (ZRPasteboardHelper::containsSupportedType(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    log().debug(
        QStringLiteral("••• %1 = %2").arg(QStringLiteral("[pboard types]"), event->mimeData()->formats().join(u',')));
    event->ignore();
}

// Repeats the check without the log line, since move events keep arriving for as long as the drag
// lasts.
void ZRLibraryWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (ZRPasteboardHelper::containsSupportedType(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// The data is read only here, and the result of reading decides whether the drop is accepted, not
// the type check of the drag events. Without a controller the library passed on is null.
void ZRLibraryWindow::dropEvent(QDropEvent* event)
{
    ZRQuorvelLibrary* own = windowController() ? windowController()->library() : nullptr;
    if (ZRPasteboardHelper::readWithPboard(event->mimeData(), own)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Pressing and releasing a modifier post the same notification, with no key in it, so a listener
// has to ask for the modifier state itself. The base class gets the event first.
void ZRLibraryWindow::keyPressEvent(QKeyEvent* event)
{
    ZRWindow::keyPressEvent(event);
    if (isModifierKey(event->key()))
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateConfirmButton(), QVariant());
}

void ZRLibraryWindow::keyReleaseEvent(QKeyEvent* event)
{
    ZRWindow::keyReleaseEvent(event);
    if (isModifierKey(event->key()))
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateConfirmButton(), QVariant());
}

ZRQuorvelWindowController::ZRQuorvelWindowController(ZRQuorvelLibrary* library, QObject* parent)
    : ZRWindowController(parent)
{
    setLibrary(library);
}

// The main view controller made in finishLoading() belongs to this object.
ZRQuorvelWindowController::~ZRQuorvelWindowController() { delete m_mainViewController; }

// Builds and connects the window but puts nothing except the overlay into the main view; the real
// content waits for finishLoading(). The Edit menu is added after the window's constructor has
// made the Library menu, which it looks for to find its place.
QWidget* ZRQuorvelWindowController::loadWindow()
{
    auto* window = new ZRLibraryWindow;
    if (ZRQuorvelLibrary* own = library()) {
        // closeEvent() saves the frame under this uid, the same one the frame is restored from on
        // the next line.
        window->setFrameLibraryUid(own->uid());
        zrRestoreWindowFrame(window, own->uid());
    }
    m_mainView = window->mainView();
    m_searchField = window->searchField();
    addEditMenu(window);
    (new ZRLibraryActions(library(), window, this))->install();

    // The overlay lies over the main view until the first read has finished.
    m_loadingOverlay = new ZRView(m_mainView);
    m_loadingOverlay->setObjectName(QStringLiteral("loadingOverlay"));
    m_loadingOverlay->setBackgroundColor(window->palette().color(QPalette::Window));
    auto* column = new QVBoxLayout(m_loadingOverlay);
    column->addStretch();
    m_loadingSpinner = new ZRSpinner(m_loadingOverlay);
    m_loadingSpinner->setFixedSize(40, 40);
    column->addWidget(m_loadingSpinner, 0, Qt::AlignHCenter);
    auto* label = new QLabel(QStringLiteral("Loading..."), m_loadingOverlay);
    label->setObjectName(QStringLiteral("loadingLabel"));
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    column->addStretch();
    // StackAll keeps its pages visible and gives each the whole area, so the overlay fills the
    // main view and follows its size. finishLoading() deletes this layout.
    auto* stack = new QStackedLayout(m_mainView);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(m_loadingOverlay);

    m_searchField->installEventFilter(this);
    // textEdited fires for typing but not for setText(), so a text set by the observer below does
    // not come back as a new search.
    connect(m_searchField, &QLineEdit::textEdited, this, &ZRQuorvelWindowController::setSearchString);
    // A search the library got elsewhere (an added term) shows in the field.
    QPointer<QLineEdit> field(m_searchField);
    // The texts are compared first because setting the same text again would move the cursor to
    // the end while the user types. The weak pointer covers a notification that arrives after the
    // field is gone.
    m_searchObserver = QVNotificationCenter::defaultCenter().addObserver(
        NOTIFICATION_didChangeSearchString(), [field](const QVNotification& n) {
            if (field && n.object.typeId() == QMetaType::QString && field->text() != n.object.toString())
                field->setText(n.object.toString());
        });
    if (ZRQuorvelLibrary* own = library()) {
        // The actions can be triggered after the library is gone, so both handlers check a weak
        // pointer first.
        QPointer<ZRQuorvelLibrary> weak(own);
        connect(window->syncAction(), &QAction::triggered, this, [weak] {
            if (weak)
                weak->doSync();
        });
        connect(window->fullSyncAction(), &QAction::triggered, this, [weak] {
            if (weak)
                weak->doSyncFull();
        });
        // The window is the context object, so the connection ends with it and the captured
        // pointer is not used afterwards. The signals report changes only; the direct calls below
        // show problems that already existed when the window was built.
        connect(own, &ZRQuorvelLibrary::storeProblemChanged, window, [window, weak](const QString& reason) {
            window->showStoreProblem(reason, weak && weak->isStoreReadOnly());
        });
        window->showStoreProblem(own->storeProblem(), own->isStoreReadOnly());
        if (SyncDataObserverCRDT* engine = own->sync()) {
            connect(engine, &SyncDataObserverCRDT::writeProblemChanged, window, &ZRLibraryWindow::showWriteProblem);
            window->showWriteProblem(engine->writeProblem());
            connect(engine, &SyncDataObserverCRDT::readProblemChanged, window, &ZRLibraryWindow::showReadProblem);
            window->showReadProblem(engine->readProblem());
        }
    }
    return window;
}

void ZRQuorvelWindowController::addEditMenu(ZRLibraryWindow* window)
{
    // Undo and Redo of the library's changes; a focused text field keeps Ctrl+Z only for its own typing.
    auto* edit = new QMenu(QStringLiteral("&Edit"), window);
    edit->setObjectName(QStringLiteral("editMenu"));
    QAction* undo = edit->addAction(QStringLiteral("Undo"));
    undo->setObjectName(QStringLiteral("undoAction"));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = edit->addAction(QStringLiteral("Redo"));
    redo->setObjectName(QStringLiteral("redoAction"));
    redo->setShortcut(QKeySequence::Redo);
    QMenuBar* bar = window->menuBar();
    // insertMenu() with a null action appends, so Edit goes to the end when no Library menu is
    // found.
    QAction* before = nullptr;
    for (QAction* a : bar->actions())
        if (a->menu() && a->menu()->objectName() == QLatin1String("libraryMenu"))
            before = a;
    bar->insertMenu(before, edit);

    // The undo manager is looked up at each use and can be null, for example after
    // detachAndClose() has taken the library away.
    auto manager = [this]() -> ZRUndoManager* {
        ZRQuorvelLibrary* own = library();
        return own && own->moc() ? own->moc()->undoManager() : nullptr;
    };
    // The undo manager supplies the names: "New Tag" gives "Undo New Tag", while an empty name
    // gives plain "Undo". Without a manager both items are disabled.
    auto validate = [undo, redo, manager] {
        ZRUndoManager* m = manager();
        const QString undoName = m ? m->undoActionName() : QString();
        const QString redoName = m ? m->redoActionName() : QString();
        undo->setEnabled(m && m->canUndo());
        redo->setEnabled(m && m->canRedo());
        undo->setText(undoName.isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Undo %1").arg(undoName));
        redo->setText(redoName.isEmpty() ? QStringLiteral("Redo") : QStringLiteral("Redo %1").arg(redoName));
    };
    connect(edit, &QMenu::aboutToShow, this, validate);
    // A shortcut acts without the menu being shown: the handlers check for themselves.
    auto run = [this, manager, validate](bool backwards) {
        ZRUndoManager* m = manager();
        if (!m || !(backwards ? m->canUndo() : m->canRedo()))
            return;
        // True undoes and false redoes. The step changes the library's context, so it is saved at
        // once, and the menu texts then move on to the next step.
        m->undoWithFlag(backwards);
        qvSaveAndHandleError(library()->moc());
        validate();
    };
    connect(undo, &QAction::triggered, this, [run] { run(true); });
    connect(redo, &QAction::triggered, this, [run] { run(false); });
}

void ZRQuorvelWindowController::windowDidLoad()
{
    if (m_loadingSpinner)
        m_loadingSpinner->startAnimation();
}

// Swaps the loading overlay for the real main view, once. A repeated call, or one after
// detachAndClose(), ends after the log line.
void ZRQuorvelWindowController::finishLoading()
{
    log().info(QStringLiteral("#win finish loading %1").arg(m_didFinishLoading ? 1 : 0));
    if (m_didFinishLoading || m_detached)
        return;
    m_didFinishLoading = true;
    // loadWindow() is what sets m_mainView, so the window is asked for before the main view is
    // used below.
    window();
    m_mainViewController = ZRViewController::create<ZRMainViewController>(library());
    if (m_loadingSpinner)
        m_loadingSpinner->stopAnimation();
    // The overlay goes first: the main view's layout is replaced by the hosted controller's.
    delete m_mainView->layout();
    delete m_loadingOverlay.data();
    m_mainView->setViewController(m_mainViewController);
    // Opening a large library frees much of what reading it took (rows, pages, parsed records),
    // and glibc keeps freed memory in its arenas: once the window has shown the library, the
    // free part goes back to the system.
    QTimer::singleShot(0, this, [] { malloc_trim(0); });
}

// Takes a search from typing, from the clipboard or from other code. The field is written only
// when its text differs, which leaves the cursor alone while the user types. Without a library
// there is nothing to announce the change, so the notification is posted from here.
void ZRQuorvelWindowController::setSearchString(const QString& text)
{
    m_searchString = text;
    if (m_searchField && m_searchField->text() != text)
        m_searchField->setText(text);
    // The library keeps the search and announces it.
    if (ZRQuorvelLibrary* own = library())
        own->setSearchString(text);
    else
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_didChangeSearchString(), QVariant(text));
}

// The library's own search wins; m_searchString answers only when there is no library.
QString ZRQuorvelWindowController::searchString() const
{
    ZRQuorvelLibrary* own = library();
    return own ? own->searchString() : m_searchString;
}

void ZRQuorvelWindowController::doShowSearch()
{
    if (m_searchField)
        m_searchField->setFocus(Qt::ShortcutFocusReason);
}

// The tree node "all" is requested before the search is set. An empty clipboard clears the search
// and leaves the focus where it is.
void ZRQuorvelWindowController::doShowSearchUsingClipboard()
{
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectTreeNode(), QVariant(QStringLiteral("all")));
    const QString text = QApplication::clipboard()->text();
    setSearchString(text);
    if (!text.isEmpty())
        doShowSearch();
}

// Takes the window apart without asking. The flag is set first, so a nested call returns at once
// and a late finishLoading() builds nothing. The represented objects are cleared before the
// library is let go, and the main view gives up its controller before the window closes.
void ZRQuorvelWindowController::detachAndClose()
{
    if (m_detached)
        return;
    m_detached = true;
    if (m_mainViewController)
        m_mainViewController->setRepresentedObject(QVariant());
    setRepresentedObject(QVariant());
    setLibrary(nullptr);
    // A window that was never loaded is left alone, so closing does not build one. Both callbacks
    // are removed before close(): shouldClose could refuse, and didClose would run for a close
    // that was started here.
    if (isWindowLoaded()) {
        auto* window = libraryWindow();
        window->shouldClose = nullptr;
        window->didClose = nullptr;
        window->mainView()->setViewController(nullptr);
        window->close();
    }
}

// Up and Down typed in the search field become the signals doMoveUp and doMoveDown, and returning
// true keeps them from the field. Other keys go on to the base class, so typing works as usual.
bool ZRQuorvelWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_searchField && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up) {
            Q_EMIT doMoveUp();
            return true;
        }
        if (key == Qt::Key_Down) {
            Q_EMIT doMoveDown();
            return true;
        }
    }
    return ZRWindowController::eventFilter(watched, event);
}
