#include "browse/document_list_model.h"

#include "browse/document_list_predicate.h"
#include "browse/linked_titles.h"
#include "foundation/log.h"
#include "model/document_links.h"
#include "model/schema.h"
#include "store/keyset_predicate.h"
#include "store/store_value.h"

#include <QCollator>

#include <algorithm>

namespace {

const QString& documentEntity()
{
    static const QString name = QStringLiteral("DocumentSchema");
    return name;
}

bool absent(const QVariant& v) { return !v.isValid() || v.isNull(); }

/// The stored link and the entity of the record a linked-title key names.
std::pair<QString, QString> linkOfTitleKey(const QString& key)
{
    if (key == QLatin1String("qvContactTitle") || key == QLatin1String("qvContact.title"))
        return { QStringLiteral("contact"), QStringLiteral("ContactSchema") };
    if (key == QLatin1String("qvCategoryTitle") || key == QLatin1String("qvCategory.title"))
        return { QStringLiteral("category"), QStringLiteral("CategorySchema") };
    return {};
}

} // namespace

ZRDocumentListModel::ZRDocumentListModel(ObjectContext* moc, QObject* parent)
    : QAbstractItemModel(parent)
    , m_moc(moc)
    , m_predicate(zrNotDeletedPredicate())
    , m_refillCall(new QVCoalescedCall(
          kRefillSpacing, [this] { refill(); }, this))
    , m_predicateCall(new QVCoalescedCall(
          std::chrono::milliseconds(0), [this] { refill(); }, this))
{
    if (m_moc) {
        connect(m_moc, &ObjectContext::objectsDidChange, this, &ZRDocumentListModel::changesArrived);
        connect(m_moc, &ObjectContext::didSave, this, &ZRDocumentListModel::changesArrived);
        // The rows are the context's objects: they go with it, while views can still let go of them.
        connect(m_moc, &ObjectContext::willBeDestroyed, this, [this] {
            beginResetModel();
            m_pages.clear();
            m_pageEnds.reset();
            m_all.clear();
            m_rows = 0;
            m_refillCall->cancel();
            m_predicateCall->cancel();
            endResetModel();
        });
    }
}

bool ZRDocumentListModel::isLinkedTitleKey(const QString& key) { return !linkOfTitleKey(key).first.isEmpty(); }

void ZRDocumentListModel::setPredicate(const Predicate& predicate, bool refillNow)
{
    m_predicate = predicate.isEmpty() ? zrNotDeletedPredicate() : predicate;
    const EntityDescription* e = m_moc ? m_moc->model().entity(documentEntity()) : nullptr;
    StoreError error;
    if (e && !m_predicate.validate(*e, error)) {
        log().warn(QStringLiteral("setFilterPredicate: the documents cannot be tested with the list predicate: ")
            + error.description());
        m_predicate = zrNotDeletedPredicate();
    }
    if (refillNow)
        refill();
    else
        m_predicateCall->request();
}

void ZRDocumentListModel::setSortDescriptors(const QList<SortDescriptor>& sorts, bool refillNow)
{
    m_sorts = sorts;
    if (refillNow)
        refill();
}

FetchRequest ZRDocumentListModel::request() const
{
    FetchRequest r(documentEntity(), m_predicate);
    r.sortDescriptors = m_order;
    return r;
}

