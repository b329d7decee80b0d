// An image view for icons in lists and tables: it refuses drops, draws its image proportionally
// without enlarging, and turns white on a selected row or a drop target. Item delegates draw
// their icons through the same function with the row's state.
#pragma once

#include <QImage>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QWidget>

class QAbstractItemView;

/// The background a row gives what it holds: normal, or emphasised (selected).
enum class ZRBackgroundStyle { Normal, Emphasized };

/// Draws `image` proportionally into `bounds` without enlarging; `highlighted` (a selected row, a
/// drop target) draws the white copy instead. `name` keys the tinted copy in the shared cache.
void zrDrawRowImage(
    QPainter& painter, const QRectF& bounds, const QImage& image, const QString& name, bool highlighted);

class ZRImageView : public QWidget {
    Q_OBJECT
public:
    explicit ZRImageView(QWidget* parent = nullptr);

    /// The image, and the name its tinted copies are cached by (an icon's name; none: not cached).
    void setImage(const QImage& image, const QString& name = QString());
    QImage image() const { return m_image; }
    QString imageName() const { return m_imageName; }

    /// The row's background style, as last set; repaints.
    void setBackgroundStyle(ZRBackgroundStyle style);
    ZRBackgroundStyle backgroundStyle() const { return m_backgroundStyle; }
    /// Whether the row holding the view is the target of a drop; repaints.
    void setDropTarget(bool dropTarget);
    bool isDropTarget() const { return m_dropTarget; }

    /// The item view whose row holds this view, or none.
    QAbstractItemView* tableRowView() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QString m_imageName;
    ZRBackgroundStyle m_backgroundStyle = ZRBackgroundStyle::Normal;
    bool m_dropTarget = false;
};

/// A delegate that draws the decoration of its items like ZRImageView: white on a selected row
/// and on the drop target.
class ZRImageItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    /// The item a drag hovers over now, or an invalid index.
    void setDropTarget(const QModelIndex& index) { m_dropTarget = index; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPersistentModelIndex m_dropTarget;
};
