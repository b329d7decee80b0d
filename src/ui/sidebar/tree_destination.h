// The pane beside the sidebar: the document list for the selected node (in list or column-table
// form, by the "ViewMode" setting), or the placeholder while the library has no live document
// (except on the trash node, which still lists). The list controller is kept while its form stays,
// and only gets each newly selected node. GUI thread.
#pragma once

#include "browse/tree_object.h"
#include "ui/list/document_list_view_controller.h"

#include <QObject>
#include <QPointer>

class ZRView;
class ZRQuorvelLibrary;

class ZRTreeDestination : public QObject {
    Q_OBJECT
public:
    /// Fills `destinationView` (not owned) for `library`'s documents.
    ZRTreeDestination(ZRView* destinationView, ZRQuorvelLibrary* library, QObject* parent = nullptr);
    ~ZRTreeDestination() override;

    static QString viewModeKey() { return QStringLiteral("ViewMode"); }

    /// Shows the node's documents, or the placeholder (see the class comment). A changed
    /// "ViewMode" replaces the list controller by one of the other form.
    void doShowViewController(const ZRTreeNodePtr& node);
    /// The document count crossed zero: the placeholder comes or goes.
    void doUpdatePlaceholder();
    /// Shows `controller` (owned from now on) in place of the node's documents, until the next
    /// node is shown, which releases it.
    void showOtherViewController(ZRViewController* controller);

    ZRViewController* destinationViewController() const { return m_current; }
    ZRDocumentListViewController* listViewController() const { return m_list; }
    ZRViewController* placeholderViewController() const { return m_placeholder; }
    /// Handed to every list controller this destination makes.
    void setDetailFactory(ZRDocumentListViewController::DetailFactory factory) { m_detailFactory = std::move(factory); }

private:
    QPointer<ZRView> m_view;
    QPointer<ZRQuorvelLibrary> m_library;
    ZRTreeNodePtr m_node;
    ZRViewController* m_placeholder = nullptr;
    QPointer<ZRViewController> m_current;
    QPointer<ZRDocumentListViewController> m_list;
    QPointer<ZRViewController> m_other;
    ZRDocumentListViewController::DetailFactory m_detailFactory;
};
