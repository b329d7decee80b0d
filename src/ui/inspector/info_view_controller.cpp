/*
 * Keeps a stack of panels, a footer and a set of notification observers in step with one shown
 * document. A change of document hands the new object to the present panels, rebuilds the stack
 * through handleUpdateView() and then starts listening. Requests to update the view pass through a
 * coalesced call, while a finished import of the shown document rebuilds directly. Confirming
 * marks the document, saves and emits didConfirm; this code does not itself move on to another
 * document.
 */
#include "ui/inspector/info_view_controller.h"

#include "browse/info_panel_stack.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/document_values.h"
#include "model/settings_schema.h"
#include "store/object_id.h"
#include "ui/inspector/listed_view.h"
#include "ui/inspector/panel_factory.h"
#include "ui/toolkit/document_variant.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/main_thread_observer.h"
#include "ui/toolkit/view.h"
#include "ui/toolkit/view_geometry.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

ZRInfoViewController::ZRInfoViewController(
    ZRQuorvelLibrary* library, std::shared_ptr<const ZRInspectorPanelFactory> panels, QObject* parent)
    : ZRViewController(library, parent)
    , m_panels(std::move(panels))
    , m_updateCall(new QVCoalescedCall(
          std::chrono::milliseconds(250), [this] { handleUpdateView(); }, this))
{
}

ZRInfoViewController::~ZRInfoViewController()
{
    // The observers go first, so that no notification reaches a controller being destroyed. The
    // base method is called by name because this class's own override would also pass the change
    // on to the panels.
    removeObservers();
    ZRViewController::setRepresentedObject(QVariant());
}

QWidget* ZRInfoViewController::loadView()
{
    auto* view = new ZRView;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_list = new ZRViewControllersListedView(view);
    m_list->setFactory(m_panels);
    layout->addWidget(m_list, 1);
    m_footer = new QWidget(view);
    m_footer->setObjectName(QStringLiteral("inspectorFooter"));
    auto* buttons = new QHBoxLayout(m_footer);
    buttons->setContentsMargins(8, 6, 8, 8);
    m_reject = new QPushButton(QStringLiteral("Reject"), m_footer);
    m_reject->setObjectName(QStringLiteral("rejectButton"));
    m_confirm = new QPushButton(QStringLiteral("Confirm and Next"), m_footer);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setDefault(true);
    buttons->addWidget(m_reject);
    buttons->addStretch(1);
    buttons->addWidget(m_confirm);
    layout->addWidget(m_footer);
    connect(m_confirm, &QPushButton::clicked, this, &ZRInfoViewController::doConfirm);
    connect(m_reject, &QPushButton::clicked, this, &ZRInfoViewController::rejectRequested);
    return view;
}

// The list reads the library and the represented object from its owner at each rebuild, so the
// owner has to be set before any panels are named.
void ZRInfoViewController::viewDidLoad() { m_list->setViewController(this); }

DocumentSchema* ZRInfoViewController::document() const { return zrDocumentOf(representedObject()); }

void ZRInfoViewController::setRepresentedObject(const QVariant& object)
{
    DocumentSchema* next = zrDocumentOf(object);
    // Compares documents rather than variants, so no document after no document also ends here.
    if (next == document())
        return;
    if (document())
        removeObservers();
    // Read before the panels change: the rebuild hides the old fields, and a hidden field loses
    // the focus.
    const int tag = focusedTag();
    ZRViewController::setRepresentedObject(zrDocumentVariant(next));
    // The panels follow the inspector's document until the rebuild replaces them.
    if (m_list)
        for (ZRViewController* panel : m_list->viewControllers())
            panel->setRepresentedObject(representedObject());
    // Runs at once, not through m_updateCall, so that restoreFocus() finds the new panels. Without
    // a document it returns early, and the old panels stay with the empty object they were just
    // given.
    handleUpdateView();
    // Tag 0 is left out because restoreFocus() reads a widget without a tag as 0 and would focus
    // the first visible one.
    if (tag > 0)
        restoreFocus(tag);
    if (next)
        addObservers();
}

