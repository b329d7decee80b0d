// The rows of the document list: the documents of one context that match the list predicate, in
// the list's order, read from the store a page at a time. A refill forgets the pages, fetches the
// first one and counts the rows (unless that page is short: then it is the whole list); any other
// page is fetched when a row of it is first asked for, so a list of 100,000 documents costs one
// count and the pages the table shows. A page is read from where the one before it ends (by the
// sort keys, ties by uid), never by skipping rows; a page far from any read one starts at the keys
// of its row, read in one pass over the keys alone.
//
// The context's change sets of documents (and, for a sort by contact or category title, of those
// records) make the list due for a refill, which runs once in the next turn of the event loop
// however many saves came before it, and while saves keep coming at most every kRefillSpacing;
// code that asks for documents or rows (documentAt, rowOf, allDocuments) gets the refill first.
// A new search predicate refills in the next turn too, without spacing. Views see the rows change
// only through the model's reset.
//
// Orders the store cannot give (contact and category titles, compared the way the user's language
// sorts) are made in memory from one fetch of the listed documents' links; such a list is held
// whole. GUI thread (the thread of the main context) only.
#pragma once

#include "foundation/coalesced_call.h"
#include "store/object_array_model.h"
#include "store/object_context.h"
#include "store/predicate.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class DocumentSchema;

class ZRDocumentListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    /// DocumentRole gives the row's document as ManagedObject*.
    enum Roles { DocumentRole = Qt::UserRole + 1 };
    static constexpr int kPageSize = 128;
    static constexpr std::chrono::milliseconds kRefillSpacing { 250 };

    /// One column of a multi-column table: its header, what a row shows in it for a role, and
    /// the key a click on its header sorts by (empty: not sortable).
    struct Column {
        QString header;
        std::function<QVariant(const DocumentSchema&, int role)> value;
        QString sortKey;
    };

    explicit ZRDocumentListModel(ObjectContext* moc, QObject* parent = nullptr);
    ObjectContext* context() const { return m_moc; }

    /// The predicate in use. One the documents cannot be tested with is dropped with a warning
    /// for "(deleted_ <> TRUE)" alone, so the list shows every live document instead of failing.
    const Predicate& predicate() const { return m_predicate; }
    /// Sets the predicate and refills, now or (`refillNow` false) in the next turn of the event
    /// loop: keys typed into the search field in one turn then cost one refill, with the last
    /// text. Readers of documents or rows get the refill first either way.
    void setPredicate(const Predicate& predicate, bool refillNow = true);
    const QList<SortDescriptor>& sortDescriptors() const { return m_sorts; }
    /// Sets the order and refills (or leaves that to the next refill).
    void setSortDescriptors(const QList<SortDescriptor>& sorts, bool refillNow = true);
    /// Reads the first page and the row count again, forgetting the other pages (a model reset).
    void refill();
    /// Refills now when a change made the list due for one.
    void refillIfDue();
    /// Makes the list due for a refill, run as a save's is: at the next turn of the event loop,
    /// and at most once every kRefillSpacing while requests keep coming.
    void requestRefill();
    /// Whether a change made the list due for a refill that has not run yet.
    bool isRefillDue() const { return m_refillCall->isPending() || m_predicateCall->isPending(); }
    /// How many refills ran since the model was made.
    int refillCount() const { return m_refills; }

    /// The document of a row, fetching its page when needed; null outside the rows or when the
    /// fetch fails.
    DocumentSchema* documentAt(int row) const;
    /// The document of a row as the views know it (no refill first): for the views' own reads.
    DocumentSchema* shownDocumentAt(int row) const;
    /// The row of a listed document; -1 when the list does not hold it.
    int rowOf(const ManagedObject* document) const;
    /// Every listed document in order, read in one fetch (for the outputs, which work on the whole
    /// list); the pages are left as they are.
    QList<DocumentSchema*> allDocuments() const;
    /// The fetch of every listed document in the list's order (after a refill that is due), for
    /// readers in other contexts; none when the order is made in memory (allDocuments() holds the
    /// list then).
    std::optional<FetchRequest> listRequest() const;
    /// How many times allDocuments() fetched the whole list from the store since the model was made.
    int wholeListFetchCount() const { return m_wholeListFetches; }
    /// How many pages were fetched since the last refill.
    int fetchedPageCount() const { return int(m_pages.size()); }
    /// How many reads of the page boundaries ran since the last refill (each one pass over the keys).
    int boundaryReadCount() const { return m_boundaryReads; }
    /// Whether the order is made in memory (the store cannot sort by the key).
    bool sortsInMemory() const { return m_inMemory; }
    /// The keys sorted in memory, by the linked record's title.
    static bool isLinkedTitleKey(const QString& key);

    /// The columns of a table; none (the default) is one column of whole rows.
    void setColumns(QList<Column> columns);
    const QList<Column>& columns() const { return m_columns; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    /// Sorts by the column's key (a column without one changes nothing).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

Q_SIGNALS:
    /// After every refill (the model was reset).
    void didRefill();

private:
    void changesArrived(const ChangeSet& changes);
    /// The refill a change made due, from const readers (a refill is the model's own state).
    void refillIfDueFromReader() const { const_cast<ZRDocumentListModel*>(this)->refillIfDue(); }
    bool fetchPage(int page) const;
    std::optional<QVariantList> pageStart(int page) const;
    QVariantList keysOf(const ManagedObject& document) const;
    void fillInMemory();
    FetchRequest request() const;

    QPointer<ObjectContext> m_moc;
    Predicate m_predicate;
    QList<SortDescriptor> m_sorts;
    QList<SortDescriptor> m_order; ///< the sorts the store knows, ending in the uid
    int m_rows = 0;
    int m_refills = 0;
    QVCoalescedCall* m_refillCall = nullptr;
    /// The refill of a predicate set for the next turn: without spacing, the list follows typing.
    QVCoalescedCall* m_predicateCall = nullptr;
    mutable int m_boundaryReads = 0;
    mutable int m_wholeListFetches = 0;
    /// The keys of the last row of every page, once a page far from the read ones was asked for.
    mutable std::optional<std::vector<QVariantList>> m_pageEnds;
    bool m_inMemory = false;
    mutable QHash<int, std::vector<DocumentSchema*>> m_pages;
    QList<DocumentSchema*> m_all; ///< the whole list when sorted in memory
    QList<Column> m_columns;
};
