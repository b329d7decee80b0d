// The PDF pane of the detail view: shows the PDF of one document in a ZRPDFView, follows the document's
// PDF asset (a new asset, an import that replaced it), lays the overlay buttons over the found values of
// the first pages, and carries out the context menu's value, selection and page commands.
//
// The found values come from the overlay cache, which analyses each PDF file once on a worker thread; a
// render only makes buttons from them. Buttons are made once per layout of the pages (a new PDF, zoom,
// size, mode, an active field that changes what the values set), never from the pointer's entry or exit
// or a paint: a button shown under the pointer is entered itself.
//
// Main thread only. The owner clears the document (setDocument(nullptr)) and the delegate before the
// controller goes; a document still set when it is destroyed is reported as a failed assertion.
#pragma once

#include "foundation/notification_center.h"
#include "pdfview/pdf_value_actions.h"
#include "ui/toolkit/view_controller.h"

#include <QList>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

class DocumentSchema;
class PDFOverlayCache;
class SmartPDFDocument;
class ZRPDFButton;
class ZRPDFOverlayDelegate;
class ZRPDFView;
struct ChangeSet;

class ZRPDFController : public ZRViewController {
    Q_OBJECT
public:
    explicit ZRPDFController(ZRQuorvelLibrary* library, QObject* parent = nullptr);
    ~ZRPDFController() override;

    ZRPDFView* pdfView();

    /// Shows the document's PDF (none clears the pane) and follows its asset and the library window's
    /// search text (highlighted in the PDF) from now on.
    void setDocument(DocumentSchema* document);
    DocumentSchema* document() const { return m_document; }
    /// A null or invalid object (an owner letting go of the pane) clears the document too.
    void setRepresentedObject(const QVariant& object) override;
    /// Held weakly; buttons made from now on report to it (existing ones are told too).
    void setDelegate(ZRPDFOverlayDelegate* delegate);
    ZRPDFOverlayDelegate* delegate() const { return m_delegate; }

    /// The PDF shown, as read from `pdfFileUrl` (and edited in place by the page commands).
    const std::shared_ptr<SmartPDFDocument>& pdfDoc() const { return m_pdfDoc; }
    const QString& pdfFileUrl() const { return m_pdfFileUrl; }
    /// Opens the file and lays the overlays out; the same path again changes nothing once it was read.
    /// A file that cannot be read yet is tried again every second while it stays the document's PDF.
    void setPdfFileUrl(const QString& path);

    /// Makes one button per found value of the analysed pages on screen; adds, never removes.
    void render();
    /// Removes every overlay button.
    void removeAllOverlays();
    /// The buttons of the last render still shown.
    QList<ZRPDFButton*> overlayButtons() const;
    const PDFOverlayCache& overlayCache() const { return *m_overlays; }

    /// The library's tax rates, in list order.
    QList<double> taxRates() const;

    // The context menu's commands.
    bool doSetValue(PDFValueAction action, std::optional<double> rate = std::nullopt);
    bool doSelection(PDFSelectionAction action);
    bool doCreatePayment();
    void doPDFPageRotateLeft();
    void doPDFPageRotateRight();
    void doPDFPageRemove();
    /// Asks for a PDF or image file and appends it.
    void doPDFAppend();
    /// Left to the delegate (the detail view), which asks first and makes it undoable.
    void doPDFRemove();

    /// The page commands on an explicit page; false when nothing was edited (then nothing is stored).
    bool rotatePage(qint64 index, bool left);
    bool removePage(qint64 index);
    bool appendFile(const QString& path);

Q_SIGNALS:
    /// The store of an edited PDF finished; `stored` false when the document keeps its former PDF (the
    /// user has been told).
    void editedPDFStored(bool stored);

protected:
    QWidget* loadView() override;

private:
    void followAsset();
    void objectsChanged(const ChangeSet& changes);
    void layoutChanged();
    void editedInPlace();
    void analyse(const QString& key, const QByteArray& pdf);

    DocumentSchema* m_document = nullptr;
    ZRPDFOverlayDelegate* m_delegate = nullptr;
    std::shared_ptr<SmartPDFDocument> m_pdfDoc;
    QString m_pdfFileUrl;
    std::unique_ptr<PDFOverlayCache> m_overlays;
    QList<QPointer<ZRPDFButton>> m_buttons;
    QList<QMetaObject::Connection> m_connections;
    QVObserverToken m_importObserver;
    QVObserverToken m_searchObserver;
    int m_edits = 0;
    QTimer m_retry;
};
