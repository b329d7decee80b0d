/*
 * Puts the document table and a right-hand destination into a splitter and keeps both in step with
 * the list controller, which holds the rows and the selection. Setting a represented object forces
 * the view: loadView makes the controllers and widgets, and viewDidLoad then subscribes to
 * notifications and shows the first pane. After that the array controller's paneDecided signal
 * leads to showPane, which fills and shows one of detail, dashboard or placeholder. Showing and
 * hiding the splitter attaches to and detaches from the window, so the menu targets are registered
 * only while the list is on screen.
 */
#include "ui/list/document_list_view_controller.h"

#include "foundation/constants.h"
#include "foundation/log.h"
#include "import/import_session.h"
#include "import/pasteboard_helper.h"
#include "library/quorvel_library.h"
#include "model/document_assets.h"
#include "model/schema.h"
#include "ui/dashboard/dashboard_view_controller.h"
#include "ui/detail/detail_view_controller.h"
#include "ui/list/document_cell_delegate.h"
#include "ui/list/document_list_actions.h"
#include "ui/list/placeholder_view_controller.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/split_view.h"
#include "ui/toolkit/table_view.h"
#include "ui/toolkit/window_frame.h"
#include "ui/window/library_window.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

// Builds nothing: m_list, m_actions and the widgets stay null until loadView runs, which is why
// methods that can be called earlier test them.
ZRDocumentListViewController::ZRDocumentListViewController(ZRQuorvelLibrary* library, QObject* parent)
    : ZRViewController(library, parent)
{
}

ZRDocumentListViewController::~ZRDocumentListViewController()
{
    // Observers go first, so no notification arrives during teardown. Detaching follows while
    // m_actions still exists, since child objects are destroyed only later, in the QObject base
    // destructor.
    m_observers.clear();
    detachFromWindow();
    if (m_list) {
        // The list controller was given this object as its parent and outlives this destructor
        // body, so it must not keep pointers to the host or the filter bar.
        m_list->setHost(nullptr);
        m_list->setFilter(nullptr);
    }
    // The factory receives only the library, not a parent, so the detail controller is deleted
    // here. If it is already gone, the QPointer yields null and the delete does nothing.
    delete m_detail.data();
}

