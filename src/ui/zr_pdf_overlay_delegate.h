// What the PDF pane asks of the controller that shows it (the document detail view): it receives the
// overlay buttons' pointer and click events with their values, answers the modes that colour the
// buttons, keeps the pointer-inside flag, and re-runs the overlay layout when asked.
//
// Main thread. The pane holds the delegate weakly: its owner clears it (setDelegate(nullptr)) before
// the delegate goes away.
#pragma once

#include "import/found_element.h"

#include <memory>

class ZRPDFOverlayDelegate {
public:
    virtual ~ZRPDFOverlayDelegate() = default;

    /// The pointer entered, left or clicked the button of `value`.
    virtual void didMouseEnter(const std::shared_ptr<const ZRFoundElement>& value) = 0;
    virtual void didMouseExit(const std::shared_ptr<const ZRFoundElement>& value) = 0;
    virtual void didClick(const std::shared_ptr<const ZRFoundElement>& value) = 0;

    /// Amount buttons take the tax colour in tax mode.
    virtual bool isTaxMode() const = 0;
    /// Set by the PDF view as the pointer enters and leaves it; plain buttons are tinted only while set.
    virtual bool isPointerInsideOfPDFView() const = 0;
    virtual void setPointerInsideOfPDFView(bool inside) = 0;
    /// Buttons the pointer is inside; the context menu offers the value items only above 0.
    virtual int isPointerInsideOfButton() const = 0;
    /// The value under the pointer, or null.
    virtual std::shared_ptr<const ZRFoundElement> currentElement() const = 0;
    /// Removes the overlays and lays them out again (possibly later, on the main thread).
    virtual void render() = 0;
};
