/*
 * Joins the shown node, the search text and the filter bar into one predicate and hands it to the
 * array controller, which owns rows and selection. The observers exist only while a node is shown:
 * setRepresentedObject drops them, sets up the new state, adds them again and then filters once.
 * The view, tree and search notices end in predicateDidChange, which compares before it filters. A
 * selection request that misses travels through the notification center a second time after a
 * switch to the "all" node. While a context menu is open, its rows stand in for the selection.
 */
#include "browse/document_list_controller.h"

#include "browse/document_list_predicate.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "library/library_modules.h"
#include "library/quorvel_library.h"
#include "model/schema.h"

#include <QMetaObject>
#include <QSettings>

ZRDocumentListController::ZRDocumentListController(ObjectContext* moc, ZRState* state, bool leftSide, QObject* parent)
    : QObject(parent)
    , m_moc(moc)
    , m_state(state)
    , m_leftSide(leftSide)
    , m_array(new ZRDocumentListArrayController(moc, this))
{
    if (m_leftSide)
        readSortDefaults();
}

ZRDocumentListController::~ZRDocumentListController() { removeObservers(); }

// ---- the list predicate ----------------------------------------------------------

Predicate ZRDocumentListController::predicate() const
{
    const std::optional<Predicate> node = m_node ? m_node->predicate() : std::nullopt;
    // The host's live text wins over the remembered notice text, so m_lastSearch counts only for a
    // list without a host.
    const QString search = m_host ? m_host->searchString() : m_lastSearch;
    return zrDocumentListPredicate(
        node, zrDocumentSearchPredicate(m_moc, search), m_filter ? m_filter->filterPredicate() : std::nullopt);
}

void ZRDocumentListController::predicateDidChange(bool refillNow)
{
    Predicate next = predicate();
    // The refresh notices come after every save (an import's, a sync round's): with the predicate
    // unchanged only the saves changed the rows, so the list refills as it does for them, once
    // for the whole burst, instead of once per notice.
    if (next == m_array->model()->predicate()) {
        m_array->model()->requestRefill();
        return;
    }
    m_array->setFilterPredicate(next, refillNow);
}

// ---- showing a node --------------------------------------------------------------

void ZRDocumentListController::setRepresentedObject(const ZRTreeNodePtr& node)
{
    // An equal node leaves the observers, the search text and the selection flag alone, and m_node
    // keeps the object it already held.
    if (node && m_node && node->isEqual(*m_node)) {
        if (node->predicate() == m_node->predicate())
            m_array->rearrangeObjects();
        return;
    }
    // Taken before m_node is replaced, because the end of this method compares it with the new
    // uid.
    const std::optional<QString> previousUid = m_node ? std::optional<QString>(m_node->uid()) : std::nullopt;
    // With the observers gone, a notice posted during the switch cannot filter with a half-changed
    // mix of old node and new search.
    if (m_node)
        removeObservers();
    if (m_state)
        m_state->setCurrentTreeNodeUid(node ? node->uid() : QString());
    m_node = node;
    if (m_filter)
        m_filter->showNode(node);
    // Without a node the observers stay off and the array controller keeps its last predicate.
    if (!node)
        return;
    log().info(QStringLiteral("Showing %1").arg(node->uid()));
    const bool selectFirst
        = node->uid() == QLatin1String("filter/inbox") || node->uid() == QLatin1String("filter/recent");
    // Must precede the filtering below: the model's reset ends in updateSelection, which reads
    // this flag to decide whether row 0 gets selected.
    m_array->setSelectFirstEntry(selectFirst);
    // One refill for the new order, predicate and cleared search together.
    const bool clearSearch = m_host && !m_host->modifierKeysHeld() && !m_host->searchString().isEmpty();
    if (!m_host || !m_host->modifierKeysHeld())
        m_lastSearch.clear();
    if (m_leftSide)
        m_array->model()->setSortDescriptors(sortDescriptors(), false);
    if (clearSearch)
        m_host->setSearchString(QString()); // its notice arrives before the observers: refilter below
    addObservers();
    // Called directly rather than through predicateDidChange, which would merely request a later
    // refill if the new node's predicate equals the current one.
    m_array->setFilterPredicate(predicate());
    // The refill has already reselected the documents that are still listed, so a different uid
    // needs this explicit clearing. Going from "all" to "filter/inbox" skips it: a selected
    // document that the inbox also lists stays selected, otherwise the first row is taken.
    if ((!previousUid || *previousUid != node->uid()) && !selectFirst)
        m_array->setSelectionIndexes({});
}