void ZRDocumentListModel::refill()
{
    // Not due any more before the reset: its receivers read the rows as they were.
    m_refillCall->cancel();
    m_predicateCall->cancel();
    beginResetModel();
    ++m_refills;
    m_pages.clear();
    m_pageEnds.reset();
    m_boundaryReads = 0;
    m_all.clear();
    m_rows = 0;
    m_inMemory
        = std::any_of(m_sorts.begin(), m_sorts.end(), [](const SortDescriptor& s) { return isLinkedTitleKey(s.key); });
    // The keys the store sorts by, then the uid, as the store breaks ties: an order in which every
    // row has one place, so a page can start where the one before it ended.
    m_order.clear();
    const EntityDescription* e = m_moc ? m_moc->model().entity(documentEntity()) : nullptr;
    for (const SortDescriptor& s : std::as_const(m_sorts))
        if (e && e->indexOf(s.key) >= 0)
            m_order.append(s);
    if (std::none_of(m_order.begin(), m_order.end(), [](const SortDescriptor& s) { return s.key == u"uid"; }))
        m_order.append({ QStringLiteral("uid"), true });
    if (m_moc) {
        if (m_inMemory) {
            fillInMemory();
        } else if (fetchPage(0) && m_pages[0].size() < size_t(kPageSize)) {
            // The first page is what the table paints first; a short one is the whole list, so
            // a list of a few rows (a search) runs its query once.
            m_rows = int(m_pages[0].size());
        } else {
            StoreError error;
            const auto counted = m_moc->count(request(), &error);
            if (counted)
                m_rows = int(std::min<qint64>(*counted, INT_MAX));
            else
                log().warn(QStringLiteral("Failed to fetch data: ") + error.description());
        }
    }
    endResetModel();
    Q_EMIT didRefill();
}

void ZRDocumentListModel::refillIfDue()
{
    if (isRefillDue())
        refill();
}

void ZRDocumentListModel::requestRefill() { m_refillCall->request(); }

void ZRDocumentListModel::fillInMemory()
{
    FetchRequest r(documentEntity(), m_predicate);
    QStringList links;
    QHash<QString, QHash<QString, QString>> titles; // link key → uid → title
    for (const SortDescriptor& s : std::as_const(m_sorts)) {
        const auto [link, entity] = linkOfTitleKey(s.key);
        if (link.isEmpty() || titles.contains(link))
            continue;
        links.append(link);
        FetchRequest linked(entity, zrNotDeletedPredicate());
        linked.propertiesToFetch = { QStringLiteral("uid"), QStringLiteral("title") };
        QHash<QString, QString>& map = titles[link];
        if (const auto records = m_moc->fetch(linked))
            for (ManagedObject* o : *records)
                map.insert(o->textValue(QStringLiteral("uid")), o->textValue(QStringLiteral("title")));
    }
    r.propertiesToFetch = links;
    for (const SortDescriptor& s : std::as_const(m_sorts))
        if (!isLinkedTitleKey(s.key))
            r.propertiesToFetch.append(s.key);
    StoreError error;
    const auto fetched = m_moc->fetch(r, &error);
    if (!fetched) {
        log().warn(QStringLiteral("Failed to fetch data: ") + error.description());
        return;
    }
    const EntityDescription* e = m_moc->model().entity(documentEntity());
    // Each document's sort values once, then a sort with the uid as the last key.
    struct Keyed {
        DocumentSchema* document;
        QVariantList keys;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(fetched->size()));
    for (ManagedObject* o : *fetched) {
        auto* d = dynamic_cast<DocumentSchema*>(o);
        if (!d)
            continue;
        Keyed k { d, {} };
        for (const SortDescriptor& s : std::as_const(m_sorts)) {
            const QString link = linkOfTitleKey(s.key).first;
            if (!link.isEmpty()) {
                const QString title = titles[link].value(o->textValue(link));
                k.keys.append(title.isEmpty() ? QVariant() : QVariant(title));
            } else {
                k.keys.append(o->value(s.key));
            }
        }
        keyed.push_back(std::move(k));
    }
    // Titles in the order of the user's language (accented letters beside their base letters).
    const QCollator collator;
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        for (int i = 0; i < m_sorts.size(); ++i) {
            const QVariant& va = a.keys[i];
            const QVariant& vb = b.keys[i];
            int c = 0;
            if (absent(va) || absent(vb)) {
                c = absent(va) == absent(vb) ? 0 : (absent(va) ? -1 : 1);
            } else if (isLinkedTitleKey(m_sorts[i].key)) {
                c = collator.compare(va.toString(), vb.toString());
            } else if (const int at = e ? e->indexOf(m_sorts[i].key) : -1; at >= 0) {
                c = storevalue::compare(va, vb, e->attribute(at).kind);
            }
            if (c != 0)
                return m_sorts[i].ascending ? c < 0 : c > 0;
        }
        // Ties by uid, as the store orders them, so a save never moves a row.
        return a.document->uid().toUtf8() < b.document->uid().toUtf8();
    });
    m_all.reserve(qsizetype(keyed.size()));
    for (const Keyed& k : keyed)
        m_all.append(k.document);
    m_rows = int(m_all.size());
}

