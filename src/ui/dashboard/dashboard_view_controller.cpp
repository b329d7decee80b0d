/*
 * Connects a document list to a rendered dashboard and to the print, export, report and tax
 * actions. Notices and the net switch mark m_needsUpdate; the next update notice clears it and
 * starts a render, whose JSON comes back through showResult into the view. Printing borrows that
 * same view, so it is switched to light first and gets its own appearance back through
 * printDidRun. Export reads ids through m_reader, while report and tax take the objects straight
 * from the list. Hiding the pane or destroying the controller cancels both workers.
 */
#include "ui/dashboard/dashboard_view_controller.h"

#include "browse/document_list_array_controller.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "library/library_modules.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/library_environment.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "pdf/pdf_producer.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/toolkit/appearance.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/main_thread_observer.h"
#include "ui/toolkit/spinner.h"
#include "ui/toolkit/view.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <typeinfo>

// Both workers are made here, before any widget exists, so the other methods use them without null
// checks. The widgets come only with loadView, which is why the slots connected here test theirs.
ZRDashboardViewController::ZRDashboardViewController(ZRQuorvelLibrary* library, QObject* parent)
    : ZRViewController(library, parent)
    , m_renderer(new ZRDashboardRenderer(this))
    , m_reader(new ZRCurrentDocumentsReader(this))
{
    connect(m_renderer, &ZRDashboardRenderer::jsonReady, this, &ZRDashboardViewController::showResult);
    connect(m_reader, &ZRCurrentDocumentsReader::readingChanged, this, &ZRDashboardViewController::showReading);
}

ZRDashboardViewController::~ZRDashboardViewController()
{
    // The observers go first, so that no notice can start another render after the cancels.
    m_observers.clear();
    m_renderer->cancelAll();
    m_reader->cancel();
}

void ZRDashboardViewController::setRepresentedObject(const QVariant& object)
{
    ZRViewController::setRepresentedObject(object);
    m_arrayController = object.value<QObject*>();
    // Only marks the work: the next update notice renders. An empty variant, or one that holds no
    // QObject, leaves the flag false, as there is no list to compute from.
    m_needsUpdate = object.isValid() && m_arrayController;
}

ZRDocumentListArrayController* ZRDashboardViewController::arrayController() const
{
    // Null when the list has been destroyed (m_arrayController is a QPointer) or is of another
    // class, so callers have one pointer to test.
    return qobject_cast<ZRDocumentListArrayController*>(m_arrayController.data());
}

QList<DocumentSchema*> ZRDashboardViewController::selectedObjects() const
{
    ZRDocumentListArrayController* list = arrayController();
    return list ? list->currentDocuments() : QList<DocumentSchema*>();
}

