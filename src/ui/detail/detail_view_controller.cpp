/*
 * Shows one document as a PDF pane beside an inspector and carries values between the two.
 * setRepresentedObject is the hub: it detaches the old document from pane, inspector and notices,
 * then attaches the new one in a fixed order. Pointer events on the PDF's overlays pass through
 * m_hover and come out as field colours and a highlight notice, while a click applies the value to
 * the document. Dropping or removing a PDF changes the document, and the pane reloads when the
 * context reports the change. Questions to the user run an event loop, so state is checked again
 * after them.
 */
#include "ui/detail/detail_view_controller.h"
#include "ui/toolkit/window_frame.h"

#include "browse/detail_values.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "import/pasteboard_acceptance.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/document_assets.h"
#include "model/settings_schema.h"
#include "pdfview/pdf_page_edits.h"
#include "ui/detail/pdf_controller_pane.h"
#include "ui/inspector/info_view_controller.h"
#include "ui/toolkit/document_variant.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/main_thread_observer.h"
#include "ui/toolkit/split_view.h"
#include "ui/toolkit/view.h"
#include "ui/toolkit/view_geometry.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Stands for a field that is not lit. It is read from the palette at each call, so a change of
// theme is followed.
QColor textBackground() { return QApplication::palette().color(QPalette::Active, QPalette::Base); }