void ZRDocumentListController::addObservers()
{
    QVNotificationCenter& center = QVNotificationCenter::defaultCenter();
    QPointer<ZRDocumentListController> self(this);
    // Every poster of these notices posts on the GUI thread.
    auto observe = [&](const QString& name, std::function<void(const QVNotification&)> handler) {
        // The handler holds a plain this, so it runs only after the guarded pointer shows that the
        // controller still exists. The token must be kept, since dropping it is how
        // removeObservers ends the observation.
        m_observers.push_back(center.addObserver(name, [self, handler](const QVNotification& n) {
            if (self)
                handler(n);
        }));
    };
    observe(NOTIFICATION_shouldUpdateView(), [this](const QVNotification&) { predicateDidChange(); });
    observe(NOTIFICATION_shouldUpdateTree(), [this](const QVNotification&) { predicateDidChange(); });
    observe(NOTIFICATION_didChangeSearchString(), [this](const QVNotification& n) {
        // The filter bar posts the same notice with its button: only the field's text is a search.
        if (n.object.typeId() == QMetaType::QString)
            m_lastSearch = n.object.toString();
        // Every key typed changes the search: keys that arrive in one turn refill the list once.
        predicateDidChange(false);
    });
    observe(
        NOTIFICATION_shouldSelectDocumentByUID(), [this](const QVNotification& n) { selectDocumentByUid(n.object); });
}

void ZRDocumentListController::removeObservers() { m_observers.clear(); }

// ---- sort order ------------------------------------------------------------------

void ZRDocumentListController::readSortDefaults()
{
    QSettings settings;
    m_sortByField = settings.value(sortByFieldKey()).toString();
    // A missing and an empty setting both become "date"; any other stored text is used as it
    // stands, including the dotted keys isSortActionOn knows.
    if (m_sortByField.isEmpty())
        m_sortByField = QStringLiteral("date");
    m_sortAscending = settings.value(sortAscendingKey(), false).toBool();
    m_array->setSortDescriptors(sortDescriptors());
}

QList<SortDescriptor> ZRDocumentListController::sortDescriptors() const
{
    // Contact and category titles are compared as the user's language sorts (the model does so for
    // these keys); the other keys in the store's order.
    return { SortDescriptor { m_sortByField, m_sortAscending } };
}

void ZRDocumentListController::setSortByField(const QString& key)
{
    // The key is stored unchecked, and an empty one would read back as "date" at the next
    // readSortDefaults.
    QSettings().setValue(sortByFieldKey(), key);
    m_sortByField = key;
    m_array->setSortDescriptors(sortDescriptors());
}

void ZRDocumentListController::setSortAscending(bool ascending)
{
    QSettings().setValue(sortAscendingKey(), ascending);
    m_sortAscending = ascending;
    m_array->setSortDescriptors(sortDescriptors());
}

QString ZRDocumentListController::sortKeyOf(SortAction action)
{
    // These strings also go into the settings, so renaming one orphans the stored choice. Leaving
    // out a default case lets the compiler warn about an action added without a key.
    switch (action) {
    case SortAction::Date:
        return QStringLiteral("date");
    case SortAction::PaymentDate:
        return QStringLiteral("paymentDate");
    case SortAction::Gross:
        return QStringLiteral("gross");
    case SortAction::Currency:
        return QStringLiteral("currencyCode");
    case SortAction::Provider:
        return QStringLiteral("qvContactTitle");
    case SortAction::Category:
        return QStringLiteral("qvCategoryTitle");
    case SortAction::Updated:
        return QStringLiteral("dateUpdated");
    case SortAction::Ascending:
    case SortAction::Descending:
        break;
    }
    return QString();
}

void ZRDocumentListController::doSort(SortAction action)
{
    // The directions are taken first because sortKeyOf answers an empty string for them, which
    // would otherwise be stored as the sort key.
    if (action == SortAction::Ascending || action == SortAction::Descending)
        setSortAscending(action == SortAction::Ascending);
    else
        setSortByField(sortKeyOf(action));
}

bool ZRDocumentListController::isSortActionOn(SortAction action) const
{
    // Key and direction are judged separately, so two items can show as chosen: "gross" with
    // m_sortAscending true turns on both Gross and Ascending.
    switch (action) {
    case SortAction::Ascending:
        return m_sortAscending;
    case SortAction::Descending:
        return !m_sortAscending;
    case SortAction::Provider:
        // The dotted form can come from the settings, and readSortDefaults does not rewrite it.
        return m_sortByField == sortKeyOf(action) || m_sortByField == QLatin1String("qvContact.title");
    case SortAction::Category:
        return m_sortByField == sortKeyOf(action) || m_sortByField == QLatin1String("qvCategory.title");
    default:
        return m_sortByField == sortKeyOf(action);
    }
}

