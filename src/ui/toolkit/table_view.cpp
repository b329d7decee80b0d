/*
 * Gives a table a column menu on its header, a saved column layout, selection moves by one row and
 * drags with supplied data. The menu is made anew when the model or its columns change, and its
 * ticks are read from the view as it opens, so column visibility is kept nowhere else. Moving,
 * resizing and toggling columns lead to saveColumns, which writes nothing without a name and a
 * model.
 */
#include "ui/toolkit/table_view.h"

#include "ui/toolkit/localize.h"
#include "ui/toolkit/window.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>

namespace {
QString settingsKey(const QString& name) { return QStringLiteral("ZRTableView/%1").arg(name); }
}

ZRTableView::ZRTableView(QWidget* parent)
    : QTableView(parent)
{
    QHeaderView* header = horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint& pos) {
        // The menu is looked up at each request, since buildHeaderMenu replaces it.
        if (m_headerMenu)
            m_headerMenu->exec(header->mapToGlobal(pos));
    });
    connect(header, &QHeaderView::sectionMoved, this, &ZRTableView::saveColumns);
    connect(header, &QHeaderView::sectionResized, this, &ZRTableView::saveColumns);
    buildHeaderMenu();
}

void ZRTableView::setModel(QAbstractItemModel* newModel)
{
    // The former model may live on, and its signals would otherwise keep rebuilding the menu of a
    // table that no longer shows it.
    for (const auto& connection : m_modelConnections)
        disconnect(connection);
    m_modelConnections.clear();
    QTableView::setModel(newModel);
    if (newModel) {
        const auto rebuild = [this] { buildHeaderMenu(); };
        m_modelConnections << connect(newModel, &QAbstractItemModel::columnsInserted, this, rebuild)
                           << connect(newModel, &QAbstractItemModel::columnsRemoved, this, rebuild)
                           << connect(newModel, &QAbstractItemModel::columnsMoved, this, rebuild)
                           << connect(newModel, &QAbstractItemModel::modelReset, this, rebuild)
                           << connect(newModel, &QAbstractItemModel::headerDataChanged, this, rebuild);
    }
    buildHeaderMenu();
}

void ZRTableView::buildHeaderMenu()
{
    // The old menu goes with its items, so a pointer from headerMenu() must not be kept across a
    // model or column change.
    delete m_headerMenu.data();
    m_headerMenu = new QMenu(this);
    connect(m_headerMenu, &QMenu::aboutToShow, this, &ZRTableView::updateHeaderMenu);
    QAbstractItemModel* source = model();
    if (!source)
        return;
    for (int column = 0; column < source->columnCount(); ++column) {
        const QString header = source->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        QAction* item = m_headerMenu->addAction(localizedText(header));
        item->setCheckable(true);
        // This is the model's column number, which stays right when the user drags columns into
        // another order.
        item->setData(column);
        // Marked as done, so a later walk over the window does not translate the title again.
        item->setProperty("_zrLocalized", true);
        connect(item, &QAction::triggered, this, [this, column] { toggleVisible(column); });
    }
    updateHeaderMenu();
}

void ZRTableView::updateHeaderMenu()
{
    if (!m_headerMenu)
        return;
    // setChecked does not emit triggered, so updating the ticks does not toggle the columns.
    for (QAction* item : m_headerMenu->actions())
        item->setChecked(!isColumnHidden(item->data().toInt()));
}

void ZRTableView::toggleVisible(int column)
{
    setColumnHidden(column, !isColumnHidden(column));
    saveColumns();
}

void ZRTableView::setAutosaveName(const QString& name)
{
    m_autosaveName = name;
    if (name.isEmpty())
        return;
    const QByteArray state = QSettings().value(settingsKey(name)).toByteArray();
    if (!state.isEmpty())
        horizontalHeader()->restoreState(state);
    updateHeaderMenu();
}

void ZRTableView::saveColumns()
{
    // Without a model the header has no columns, and saving then would replace the stored layout
    // with an empty one.
    if (m_autosaveName.isEmpty() || !model())
        return;
    QSettings().setValue(settingsKey(m_autosaveName), horizontalHeader()->saveState());
}

void ZRTableView::doMoveUp() { moveSelection(-1); }

void ZRTableView::doMoveDown() { moveSelection(1); }

void ZRTableView::moveSelection(int step)
{
    // Comes before the rows are counted, since committing an edit may change or reorder them.
    zrForceEndEditing(window());
    QAbstractItemModel* source = model();
    if (!source || source->rowCount(rootIndex()) == 0 || !selectionModel())
        return;
    const int rows = source->rowCount(rootIndex());
    const QModelIndexList selected = selectionModel()->selectedRows();
    int target = 0;
    if (!selected.isEmpty()) {
        // The row the selection ends on: the current one when selected, else the last selected.
        const QModelIndex current = selectionModel()->currentIndex();
        const int from = current.isValid() && selectionModel()->isRowSelected(current.row(), rootIndex())
            ? current.row()
            : selected.last().row();
        // Of 5 rows, down from row 4 gives 5 and up from row 0 gives -1; both leave the selection
        // alone instead of wrapping round.
        target = from + step;
        if (target < 0 || target >= rows)
            return;
    }
    // Without a current cell the column is -1, which would make an invalid index.
    const int column = std::max(0, currentIndex().column());
    const QModelIndex index = source->index(target, column, rootIndex());
    // Moves the current cell together with the selection, so the next step starts from this row.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void ZRTableView::contextMenuEvent(QContextMenuEvent* event)
{
    if (zrShowDelegateMenu(m_menuDelegate, this, event->globalPos())) {
        event->accept();
        return;
    }
    QTableView::contextMenuEvent(event);
}

void ZRTableView::setDragDataProvider(DragDataProvider provider)
{
    m_dragData = std::move(provider);
    // An empty provider turns dragging off again.
    setDragEnabled(bool(m_dragData));
    setDragDropMode(m_dragData ? QAbstractItemView::DragOnly : QAbstractItemView::NoDragDrop);
}

void ZRTableView::startDrag(Qt::DropActions supportedActions)
{
    if (!m_dragData) {
        QTableView::startDrag(supportedActions);
        return;
    }
    std::unique_ptr<QMimeData> data = m_dragData();
    // The provider is asked anew for each drag and can call it off by returning null or data
    // without formats.
    if (!data || data->formats().isEmpty())
        return;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, hence the release; Qt deletes the drag object itself.
    drag->setMimeData(data.release());
    // Only a copy is offered, whatever actions were passed in, and the result is not used, so no
    // row is removed after a drop.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}
