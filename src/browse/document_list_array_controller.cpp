#include "browse/document_list_array_controller.h"

#include "foundation/log.h"
#include "model/schema.h"

#include <algorithm>

ZRListPane zrListPaneFor(int selected, int listed)
{
    if (selected == 1)
        return ZRListPane::Detail;
    if (selected > 1 || listed > 0)
        return ZRListPane::Dashboard;
    return ZRListPane::Placeholder;
}

ZRDocumentListArrayController::ZRDocumentListArrayController(ObjectContext* moc, QObject* parent)
    : QObject(parent)
    , m_model(new ZRDocumentListModel(moc, this))
    , m_selection(new QItemSelectionModel(m_model, this))
{
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &ZRDocumentListArrayController::rememberSelection);
    m_restore
        = connect(m_model, &QAbstractItemModel::modelReset, this, &ZRDocumentListArrayController::restoreSelection);
    connect(
        m_selection, &QItemSelectionModel::selectionChanged, this, &ZRDocumentListArrayController::selectionChanged);
}

void ZRDocumentListArrayController::viewsAttached()
{
    // Receivers are called in the order they connected: this one comes last again.
    disconnect(m_restore);
    m_restore
        = connect(m_model, &QAbstractItemModel::modelReset, this, &ZRDocumentListArrayController::restoreSelection);
}

void ZRDocumentListArrayController::setFilterPredicate(const Predicate& predicate, bool refillNow)
{
    // The predicate's text may hold what the user searched for (an IBAN, an amount): not logged.
    m_model->setPredicate(predicate, refillNow);
    if (refillNow)
        log().trace(QStringLiteral("setFilterPredicate: %1 rows").arg(m_model->rowCount()));
}

void ZRDocumentListArrayController::setSortDescriptors(const QList<SortDescriptor>& sorts)
{
    m_model->setSortDescriptors(sorts);
}

void ZRDocumentListArrayController::rearrangeObjects()
{
    m_model->refill();
    log().info(QStringLiteral("rearrangeObjects: %1 rows").arg(m_model->rowCount()));
}

void ZRDocumentListArrayController::rememberSelection()
{
    // The rows before the reset: the documents the user sees selected.
    m_kept.clear();
    for (DocumentSchema* d : shownSelectedObjects())
        m_kept.append(d->objectId());
}

void ZRDocumentListArrayController::restoreSelection()
{
    // The reset emptied the selection model without a signal; the documents still listed are
    // selected again, then the pane follows once.
    QList<int> rows;
    if (ObjectContext* moc = m_model->context())
        for (const ObjectId& id : std::as_const(m_kept))
            if (const int row = m_model->rowOf(moc->existingObject(id)); row >= 0)
                rows.append(row);
    m_kept.clear();
    m_quiet = true;
    setSelectionIndexes(rows);
    m_quiet = false;
    updateSelection();
}

QList<DocumentSchema*> ZRDocumentListArrayController::selectedObjects() const
{
    m_model->refillIfDue();
    return shownSelectedObjects();
}

QList<DocumentSchema*> ZRDocumentListArrayController::shownSelectedObjects() const
{
    QList<DocumentSchema*> documents;
    for (int row : shownSelectionIndexes())
        if (DocumentSchema* d = m_model->shownDocumentAt(row))
            documents.append(d);
    return documents;
}

QList<int> ZRDocumentListArrayController::selectionIndexes() const
{
    m_model->refillIfDue();
    return shownSelectionIndexes();
}

QList<int> ZRDocumentListArrayController::shownSelectionIndexes() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_selection->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ZRDocumentListArrayController::setSelectedObjects(const QList<ManagedObject*>& documents)
{
    m_model->refillIfDue();
    QList<int> rows;
    for (ManagedObject* d : documents)
        if (const int row = m_model->rowOf(d); row >= 0)
            rows.append(row);
    setSelectionIndexes(rows);
}

void ZRDocumentListArrayController::setSelectionIndexes(const QList<int>& rows)
{
    // Rows of the list as its predicate now says (a search typed in this turn included).
    m_model->refillIfDue();
    QItemSelection selection;
    for (int row : rows)
        if (row >= 0 && row < m_model->rowCount())
            selection.select(m_model->index(row), m_model->index(row));
    const bool quiet = m_quiet;
    m_quiet = true;
    m_selection->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!rows.isEmpty() && rows.first() >= 0 && rows.first() < m_model->rowCount())
        m_selection->setCurrentIndex(m_model->index(rows.first()), QItemSelectionModel::NoUpdate);
    m_quiet = quiet;
    if (!m_quiet)
        showSelectedViewController();
}

void ZRDocumentListArrayController::selectionChanged()
{
    if (!m_quiet)
        showSelectedViewController();
}

QList<DocumentSchema*> ZRDocumentListArrayController::currentDocuments() const
{
    QList<DocumentSchema*> selected = selectedObjects();
    return selected.isEmpty() ? m_model->allDocuments() : selected;
}

ZRCurrentDocumentsQuery ZRDocumentListArrayController::currentDocumentsQuery() const
{
    const auto idsOf = [](const QList<DocumentSchema*>& documents) {
        QList<ObjectId> ids;
        ids.reserve(documents.size());
        for (const DocumentSchema* d : documents)
            ids.append(d->objectId());
        return ids;
    };
    ZRCurrentDocumentsQuery query;
    if (const QList<DocumentSchema*> selected = selectedObjects(); !selected.isEmpty())
        query.ids = idsOf(selected);
    else if (const std::optional<FetchRequest> request = m_model->listRequest(); request && m_model->rowCount() > 0)
        query.request = *request;
    else
        query.ids = idsOf(m_model->allDocuments());
    return query;
}

bool ZRDocumentListArrayController::hasCurrentDocuments() const
{
    // The refill's count says whether the list has rows: nothing is read for it.
    return m_selection->hasSelection() || m_model->rowCount() > 0;
}

void ZRDocumentListArrayController::updateSelection()
{
    if (m_selectFirstEntry && m_model->rowCount() > 0 && !m_selection->hasSelection())
        setSelectionIndexes({ 0 }); // decides the pane
    else
        showSelectedViewController();
}

void ZRDocumentListArrayController::showSelectedViewController()
{
    // The rows as shown: a refill that is due decides the pane again when it runs (and a refill
    // here would reset the model inside the selection's own change notice).
    const QList<int> rows = shownSelectionIndexes();
    m_pane = zrListPaneFor(int(rows.size()), m_model->rowCount());
    m_detail = m_pane == ZRListPane::Detail ? m_model->shownDocumentAt(rows.first()) : nullptr;
    Q_EMIT paneDecided(m_pane, m_detail, int(rows.size()));
}
