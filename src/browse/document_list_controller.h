// What the document list does beyond its rows: which documents it lists for a sidebar node (the
// node's predicate, the search text, the filter bar, never a soft-deleted record), what showing a
// node resets, the notices it follows, its sort order and the settings that keep it, selecting a
// document on request, and the rows a context menu acts on. The widgets sit on top of it; this
// class holds no widget and is tested headless. GUI thread only.
#pragma once

#include "browse/document_list_array_controller.h"
#include "browse/tree_object.h"
#include "foundation/notification_center.h"

#include <QDateTime>
#include <QPointer>

#include <optional>
#include <vector>

class ZRState;

/// The filter bar as the list sees it.
class ZRDocumentListFilter {
public:
    virtual ~ZRDocumentListFilter() = default;
    /// What the bar lets through; none when it filters nothing.
    virtual std::optional<Predicate> filterPredicate() const = 0;
    /// The node the list now shows (none: no node).
    virtual void showNode(const ZRTreeNodePtr& node) = 0;
};

/// The window around the list: its search field and the keyboard.
class ZRDocumentListHost {
public:
    virtual ~ZRDocumentListHost() = default;
    virtual QString searchString() const = 0;
    /// Stores the text (the window posts NOTIFICATION_didChangeSearchString).
    virtual void setSearchString(const QString& text) = 0;
    /// Alt, Ctrl or Shift is held now.
    virtual bool modifierKeysHeld() const = 0;
};

class ZRDocumentListController : public QObject {
    Q_OBJECT
public:
    /// `leftSide`: the list keeps its own sort order in the settings (the column table sorts by
    /// its headers instead). `state` (may be null) learns the shown node's uid.
    ZRDocumentListController(ObjectContext* moc, ZRState* state, bool leftSide, QObject* parent = nullptr);
    ~ZRDocumentListController() override;

    ZRDocumentListArrayController* arrayController() const { return m_array; }
    ObjectContext* moc() const { return m_moc; }
    bool isLeftSide() const { return m_leftSide; }

    /// Neither is owned; either may be null, and must outlive this controller or be reset first.
    void setHost(ZRDocumentListHost* host) { m_host = host; }
    void setFilter(ZRDocumentListFilter* filter) { m_filter = filter; }

    ZRTreeNodePtr treeObject() const { return m_node; }
    /// Shows a node: an equal node only reads its rows again; another one clears the search
    /// (unless a modifier key is held), hands the node to the filter bar, and empties the selection
    /// unless it is the same uid or an inbox or recent-imports node (which select their first row).
    void setRepresentedObject(const ZRTreeNodePtr& node);

    /// The list predicate, composed anew from the node, the search text and the filter bar.
    Predicate predicate() const;
    /// The search text or the filter bar changed: filter again, now or (`refillNow` false, as the
    /// search notice does) in the next turn of the event loop, once for every change in this turn.
    void predicateDidChange(bool refillNow = true);

    // Sort order.
    static QString sortByFieldKey() { return QStringLiteral("sortByField"); }
    static QString sortAscendingKey() { return QStringLiteral("sortAscending"); }
    /// Reads the order from the settings ("date", descending, without them) and applies it (list
    /// side only).
    void readSortDefaults();
    QString sortByField() const { return m_sortByField; }
    bool sortAscending() const { return m_sortAscending; }
    QList<SortDescriptor> sortDescriptors() const;
    /// Keeps and stores the key and applies the new order.
    void setSortByField(const QString& key);
    void setSortAscending(bool ascending);
    enum class SortAction { Date, PaymentDate, Gross, Currency, Provider, Category, Updated, Ascending, Descending };
    void doSort(SortAction action);
    /// Whether the action's menu item shows as chosen.
    bool isSortActionOn(SortAction action) const;
    /// The key an action sorts by; empty for the two directions.
    static QString sortKeyOf(SortAction action);

    /// Selects the live, unarchived document of the uid (a non-text object does nothing). When the
    /// list does not hold it, the sidebar is asked to show all documents and the request is
    /// repeated once; a document that is still not listed (the filter bar hides it) is given up.
    void selectDocumentByUid(const QVariant& object);
    /// An import's document arrived: selects it for a batch the user started (not for a watched
    /// folder), unless a document of the same batch is selected already.
    void followImport(const QString& uid, const QDateTime& sessionDate, bool fromWatchedFolder);

    /// The rows a context menu opened on `row` acts on: the selection when the row is part of it,
    /// else that row alone; nothing below the last row (-1). Kept until contextMenuDidClose.
    QList<DocumentSchema*> openContextMenuAtRow(int row);
    /// Lets go of the context rows in a later turn of the event loop, after the chosen action ran.
    void contextMenuDidClose();
    /// The context rows when a menu is open, else the selection.
    QList<DocumentSchema*> selectedDocs() const;
    void clearContextRows() { m_contextDocs.reset(); }
    /// A context menu is open (its rows are the acting documents).
    bool hasContextRows() const { return m_contextDocs.has_value(); }

Q_SIGNALS:
    /// The selection was set on request: the table takes the focus and shows the row.
    void revealRow(int row);

private:
    void addObservers();
    void removeObservers();
    DocumentSchema* liveDocument(const QString& uid) const;

    QPointer<ObjectContext> m_moc;
    ZRState* m_state = nullptr;
    const bool m_leftSide;
    ZRDocumentListArrayController* m_array = nullptr;
    ZRDocumentListHost* m_host = nullptr;
    ZRDocumentListFilter* m_filter = nullptr;
    ZRTreeNodePtr m_node;
    QString m_lastSearch; ///< the text of the last search notice, when no host answers
    QString m_sortByField = QStringLiteral("date");
    bool m_sortAscending = false;
    std::optional<QList<DocumentSchema*>> m_contextDocs;
    QString m_retriedUid; ///< the uid whose request was repeated after switching to all documents
    std::vector<QVObserverToken> m_observers;
};
