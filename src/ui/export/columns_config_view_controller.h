// The column configuration the export and report dialogs embed: a table of a column list in which
// the user ticks columns on or off and drags one row at a time into the gap between two others.
// The owner gives it the stored list once (setColumns) and stores `columns()` when it changes
// (didChangeColConfig) and when its dialog closes. Main thread.
#pragma once

#include "export/export_columns.h"
#include "ui/toolkit/view_controller.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>

#include <optional>

/// The drag type of column rows inside the application.
QString zrColumnsDragType();

/// The table's model over the controller's list: column 0 the visibility check box, column 1 the
/// title. Rows are dragged as their indexes under zrColumnsDragType() and dropped between rows only;
/// edits go to the controller, which hands back the new list.
class ZRColumnsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ZRColumnsTableModel(QObject* parent = nullptr);

    void setList(const ZRColumnList& list);
    const ZRColumnList& list() const { return m_list; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    bool canDropMimeData(
        const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const override;
    bool dropMimeData(
        const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;

Q_SIGNALS:
    /// The row at `source` is to go into the gap before `destination`.
    void moveRequested(int source, int destination);
    /// The column at `row` is to be shown (false) or hidden (true).
    void hiddenRequested(int row, bool hidden);

private:
    ZRColumnList m_list;
};

class ZRColumnsConfigViewController : public ZRViewController {
    Q_OBJECT
public:
    explicit ZRColumnsConfigViewController(ZRQuorvelLibrary* library, QObject* parent = nullptr);

    /// Builds the list shown from the stored one (none: the library's defaults; see
    /// ZRColumns::effectiveColumns) and shows it without telling the owner.
    void setColumns(const std::optional<JsonValue>& stored);
    /// The list as shown and edited; what the owner stores.
    ZRColumnList columns() const { return m_content; }
    ZRColumnList content() const { return m_content; }
    /// Shows `list`; every call after the first one following setColumns emits didChangeColConfig.
    void setContent(const ZRColumnList& list);
    void setRepresentedObject(const QVariant& object) override;

    /// The record at `index`, or none (logged) outside the list.
    std::optional<ZRColumnRecord> getContentAt(int index) const;
    /// Moves one record into the gap before `destination` and shows the result.
    void reArrange(const ZRColumnList& list, int source, int destination);

    QTableView* tableView() const { return m_tableView; }
    ZRColumnsTableModel* model() const { return m_model; }

Q_SIGNALS:
    void didChangeColConfig(const ZRColumnList& columns);

protected:
    QWidget* loadView() override;

private:
    ZRColumnList m_content;
    ZRColumnsTableModel* m_model;
    QPointer<QTableView> m_tableView;
    bool m_initialized = false;
};
