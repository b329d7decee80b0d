/*
 * Chooses which controller fills the pane: the placeholder, the document list in one of two forms,
 * or a page handed in from outside. doShowViewController makes the choice and remembers the node,
 * so that a change of the library's count can repeat it through doUpdatePlaceholder. A controller
 * is taken out of the view before it is deleted there.
 */
#include "ui/sidebar/tree_destination.h"

#include "foundation/log.h"
#include "library/quorvel_library.h"
#include "ui/list/document_table_view_controller.h"
#include "ui/list/placeholder_view_controller.h"
#include "ui/toolkit/view.h"

#include <QSettings>

ZRTreeDestination::ZRTreeDestination(ZRView* destinationView, ZRQuorvelLibrary* library, QObject* parent)
    : QObject(parent)
    , m_view(destinationView)
    , m_library(library)
    , m_placeholder(ZRViewController::create<ZRPlaceholderViewController>(library, this))
{
    if (m_library)
        connect(m_library, &ZRQuorvelLibrary::countChanged, this, &ZRTreeDestination::doUpdatePlaceholder);
}

ZRTreeDestination::~ZRTreeDestination()
{
    // A page taken over by showOtherViewController is a child of this object and dies with it, so
    // the view lets go first.
    if (m_view)
        m_view->setViewController(nullptr);
}

void ZRTreeDestination::doShowViewController(const ZRTreeNodePtr& node)
{
    m_node = node;
    if (m_other) {
        if (m_view && m_view->viewController() == m_other)
            m_view->setViewController(nullptr);
        // Later: the request may come from within the controller's own widgets.
        m_other->deleteLater();
        // deleteLater leaves the pointer set until the event loop runs, and doUpdatePlaceholder
        // would still see a page.
        m_other.clear();
    }
    if (!m_view)
        return;
    const qint64 count = m_library ? m_library->count() : 0;
    if (count < 1 && !(node && node->uid() == QLatin1String("journal/trash"))) {
        m_current = m_placeholder;
        m_view->setViewController(m_placeholder);
        return;
    }
    // Only the value 1 means the table; a missing setting reads as 0 and gives the list.
    const bool table = QSettings().value(viewModeKey()).toInt() == 1;
    if (m_list && (qobject_cast<ZRDocumentTableViewController*>(m_list) != nullptr) != table) {
        if (m_view->viewController() == m_list)
            m_view->setViewController(nullptr);
        // Deleting empties the guarded pointer, which makes the next test build the other form.
        delete m_list.data();
    }
    if (!m_list) {
        if (table)
            m_list = ZRViewController::create<ZRDocumentTableViewController>(m_library.data(), this);
        else
            m_list = ZRViewController::create<ZRDocumentListViewController>(m_library.data(), this);
        // The factory is passed on only here, so setting it later does not reach an existing list.
        m_list->setDetailFactory(m_detailFactory);
    }
    m_current = m_list;
    if (m_view->viewController() != m_list)
        m_view->setViewController(m_list);
    m_list->setRepresentedObject(QVariant::fromValue(node));
}

void ZRTreeDestination::showOtherViewController(ZRViewController* controller)
{
    if (m_other && m_other != controller)
        m_other->deleteLater();
    m_other = controller;
    m_current = controller;
    if (controller)
        controller->setParent(this);
    if (m_view)
        m_view->setViewController(controller);
}

void ZRTreeDestination::doUpdatePlaceholder()
{
    // Another page shown in place of the list stays until the sidebar asks for the list again.
    if (m_other)
        return;
    const qint64 count = m_library ? m_library->count() : 0;
    const bool placeholderShown = m_view && m_view->viewController() == m_placeholder;
    // Acts when the count and the shown page disagree: at 0 documents without the placeholder, or
    // at 1 with it.
    if ((count < 1) != placeholderShown)
        doShowViewController(m_node);
}