void ZRDocumentListModel::changesArrived(const ChangeSet& changes)
{
    auto touches = [&](const QString& entity) {
        auto in = [&](const auto& list) {
            return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry.entityName == entity; });
        };
        return in(changes.inserted) || in(changes.updated) || in(changes.deleted);
    };
    if (!touches(documentEntity())
        && !(m_inMemory && (touches(QStringLiteral("ContactSchema")) || touches(QStringLiteral("CategorySchema")))))
        return;
    // An import saves once per document, and a records file thousands of times: the notices up to
    // the next turn, and those that keep coming after it, are answered by few refills.
    m_refillCall->request();
}

QVariantList ZRDocumentListModel::keysOf(const ManagedObject& document) const
{
    QVariantList keys;
    keys.reserve(m_order.size());
    for (const SortDescriptor& s : std::as_const(m_order))
        keys.append(document.value(s.key));
    return keys;
}

std::optional<QVariantList> ZRDocumentListModel::pageStart(int page) const
{
    // Right after a read page: its last row. Elsewhere (a jump down the list): the page ends,
    // read once per refill in one pass over the sort keys, without making objects.
    if (const auto before = m_pages.constFind(page - 1);
        before != m_pages.cend() && before->size() == size_t(kPageSize))
        return keysOf(*before->back());
    if (!m_pageEnds) {
        FetchRequest r = request();
        for (const SortDescriptor& s : std::as_const(m_order))
            r.propertiesToFetch.append(s.key);
        StoreError error;
        ++m_boundaryReads;
        auto keys = m_moc->fetchValues(r, &error);
        if (!keys) {
            log().warn(QStringLiteral("Failed to fetch data: ") + error.description());
            return std::nullopt;
        }
        std::vector<QVariantList> ends;
        ends.reserve(keys->size() / size_t(kPageSize) + 1);
        for (size_t row = size_t(kPageSize) - 1; row < keys->size(); row += size_t(kPageSize))
            ends.push_back(std::move((*keys)[row]));
        m_pageEnds = std::move(ends);
    }
    if (size_t(page - 1) >= m_pageEnds->size())
        return std::nullopt;
    return (*m_pageEnds)[size_t(page - 1)];
}

bool ZRDocumentListModel::fetchPage(int page) const
{
    if (!m_moc)
        return false;
    QList<Predicate> parts { m_predicate };
    if (page > 0) {
        const std::optional<QVariantList> start = pageStart(page);
        if (!start)
            return false;
        parts.clear();
        for (const Predicate& segment : keysetSegmentsAfter(m_order, *start))
            parts.append(m_predicate && segment);
    }
    std::vector<DocumentSchema*> rows;
    rows.reserve(size_t(kPageSize));
    for (const Predicate& part : std::as_const(parts)) {
        if (rows.size() >= size_t(kPageSize))
            break;
        FetchRequest r = request();
        r.predicate = part;
        r.fetchLimit = kPageSize - int(rows.size());
        StoreError error;
        const auto fetched = m_moc->fetch(r, &error);
        if (!fetched) {
            log().warn(QStringLiteral("Failed to fetch data: ") + error.description());
            return false;
        }
        for (ManagedObject* o : *fetched)
            rows.push_back(static_cast<DocumentSchema*>(o));
    }
    // The cells show the rows' contact titles, a table their category titles too: one read each
    // for the page rather than one per row as it is drawn.
    if (ZRLinkedTitles* titles = ZRLinkedTitles::of(m_moc.data())) {
        QStringList contacts, categories;
        for (const DocumentSchema* d : rows) {
            contacts.append(d->contact());
            categories.append(d->category());
        }
        titles->prefetch(contacts, categories);
    }
    m_pages[page] = std::move(rows);
    return true;
}

