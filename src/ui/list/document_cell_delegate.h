// Draws one row of the document list: the contact line, the date and title, the amount, and the
// column of small status images (star, unconfirmed or duplicate, unpaid, the days of an unpaid
// document) where the cell layout puts them. Everything is read from the row's document at paint
// time, so a repaint is the refresh. GUI thread.
#pragma once

#include "browse/document_cell_layout.h"

#include <QStyledItemDelegate>

#include <functional>

class ZRDocumentCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    /// `nodeUid` answers the uid of the node the list shows.
    explicit ZRDocumentCellDelegate(std::function<QString()> nodeUid, QObject* parent = nullptr);

    static constexpr int kRowHeight = 48;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    /// The status image of a name ("ListStar", "ListUnconfirmed", "ListDuplicate", "ListUnpaid",
    /// "ListUnpaidOrange", "ListUnpaidRed"), drawn at `size` pixels; null for an unknown name.
    static QImage statusImage(const QString& name, int size);

private:
    std::function<QString()> m_nodeUid;
};