QWidget* ZRDashboardViewController::loadView()
{
    auto* view = new ZRView;
    view->setObjectName(QStringLiteral("dashboard"));
    view->setAcceptDrops(false);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(view);
    bar->setObjectName(QStringLiteral("dashboardButtons"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 8, 6);
    m_net = new QCheckBox(localize(QStringLiteral("Net amounts")), bar);
    m_net->setObjectName(QStringLiteral("dashboardAmountsNet"));
    row->addWidget(m_net);
    row->addStretch(1);
    m_busy = new ZRSpinner(bar);
    m_busy->setObjectName(QStringLiteral("dashboardBusy"));
    m_busy->setFixedSize(20, 20);
    m_busy->hide();
    row->addWidget(m_busy);
    auto button = [&](const QString& name, const QString& title, void (ZRDashboardViewController::*action)()) {
        auto* b = new QPushButton(localize(title), bar);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, action);
        row->addWidget(b);
        return b;
    };
    m_tax = button(QStringLiteral("taxButton"), QStringLiteral("VAT-Tax..."), &ZRDashboardViewController::doTax);
    m_export
        = button(QStringLiteral("exportButton"), QStringLiteral("Export..."), &ZRDashboardViewController::doExport);
    m_report
        = button(QStringLiteral("reportButton"), QStringLiteral("Report..."), &ZRDashboardViewController::doReport);
    m_print = button(QStringLiteral("printButton"), QStringLiteral("Print..."), &ZRDashboardViewController::doPrint);
    column->addWidget(bar);

    m_scroll = new QScrollArea(view);
    m_scroll->setObjectName(QStringLiteral("dashboardScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAcceptDrops(false);
    // The viewport has a drop flag of its own. With pane, scroll area and viewport all refusing, a
    // drag over the dashboard goes on to whichever ancestor accepts drops.
    m_scroll->viewport()->setAcceptDrops(false);
    m_view = new ZRDashboardView;
    m_scroll->setWidget(m_view);
    column->addWidget(m_scroll, 1);
    return view;
}

void ZRDashboardViewController::viewDidLoad()
{
    // Set before the signal is connected, so that loading the stored value does not run the
    // setter.
    m_net->setChecked(dashboardAmountsNet());
    connect(m_net, &QCheckBox::toggled, this, &ZRDashboardViewController::setDashboardAmountsNet);
    // The button shows where the application can take the file, or where German
    // returns are usual.
    m_tax->setVisible(QLocale().territory() == QLocale::Germany || taxApplicationInstalled());
    updateModuleButtons();
    QVNotificationCenter& center = QVNotificationCenter::defaultCenter();
    // The first notice renders if the dashboard is stale, the second only marks it stale. Ten
    // badge notices between two dashboard notices thus cost one render.
    m_observers.push_back(center.addObserver(NOTIFICATION_shouldUpdateDashboard(),
        zrOnMain<ZRDashboardViewController>(
            this, [](ZRDashboardViewController* self, const QVNotification&) { self->handleUpdateContent(); })));
    m_observers.push_back(center.addObserver(NOTIFICATION_shouldUpdateBadge(),
        zrOnMain<ZRDashboardViewController>(
            this, [](ZRDashboardViewController* self, const QVNotification&) { self->handleNeedUpdateContent(); })));
    view()->installEventFilter(this);
    // A view already visible had its Show event before the filter was installed, so the appearance
    // is made up for by hand.
    if (view()->isVisible())
        viewWillAppear();
}

bool ZRDashboardViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Whether the view is loaded is tested first, because asking view() would load it. The switch
    // consumes nothing: each event goes on to the base class.
    if (isViewLoaded() && watched == view()) {
        switch (event->type()) {
        case QEvent::Show:
            viewWillAppear();
            break;
        case QEvent::Hide:
            viewDidDisappear();
            break;
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::ThemeChange:
            if (m_appeared)
                modeChanged();
            break;
        default:
            break;
        }
    }
    return ZRViewController::eventFilter(watched, event);
}

void ZRDashboardViewController::viewWillAppear()
{
    m_appeared = true;
    updateModuleButtons();
}

void ZRDashboardViewController::viewDidDisappear()
{
    m_appeared = false;
    m_renderer->cancelAll();
    // An output asked for over a pane the user left is not opened later.
    m_reader->cancel();
}

void ZRDashboardViewController::updateModuleButtons()
{
    // Export and report are offered only where the library has working modules:
    // the bases it makes without them do nothing.
    ZRQuorvelLibrary* own = library();
    // typeid of a dereferenced pointer to a polymorphic class gives the object's real type, so an
    // exact ZRExport or ZRReport hides its button and a subclass shows it. The null test must stay
    // in front: typeid of a dereferenced null pointer throws.
    const ZRExport* exporter = own ? own->exporter() : nullptr;
    const ZRReport* report = own ? own->report() : nullptr;
    if (m_export)
        m_export->setVisible(exporter && typeid(*exporter) != typeid(ZRExport));
    if (m_report)
        m_report->setVisible(report && typeid(*report) != typeid(ZRReport));
}

void ZRDashboardViewController::updateValuesInWebView()
{
    ZIM_ASSERT_MAIN();
    m_needsUpdate = false;
    // Figures still being computed belong to an older state and must not arrive after the new
    // ones.
    m_renderer->cancelAll();
    ZRQuorvelLibrary* own = library();
    if (!arrayController() || !own || !own->moc())
        return;
    SettingsSchema* shared = own->settingsShare();
    ObjectContext* moc = own->moc();
    // The job reads the documents: a whole list of them is too much for the GUI
    // thread.
    ZRDashboardInput input;
    // The settings are read here, on the GUI thread, and travel with the job as plain flags.
    // Without shared settings the payment date counts as not significant.
    input.context = zrValueContext(moc);
    input.paymentDateSignificant = shared && shared->sPaymentDateSignificant();
    input.amountsNet = dashboardAmountsNet();
    m_renderer->render(moc, arrayController()->currentDocumentsQuery(), std::move(input));
}

void ZRDashboardViewController::handleUpdateContent()
{
    if (m_needsUpdate)
        updateValuesInWebView();
}

void ZRDashboardViewController::modeChanged()
{
    QPointer<ZRDashboardViewController> self(this);
    // One switch of appearance can send several of these events. Each gets its own timer, and each
    // later render cancels the one before it.
    QTimer::singleShot(100, this, [self] {
        if (!self)
            return;
        // The documents are the same as before and only the appearance differs, so the previous
        // result is dropped before the render.
        self->m_renderer->clearPrevious();
        self->updateValuesInWebView();
    });
}

void ZRDashboardViewController::showResult(const QString& json)
{
    if (!m_view)
        return;
    // The mode is read anew for each result, so the render started by modeChanged carries the new
    // appearance.
    m_view->setDarkMode(isDarkMode(view()));
    m_view->setRepresentedObject(json);
}

bool ZRDashboardViewController::dashboardAmountsNet() const
{
    ZRQuorvelLibrary* own = library();
    LocalSchema* local = own ? own->settingsLocal() : nullptr;
    return local && local->lDashboardAmountsNet();
}

void ZRDashboardViewController::setDashboardAmountsNet(bool net)
{
    ZRQuorvelLibrary* own = library();
    LocalSchema* local = own ? own->settingsLocal() : nullptr;
    // An unchanged value ends here, without a save or a new computation. Past this test own is set
    // too, since local could only come from it.
    if (!local || local->lDashboardAmountsNet() == net)
        return;
    local->setLDashboardAmountsNet(net);
    qvSaveAndHandleError(own->moc());
    // The change reaches the view with the next tick.
    m_needsUpdate = true;
}

QWidget* ZRDashboardViewController::windowForSheets() const
{
    // An unloaded view is not loaded just to find a parent; the dialogs then get none. The cast is
    // needed because view() is not const.
    return isViewLoaded() ? const_cast<ZRDashboardViewController*>(this)->view()->window() : nullptr;
}

// ---- outputs
// ------------------------------------------------------------------------

void ZRDashboardViewController::preparePrinter(QPrinter& printer)
{
    // 1 cm at the top, bottom and right, 2 cm at the left.
    printer.setPageMargins(QMarginsF(56.7, 28.35, 28.35, 28.35), QPageLayout::Point);
    printer.setDocName(localizedText(QStringLiteral("Quorvel Dashboard")));
    printer.setCreator(QStringLiteral("Quorvel"));
}

void ZRDashboardViewController::printOn(QPrinter& printer)
{
    // Called for its effect: it loads the view, without which m_view is null when printing is
    // asked for before the pane was ever shown.
    view();
    // Repeated although doPrint has prepared the printer: this method can be called on its own,
    // and after the dialog it puts the dashboard's margins back over those chosen there. It has to
    // come before begin, which starts the page.
    preparePrinter(printer);
    m_view->setDarkMode(false);
    QPainter painter;
    if (!painter.begin(&printer)) {
        log().warn(QStringLiteral("The dashboard could not be printed: the printer did not start"));
        printDidRun();
        return;
    }
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // A narrow pane still prints with the layout of 640 units, a wider one with the width it has
    // on screen.
    const int width = std::max(640, m_view->width());
    const int height = m_view->heightForWidth(width);
    // Fit to the page in both directions.
    const double scale = std::min(page.width() / width, page.height() / std::max(1, height));
    // On a printable area of 4600 by 6700 pixels, a dashboard 800 wide and 2000 high gets
    // min(5.75, 3.35) = 3.35 and comes out 2680 pixels wide. The smaller factor keeps both sides
    // on the page.
    painter.scale(scale, scale);
    m_view->paintDashboard(&painter, width);
    // The file is complete only after end, so the producer can be set no earlier.
    painter.end();
    // Printed to a PDF file: Qt names itself as the producer there.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        smartSetPDFProducerOfFile(printer.outputFileName());
    printDidRun();
}

void ZRDashboardViewController::doPrint()
{
    view();
    m_view->setDarkMode(false);
    // On the heap because open() returns at once: the printer has to last until the dialog's
    // finished signal, whose handler deletes it whether the user accepted or cancelled.
    auto* printer = new QPrinter(QPrinter::HighResolution);
    preparePrinter(*printer);
    auto* dialog = new QPrintDialog(printer, windowForSheets());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ZRDashboardViewController> self(this);
    connect(dialog, &QDialog::finished, this, [self, printer](int result) {
        if (self) {
            if (result == QDialog::Accepted)
                self->printOn(*printer);
            else
                self->printDidRun();
        }
        delete printer;
    });
    dialog->open();
}

void ZRDashboardViewController::printDidRun()
{
    QPointer<ZRDashboardViewController> self(this);
    // Queued, so the view turns back only once control has returned to the event loop, after the
    // print call is over.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->m_view)
                self->m_view->setDarkMode(isDarkMode(self->view()));
        },
        Qt::QueuedConnection);
}

