/*
 * Paints, measures and edits sidebar rows from the data roles of ZRTreeModel. The static rectangle
 * helpers serve painting, editor placement and clicks alike, so what is drawn and what reacts stay
 * in the same place. An edit runs through createEditor, setEditorData and destroyEditor; m_editor
 * marks the time in between, which ZRTreeController reads through isEditing to hold back new
 * trees. A click on the settings button is only reported by signal.
 */
#include "ui/sidebar/tree_cell_delegate.h"

#include "ui/sidebar/tree_model.h"
#include "ui/toolkit/icons.h"
#include "ui/toolkit/text_field.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
QFont badgeFont(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setBold(true);
    return font;
}
} // namespace

// With a badge, a cell 200 wide at x 0 gives a title area of width 154 from x 23, so it covers 23
// to 176.
QRect ZRTreeCellDelegate::titleRect(const QRect& cell, bool hasBadge)
{
    return QRect(cell.left() + 23, cell.top(), cell.width() - (hasBadge ? 46 : 16), cell.height());
}

// Text 12 wide gives a pill of 22. In a 200 by 24 cell at the origin, right() is 199, so the pill
// starts at x 175, and its height of 16 is centred at y 4. Short numbers get the minimum width of
// 18.
QRect ZRTreeCellDelegate::badgeRect(const QRect& cell, const QString& text, const QFont& font)
{
    const int width = std::max(18, QFontMetrics(badgeFont(font)).horizontalAdvance(text) + 10);
    const int height = std::min(cell.height() - 4, 16);
    return QRect(cell.right() - 2 - width, cell.top() + (cell.height() - height) / 2, width, height);
}

// A 200 by 24 cell at the origin gives an 18 by 18 square at x 179, y 3, the same left edge as a
// badge of minimum width.
QRect ZRTreeCellDelegate::actionButtonRect(const QRect& cell)
{
    const int side = std::min(cell.height() - 2, 18);
    return QRect(cell.right() - 2 - side, cell.top() + (cell.height() - side) / 2, side, side);
}

bool ZRTreeCellDelegate::hasActionButton(const QModelIndex& index)
{
    // The model stores a ZRTreeObject pointer as void, so the cast back must name exactly that
    // type.
    auto* node = static_cast<ZRTreeObject*>(index.data(ZRTreeModel::NodeRole).value<void*>());
    return node && node->hasSettingsViewController() && !node->entity().isNull();
}

void ZRTreeCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QString title = opt.text;
    // Drawn here beside the badge; the style only paints the row's background.
    const QIcon icon = opt.icon;
    opt.text.clear();
    opt.icon = QIcon();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    // Both ways out of this method, the caption branch and the end, must restore the painter.
    painter->save();
    const bool selected = opt.state & QStyle::State_Selected;
    if (index.data(ZRTreeModel::GroupRole).toBool()) {
        QFont caption = opt.font;
        caption.setBold(true);
        caption.setPointSizeF(caption.pointSizeF() * 0.9);
        painter->setFont(caption);
        painter->setPen(opt.palette.color(QPalette::Disabled, QPalette::WindowText));
        // The title is put in upper case before it is elided, so the width is measured on the text
        // that is drawn.
        const QRect text = opt.rect.adjusted(4, 0, -4, 0);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(caption).elidedText(title.toUpper(), Qt::ElideRight, text.width()));
        painter->restore();
        return;
    }

    // The title and badge are placed from the row's own left edge, so the tree's indentation
    // moves them along with the icon.
    const QRect cell = opt.rect;
    if (!icon.isNull()) {
        const QRect iconRect(cell.left() + 3, cell.top() + (cell.height() - 16) / 2, 16, 16);
        icon.paint(painter, iconRect, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
    }
    const bool hovered = (opt.state & QStyle::State_MouseOver) && hasActionButton(index);
    // The settings button takes the badge's place while the mouse is over the row.
    const QVariant badge = hovered ? QVariant() : index.data(ZRTreeModel::BadgeRole);
    const bool archived = index.data(ZRTreeModel::ArchivedRole).toBool();
    // Selection is applied after the archived colour and wins over it: a selected archived row is
    // not dimmed.
    QColor text = opt.palette.color(archived ? QPalette::Disabled : QPalette::Normal, QPalette::Text);
    if (selected)
        text = opt.palette.color(QPalette::HighlightedText);
    painter->setPen(text);
    painter->setFont(opt.font);
    // A hovered row keeps the badge's room free even if it has no badge, because the button is
    // drawn there. A pill of minimum width starts at 179 in a 200 wide cell, and 179 - 3 is 176,
    // the title's usual end, so only wider pills shorten the title.
    QRect titleArea = titleRect(cell, badge.isValid() || hovered);
    const QRect pill = badge.isValid() ? badgeRect(cell, badge.toString(), opt.font) : QRect();
    // A count wider than the room kept for it takes its space from the title.
    if (badge.isValid())
        titleArea.setRight(std::min(titleArea.right(), pill.left() - 3));
    painter->drawText(titleArea, Qt::AlignVCenter | Qt::AlignLeft,
        opt.fontMetrics.elidedText(title, Qt::ElideRight, titleArea.width()));

    if (badge.isValid()) {
        const QString number = badge.toString();
        QPainterPath path;
        path.addRoundedRect(QRectF(pill), pill.height() / 2.0, pill.height() / 2.0);
        painter->setRenderHint(QPainter::Antialiasing);
        // On a selected row the colours swap: the pill takes the highlighted text colour and the
        // digits the highlight colour, so both stand out from the selection.
        QColor fill = selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Mid);
        fill.setAlphaF(selected ? 0.9 : 0.6);
        painter->fillPath(path, fill);
        painter->setPen(selected ? opt.palette.color(QPalette::Highlight) : opt.palette.color(QPalette::Base));
        painter->setFont(badgeFont(opt.font));
        painter->drawText(pill, Qt::AlignCenter, number);
    }
    if (hovered)
        zrIcon(QStringLiteral("document-properties"))
            .paint(painter, actionButtonRect(cell), Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
    painter->restore();
}

QSize ZRTreeCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The model's height is a wish, not a minimum for the font: with a font height of 18, a wish
    // of 17 becomes 20, so large fonts are not cut off.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QVariant height = index.data(Qt::SizeHintRole);
    if (height.isValid())
        size.setHeight(std::max(height.toSize().height(), option.fontMetrics.height() + 2));
    return size;
}

QWidget* ZRTreeCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* field = new ZRTextField(parent);
    field->setFrame(false);
    // From here on isEditing is true. The member is mutable because Qt declares this override
    // const.
    m_editor = field;
    return field;
}

void ZRTreeCellDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    QStyledItemDelegate::destroyEditor(editor, index);
    // The base class only schedules the editor's deletion, so the pointer would still be set here.
    // It is cleared before the signal so that listeners already find isEditing false.
    m_editor.clear();
    Q_EMIT const_cast<ZRTreeCellDelegate*>(this)->editorClosed();
}

void ZRTreeCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The guarded pointer becomes null when its editor is deleted, so a later editor at the same
    // address is still filled.
    if (editor == m_filledEditor)
        return;
    m_filledEditor = editor;
    QStyledItemDelegate::setEditorData(editor, index);
}

void ZRTreeCellDelegate::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Starts 3 pixels left of the painted title and leaves one pixel free above and below.
    editor->setGeometry(titleRect(option.rect, index.data(ZRTreeModel::BadgeRole).isValid()).adjusted(-3, 1, 0, -1));
}

bool ZRTreeCellDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease && hasActionButton(index)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a left release inside the button is consumed. Other events go on to the base class,
        // so the rest of the row behaves as usual.
        if (mouse->button() == Qt::LeftButton && actionButtonRect(option.rect).contains(mouse->position().toPoint())) {
            Q_EMIT actionButtonClicked(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
