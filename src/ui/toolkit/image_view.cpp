/*
 * Draws row icons that turn white when their row is selected or a drop target. The widget is told
 * its state through setters that repaint, while the delegate takes it from the style option and
 * its stored index. Both end in zrDrawRowImage, so scaling and tinting follow one path.
 */
#include "ui/toolkit/image_view.h"

#include "ui/toolkit/drawing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

void zrDrawRowImage(QPainter& painter, const QRectF& bounds, const QImage& image, const QString& name, bool highlighted)
{
    if (image.isNull())
        return;
    drawProportionalInRect(painter, highlighted ? imageWithColor(image, Qt::white, name) : image, bounds, false);
}

ZRImageView::ZRImageView(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(false);
}

void ZRImageView::setImage(const QImage& image, const QString& name)
{
    m_image = image;
    m_imageName = name;
    update();
}

void ZRImageView::setBackgroundStyle(ZRBackgroundStyle style)
{
    m_backgroundStyle = style;
    update();
}

void ZRImageView::setDropTarget(bool dropTarget)
{
    m_dropTarget = dropTarget;
    update();
}

QAbstractItemView* ZRImageView::tableRowView() const
{
    // The whole parent chain is walked because a view's row widgets are children of its viewport,
    // not of the view itself.
    for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* view = qobject_cast<QAbstractItemView*>(parent))
            return view;
    }
    return nullptr;
}

void ZRImageView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    // Outside a row only the row's state is missing: the image itself is drawn.
    const bool highlighted = tableRowView() && (m_backgroundStyle != ZRBackgroundStyle::Normal || m_dropTarget);
    zrDrawRowImage(painter, QRectF(rect()), m_image, m_imageName, highlighted);
}

void ZRImageItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem rowOption = option;
    initStyleOption(&rowOption, index);
    // Copied, like iconRect below, before the icon is cleared from rowOption; both need the option
    // as initStyleOption filled it.
    const QIcon icon = rowOption.icon;
    const bool highlighted
        = (option.state & QStyle::State_Selected) || (m_dropTarget.isValid() && m_dropTarget == index);
    // An option without a widget falls back to the application's style.
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect iconRect = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &rowOption, widget);
    // The style draws the row with room for the icon but without it; the icon follows in the
    // row's state.
    rowOption.icon = QIcon();
    style->drawControl(QStyle::CE_ItemViewItem, &rowOption, painter, widget);
    if (icon.isNull())
        return;
    // decorationSize is in logical pixels: at a ratio of 2, 16x16 asks the icon for 32x32 pixels,
    // so it stays sharp.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QImage image = icon.pixmap(option.decorationSize, ratio).toImage();
    zrDrawRowImage(*painter, QRectF(iconRect), image, icon.name(), highlighted);
}