DocumentSchema* ZRDocumentListModel::documentAt(int row) const
{
    refillIfDueFromReader();
    return shownDocumentAt(row);
}

DocumentSchema* ZRDocumentListModel::shownDocumentAt(int row) const
{
    // Without the context its objects are gone too (also while it announces its destruction).
    if (row < 0 || row >= m_rows || !m_moc)
        return nullptr;
    if (m_inMemory)
        return m_all.value(row);
    const int page = row / kPageSize;
    auto it = m_pages.constFind(page);
    if (it == m_pages.cend()) {
        if (!fetchPage(page))
            return nullptr;
        it = m_pages.constFind(page);
    }
    const size_t at = size_t(row % kPageSize);
    // A page shorter than the count says (the store changed and its notice is still on the way).
    return at < it->size() ? (*it)[at] : nullptr;
}

int ZRDocumentListModel::rowOf(const ManagedObject* document) const
{
    refillIfDueFromReader();
    if (!document || !m_moc || document->context() != m_moc.data() || document->isDeleted()
        || !dynamic_cast<const DocumentSchema*>(document) || !m_predicate.evaluate(*document))
        return -1;
    if (m_inMemory)
        return int(m_all.indexOf(const_cast<DocumentSchema*>(static_cast<const DocumentSchema*>(document))));
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        const auto found = std::find(it->begin(), it->end(), document);
        if (found != it->end())
            return it.key() * kPageSize + int(found - it->begin());
    }
    // Not among the fetched pages: its row is the number of listed rows that sort before it.
    FetchRequest r(documentEntity(), m_predicate && keysetPredicate(m_order, keysOf(*document), false));
    const auto counted = m_moc->count(r);
    if (!counted || *counted >= m_rows)
        return -1;
    return int(*counted);
}

QList<DocumentSchema*> ZRDocumentListModel::allDocuments() const
{
    refillIfDueFromReader();
    if (m_inMemory)
        return m_all;
    if (!m_moc || m_rows == 0)
        return {};
    ++m_wholeListFetches;
    StoreError error;
    const auto fetched = m_moc->fetch(request(), &error);
    if (!fetched) {
        log().warn(QStringLiteral("Failed to fetch data: ") + error.description());
        return {};
    }
    QList<DocumentSchema*> all;
    all.reserve(fetched->size());
    for (ManagedObject* o : *fetched)
        all.append(static_cast<DocumentSchema*>(o));
    return all;
}

std::optional<FetchRequest> ZRDocumentListModel::listRequest() const
{
    refillIfDueFromReader();
    if (m_inMemory)
        return std::nullopt;
    return request();
}

int ZRDocumentListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int ZRDocumentListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : std::max<int>(1, int(m_columns.size()));
}

QModelIndex ZRDocumentListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= m_rows || column < 0 || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex ZRDocumentListModel::parent(const QModelIndex&) const { return QModelIndex(); }

QModelIndex ZRDocumentListModel::sibling(int row, int column, const QModelIndex&) const { return index(row, column); }

void ZRDocumentListModel::setColumns(QList<Column> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    endResetModel();
}

QVariant ZRDocumentListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_columns.size())
        return QAbstractItemModel::headerData(section, orientation, role);
    return m_columns[section].header;
}

void ZRDocumentListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_columns.size() || m_columns[column].sortKey.isEmpty())
        return;
    setSortDescriptors({ { m_columns[column].sortKey, order == Qt::AscendingOrder } });
}

QVariant ZRDocumentListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || index.parent().isValid())
        return QVariant();
    // The rows as the views know them: a refill that is due reaches them through its reset.
    DocumentSchema* d = shownDocumentAt(index.row());
    if (!d)
        return QVariant();
    if (role == DocumentRole)
        return QVariant::fromValue(static_cast<ManagedObject*>(d));
    if (index.column() < m_columns.size())
        return m_columns[index.column()].value ? m_columns[index.column()].value(*d, role) : QVariant();
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const QString contact = zrListContactTitle(*d);
        return contact.isEmpty() ? d->textValue(QStringLiteral("title")) : contact;
    }
    return QVariant();
}

Qt::ItemFlags ZRDocumentListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
