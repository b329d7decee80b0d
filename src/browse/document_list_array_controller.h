// The documents of the document list and their selection, and what the right pane of the library
// window shows for it: one document's detail, the totals of several or of all listed documents, or
// the placeholder of an empty list. Every change of the selection, by the user or by code, and
// every refill of the rows decides the pane again. A refill keeps the selected documents that are
// still listed. GUI thread only.
#pragma once

#include "browse/document_list_model.h"

#include <QItemSelectionModel>
#include <QList>
#include <QObject>

class DocumentSchema;

/// Which documents currentDocuments() answers, without reading them: these ids in this order, or
/// else every document the request fetches, in its order.
struct ZRCurrentDocumentsQuery {
    std::optional<QList<ObjectId>> ids;
    FetchRequest request;
};

/// What the right pane shows.
enum class ZRListPane {
    Detail, ///< exactly one document selected
    Dashboard, ///< several selected, or none selected in a list with rows
    Placeholder, ///< none selected and nothing listed
};

/// The pane for a number of selected and of listed documents.
ZRListPane zrListPaneFor(int selected, int listed);

class ZRDocumentListArrayController : public QObject {
    Q_OBJECT
public:
    explicit ZRDocumentListArrayController(ObjectContext* moc, QObject* parent = nullptr);

    ZRDocumentListModel* model() const { return m_model; }
    QItemSelectionModel* selectionModel() const { return m_selection; }
    /// Call after an item view got the model and the selection model: a view empties the
    /// selection when the model resets, so the selection is restored after the views' turn.
    void viewsAttached();

    /// Refilters with the predicate, now or in the next turn (see ZRDocumentListModel::setPredicate),
    /// then updateSelection.
    void setFilterPredicate(const Predicate& predicate, bool refillNow = true);
    void setSortDescriptors(const QList<SortDescriptor>& sorts);
    /// Reads the rows again, then selects the first one when asked to (see selectFirstEntry) and
    /// decides the pane.
    void rearrangeObjects();
    /// The same read; named for the callers that want the newest records.
    void fetch() { rearrangeObjects(); }

    /// When set, the first row is selected whenever the list has rows and nothing is selected.
    bool selectFirstEntry() const { return m_selectFirstEntry; }
    void setSelectFirstEntry(bool select) { m_selectFirstEntry = select; }

    /// The selected documents in row order (after a refill that is due).
    QList<DocumentSchema*> selectedObjects() const;
    /// The selected documents as the views show them now, before a refill that is due: for checks
    /// that run on every save and must not cost a refill each.
    QList<DocumentSchema*> shownSelectedObjects() const;
    /// Selects exactly the listed ones among `documents` (the others are left out).
    void setSelectedObjects(const QList<ManagedObject*>& documents);
    /// Selects exactly these rows (those outside the list are left out).
    void setSelectionIndexes(const QList<int>& rows);
    QList<int> selectionIndexes() const;

    /// The documents the outputs work on: the selected ones, or every listed one when none is.
    QList<DocumentSchema*> currentDocuments() const;
    /// The same as a query another context can run: the selected documents' ids, or the list's
    /// fetch (a list ordered in memory is held whole and answers its ids). Reads no unselected
    /// document of a list the store orders.
    ZRCurrentDocumentsQuery currentDocumentsQuery() const;
    /// Whether currentDocuments() has any, without reading them: a selection or a listed row.
    bool hasCurrentDocuments() const;

    /// Applies selectFirstEntry, then decides the pane.
    void updateSelection();
    /// Decides the pane now and announces it.
    void showSelectedViewController();
    ZRListPane pane() const { return m_pane; }
    /// The document of the detail pane; null unless the pane is Detail.
    DocumentSchema* detailDocument() const { return m_detail; }

Q_SIGNALS:
    /// The pane decision, after each one (also when unchanged): the pane, the one document for
    /// Detail (null otherwise) and the number of selected documents.
    void paneDecided(ZRListPane pane, DocumentSchema* document, int selectedCount);

private:
    void selectionChanged();
    QList<int> shownSelectionIndexes() const;
    void rememberSelection();
    void restoreSelection();

    ZRDocumentListModel* m_model = nullptr;
    QItemSelectionModel* m_selection = nullptr;
    QList<ObjectId> m_kept; ///< the selection across a refill
    QMetaObject::Connection m_restore;
    bool m_selectFirstEntry = false;
    bool m_quiet = false; ///< selection changes made here decide the pane once, at the end
    ZRListPane m_pane = ZRListPane::Placeholder;
    DocumentSchema* m_detail = nullptr;
};