// ---- selecting on request ----------------------------------------------------------

DocumentSchema* ZRDocumentListController::liveDocument(const QString& uid) const
{
    // The guarded pointer turns null once the context is destroyed, even if this controller lives
    // on.
    if (!m_moc)
        return nullptr;
    FetchRequest request(QStringLiteral("DocumentSchema"),
        Predicate::all({ Predicate::notEqual(QStringLiteral("deleted_"), true),
            Predicate::notEqual(QStringLiteral("archived"), true), Predicate::equal(QStringLiteral("uid"), uid) }));
    request.fetchLimit = 1;
    const auto found = m_moc->fetch(request);
    // A failed fetch and an empty result both answer null, so callers need just one check.
    return found && !found->isEmpty() ? dynamic_cast<DocumentSchema*>(found->first()) : nullptr;
}

void ZRDocumentListController::selectDocumentByUid(const QVariant& object)
{
    if (object.typeId() != QMetaType::QString)
        return;
    const QString uid = object.toString();
    DocumentSchema* document = liveDocument(uid);
    if (!document)
        return;
    // Reads the rows anew first, so that a document saved a moment ago can be found by rowOf.
    m_array->fetch();
    const int row = m_array->model()->rowOf(document);
    if (row >= 0) {
        // Forgetting the mark lets a later request for the same uid switch to all documents again.
        m_retriedUid.clear();
        m_array->setSelectedObjects({ document });
        Q_EMIT revealRow(row);
        return;
    }
    if (m_retriedUid == uid) {
        // Shown all documents and still not listed: the filter bar hides it.
        m_retriedUid.clear();
        log().info(QStringLiteral("Not selecting %1: not listed under all documents").arg(uid));
        return;
    }
    // Set before posting, because the repeated request recognises itself by it. For a uid that
    // stays unlisted, the first pass stores it and switches; the second finds it equal and stops,
    // which prevents an endless loop.
    m_retriedUid = uid;
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectTreeNode(), QStringLiteral("all"));
    // Once the sidebar has switched, the list of all documents gets the same request.
    QMetaObject::invokeMethod(
        this, [uid] { QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectDocumentByUID(), uid); },
        Qt::QueuedConnection);
}

void ZRDocumentListController::followImport(const QString& uid, const QDateTime& sessionDate, bool fromWatchedFolder)
{
    if (fromWatchedFolder || uid.isEmpty())
        return;
    // Asked on every imported document: the selection as shown, without the refill that is due.
    const QList<DocumentSchema*> selected = m_array->shownSelectedObjects();
    // The first selected row stands for the whole selection. In a batch of ten, the first arrival
    // is selected and carries the session date, so the other nine leave the selection alone while
    // it stays selected.
    if (!selected.isEmpty() && selected.first()->importGroupDate() == sessionDate)
        return;
    // Setting the selection runs a refill that is due, so the new document can already have a row;
    // unlike selectDocumentByUid, this never switches the node.
    if (DocumentSchema* document = liveDocument(uid))
        m_array->setSelectedObjects({ document });
}

// ---- context rows -----------------------------------------------------------------

QList<DocumentSchema*> ZRDocumentListController::openContextMenuAtRow(int row)
{
    QList<DocumentSchema*> rows;
    if (row >= 0 && row < m_array->model()->rowCount()) {
        // A click inside a multiple selection acts on all of it: with rows 2, 3 and 5 selected,
        // row 3 gives three documents and row 4 just its own.
        if (m_array->selectionIndexes().contains(row))
            rows = m_array->selectedObjects();
        else if (DocumentSchema* d = m_array->model()->documentAt(row))
            rows = { d };
    }
    // An empty list is stored too: a menu opened below the last row then acts on nothing instead
    // of falling back to the selection.
    m_contextDocs = rows;
    return rows;
}

void ZRDocumentListController::contextMenuDidClose()
{
    QPointer<ZRDocumentListController> self(this);
    // Queued because an immediate reset would make selectedDocs answer the selection to an action
    // that runs after the menu has closed.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->m_contextDocs.reset();
        },
        Qt::QueuedConnection);
}

QList<DocumentSchema*> ZRDocumentListController::selectedDocs() const
{
    // Tests whether context rows are set, not whether they hold documents, so an empty set still
    // hides the selection.
    return m_contextDocs ? *m_contextDocs : m_array->selectedObjects();
}
