// The PDF controller as the detail view's PDF pane: its view fills the pane, the overlay reports go
// to the detail view, and a render lays every button out anew. Main thread.
#pragma once

#include "ui/detail/pdf_pane.h"

class ZRPDFController;
class ZRQuorvelLibrary;

class ZRPDFControllerPane : public ZRPDFPane {
    Q_OBJECT
public:
    explicit ZRPDFControllerPane(ZRQuorvelLibrary* library, QWidget* parent = nullptr);
    ~ZRPDFControllerPane() override;

    ZRPDFController* controller() const { return m_controller; }

    /// The same document again changes nothing: the controller follows its PDF by itself.
    void setDocument(DocumentSchema* document) override;
    void setOverlayDelegate(ZRPDFOverlayDelegate* delegate) override;
    void renderOverlays() override;
    void scrollToTop() override;

private:
    ZRPDFController* m_controller;
};