QWidget* ZRDocumentListViewController::loadView()
{
    ZRQuorvelLibrary* own = library();
    // isLeftSide() is virtual and is asked here, not in the constructor, where a subclass's
    // override would not be reached yet. The library may be null, and the list then gets neither
    // context nor state.
    m_list = new ZRDocumentListController(own ? own->moc() : nullptr, own ? own->state() : nullptr, isLeftSide(), this);
    m_list->setHost(this);
    m_actions = new ZRDocumentListActionTarget(own, m_list, this);

    auto* splitter = new ZRSplitView(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("documentPanes"));

    auto* left = new QWidget(splitter);
    left->setObjectName(QStringLiteral("documentList"));
    m_column = new QVBoxLayout(left);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_table = new ZRTableView(left);
    m_table->setObjectName(QStringLiteral("documentTable"));
    m_table->setModel(m_list->arrayController()->model());
    // Has to follow setModel, which installs a new selection model of its own. Sharing the array
    // controller's selection model is what lets a click in the table decide the right pane.
    m_table->setSelectionModel(m_list->arrayController()->selectionModel());
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setMenuDelegate(this);
    m_table->setDragDataProvider([this] { return pasteboardDataForSelection(); });
    auto* copy = new QAction(m_table);
    copy->setShortcut(QKeySequence::Copy);
    // Works only while the table itself has the focus, so the copy key in a text field of the
    // detail pane still belongs to that field.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &ZRDocumentListViewController::doCopy);
    m_table->addAction(copy);
    // Virtual, so a subclass can set up its own columns; the model is already in place at this
    // point.
    configureTable(m_table);
    m_list->arrayController()->viewsAttached();
    m_column->addWidget(m_table, 1);
    if (own) {
        m_filterBar = new ZRFilterViewController(own, nullptr, this);
        // Index 0 puts the bar above the table, which was added earlier with stretch 1 and so
        // takes the spare height.
        m_column->insertWidget(0, m_filterBar->view());
        m_list->setFilter(m_filterBar);
    }
    splitter->addWidget(left);
    // On the table, not the column: the column's own minimum then also makes room for the filter bar.
    m_table->setMinimumWidth(240);

    m_destination = new ZRView(splitter);
    m_destination->setObjectName(QStringLiteral("documentDestination"));
    // A factor of 104 divides the brightness by 1.04, leaving the pane just slightly darker than
    // the window colour.
    m_destination->setBackgroundColor(splitter->palette().color(QPalette::Window).darker(104));
    m_destination->setMinimumWidth(240);
    auto* pane = new QVBoxLayout(m_destination);
    pane->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(m_destination);
    // The list keeps its width as the window grows: the room goes to the document beside it. The
    // column table needs room for its columns; the list's rows are narrow.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setMinLeft(240);
    splitter->setMinRight(240);
    splitter->awakeFromNib();
    // Both pairs add up to 1050 (290 + 760 and 520 + 530); only the division differs.
    splitter->setInitialSizes(isLeftSide() ? QList<int> { 290, 760 } : QList<int> { 520, 530 });
    // The name combines the library's uid with a suffix per kind of list, so list and column table
    // don't overwrite each other's widths. Without a uid no name is set.
    if (own && !own->uid().isEmpty())
        splitter->setAutosaveName(
            zrWindowFrameGroup(own->uid()) + (isLeftSide() ? QStringLiteral("/list") : QStringLiteral("/table")));

    // Connected only after viewsAttached(), so a decision made before this point isn't heard;
    // viewDidLoad asks for the current pane itself.
    connect(m_list->arrayController(), &ZRDocumentListArrayController::paneDecided, this,
        &ZRDocumentListViewController::showPane);
    connect(m_list, &ZRDocumentListController::revealRow, this, [this](int row) {
        if (!m_table)
            return;
        m_table->setFocus(Qt::OtherFocusReason);
        m_table->scrollTo(m_list->arrayController()->model()->index(row));
    });
    connect(m_table, &QAbstractItemView::doubleClicked, this, &ZRDocumentListViewController::handleDoubleClick);
    // The splitter becomes view(); its show, hide and parent changes drive attachToWindow and
    // detachFromWindow through eventFilter.
    splitter->installEventFilter(this);
    return splitter;
}

void ZRDocumentListViewController::doShowDashboard()
{
    if (m_list)
        m_list->arrayController()->setSelectedObjects({});
}

// Finds the sort by the item's object name: "doSortByGross" gives Sort::Gross. A null item, an
// unknown name or a list not yet loaded returns false and leaves the item untouched.
bool ZRDocumentListViewController::validateUserInterfaceItem(QAction* item) const
{
    using Sort = ZRDocumentListController::SortAction;
    static const QHash<QString, Sort> sorts {
        { QStringLiteral("doSortByDate"), Sort::Date },
        { QStringLiteral("doSortByPaymentDate"), Sort::PaymentDate },
        { QStringLiteral("doSortByGross"), Sort::Gross },
        { QStringLiteral("doSortByCurrency"), Sort::Currency },
        { QStringLiteral("doSortByProvider"), Sort::Provider },
        { QStringLiteral("doSortByCategory"), Sort::Category },
        { QStringLiteral("doSortByUpdated"), Sort::Updated },
        { QStringLiteral("doSortAscending"), Sort::Ascending },
        { QStringLiteral("doSortDescending"), Sort::Descending },
    };
    const auto found = item ? sorts.constFind(item->objectName()) : sorts.constEnd();
    if (found == sorts.constEnd() || !m_list)
        return false;
    const bool own = isLeftSide();
    // Where the list doesn't keep its own order the item is also unchecked, so no tick remains
    // from a list that does.
    item->setChecked(own && m_list->isSortActionOn(*found));
    return own;
}

void ZRDocumentListViewController::configureTable(ZRTableView* table)
{
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(ZRDocumentCellDelegate::kRowHeight);
    // Fixed keeps every row at kRowHeight; neither the user nor the contents can change it.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setShowGrid(false);
    table->setWordWrap(false);
    // The table owns the delegate, so its callback may run when this controller is gone; the
    // QPointer then gives an empty uid. The node is read at each call, so the delegate follows a
    // change of sidebar node.
    QPointer<ZRDocumentListViewController> self(this);
    table->setItemDelegate(new ZRDocumentCellDelegate(
        [self] {
            const ZRTreeNodePtr node = self && self->m_list ? self->m_list->treeObject() : nullptr;
            return node ? node->uid() : QString();
        },
        table));
}

