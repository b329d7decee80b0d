/*
 * Lets the user show, hide and reorder columns in a two-column table with a check box and a title
 * per row. The table model does not change its list on user input: a click or a drop only emits a
 * request, and the controller builds a new list from it. Every list then goes through setContent,
 * which stores it, hands it to the model and announces it. The first list after
 * setRepresentedObject is loaded silently, so listeners hear of later changes only.
 */
#include "ui/export/columns_config_view_controller.h"

#include "analysis/value_context.h"
#include "foundation/log.h"
#include "library/quorvel_library.h"
#include "ui/toolkit/localize.h"
#include "zimkit/json.h"

#include <QHeaderView>
#include <QMimeData>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kHidden = QStringLiteral("hidden");
const QString kTitle = QStringLiteral("title");

} // namespace

QString zrColumnsDragType() { return QStringLiteral("de.vantrel.quorvel.internal.columns"); }

ZRColumnsTableModel::ZRColumnsTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// Rows are compared by id, position by position. Going from ids a, b, c to a, c, b differs at
// index 1 and resets the model, while hiding b leaves all ids in place and only sends dataChanged.
void ZRColumnsTableModel::setList(const ZRColumnList& list)
{
    // A changed flag or title keeps the rows (and the view's current row); a new order resets.
    bool sameRows = list.size() == m_list.size();
    // Testing sameRows first keeps the loop from reading past the end of the old list when the
    // sizes differ, and stops it at the first mismatch.
    for (qsizetype i = 0; sameRows && i < list.size(); ++i)
        sameRows = list.at(i).toMap().value(QStringLiteral("id")) == m_list.at(i).toMap().value(QStringLiteral("id"));
    if (sameRows) {
        m_list = list;
        // With no rows the bottom-right index would be built from row -1 and be invalid.
        if (!m_list.isEmpty())
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    m_list = list;
    endResetModel();
}

int ZRColumnsTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_list.size()); }

int ZRColumnsTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant ZRColumnsTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const ZRColumnRecord record = m_list.at(index.row()).toMap();
    // The box shows the opposite of the stored flag. A record without the flag reads as false and
    // so appears checked.
    if (index.column() == 0 && role == Qt::CheckStateRole)
        return record.value(kHidden).toBool() ? Qt::Unchecked : Qt::Checked;
    if (index.column() == 1 && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
        return record.value(kTitle).toString();
    return {};
}

// Returns true once the request is emitted. The controller's slot runs directly within the emit,
// so its new list has already come back through setList by then.
bool ZRColumnsTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || index.column() != 0 || role != Qt::CheckStateRole)
        return false;
    Q_EMIT hiddenRequested(index.row(), value.value<Qt::CheckState>() != Qt::Checked);
    return true;
}

QVariant ZRColumnsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == 0 ? localizedText(QStringLiteral("Show")) : localizedText(QStringLiteral("Column"));
}

// For a drop between rows the view asks for the flags of the invalid root index, hence the drop
// flag there and its absence on the rows.
Qt::ItemFlags ZRColumnsTableModel::flags(const QModelIndex& index) const
{
    // Only the gaps between rows take a drop.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (index.column() == 0)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QStringList ZRColumnsTableModel::mimeTypes() const { return { zrColumnsDragType() }; }

// The view passes one index per cell, so a selected row arrives twice and is stored once: cells
// (2,0) and (2,1) give the payload [2]. Returning null for an empty list means there is nothing to
// drag.
QMimeData* ZRColumnsTableModel::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && !rows.contains(index.row()))
            rows.append(index.row());
    if (rows.isEmpty())
        return nullptr;
    std::sort(rows.begin(), rows.end());
    QVariantList list;
    for (int row : rows)
        list.append(row);
    auto* mime = new QMimeData();
    mime->setData(zrColumnsDragType(), toJSONData(QVariant(list)));
    return mime;
}

