// The right pane for one selected document: its PDF with the found values laid over it beside the
// inspector. Pointing at a value lights up the inspector field a click would fill; a click writes
// the value into the document and saves; Option (or an active tax field) switches amounts to the
// tax, Shift or Command adds them to it. Files dropped on the PDF replace or add documents.
// Main thread, except render.
#pragma once

#include "foundation/notification_center.h"
#include "pdfview/pdf_value_actions.h"
#include "ui/detail/pdf_pane.h"
#include "ui/inspector/info_view_controller.h"
#include "ui/toolkit/split_view.h"
#include "ui/toolkit/view_controller.h"

#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class DocumentSchema;
class QMimeData;
class ZRInspectorPanelFactory;
class ZRPDFDetailViewController;

/// The drop area over the PDF pane: it takes what the library can import and hands the drop to
/// the detail view.
class ZRPDFDropTargetView : public QWidget {
    Q_OBJECT
public:
    explicit ZRPDFDropTargetView(QWidget* parent = nullptr);
    void setDelegate(ZRPDFDetailViewController* delegate) { m_delegate = delegate; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QPointer<ZRPDFDetailViewController> m_delegate;
};

class ZRPDFDetailViewController : public ZRViewController, public ZRPDFOverlayDelegate {
    Q_OBJECT
public:
    /// Takes `pane` (which must not be null); the inspector's panels come from `panels`.
    ZRPDFDetailViewController(ZRQuorvelLibrary* library, std::shared_ptr<const ZRInspectorPanelFactory> panels,
        ZRPDFPane* pane, QObject* parent = nullptr);
    /// Over the PDF controller's pane (ZRPDFControllerPane).
    ZRPDFDetailViewController(
        ZRQuorvelLibrary* library, std::shared_ptr<const ZRInspectorPanelFactory> panels, QObject* parent = nullptr);
    ~ZRPDFDetailViewController() override;

    /// Shows a document (a variant of zrDocumentVariant) in both children, or detaches them.
    void setRepresentedObject(const QVariant& object) override;
    DocumentSchema* document() const;

    ZRInfoViewController* infoController() const { return m_info; }
    ZRPDFPane* pdfPane() const { return m_pane; }
    ZRSplitViewCollapsable* splitView() const { return m_split; }
    ZRPDFDropTargetView* dropTarget() const { return m_dropTarget; }

    // Overlay reports.
    void didMouseEnter(const ZROverlayValue& value) override;
    void didMouseExit(const ZROverlayValue& value) override;
    void didClick(const ZROverlayValue& value) override;
    void setPointerInsideOfPDFView(bool inside) override;
    bool isPointerInsideOfPDFView() const override { return m_pointerInsidePDF; }
    int isPointerInsideOfButton() const override { return m_hover.insideCount(); }
    ZROverlayValue currentElement() const override { return m_hover.current(); }
    bool isTaxMode() const override { return modes().taxMode(); }
    bool isAddMode() const { return modes().addMode(); }
    /// The inspector's confirm row is hidden while an import works on the document.
    bool isFooterHidden() const;
    /// Runs the overlay layout at once on the main thread, later from any other.
    void render() override;

    /// The switches as the modifier keys and the active inspector field give them now.
    PDFValueModes modes() const;
    /// The last key of the active inspector field's key path; "-" after it resigned, none before.
    std::optional<QString> currentActiveKeyPath() const { return m_activeKeyPath; }

    /// An inspector field became active (its "observedKeyPath" property names what it edits).
    void handleTextFieldDidBecomeFirstResponder(QObject* field);
    void handleTextFieldWillResignFirstResponder(QObject* field);
    /// The modifier keys changed: the value under the pointer is lit anew, and the overlays too.
    void handleFlagsChanged();

    /// A drop on the pane: several items are imported as new documents; a single file or address
    /// becomes the shown document's PDF, after asking when it has one already (the question comes
    /// after the drop has returned). Answers whether the drop was taken.
    bool performDragOperation(const QMimeData* data);
    /// Takes the PDF away from the shown document after asking; the change can be undone.
    void doPDFRemove() override;

protected:
    QWidget* loadView() override;

private:
    void addObservers();
    void removeObservers();
    void renderNow();
    void showHighlight(const std::optional<PDFValueHighlight>& highlight);
    QWidget* inspectorField(const QString& key) const;
    void setFieldBackground(const QString& key, const QColor& color);
    void replacePDF(const QUrl& url, bool ask);
    void followAssetChanges();
    void updateFooter();

    std::shared_ptr<const ZRInspectorPanelFactory> m_panels;
    QPointer<ZRPDFPane> m_pane;
    QPointer<ZRInfoViewController> m_info;
    QPointer<ZRSplitViewCollapsable> m_split;
    QPointer<ZRPDFDropTargetView> m_dropTarget;
    bool m_pointerInsidePDF = false;
    PDFHoverState m_hover;
    std::optional<QString> m_activeKeyPath;
    std::vector<QVObserverToken> m_observers;
    QMetaObject::Connection m_changes;
};