void ZRDashboardViewController::doExport()
{
    // The callback may run long after this call, so the library and its module are looked up
    // inside it rather than captured.
    withCurrentDocuments([this](const ZRCurrentDocuments& documents) {
        ZRQuorvelLibrary* own = library();
        if (ZRExport* exporter = own ? own->exporter() : nullptr)
            exporter->exportForPositionIds(documents.ids, windowForSheets());
    });
}

void ZRDashboardViewController::doReport()
{
    // The report lays its rows out from the main context's objects, which only this thread can
    // make: one fetch of the list makes them faster than any lookup of what a job read.
    ZRQuorvelLibrary* own = library();
    if (ZRReport* report = own ? own->report() : nullptr)
        report->reportForPositions(selectedObjects(), windowForSheets());
}

void ZRDashboardViewController::withCurrentDocuments(std::function<void(const ZRCurrentDocuments&)> act)
{
    ZRDocumentListArrayController* list = arrayController();
    ZRQuorvelLibrary* own = library();
    // With nothing to read, the callback runs at once with no documents, before this method
    // returns; a callback must therefore cope with an empty list.
    if (!list || !own || !own->moc()) {
        act({});
        return;
    }
    // A long list is read off the GUI thread; the spinner turns meanwhile.
    m_reader->read(own->moc(), list->currentDocumentsQuery(), std::move(act));
}