int ZRInfoViewController::focusedTag() const
{
    // Keeps a mere question about the focus from loading the view.
    if (!isViewLoaded())
        return -1;
    QWidget* inspector = const_cast<ZRInfoViewController*>(this)->view();
    // Walks up from the focused widget, so an untagged child inside a tagged field yields the
    // field's tag. Focus outside the inspector gives -1.
    for (QWidget* widget = QApplication::focusWidget(); widget && inspector->isAncestorOf(widget);
         widget = widget->parentWidget()) {
        bool ok = false;
        const int tag = widget->property("tag").toInt(&ok);
        // A missing property leaves ok false, which tells an untagged widget from one tagged 0.
        if (ok && tag >= 0)
            return tag;
    }
    return -1;
}

void ZRInfoViewController::restoreFocus(int tag)
{
    // Once the new panels are laid out.
    QTimer::singleShot(0, this, [this, tag] {
        if (!isViewLoaded())
            return;
        for (QWidget* widget : view()->findChildren<QWidget*>()) {
            // Released panels may still await deletion with fields of the same tag; their views
            // are hidden, so isVisibleTo() passes over them.
            if (widget->isVisibleTo(view()) && widget->property("tag").toInt() == tag) {
                widget->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    });
}

void ZRInfoViewController::handleUpdateView()
{
    ZIM_ASSERT_MAIN();
    // This rebuild also answers a request still waiting, which would otherwise cause a second one.
    m_updateCall->cancel();
    DocumentSchema* shown = document();
    ZRQuorvelLibrary* lib = library();
    if (!shown || !lib || !lib->moc())
        return;
    // Called for its effect: it loads the view, and with it m_list, which is used below.
    view();
    const InspectorPanelFlags flags
        = InspectorPanelFlags::from(lib->settingsShare(), QSettings().value(QStringLiteral("Debug")).toBool());
    m_list->setViewControllersByNames(inspectorPanelNames(qvReadIsReceipt(*shown), flags));
}

void ZRInfoViewController::handleUpdateBusy(const QVNotification& notification)
{
    DocumentSchema* shown = document();
    if (!shown)
        return;
    // The notification's object is a map. Without an ObjectId under "docID" it matches no document
    // and is ignored.
    const QVariant id = notification.object.toMap().value(QStringLiteral("docID"));
    if (id.canConvert<ObjectId>() && id.value<ObjectId>() == shown->objectId())
        handleUpdateView();
}

void ZRInfoViewController::handleFlagsChanged()
{
    DocumentSchema* shown = document();
    ZRQuorvelLibrary* lib = library();
    SettingsSchema* shared = lib ? lib->settingsShare() : nullptr;
    if (!shown || !shared || !m_confirm)
        return;
    // Without a key the button keeps its present title.
    if (const auto key = confirmButtonTitleKey(shared->sShowPayment(), qvReadIsReceipt(*shown), zrOptionKeyIsDown()))
        m_confirm->setText(localizedText(*key));
}

void ZRInfoViewController::doConfirm()
{
    ZIM_ASSERT_MAIN();
    DocumentSchema* shown = document();
    ZRQuorvelLibrary* lib = library();
    if (!shown || !lib)
        return;
    SettingsSchema* shared = lib->settingsShare();
    const bool paid = shared && shared->sShowPayment() && zrOptionKeyIsDown();
    qvConfirmDocuments(*lib, { shown }, paid);
    // Saving comes before didConfirm, because a receiver may switch the inspector to another
    // document.
    qvSaveAndHandleError(lib->moc());
    Q_EMIT didConfirm();
}

void ZRInfoViewController::addObservers()
{
    auto& center = QVNotificationCenter::defaultCenter();
    // Every save of an import or a sync round asks for this: one rebuild answers a burst.
    m_observers.push_back(center.addObserver(NOTIFICATION_shouldUpdateView(),
        zrOnMain(this, [](ZRInfoViewController* c, const QVNotification&) { c->m_updateCall->request(); })));
    m_observers.push_back(center.addObserver(NOTIFICATION_didImportItem(),
        zrOnMain(this, [](ZRInfoViewController* c, const QVNotification& n) { c->handleUpdateBusy(n); })));
    m_observers.push_back(center.addObserver(NOTIFICATION_shouldUpdateConfirmButton(),
        zrOnMain(this, [](ZRInfoViewController* c, const QVNotification&) { c->handleFlagsChanged(); })));
}

// The tokens stand for the registrations, so dropping them ends the observing; an empty list is
// fine.
void ZRInfoViewController::removeObservers() { m_observers.clear(); }
