/*
 * Keeps the pane in step with the PDF of one document. Context changes, saves and imports end in
 * followAsset, which turns the document's asset into a path for setPdfFileUrl; that reads the
 * file, hands it to the view and starts the analysis. A finished analysis and a new page layout
 * both arrive in layoutChanged, which has the buttons laid out again. Page edits take a shorter
 * way: they change the loaded PDF in memory, renew the view and the analysis in editedInPlace, and
 * then store the result.
 */
#include "ui/detail/pdf_controller.h"

#include "foundation/constants.h"
#include "foundation/log.h"
#include "library/quorvel_library.h"
#include "model/document_assets.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "pdf/smart_pdf_document.h"
#include "pdfview/pdf_overlay_analysis.h"
#include "pdfview/pdf_overlay_kinds.h"
#include "pdfview/pdf_page_edits.h"
#include "store/object_context.h"
#include "ui/detail/pdf_button.h"
#include "ui/detail/pdf_pane.h"
#include "ui/detail/pdf_view.h"
#include "ui/toolkit/alert.h"
#include "ui/toolkit/localize.h"

#include <QFile>
#include <QFileDialog>
#include <QPalette>

ZRPDFController::ZRPDFController(ZRQuorvelLibrary* library, QObject* parent)
    : ZRViewController(library, parent)
    , m_overlays(std::make_unique<PDFOverlayCache>())
{
    connect(m_overlays.get(), &PDFOverlayCache::analysed, this, &ZRPDFController::layoutChanged);
    // Each failed read starts the timer once more from setPdfFileUrl, so the retries end by
    // themselves when a read succeeds or the path is cleared.
    m_retry.setSingleShot(true);
    m_retry.setInterval(1000);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (!m_pdfDoc && !m_pdfFileUrl.isEmpty())
            setPdfFileUrl(m_pdfFileUrl);
    });
}

ZRPDFController::~ZRPDFController()
{
    if (m_document)
        log().error(QStringLiteral(
            "An important assertion did fail. Please send this error. Expression: !!(!self.representedObject)"));
    m_importObserver.reset();
    m_searchObserver.reset();
    // The buttons are children of the view's pages and can outlive the controller; once detached,
    // their destructors report no exit.
    for (const QPointer<ZRPDFButton>& button : m_buttons)
        if (button)
            button->detach();
}

QWidget* ZRPDFController::loadView()
{
    auto* view = new ZRPDFView();
    view->setPDFController(this);
    // setDelegate leaves out a view that is not loaded yet, so a delegate set earlier is handed
    // over here.
    view->setViewController(m_delegate);
    connect(view, &ZRPDFView::layoutDidChange, this, &ZRPDFController::layoutChanged);
    return view;
}

ZRPDFView* ZRPDFController::pdfView() { return static_cast<ZRPDFView*>(view()); }

void ZRPDFController::setDocument(DocumentSchema* document)
{
    if (m_document) {
        for (const QMetaObject::Connection& connection : m_connections)
            disconnect(connection);
        m_connections.clear();
        m_importObserver.reset();
        m_searchObserver.reset();
        // The empty path unloads the former PDF and its buttons. It also makes followAsset below
        // read the file again, even when the next document resolves to the same path.
        setPdfFileUrl(QString());
    }
    m_document = document;
    if (!m_document)
        return;
    if (ObjectContext* context = m_document->context()) {
        m_connections.append(
            connect(context, &ObjectContext::objectsDidChange, this, &ZRPDFController::objectsChanged));
        m_connections.append(connect(context, &ObjectContext::didSave, this, &ZRPDFController::objectsChanged));
    }
    // An import that replaced the PDF may post from its own thread; the check runs on ours.
    QPointer<ZRPDFController> self(this);
    m_importObserver = QVNotificationCenter::defaultCenter().addObserver(
        NOTIFICATION_didImportItem(), [self](const QVNotification&) {
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self)
                        self->followAsset();
                },
                Qt::QueuedConnection);
        });
    m_searchObserver = QVNotificationCenter::defaultCenter().addObserver(
        NOTIFICATION_didChangeSearchString(), [self](const QVNotification& notification) {
            // Filter buttons post it too, with themselves as object: only a text is a search.
            if (notification.object.typeId() != QMetaType::QString)
                return;
            const QString text = notification.object.toString();
            QMetaObject::invokeMethod(
                self.data(),
                [self, text] {
                    if (self)
                        self->pdfView()->setSearchString(text);
                },
                Qt::QueuedConnection);
        });
    followAsset();
}

// A valid object only goes to the base class; the document to show has to come through
// setDocument.
void ZRPDFController::setRepresentedObject(const QVariant& object)
{
    ZRViewController::setRepresentedObject(object);
    if (!object.isValid() || object.isNull())
        setDocument(nullptr);
}