void ZRDashboardViewController::showReading(bool reading)
{
    // A second request cannot be started from these buttons while a read runs. Print and tax stay
    // enabled, as they do not use the reader.
    for (QAbstractButton* button : { m_export.data(), m_report.data() })
        if (button)
            button->setEnabled(!reading);
    if (!m_busy)
        return;
    m_busy->setVisible(reading);
    if (reading)
        m_busy->startAnimation();
    else
        m_busy->stopAnimation();
}

// An unset value differs from false: it leaves the question to the desktop. The tax button's
// visibility is settled in viewDidLoad, so an override meant to affect it has to come before the
// view loads.
void ZRDashboardViewController::setTaxApplicationInstalled(std::optional<bool> installed) { m_installed = installed; }

bool ZRDashboardViewController::taxApplicationInstalled()
{
    return m_installed ? *m_installed : ZRDashboardTax::isSteuererklaerungInstalled();
}

void ZRDashboardViewController::doTax()
{
    // The file takes the listed documents as they are, typed ones included.
    QList<ZRDashboardDocument> values;
    for (const DocumentSchema* d : selectedObjects())
        values.append(zrDashboardDocument(*d));
    // Pointers are taken only once values is full, since a later append could move its elements.
    // They last until this method returns, so values must outlive the call below.
    QList<const ZRDashboardDocument*> documents;
    for (const ZRDashboardDocument& d : std::as_const(values))
        documents.append(&d);
    ZRDashboardTax(windowForSheets(), m_taxOpener).doTax(documents, taxApplicationInstalled());
}