void ZRDocumentListViewController::viewDidLoad()
{
    QVNotificationCenter& center = QVNotificationCenter::defaultCenter();
    QPointer<ZRDocumentListViewController> self(this);
    m_observers.push_back(center.addObserver(NOTIFICATION_didImportItem(), [self](const QVNotification& n) {
        if (!self || !self->m_list)
            return;
        // The notification's object is a map holding "docUID" and "session"; without a session
        // there is no date to follow the import by, and it is ignored.
        const QVariantMap item = n.object.toMap();
        const auto session = item.value(QStringLiteral("session")).value<std::shared_ptr<ZRImportSession>>();
        if (!session)
            return;
        self->m_list->followImport(
            item.value(QStringLiteral("docUID")).toString(), session->date(), session->sourceID.has_value());
    }));
    // A changed record repaints its row when the row is on screen. The rows as shown are searched:
    // a refill that is due repaints every row anyway, and running it here would refill the list
    // once per save of a burst.
    m_observers.push_back(center.addObserver(NOTIFICATION_shouldUpdateTableCell(), [self](const QVNotification& n) {
        // Only an ObjectId can name a row; other payloads are dropped.
        if (!self || !self->m_table || !n.object.canConvert<ObjectId>())
            return;
        const ObjectId id = n.object.value<ObjectId>();
        QWidget* viewport = self->m_table->viewport();
        // rowAt gives -1 where there is no row. An empty table makes first -1 and the loop never
        // starts. With three rows in a taller viewport, first is 0 and last is -1, so the search
        // runs to the model's last row, 2.
        const int first = self->m_table->rowAt(0);
        const int last = self->m_table->rowAt(viewport->height() - 1);
        ZRDocumentListModel* model = self->m_list->arrayController()->model();
        for (int row = std::max(0, first); first >= 0 && row <= (last < 0 ? model->rowCount() - 1 : last); ++row)
            if (DocumentSchema* d = model->shownDocumentAt(row); d && d->objectId() == id) {
                // Repaints the full width of this one row, then stops at the first match.
                viewport->update(QRect(
                    0, self->m_table->rowViewportPosition(row), viewport->width(), self->m_table->rowHeight(row)));
                return;
            }
    }));
    // Brings the right pane in line with what the array controller decided before showPane was
    // connected.
    showPane(m_list->arrayController()->pane(), m_list->arrayController()->detailDocument(), 0);
}

void ZRDocumentListViewController::setRepresentedObject(const QVariant& object)
{
    ZRViewController::setRepresentedObject(object);
    // Forces loadView, which creates m_list; without it the next line would use a null pointer on
    // the first call. An object that isn't a tree node arrives there as a null node.
    view();
    m_list->setRepresentedObject(object.value<ZRTreeNodePtr>());
}