/// Asks a question of two answers as a window-modal box; true for the first.
bool ask(QWidget* parent, const QString& message, const QString& info, const QString& yes)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setText(localize(message));
    box.setInformativeText(localize(info));
    box.setWindowModality(Qt::WindowModal);
    QPushButton* accept = box.addButton(localize(yes), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(localize(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so Return, Escape and closing the box all
    // leave things as they are.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    // Runs a nested event loop: other events are handled while the box is open, and callers have
    // to check afterwards whether the document they asked about is still shown.
    box.exec();
    return box.clickedButton() == accept;
}

} // namespace

// MARK: drop target

ZRPDFDropTargetView::ZRPDFDropTargetView(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
}

void ZRPDFDropTargetView::dragEnterEvent(QDragEnterEvent* event)
{
    if (ZRPasteboardHelper::containsSupportedType(event->mimeData())) {
        // The source is told of a link, not a move, because after a move a source may delete its
        // own file. A drag not accepted on entering brings no further events.
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ZRPDFDropTargetView::dragMoveEvent(QDragMoveEvent* event)
{
    if (ZRPasteboardHelper::containsSupportedType(event->mimeData())) {
        // Each move event arrives with the action the source proposes, so the link has to be set
        // again every time.
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ZRPDFDropTargetView::dropEvent(QDropEvent* event)
{
    // The delegate's answer decides what the source is told; without a delegate the drop is
    // refused.
    if (m_delegate && m_delegate->performDragOperation(event->mimeData())) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// MARK: detail view

ZRPDFDetailViewController::ZRPDFDetailViewController(
    ZRQuorvelLibrary* library, std::shared_ptr<const ZRInspectorPanelFactory> panels, ZRPDFPane* pane, QObject* parent)
    : ZRViewController(library, parent)
    , m_panels(std::move(panels))
    , m_pane(pane)
{
    // A pane is a precondition: loadView uses it without a test.
    Q_ASSERT(pane);
    // The member is passed on, since the parameter has already been moved from. The inspector's
    // view is not asked for before loadView.
    m_info = new ZRInfoViewController(library, m_panels, this);
}

// The pane made here has no parent yet. Until loadView puts it into the drop target, this
// controller alone has to delete it.
ZRPDFDetailViewController::ZRPDFDetailViewController(
    ZRQuorvelLibrary* library, std::shared_ptr<const ZRInspectorPanelFactory> panels, QObject* parent)
    : ZRPDFDetailViewController(library, std::move(panels), new ZRPDFControllerPane(library), parent)
{
}

ZRPDFDetailViewController::~ZRPDFDetailViewController()
{
    // With a document shown, this drops the observers and empties pane and inspector while both
    // still exist; with none it returns early. Inside the destructor the virtual call runs this
    // class's own version.
    setRepresentedObject(QVariant());
    // The pane lives in this controller's view; it must not report to a controller half gone.
    if (m_pane)
        m_pane->setOverlayDelegate(nullptr);
    // A view never loaded never took the pane.
    if (m_pane && !m_pane->parent())
        delete m_pane.data();
}

QWidget* ZRPDFDetailViewController::loadView()
{
    auto* view = new ZRView;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_split = new ZRSplitViewCollapsable(Qt::Horizontal, view);
    m_split->setObjectName(QStringLiteral("detailSplit"));
    m_dropTarget = new ZRPDFDropTargetView(m_split);
    m_dropTarget->setDelegate(this);
    auto* paneLayout = new QVBoxLayout(m_dropTarget);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    // From here the widget tree owns the pane, and the destructor, finding a parent, leaves it
    // alone.
    m_pane->setParent(m_dropTarget);
    // The drop target takes the drops; the pane leaves them to it.
    m_pane->setAcceptDrops(false);
    paneLayout->addWidget(m_pane);
    m_split->addWidget(m_dropTarget);
    m_split->addWidget(m_info->view());
    m_split->setMinRight(260);
    m_split->setMinLeft(200);
    m_split->setFixRight(true);
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 0);
    m_split->awakeFromNib();
    // The inspector keeps a column's width; the PDF takes the rest, as the user left it per library.
    m_split->setInitialSizes({ 600, 280 });
    // The saved sizes are filed under the library's uid; without one no name is set, so that such
    // libraries do not share an entry.
    if (ZRQuorvelLibrary* own = library(); own && !own->uid().isEmpty())
        m_split->setAutosaveName(zrWindowFrameGroup(own->uid()) + QStringLiteral("/detail"));
    layout->addWidget(m_split);
    return view;
}

// Derived from the represented object at each call, so there is no second pointer to keep in step.
DocumentSchema* ZRPDFDetailViewController::document() const { return zrDocumentOf(representedObject()); }

void ZRPDFDetailViewController::setRepresentedObject(const QVariant& object)
{
    DocumentSchema* next = zrDocumentOf(object);
    // Setting the same document again changes nothing: the scroll position and hover state stay,
    // and no observer is registered twice.
    if (next == document())
        return;
    if (document()) {
        removeObservers();
        if (m_pane) {
            m_pane->setOverlayDelegate(nullptr);
            m_pane->setDocument(nullptr);
        }
        m_info->setRepresentedObject(QVariant());
        // Otherwise the next reapply could light a value that belongs to the document just left.
        m_hover = PDFHoverState();
    }
    // From this line document() answers with the new document; the teardown above still needed the
    // old one.
    ZRViewController::setRepresentedObject(zrDocumentVariant(next));
    if (!next)
        return;
    // Loads the view if need be, which places the pane in its layout before it gets a document.
    view();
    m_info->setRepresentedObject(zrDocumentVariant(next));
    // The delegate goes in before the document, so whatever the pane does on taking the document
    // can already reach this controller.
    m_pane->setOverlayDelegate(this);
    m_pane->setDocument(next);
    m_pane->scrollToTop();
    addObservers();
    updateFooter();
}

bool ZRPDFDetailViewController::isFooterHidden() const
{
    // The row lies in the inspector pane, so a collapsed inspector hides it with itself.
    const DocumentSchema* shown = document();
    return shown && shown->busy();
}

// Runs when a document is set and when its busy flag changes. Until the inspector has loaded and
// has a footer, it does nothing.
void ZRPDFDetailViewController::updateFooter()
{
    // Confirming a document an import still works on would race the import's own writes.
    if (m_info && m_info->isViewLoaded() && m_info->footer())
        m_info->footer()->setHidden(isFooterHidden());
}

void ZRPDFDetailViewController::addObservers()
{
    // Each call has to be matched by removeObservers, since the tokens are only appended here.
    // setRepresentedObject keeps the pair: it removes for the old document and adds for the new
    // one.
    auto& center = QVNotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(
        NOTIFICATION_didActivateTextField(), zrOnMain(this, [](ZRPDFDetailViewController* c, const QVNotification& n) {
            c->handleTextFieldDidBecomeFirstResponder(n.object.value<QObject*>());
        })));
    m_observers.push_back(center.addObserver(NOTIFICATION_didDeactivateTextField(),
        zrOnMain(this, [](ZRPDFDetailViewController* c, const QVNotification& n) {
            c->handleTextFieldWillResignFirstResponder(n.object.value<QObject*>());
        })));
    m_observers.push_back(center.addObserver(NOTIFICATION_shouldUpdateConfirmButton(),
        zrOnMain(this, [](ZRPDFDetailViewController* c, const QVNotification&) { c->handleFlagsChanged(); })));
    m_observers.push_back(center.addObserver(NOTIFICATION_shouldUpdatePDFView(),
        zrOnMain(this, [](ZRPDFDetailViewController* c, const QVNotification&) { c->renderNow(); })));
    followAssetChanges();
}

void ZRPDFDetailViewController::removeObservers()
{
    m_observers.clear();
    // Without a context nothing was connected, and disconnecting an empty connection has no
    // effect.
    disconnect(m_changes);
}

void ZRPDFDetailViewController::followAssetChanges()
{
    ObjectContext* moc = library() ? library()->moc() : nullptr;
    if (!moc)
        return;
    // A new PDF (an import into the document, a page edit, an undo) shows at once.
    m_changes = connect(moc, &ObjectContext::objectsDidChange, this, [this](const ChangeSet& changes) {
        // Looked up at each change rather than captured, so the handler judges by the document
        // shown at that moment.
        DocumentSchema* shown = document();
        if (!shown || !m_pane)
            return;
        for (const ChangeSet::Update& update : changes.updated) {
            if (update.object != shown)
                continue;
            // One update may carry both keys. The footer comes first because the branch for the
            // asset returns.
            if (update.changedKeys.contains(QStringLiteral("busy")))
                updateFooter();
            if (update.changedKeys.contains(QStringLiteral("asset"))) {
                // The same document is set again to make the pane load its new PDF. One reload
                // serves the whole change set, hence the return.
                m_pane->setDocument(shown);
                return;
            }
        }
    });
}

PDFValueModes ZRPDFDetailViewController::modes() const
{
    // The modifier keys are read at the moment of asking, so a hover and the click after it can
    // get different modes if a key went down in between.
    return pdfValueModes(zrOptionKeyIsDown(), zrShiftKeyIsDown(), zrCommandKeyIsDown(), m_activeKeyPath);
}

// MARK: overlays

void ZRPDFDetailViewController::didMouseEnter(const ZROverlayValue& value)
{
    showHighlight(m_hover.enter(value, modes(), textBackground()));
}

void ZRPDFDetailViewController::didMouseExit(const ZROverlayValue& value)
{
    showHighlight(m_hover.exit(value.get(), textBackground()));
}

void ZRPDFDetailViewController::showHighlight(const std::optional<PDFValueHighlight>& highlight)
{
    // No highlight means that nothing changed, so the fields keep their colours and no notice goes
    // out.
    if (!highlight)
        return;
    // The gross and date fields are lit here; the tax panel lights itself from the notice.
    const QString& name = highlight->name;
    if (name == QLatin1String("gross") || name == QLatin1String("date")) {
        setFieldBackground(name, highlight->color);
    } else if (name == QLatin1String("tax")) {
        // The gross field goes back to plain here; the colour for the tax fields travels with the
        // notice below.
        setFieldBackground(QStringLiteral("gross"), textBackground());
    } else {
        // Left: the fields go back to their own colour.
        setFieldBackground(QStringLiteral("gross"), textBackground());
        setFieldBackground(QStringLiteral("date"), textBackground());
    }
    // Posted on leaving too, so that those who lit something learn when to stop.
    QVNotificationCenter::defaultCenter().post(
        NOTIFICATION_shouldUpdateValueHighlights(), QVariant(), highlight->userInfo());
}

QWidget* ZRPDFDetailViewController::inspectorField(const QString& key) const
{
    if (!m_info || !m_info->isViewLoaded())
        return nullptr;
    QWidget* inspector = m_info->view();
    for (QWidget* widget : inspector->findChildren<QWidget*>()) {
        // Panels of an earlier rebuild linger hidden until they are deleted.
        if (!widget->isVisibleTo(inspector))
            continue;
        // Only widgets carrying the property are candidates. The last part of the path decides:
        // one ending in gross matches the key gross, and the first match wins.
        const QVariant path = widget->property(kZRObservedKeyPathProperty);
        if (path.isValid() && zrLastKeyPathComponent(path.toString()) == key)
            return widget;
    }
    return nullptr;
}

void ZRPDFDetailViewController::setFieldBackground(const QString& key, const QColor& color)
{
    QWidget* field = inspectorField(key);
    if (!field)
        return;
    // A copy of the field's palette is changed and set back, so its other colours stay.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, color);
    field->setPalette(palette);
}

void ZRPDFDetailViewController::didClick(const ZROverlayValue& value)
{
    DocumentSchema* shown = document();
    if (!shown || !value)
        return;
    // Without shared settings the click is applied with an empty list of rates.
    SettingsSchema* shared = library() ? library()->settingsShare() : nullptr;
    const QList<double> rates = shared ? shared->qvTaxRatesList() : QList<double>();
    pdfApplyClick(*shown, *value, modes(), rates);
}

void ZRPDFDetailViewController::setPointerInsideOfPDFView(bool inside)
{
    // The buttons read the flag when they paint; laying them out anew is for layout changes only.
    m_pointerInsidePDF = inside;
    if (m_pane)
        m_pane->update();
}

void ZRPDFDetailViewController::render()
{
    // On another thread the drawing is queued to this object's thread, and the guarded pointer
    // drops it if the controller is gone by then.
    if (zimQueueIsMain()) {
        renderNow();
        return;
    }
    QPointer<ZRPDFDetailViewController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->renderNow();
        },
        Qt::QueuedConnection);
}

void ZRPDFDetailViewController::renderNow()
{
    if (m_pane && document())
        m_pane->renderOverlays();
}

// MARK: inspector fields and keys

void ZRPDFDetailViewController::handleTextFieldDidBecomeFirstResponder(QObject* field)
{
    // A missing field and a field without the property both give "-", the mark for no active
    // field. The key path is set before the redraw, so that modes() already sees it.
    const QVariant path = field ? field->property(kZRObservedKeyPathProperty) : QVariant();
    m_activeKeyPath = path.isValid() ? zrLastKeyPathComponent(path.toString()) : QStringLiteral("-");
    renderNow();
}

void ZRPDFDetailViewController::handleTextFieldWillResignFirstResponder(QObject* field)
{
    // Which field is left does not matter: afterwards none counts as active.
    Q_UNUSED(field)
    m_activeKeyPath = QStringLiteral("-");
}

void ZRPDFDetailViewController::handleFlagsChanged()
{
    // A modifier pressed or released while the pointer rests on a value changes its highlight
    // without a mouse move.
    showHighlight(m_hover.reapply(modes(), textBackground()));
    renderNow();
}

// MARK: drops and removal

bool ZRPDFDetailViewController::performDragOperation(const QMimeData* data)
{
    DocumentSchema* shown = document();
    ZRQuorvelLibrary* lib = library();
    if (!data || !shown || !lib)
        return false;
    QList<QUrl> urls;
    for (const QUrl& url : data->urls())
        if (url.isValid() && !url.isEmpty())
            urls.append(url);
    // Exactly one usable URL is meant for the document shown. With none, or with two, the data
    // goes to the library without naming a document.
    if (urls.size() != 1)
        return ZRPasteboardHelper::readWithPboard(data, lib);
    replacePDF(urls.first(), !qvAsset(*shown).isEmpty());
    // The drop counts as taken even though the question may still be open or be answered with
    // Cancel; the source cannot wait for it.
    return true;
}

void ZRPDFDetailViewController::replacePDF(const QUrl& url, bool askFirst)
{
    QPointer<ZRPDFDetailViewController> self(this);
    // This may run after the drop has ended, so it holds its own copy of the URL and checks
    // controller, document and library anew.
    auto replace = [self, url, askFirst] {
        if (!self || !self->document() || !self->library())
            return;
        if (askFirst
            && !ask(self->view()->window(), QStringLiteral("Replace the PDF of this document?"),
                QStringLiteral("The dropped file becomes the PDF of the document shown."), QStringLiteral("Replace")))
            return;
        DocumentSchema* shown = self->document();
        if (!shown)
            return;
        // The drag's own data does not outlast the drop, so the URL is wrapped afresh. Passing the
        // document's id below directs the file to that document.
        QMimeData single;
        single.setUrls({ url });
        log().info(QStringLiteral("#detail New PDF dropped for %1").arg(shown->uid()));
        ZRPasteboardHelper::readWithPboard(&single, self->library(), shown->objectId());
    };
    if (askFirst)
        // Not inside the drop: the drag source waits for the drop to end.
        QTimer::singleShot(0, this, replace);
    else
        replace();
}

void ZRPDFDetailViewController::doPDFRemove()
{
    DocumentSchema* shown = document();
    // A document that has only its original asset left still counts as having something to remove.
    if (!shown || (qvAsset(*shown).isEmpty() && qvAssetOriginal(*shown).isEmpty()))
        return;
    if (!ask(view()->window(), QStringLiteral("Remove the PDF from this document?"),
            QStringLiteral("The document keeps its values. Undo brings the PDF back."), QStringLiteral("Remove")))
        return;
    // Asking may have let another document be shown.
    if (shown != document())
        return;
    // The pane follows the change (and its undo) through the context's change notices.
    pdfRemoveDocumentPDF(*shown);
}
