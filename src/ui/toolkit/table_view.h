// A table whose header offers a menu for showing and hiding columns, whose context menu comes
// from a delegate, and whose selection moves one row up or down on request.
#pragma once

#include "ui/toolkit/view.h"

#include <QMimeData>
#include <QPointer>
#include <QTableView>

#include <functional>
#include <memory>

class QMenu;

class ZRTableView : public QTableView {
    Q_OBJECT
public:
    explicit ZRTableView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    void setMenuDelegate(ZRMenuDelegate* delegate) { m_menuDelegate.set(delegate); }

    /// What a drag of the selected rows carries; with one set, rows are dragged out as a copy.
    using DragDataProvider = std::function<std::unique_ptr<QMimeData>()>;
    void setDragDataProvider(DragDataProvider provider);
    ZRMenuDelegate* menuDelegate() const { return m_menuDelegate.get(); }

    /// The header's menu: one checkable item per column, hidden ones included, titled with the
    /// translated header text; ticks follow the columns' visibility each time it shows.
    QMenu* headerMenu() const { return m_headerMenu; }
    /// Makes the header menu anew (runs when the model or its columns change).
    void buildHeaderMenu();

    /// Remembers column order, widths and visibility in the settings under this name and restores
    /// them now.
    void setAutosaveName(const QString& name);
    QString autosaveName() const { return m_autosaveName; }

public Q_SLOTS:
    /// Shows a hidden column and hides a shown one.
    void toggleVisible(int column);
    /// Commits the edit in progress and selects exactly the row above the selected one (row 0
    /// when nothing is selected; nothing changes on row 0).
    void doMoveUp();
    /// Likewise the row below (nothing changes on the last row).
    void doMoveDown();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void moveSelection(int step);
    void updateHeaderMenu();
    void saveColumns();

    QPointer<QMenu> m_headerMenu;
    ZRMenuDelegateRef m_menuDelegate;
    QString m_autosaveName;
    DragDataProvider m_dragData;
    QList<QMetaObject::Connection> m_modelConnections;
};