// Makes the needed pane if it is missing, then updates every pane that exists, so that exactly one
// ends up visible once a destination exists.
void ZRDocumentListViewController::showPane(ZRListPane pane, DocumentSchema* document, int selectedCount)
{
    if (!m_destination)
        return;
    // The factory runs on the first Detail decision and its controller is kept. If it returns
    // null, the next Detail decision asks again.
    if (pane == ZRListPane::Detail && !m_detail && m_detailFactory) {
        m_detail = m_detailFactory(library());
        if (m_detail) {
            m_detail->view()->setParent(m_destination);
            m_destination->layout()->addWidget(m_detail->view());
            if (auto* pdf = qobject_cast<ZRPDFDetailViewController*>(m_detail.data()))
                m_actions->followInspector(pdf->infoController());
        }
    }
    // Without a detail controller a Detail decision gives false here and for the dashboard below,
    // so the placeholder appears.
    const bool detail = pane == ZRListPane::Detail && m_detail;
    if (m_detail) {
        // A refill decides the pane again: the pane keeps its document (and whatever is being
        // typed into it) unless another one is to be shown.
        ManagedObject* shown = detail ? document : nullptr;
        // The document is stored as ManagedObject*, because value<ManagedObject*>() finds it only
        // under that exact type. If A is shown and A is decided again, nothing is set; B replaces
        // it, and another pane empties it.
        const QVariant current = m_detail->representedObject();
        if (!current.isValid() || current.value<ManagedObject*>() != shown)
            m_detail->setRepresentedObject(shown ? QVariant::fromValue(shown) : QVariant());
        m_detail->view()->setVisible(detail);
    }
    // The dashboard and the placeholder are made on first need and kept.
    auto make = [this](auto*& controller) {
        using Controller = std::remove_pointer_t<std::remove_reference_t<decltype(controller)>>;
        if (!controller) {
            // The parameter is a reference to the member pointer, so this assignment fills
            // m_dashboard or m_placeholder itself and the next call reuses it.
            controller = ZRViewController::create<Controller>(library(), this);
            controller->view()->setParent(m_destination);
            m_destination->layout()->addWidget(controller->view());
        }
        return controller;
    };
    const bool dashboard = pane == ZRListPane::Dashboard;
    // An existing dashboard is visited even when another pane is due, since it has to be hidden
    // and let go of the array controller.
    if (dashboard || m_dashboard) {
        ZRDashboardViewController* shown = make(m_dashboard);
        shown->setRepresentedObject(dashboard ? QVariant::fromValue<QObject*>(m_list->arrayController()) : QVariant());
        shown->view()->setVisible(dashboard);
    }
    const bool placeholder = !detail && !dashboard;
    if (placeholder || m_placeholder)
        make(m_placeholder)->view()->setVisible(placeholder);
    Q_UNUSED(selectedCount)
}

// ---- the window around the list ---------------------------------------------------

ZRQuorvelWindowController* ZRDocumentListViewController::windowController() const
{
    // Calling view() would build the view just to answer a query, so an unloaded view counts as
    // having no window.
    if (!isViewLoaded())
        return nullptr;
    auto* window = dynamic_cast<ZRWindowBase*>(const_cast<ZRDocumentListViewController*>(this)->view()->window());
    return window ? qobject_cast<ZRQuorvelWindowController*>(window->windowController()) : nullptr;
}

void ZRDocumentListViewController::attachToWindow()
{
    ZRQuorvelWindowController* controller = windowController();
    // Show and ParentChange can both lead here; with the same controller nothing is connected or
    // registered twice.
    if (controller == m_window)
        return;
    detachFromWindow();
    // Set after detachFromWindow(), which needs the old controller to unregister from and then
    // clears the pointer.
    m_window = controller;
    if (!controller)
        return;
    m_windowConnections.append(
        connect(controller, &ZRQuorvelWindowController::doMoveUp, this, &ZRDocumentListViewController::doMoveUp));
    m_windowConnections.append(
        connect(controller, &ZRQuorvelWindowController::doMoveDown, this, &ZRDocumentListViewController::doMoveDown));
    // Two targets are registered: this object answers the sort and dashboard actions, m_actions
    // the document actions.
    if (auto* window = qobject_cast<ZRLibraryWindow*>(view()->window())) {
        window->registerSupplementalTarget(this);
        window->registerSupplementalTarget(m_actions);
        m_actions->attachToWindow(window);
    }
}

// Undoes attachToWindow. It also runs before a first attach and from the destructor, so it must
// cope with no window being held, as must m_actions->detachFromWindow().
void ZRDocumentListViewController::detachFromWindow()
{
    for (const QMetaObject::Connection& c : std::as_const(m_windowConnections))
        disconnect(c);
    m_windowConnections.clear();
    if (m_window && m_window->isWindowLoaded()) {
        m_window->libraryWindow()->unregisterSupplementalTarget(this);
        m_window->libraryWindow()->unregisterSupplementalTarget(m_actions);
    }
    if (m_actions)
        m_actions->detachFromWindow();
    m_window = nullptr;
}

bool ZRDocumentListViewController::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed inside loadView, so events can arrive before the view counts as
    // loaded. Events are only observed: the base class decides whether they go on.
    if (isViewLoaded() && watched == view()) {
        if (event->type() == QEvent::Show)
            attachToWindow();
        else if (event->type() == QEvent::Hide) {
            // A hidden list gives up its context rows too, so a later action can't act on rows
            // from an earlier menu.
            detachFromWindow();
            if (m_list)
                m_list->clearContextRows();
        } else if (event->type() == QEvent::ParentChange && view()->isVisible())
            attachToWindow();
    }
    return ZRViewController::eventFilter(watched, event);
}