void ZRPDFController::setDelegate(ZRPDFOverlayDelegate* delegate)
{
    m_delegate = delegate;
    for (const QPointer<ZRPDFButton>& button : m_buttons)
        if (button)
            button->setDelegate(delegate);
    if (isViewLoaded())
        pdfView()->setViewController(delegate);
}

void ZRPDFController::objectsChanged(const ChangeSet& changes)
{
    // Deletions are looked at first, because followAsset would go on reading the deleted document.
    // Other changes, whatever object they concern, cost little more than a comparison of paths.
    for (const ChangeSet::Entry& entry : changes.deleted)
        if (entry.object == m_document) {
            setDocument(nullptr);
            return;
        }
    followAsset();
}

void ZRPDFController::followAsset()
{
    // A document without an asset file gives the empty path, which clears the pane.
    if (m_document)
        setPdfFileUrl(qvAssetFileUrl(*m_document).value_or(QString()));
}

void ZRPDFController::setPdfFileUrl(const QString& path)
{
    // The same file again changes nothing, unless it could not be read yet.
    if (path == m_pdfFileUrl && (path.isEmpty() || m_pdfDoc))
        return;
    // The buttons were placed for the pages of the former PDF, so they go before it is replaced.
    removeAllOverlays();
    m_pdfFileUrl = path;
    m_pdfDoc.reset();
    QByteArray bytes;
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.exists() && file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        // An empty file, or one that does not parse, leaves m_pdfDoc null just like a missing
        // file, and so leads to the retry below.
        if (!bytes.isEmpty())
            if (std::unique_ptr<SmartPDFDocument> pdf = SmartPDFDocument::fromData(bytes))
                m_pdfDoc = std::move(pdf);
    }
    pdfView()->setDocument(m_pdfDoc);
    analyse(m_pdfDoc ? path : QString(), bytes);
    render();
    // An asset's file may still be on its way (its write queued, or another machine's file not synced
    // yet): look again until it can be read or the document shows another file.
    if (!path.isEmpty() && !m_pdfDoc)
        m_retry.start();
}

void ZRPDFController::analyse(const QString& key, const QByteArray& pdf)
{
    // An empty key means that there is no readable PDF; the settings are not looked up then, and
    // the cache gets the key without them.
    std::optional<FeatureScriptLibrary> settings;
    if (ZRQuorvelLibrary* current = key.isEmpty() ? nullptr : library())
        settings = FeatureScriptLibrary::of(*current);
    m_overlays->setDocument(key, pdf, settings);
}

void ZRPDFController::layoutChanged()
{
    // render only adds buttons. Without a delegate the old ones are therefore removed here first,
    // or each new layout would stack another set on them; with one, the delegate's own render
    // brings about the new layout.
    if (m_delegate) {
        m_delegate->render();
    } else {
        removeAllOverlays();
        render();
    }
}

void ZRPDFController::render()
{
    // Until the analysis has finished there are no pages to work from; its signal leads back here
    // through layoutChanged.
    if (!m_document || !m_pdfDoc || !isViewLoaded() || !m_overlays->pages())
        return;
    ZRPDFView* view = pdfView();
    QWidget* container = view->overlayContainer();
    // The facts and the tax mode are read once per render, so the buttons of one pass agree with
    // each other.
    const PDFOverlayDocumentFacts facts = PDFOverlayDocumentFacts::of(*m_document);
    const bool taxMode = m_delegate && m_delegate->isTaxMode();
    const QList<QList<PDFFoundValue>>& pages = *m_overlays->pages();
    // The analysis and the shown PDF need not have the same number of pages. With 5 analysed pages
    // and 3 shown, the loop ends after index 2.
    for (int page = 0; page < pages.size() && page < m_pdfDoc->pageCount(); ++page) {
        if (!view->isPageVisible(page))
            continue;
        for (const PDFFoundValue& found : pages.at(page)) {
            const std::optional<PDFOverlaySpec> spec = pdfOverlaySpec(found, facts, taxMode);
            if (!spec)
                continue;
            // toAlignedRect rounds outwards, so the button covers the whole value: a frame from
            // 10.4 to 20.2 becomes 10 to 21.
            const QRect frame = pdfOverlayButtonFrame(view->overlayRect(page, spec->box)).toAlignedRect();
            auto* button = new ZRPDFButton(container, frame, spec->value, spec->color, spec->highlighted,
                localizedFormat(spec->toolTipFormat, { spec->toolTipArgument }));
            button->setDelegate(m_delegate);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            button->show();
            m_buttons.append(button);
        }
    }
}

// The member list is emptied before the first button is hidden. If the delegate answers the
// reported exit with a new render, that render fills a fresh list and does not disturb the one
// being walked.
void ZRPDFController::removeAllOverlays()
{
    // Hidden first, so the pointer's exit is reported now; deleted later, since a click's own handler
    // may be what asked for the removal.
    for (const QPointer<ZRPDFButton>& button : std::exchange(m_buttons, {}))
        if (button) {
            button->hide();
            button->detach();
            button->deleteLater();
        }
}

