/*
 * Builds a controller's view on first request and deletes it with the controller. If the widget is
 * deleted elsewhere, the next view() loads a new one without running configure again.
 */
#include "ui/toolkit/view_controller.h"

#include "foundation/log.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/view.h"

ZRViewController::ZRViewController(ZRQuorvelLibrary* library, QObject* parent)
    : QObject(parent)
    , m_library(library)
{
}

ZRViewController::~ZRViewController()
{
    m_library = nullptr;
    delete m_view.data();
}

ZRQuorvelLibrary* ZRViewController::library() const
{
    if (!m_library)
        log().warn(QStringLiteral("ZRViewController.library is nil"));
    return m_library;
}

QWidget* ZRViewController::view()
{
    if (!m_view) {
        ensureConfigured();
        m_view = loadView();
        if (!m_view)
            m_view = new ZRView;
        zrLocalize(m_view.data());
        // m_view is already set here, so a viewDidLoad that calls view() gets this widget instead
        // of building another.
        viewDidLoad();
    }
    return m_view.data();
}

void ZRViewController::setRepresentedObject(const QVariant& object) { m_representedObject = object; }

void ZRViewController::ensureConfigured()
{
    if (m_configured)
        return;
    m_configured = true;
    configure();
}

QWidget* ZRViewController::loadView() { return new ZRView; }
