// What the document detail view needs of its PDF pane, and what the pane (its value overlays, its
// view and context menu) asks of the detail view. Main thread. The pane holds the delegate weakly:
// its owner clears it before the delegate goes away.
#pragma once

#include "import/found_element.h"

#include <QWidget>

#include <memory>

class DocumentSchema;

/// A found value under an overlay; a value of the base class stands for a plain string. Values
/// are told apart by identity.
using ZROverlayValue = std::shared_ptr<const ZRFoundElement>;

/// The receiver of the overlays' pointer and click reports, the state their look depends on, and the
/// document command of the pane's menu.
class ZRPDFOverlayDelegate {
public:
    virtual ~ZRPDFOverlayDelegate() = default;
    virtual void didMouseEnter(const ZROverlayValue& value) = 0;
    virtual void didMouseExit(const ZROverlayValue& value) = 0;
    virtual void didClick(const ZROverlayValue& value) = 0;
    /// The pointer entered (true) or left the PDF view.
    virtual void setPointerInsideOfPDFView(bool inside) = 0;
    virtual bool isPointerInsideOfPDFView() const = 0;
    /// Overlays the pointer has entered and not yet left.
    virtual int isPointerInsideOfButton() const = 0;
    /// The value under the pointer, none when over none.
    virtual ZROverlayValue currentElement() const = 0;
    /// Amount overlays set the tax (they show so).
    virtual bool isTaxMode() const = 0;
    /// Asks for the overlays to be laid out again (from any thread).
    virtual void render() = 0;
    /// The menu's "Remove PDF document": takes the PDF away from the shown document, after asking.
    virtual void doPDFRemove() = 0;
};

/// The PDF pane of the detail view: shows the PDF of one document and lays its found values over
/// it as overlays that report to the delegate.
class ZRPDFPane : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    /// Shows the document's PDF, or nothing for none. Called again for the same document when its
    /// PDF may have changed; an unchanged PDF file is not loaded again.
    virtual void setDocument(DocumentSchema* document) = 0;
    /// The receiver of overlay reports (none: the overlays report nothing). Held weakly by the
    /// caller's contract: it outlives the pane or is cleared first.
    virtual void setOverlayDelegate(ZRPDFOverlayDelegate* delegate) = 0;
    /// Removes every overlay and lays them out anew.
    virtual void renderOverlays() = 0;
    /// Shows the top of the first page.
    virtual void scrollToTop() = 0;
};