QList<ZRPDFButton*> ZRPDFController::overlayButtons() const
{
    QList<ZRPDFButton*> buttons;
    // The container can delete its buttons by itself; their entries are null by then and are left
    // out.
    for (const QPointer<ZRPDFButton>& button : m_buttons)
        if (button)
            buttons.append(button);
    return buttons;
}

QList<double> ZRPDFController::taxRates() const
{
    if (!m_document || !m_document->context())
        return {};
    const SettingsSchema* shared = SettingsSchema::qvSingletonWithMoc(m_document->context());
    return shared ? shared->qvTaxRatesList() : QList<double>();
}

bool ZRPDFController::doSetValue(PDFValueAction action, std::optional<double> rate)
{
    if (!m_document || !m_delegate)
        return false;
    // The value is asked from the delegate when the command runs, and is null when the pointer is
    // over none. The temporary shared pointer lives until the call returns, which keeps the raw
    // pointer valid for that long.
    return pdfApplyValueAction(*m_document, action, m_delegate->currentElement().get(), rate);
}

bool ZRPDFController::doSelection(PDFSelectionAction action)
{
    return m_document && pdfApplySelectionAction(*m_document, action, pdfView()->normalizedSelectionString());
}

bool ZRPDFController::doCreatePayment()
{
    return m_document
        && pdfPayWithPurpose(
            *m_document, pdfView()->normalizedSelectionString(), QVNotificationCenter::defaultCenter());
}

void ZRPDFController::doPDFPageRotateLeft() { rotatePage(pdfView()->currentPageIndex(), true); }
void ZRPDFController::doPDFPageRotateRight() { rotatePage(pdfView()->currentPageIndex(), false); }
void ZRPDFController::doPDFPageRemove() { removePage(pdfView()->currentPageIndex()); }

bool ZRPDFController::rotatePage(qint64 index, bool left)
{
    // A refused edit returns before editedInPlace, so the overlays stay and nothing is stored.
    if (!m_pdfDoc || !pdfRotatePage(*m_pdfDoc, index, left))
        return false;
    editedInPlace();
    return true;
}

bool ZRPDFController::removePage(qint64 index)
{
    if (!m_pdfDoc || !pdfRemovePage(*m_pdfDoc, index))
        return false;
    editedInPlace();
    return true;
}

bool ZRPDFController::appendFile(const QString& path)
{
    if (!m_pdfDoc)
        return false;
    const qint64 added = pdfAppendFile(*m_pdfDoc, path);
    log().info(QStringLiteral("#pdf appended %1 pages").arg(added));
    // Nothing added: the shown PDF is unchanged, so nothing is stored.
    if (added == 0)
        return false;
    editedInPlace();
    return true;
}

void ZRPDFController::doPDFAppend()
{
    const QString path = QFileDialog::getOpenFileName(view()->window(),
        localizedText(QStringLiteral("Append PDF document")), QString(),
        localizedText(QStringLiteral("PDF documents and images"))
            + QStringLiteral(
                " (*.pdf *.PDF *.png *.PNG *.jpg *.jpeg *.JPG *.JPEG *.tif *.tiff *.TIF *.TIFF *.gif *.bmp *.webp)"));
    // A cancelled dialog gives an empty path.
    if (!path.isEmpty())
        appendFile(path);
}

void ZRPDFController::doPDFRemove()
{
    if (m_document && m_delegate)
        m_delegate->doPDFRemove();
}

void ZRPDFController::editedInPlace()
{
    // The view must be told, since it still holds words and page images from before the edit
    // although the PDF object is the same one.
    removeAllOverlays();
    pdfView()->documentDidChange();
    // The path is unchanged but the content is not, so each edit gets a key of its own:
    // "a.pdf#edit1", then "a.pdf#edit2". The counter is not reset for another file. m_pdfFileUrl
    // keeps the plain path, so followAsset does not reload while the asset still resolves to it.
    analyse(m_pdfFileUrl + QStringLiteral("#edit%1").arg(++m_edits), m_pdfDoc->structureData());
    if (!m_document)
        return;
    QPointer<ZRPDFController> self(this);
    // The store may finish after the controller has gone, hence the guarded pointer in the
    // callback.
    pdfStoreEditedDocument(*m_document, *m_pdfDoc, [self](bool stored) {
        if (!self)
            return;
        if (!stored) {
            const auto alert
                = ZRAlert::alertWithTitle(localizedText(QStringLiteral("The edited PDF could not be stored")),
                    localizedText(QStringLiteral("The document keeps its former PDF.")), false);
            alert->runModalSheetForWindow(self->view()->window());
        }
        Q_EMIT self->editedPDFStored(stored);
    });
}
