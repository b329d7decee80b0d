// The document list of the library window beside the pane its selection decides: the table of
// documents (one drawn cell per row) and the right pane, which shows the detail of one selected
// document (made by the detail factory, once, and kept), the dashboard of several selected or of
// all listed documents, or the placeholder of an empty list. The model side is ZRDocumentListController. GUI thread.
#pragma once

#include "browse/document_list_controller.h"
#include "ui/list/filter_view_controller.h"
#include "ui/toolkit/table_view.h"
#include "ui/toolkit/view.h"
#include "ui/toolkit/view_controller.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>

class ZRDocumentListActionTarget;
class ZRQuorvelWindowController;
class ZRDashboardViewController;
class ZRPlaceholderViewController;

class ZRDocumentListViewController : public ZRViewController, public ZRDocumentListHost, public ZRMenuDelegate {
    Q_OBJECT
public:
    explicit ZRDocumentListViewController(ZRQuorvelLibrary* library, QObject* parent = nullptr);
    ~ZRDocumentListViewController() override;

    /// The list keeps its own sort order (the column table sorts by its headers).
    virtual bool isLeftSide() const { return true; }

    ZRDocumentListController* listController() const { return m_list; }
    ZRDocumentListArrayController* arrayController() const { return m_list ? m_list->arrayController() : nullptr; }
    ZRTableView* tableView() const { return m_table; }
    /// The document actions of the context menu, the Document menu and the share button.
    ZRDocumentListActionTarget* actionTarget() const { return m_actions; }
    /// The right pane (the array controller's destination).
    ZRView* destinationView() const { return m_destination; }
    /// The totals pane and the empty-list pane; each made on first need.
    ZRDashboardViewController* dashboardViewController() const { return m_dashboard; }
    ZRPlaceholderViewController* placeholderViewController() const { return m_placeholder; }

    /// Makes the one-document pane: a controller whose represented object becomes the selected
    /// document (a ManagedObject*) and, when the pane goes, empty. Called once, on first need;
    /// without a factory one selected document shows the placeholder.
    using DetailFactory = std::function<ZRViewController*(ZRQuorvelLibrary*)>;
    void setDetailFactory(DetailFactory factory) { m_detailFactory = std::move(factory); }
    ZRViewController* detailViewController() const { return m_detail; }

    /// The filter bar above the table (made with the view when the list has a library).
    ZRFilterViewController* filterViewController() const { return m_filterBar; }

    /// A node of the sidebar (a ZRTreeNodePtr), or empty.
    void setRepresentedObject(const QVariant& object) override;

    // ZRDocumentListHost
    QString searchString() const override;
    void setSearchString(const QString& text) override;
    bool modifierKeysHeld() const override;

    // ZRMenuDelegate: remembers the rows the menu acts on (its items come with the list actions).
    QMenu* menuForView(QWidget* view, const QPoint& globalPos) override;
    void didCloseMenu(QMenu* menu) override;

    void doMoveUp();
    void doMoveDown();
    /// Copy: the selected documents replace the clipboard (no selection clears it).
    Q_INVOKABLE void doCopy();
    /// The support form opened from this list: temporary copies of the selected documents' PDF and
    /// original files, in selection order, go to `show`, which opens the form with them.
    void doShowSupportForm(const std::function<void(const QList<QUrl>&)>& show);
    /// What copying or dragging the selected documents carries.
    std::unique_ptr<QMimeData> pasteboardDataForSelection() const;

    // The sort actions of the main menu, which reaches them through the window's supplemental
    // targets; the column table leaves them to its headers.
    Q_INVOKABLE void doSortByDate() { sort(ZRDocumentListController::SortAction::Date); }
    Q_INVOKABLE void doSortByPaymentDate() { sort(ZRDocumentListController::SortAction::PaymentDate); }
    Q_INVOKABLE void doSortByGross() { sort(ZRDocumentListController::SortAction::Gross); }
    Q_INVOKABLE void doSortByCurrency() { sort(ZRDocumentListController::SortAction::Currency); }
    Q_INVOKABLE void doSortByProvider() { sort(ZRDocumentListController::SortAction::Provider); }
    Q_INVOKABLE void doSortByCategory() { sort(ZRDocumentListController::SortAction::Category); }
    Q_INVOKABLE void doSortByUpdated() { sort(ZRDocumentListController::SortAction::Updated); }
    Q_INVOKABLE void doSortAscending() { sort(ZRDocumentListController::SortAction::Ascending); }
    Q_INVOKABLE void doSortDescending() { sort(ZRDocumentListController::SortAction::Descending); }
    /// Empties the selection, so the right pane shows the dashboard of every listed document.
    Q_INVOKABLE void doShowDashboard();
    /// The sort items: checked as the order is, enabled only where the list keeps its own order.
    Q_INVOKABLE bool validateUserInterfaceItem(QAction* item) const;
    /// Opens the double-clicked row's PDF.
    void handleDoubleClick(const QModelIndex& index);

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Sets up the table's columns and delegate.
    virtual void configureTable(ZRTableView* table);

private:
    void sort(ZRDocumentListController::SortAction action)
    {
        if (m_list && isLeftSide())
            m_list->doSort(action);
    }
    void showPane(ZRListPane pane, DocumentSchema* document, int selectedCount);
    void attachToWindow();
    void detachFromWindow();
    ZRQuorvelWindowController* windowController() const;

    ZRDocumentListController* m_list = nullptr;
    ZRDocumentListActionTarget* m_actions = nullptr;
    QPointer<ZRTableView> m_table;
    QPointer<ZRView> m_destination;
    ZRDashboardViewController* m_dashboard = nullptr;
    ZRPlaceholderViewController* m_placeholder = nullptr;
    QPointer<QVBoxLayout> m_column;
    QPointer<ZRFilterViewController> m_filterBar;
    DetailFactory m_detailFactory;
    QPointer<ZRViewController> m_detail;
    QPointer<ZRQuorvelWindowController> m_window;
    QList<QMetaObject::Connection> m_windowConnections;
    std::vector<QVObserverToken> m_observers;
};