// The row is a gap, not an existing row, so rowCount() is allowed and means after the last one. A
// drop outside the gaps arrives with row -1 and is refused.
bool ZRColumnsTableModel::canDropMimeData(
    const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const
{
    Q_UNUSED(column)
    return data && data->hasFormat(zrColumnsDragType()) && action == Qt::CopyAction && !parent.isValid() && row >= 0
        && row <= rowCount();
}

bool ZRColumnsTableModel::dropMimeData(
    const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // A payload that does not parse, or is not an array, becomes an empty list and is rejected
    // below.
    const std::optional<JsonValue> rows = fromJSON(QByteArrayView(data->data(zrColumnsDragType())));
    const QVariantList list = rows && rows->isArray() ? rows->toVariant().toList() : QVariantList();
    // One row moves per drag: the first of those dragged.
    if (list.isEmpty())
        return false;
    const int source = list.first().toInt();
    if (source < 0 || source >= rowCount())
        return false;
    // The gap is passed on as counted before the move. Dragging the first row below the third
    // sends source 0 and destination 3.
    Q_EMIT moveRequested(source, row);
    return true;
}

ZRColumnsConfigViewController::ZRColumnsConfigViewController(ZRQuorvelLibrary* library, QObject* parent)
    : ZRViewController(library, parent)
    , m_model(new ZRColumnsTableModel(this))
{
    connect(m_model, &ZRColumnsTableModel::moveRequested, this,
        [this](int source, int destination) { reArrange(m_content, source, destination); });
    // Maps inside a QVariantList cannot be edited in place, so the record is taken out, changed
    // and put back. The row was checked by the model, whose list is the same as m_content.
    connect(m_model, &ZRColumnsTableModel::hiddenRequested, this, [this](int row, bool hidden) {
        ZRColumnList list = m_content;
        ZRColumnRecord record = list.at(row).toMap();
        record.insert(kHidden, hidden);
        list[row] = record;
        setContent(list);
    });
}

// Without a library the defaults are built with the fallback currency code.
void ZRColumnsConfigViewController::setColumns(const std::optional<JsonValue>& stored)
{
    ZRQuorvelLibrary* own = library();
    const ZRColumnList defaults
        = own ? ZRColumns::defaultColumns(*own) : ZRColumns::defaultColumns({}, zrFallbackCurrencyCode());
    setRepresentedObject(ZRColumns::effectiveColumns(stored, defaults));
}

void ZRColumnsConfigViewController::setRepresentedObject(const QVariant& object)
{
    ZRViewController::setRepresentedObject(object);
    // Must be cleared before setContent, or loading a configuration would be announced as a change
    // to it.
    m_initialized = false;
    setContent(object.toList());
}

void ZRColumnsConfigViewController::setContent(const ZRColumnList& list)
{
    m_content = list;
    m_model->setList(list);
    // No comparison is made, so once initialized even an identical list is announced.
    if (m_initialized)
        Q_EMIT didChangeColConfig(m_content);
    m_initialized = true;
}

std::optional<ZRColumnRecord> ZRColumnsConfigViewController::getContentAt(int index) const
{
    if (index < 0 || index >= m_content.size()) {
        log().warn(QStringLiteral("Object missing %1").arg(index));
        return std::nullopt;
    }
    return m_content.at(index).toMap();
}

void ZRColumnsConfigViewController::reArrange(const ZRColumnList& list, int source, int destination)
{
    setContent(ZRColumns::reArrange(list, source, destination));
}

QWidget* ZRColumnsConfigViewController::loadView()
{
    auto* view = new QWidget();
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tableView = new QTableView(view);
    m_tableView->setObjectName(QStringLiteral("columnsTable"));
    // The model must be set before the resize mode of section 0 below, as the header has no such
    // section until then.
    m_tableView->setModel(m_model);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setDragEnabled(true);
    m_tableView->setAcceptDrops(true);
    m_tableView->setDropIndicatorShown(true);
    // InternalMove would not work here: it permits only move actions, which canDropMimeData
    // refuses.
    m_tableView->setDragDropMode(QAbstractItemView::DragDrop);
    // After a move the view would remove the dragged rows itself. With a copy the reordering is
    // left entirely to the controller.
    m_tableView->setDefaultDropAction(Qt::CopyAction);
    // QTableView overwrites cells by default; turning that off makes drops land between rows.
    m_tableView->setDragDropOverwriteMode(false);
    m_tableView->verticalHeader()->hide();
    m_tableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The last column takes the table's remaining width.
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_tableView);
    return view;
}
