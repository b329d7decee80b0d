/*
 * Fits the PDF controller to the pane interface by hosting its view and passing the pane's calls
 * on to it.
 */
#include "ui/detail/pdf_controller_pane.h"

#include "ui/detail/pdf_controller.h"
#include "ui/detail/pdf_view.h"

#include <QVBoxLayout>

ZRPDFControllerPane::ZRPDFControllerPane(ZRQuorvelLibrary* library, QWidget* parent)
    : ZRPDFPane(parent)
    , m_controller(new ZRPDFController(library, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_controller->pdfView());
}

ZRPDFControllerPane::~ZRPDFControllerPane()
{
    // The controller lets go of its document before it goes, and takes its view with it.
    m_controller->setDelegate(nullptr);
    // The document is cleared before the delete because the controller's destructor logs an error
    // for one still set.
    m_controller->setDocument(nullptr);
    delete m_controller;
}

void ZRPDFControllerPane::setDocument(DocumentSchema* document)
{
    // The controller would otherwise unload the PDF and read the same file again.
    if (document != m_controller->document())
        m_controller->setDocument(document);
}

void ZRPDFControllerPane::setOverlayDelegate(ZRPDFOverlayDelegate* delegate) { m_controller->setDelegate(delegate); }

void ZRPDFControllerPane::renderOverlays()
{
    // render only adds buttons, so the old ones have to go first.
    m_controller->removeAllOverlays();
    m_controller->render();
}

void ZRPDFControllerPane::scrollToTop() { m_controller->pdfView()->goToPage(0); }