QString ZRDocumentListViewController::searchString() const
{
    // The search text lives in the window controller. Without a window it reads as empty, and
    // setting it has no effect.
    ZRQuorvelWindowController* controller = windowController();
    return controller ? controller->searchString() : QString();
}

void ZRDocumentListViewController::setSearchString(const QString& text)
{
    if (ZRQuorvelWindowController* controller = windowController())
        controller->setSearchString(text);
}

bool ZRDocumentListViewController::modifierKeysHeld() const
{
    // Asks for the keyboard's state at this moment, not the one recorded with the last event.
    return QGuiApplication::queryKeyboardModifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier);
}

// ---- rows and keys ------------------------------------------------------------------

QMenu* ZRDocumentListViewController::menuForView(QWidget* view, const QPoint& globalPos)
{
    if (!m_table || view != m_table)
        return nullptr;
    const int row = m_table->rowAt(m_table->viewport()->mapFromGlobal(globalPos).y());
    // Must come before contextMenu(), which validates its items for the rows taken here. Only the
    // vertical position counts, and a click below the last row passes -1.
    m_list->openContextMenuAtRow(row);
    return m_actions->contextMenu();
}

void ZRDocumentListViewController::didCloseMenu(QMenu*) { m_list->contextMenuDidClose(); }

void ZRDocumentListViewController::doMoveUp()
{
    if (m_table)
        m_table->doMoveUp();
}

void ZRDocumentListViewController::doMoveDown()
{
    if (m_table)
        m_table->doMoveDown();
}

std::unique_ptr<QMimeData> ZRDocumentListViewController::pasteboardDataForSelection() const
{
    return PasteboardHelper::shared().mimeDataWithItems(
        m_list ? m_list->arrayController()->selectedObjects() : QList<DocumentSchema*>(), library());
}

void ZRDocumentListViewController::doCopy()
{
    // The clipboard takes ownership of the data, hence release().
    QGuiApplication::clipboard()->setMimeData(pasteboardDataForSelection().release());
}

void ZRDocumentListViewController::doShowSupportForm(const std::function<void(const QList<QUrl>&)>& show)
{
    QList<QUrl> files;
    ZRQuorvelLibrary* own = library();
    const QList<DocumentSchema*> selected
        = m_list ? m_list->arrayController()->selectedObjects() : QList<DocumentSchema*>();
    // Each document adds up to two files, PDF before original. If A has both and B only an
    // original, the order is A's PDF, A's original, B's original. A copy that fails is left out,
    // and `show` is called even when the list is empty.
    for (DocumentSchema* document : selected) {
        if (!own || !document)
            continue;
        const QString asset = qvAsset(*document);
        if (!asset.isEmpty())
            if (const std::optional<QString> copy
                = own->assetStore().copyAssetToTmpFolder(asset, promisedFileNameTorso(*document)))
                files.append(QUrl::fromLocalFile(*copy));
        const QString original = qvAssetOriginal(*document);
        if (!original.isEmpty())
            if (const std::optional<QString> copy = own->assetStore().copyAssetOriginalToTmpFolder(original,
                    promisedFileNameTorso(*document), qvAssetOriginalPathExtension(*document).value_or(QString())))
                files.append(QUrl::fromLocalFile(*copy));
    }
    if (show)
        show(files);
}

void ZRDocumentListViewController::handleDoubleClick(const QModelIndex& index)
{
    ZRQuorvelLibrary* own = library();
    DocumentSchema* document = m_list->arrayController()->model()->documentAt(index.row());
    if (!own || !document)
        return;
    // A null value is passed on as nullopt, not as an empty string, so the asset store can tell a
    // document without a PDF apart.
    const QVariant asset = document->value(QStringLiteral("asset"));
    own->assetStore().qvAssetOpenInFinder(
        asset.isNull() ? std::nullopt : std::optional<QString>(asset.toString()), promisedFileNameTorso(*document));
}
