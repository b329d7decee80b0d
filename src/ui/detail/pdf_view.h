// The PDF view of the detail pane: the pages of a SmartPDFDocument rendered by the render cache's worker
// and painted scaled, scrolled smoothly in a scroll area, zoomed (Ctrl + wheel, the context menu) or
// scaled to the width, in the four display modes, with text selection over the pages' words and the
// context menu of value, selection and page commands. The overlay buttons are children of the page
// widget (`overlayContainer`), so they scroll with the pages; whenever the layout changes the view
// announces it and the controller lays them out again.
//
// Display settings: the mode and the scale-to-width flag are read from the settings "ZRPDFDisplayMode"
// (one page continuous) and "ZRPDFAutoScales" (on) once, when the view is made, and every later change
// is stored at once.
//
// Main thread only.
#pragma once

#include "pdf/found_records.h"
#include "pdfview/pdf_page_layout.h"

#include <QMap>
#include <QPointer>
#include <QScrollArea>

#include <memory>
#include <optional>
#include <vector>

class PDFRenderCache;
class QMenu;
class SmartPDFDocument;
class ZRPDFController;
class ZRPDFOverlayDelegate;
class ZRPDFPagesWidget;

/// The settings keys of the display settings.
inline constexpr auto ZRPDFDisplayModeKey = "ZRPDFDisplayMode";
inline constexpr auto ZRPDFAutoScalesKey = "ZRPDFAutoScales";

class ZRPDFView : public QScrollArea {
    Q_OBJECT
public:
    explicit ZRPDFView(QWidget* parent = nullptr);
    ~ZRPDFView() override;

    /// Shows the document (none clears the view); the selection goes, the pages render anew.
    void setDocument(std::shared_ptr<SmartPDFDocument> document);
    SmartPDFDocument* document() const { return m_document.get(); }
    /// Re-reads the shown document after it was edited in place.
    void documentDidChange();

    PDFDisplayMode displayMode() const { return m_mode; }
    void setDisplayMode(PDFDisplayMode mode);
    bool autoScales() const { return m_autoScales; }
    void setAutoScales(bool autoScales);
    /// View pixels per point; setting it turns scaling to the width off.
    double scaleFactor() const { return m_layout.scale(); }
    void setScaleFactor(double scale);
    void zoomIn();
    void zoomOut();
    /// The page the single-page modes show; in the continuous modes the page at the top of the viewport.
    int currentPage() const;
    void goToPage(int page);

    const PDFPageLayout& pageLayout() const { return m_layout; }
    /// The widget the overlay buttons live on.
    QWidget* overlayContainer() const;
    /// True for every page in the continuous modes, else for the pages on screen.
    bool isPageVisible(int page) const;
    /// A page-space rectangle of `page` in the overlay container's coordinates.
    QRectF overlayRect(int page, const QRectF& pageBox) const;

    /// The page under the pointer when the context menu was last opened; -1 before.
    qint64 currentPageIndex() const { return m_currentPageIndex; }

    /// The selected words' text (blank between words); empty without a selection.
    QString selectionString() const;
    QString normalizedSelectionString() const;
    bool isCurrentSelectionEmpty() const { return normalizedSelectionString().isEmpty(); }
    /// Selects words `first` ... `last` of `page` (in text order), as a drag over them does.
    void selectWords(int page, int first, int last);
    void clearSelection();
    /// Highlights, in yellow, every case-insensitive match of the text on every page (again for each new
    /// document); an empty text removes the highlights.
    void setSearchString(const QString& text);
    const QString& searchString() const { return m_searchString; }
    /// The highlighted boxes (page space) of each page that has any.
    const QMap<int, QList<QRectF>>& searchHighlights() const { return m_highlights; }

    /// The words of a page, top-left origin boxes in points (read once per page and document).
    const std::vector<SmartFoundItem>& pageWords(int page);

    void setViewController(ZRPDFOverlayDelegate* controller) { m_viewController = controller; }
    ZRPDFOverlayDelegate* viewController() const { return m_viewController; }
    void setPDFController(ZRPDFController* controller);

    /// The context menu for a point of the overlay container (sets currentPageIndex); owned by `parent`.
    QMenu* menuForPoint(const QPoint& containerPoint, QWidget* parent);
    /// The "PDF Document" submenu: turn left, turn right, remove page, append, remove the PDF.
    QMenu* qvPDFMenu(QWidget* parent);

    PDFRenderCache& renderCache() const { return *m_cache; }

    // The page commands as actions the library window's menus can reach while the view is in it (the
    // view is the window's supplemental target while shown); they act on `currentPageIndex`.
    Q_INVOKABLE void doPDFPageRotateLeft();
    Q_INVOKABLE void doPDFPageRotateRight();
    Q_INVOKABLE void doPDFPageRemove();
    Q_INVOKABLE void doPDFAppend();
    Q_INVOKABLE void doPDFRemove();

Q_SIGNALS:
    /// The pages moved in the overlay container (new document, zoom, size, mode, page flip).
    void layoutDidChange();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class ZRPDFPagesWidget;
    void relayout();
    void storeSetting(const char* key, const QVariant& value) const;
    void copySelection() const;
    std::optional<std::pair<int, int>> wordAt(const QPointF& containerPoint, bool nearest);
    void addValueItems(QMenu& menu);
    void addSelectionItems(QMenu& menu);
    void addViewItems(QMenu& menu);
    void findSearchString();
    /// A word's box (top-left origin) in page space.
    QRectF wordPageBox(int page, const SmartFoundItem& word) const;

    std::shared_ptr<SmartPDFDocument> m_document;
    std::unique_ptr<PDFRenderCache> m_cache;
    ZRPDFPagesWidget* m_pages;
    PDFPageLayout m_layout;
    PDFDisplayMode m_mode = PDFDisplayMode::singlePageContinuous;
    bool m_autoScales = true;
    bool m_didInit = false;
    int m_singlePage = 0;
    qint64 m_currentPageIndex = -1;
    std::vector<std::optional<std::vector<SmartFoundItem>>> m_words;
    struct Selection {
        int page = -1;
        int anchor = -1;
        int focus = -1;
    } m_selection;
    QString m_searchString;
    QMap<int, QList<QRectF>> m_highlights;
    ZRPDFOverlayDelegate* m_viewController = nullptr;
    QPointer<ZRPDFController> m_pdfController;
    QPointer<QWidget> m_window; ///< the window the view is registered with (an action-target registry)
};
