// Draws a sidebar row: section headers as small bold captions, other rows with their icon, the
// title (dimmed for archived records, white on the selected row) and the document count in a
// rounded badge at the right edge.
#pragma once

#include <QStyledItemDelegate>

class ZRTreeCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    /// Where the title of a row is drawn in `cell` (the row's full width): from 23 to 46 before
    /// the right edge with a badge, 16 before it without.
    static QRect titleRect(const QRect& cell, bool hasBadge);
    /// Where the badge of a row is drawn, sized for `text` in the font.
    static QRect badgeRect(const QRect& cell, const QString& text, const QFont& font);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
