// The print-layout kit's views: layout objects with a frame in their parent's coordinates and
// owned subviews, painted with QPainter. Built on the thread that lays the pages out; once a page
// is laid out its views are only read, so any thread may paint them.
#pragma once

#include "export/print_column.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMap>
#include <QMetaType>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class WTPrintPageView;

/// A text with its font, alignment and colour. As a row value it is shown as it is.
struct WTAttributedString {
    QString text;
    QFont font;
    qint64 alignment = 0; ///< 0 left, 1 right, 2 centre
    QColor color = Qt::black;

    /// The height of the text wrapped at `width` (unlimited height), at least one line of its font.
    /// A short one-line text is measured without a layout; the answer is the layout's all the same.
    double heightForWidth(double width) const;
    /// The same, always through a full text layout.
    double laidOutHeightForWidth(double width) const;
    /// Draws the text wrapped at the rectangle's width from its top.
    void draw(QPainter& painter, const QRectF& rect) const;
};
Q_DECLARE_METATYPE(WTAttributedString)

class WTPrintView {
public:
    virtual ~WTPrintView() = default;
    QRectF frame;

    QRectF bounds() const { return QRectF(QPointF(0, 0), frame.size()); }
    /// Takes ownership and returns the view.
    template <class T> T* addSubview(std::unique_ptr<T> view)
    {
        T* raw = view.get();
        m_subviews.push_back(std::move(view));
        return raw;
    }
    const std::vector<std::unique_ptr<WTPrintView>>& subviews() const { return m_subviews; }

    /// Paints the view and its subviews at its frame's origin in the painter's coordinates.
    void paint(QPainter& painter) const;

protected:
    /// The view's own drawing, in its bounds.
    virtual void drawRect(QPainter& painter) const { Q_UNUSED(painter) }
    /// Whether subviews are cut at the bounds.
    virtual bool clipsToBounds() const { return false; }

private:
    std::vector<std::unique_ptr<WTPrintView>> m_subviews;
};

/// One text cell; draws its string from 1 point above its top, wrapped at its width.
class WTPrintCellView : public WTPrintView {
public:
    WTAttributedString attributedString;

    static std::unique_ptr<WTPrintCellView> cellViewWithFrame(
        const QRectF& frame, const QString& string, const QFont& font, qint64 alignment = 0);

protected:
    void drawRect(QPainter& painter) const override;
};

/// One image cell.
class WTPrintImageView : public WTPrintView {
public:
    QImage image;
    quint64 imageAlignment = 0;
    quint64 imageScaling = 3;

protected:
    void drawRect(QPainter& painter) const override;
};

/// One table row: its cells are subviews, kept by column identifier in `cells`.
class WTPrintRowView : public WTPrintView {
public:
    qint64 index = 0; ///< position on its page; a header row is 0
    std::optional<QColor> backgroundColor;
    WTPrintPageView* pageView = nullptr;
    QVariantMap values;
    QMap<QString, WTPrintView*> cells;
    WTPrintColumnList columns;
    bool isHeader = false;

    /// The row's bounds at the x and width of its (last) column with the identifier; zero when none.
    QRectF rectForColumnIdentifier(const QString& identifier) const;

protected:
    void drawRect(QPainter& painter) const override;
    bool clipsToBounds() const override { return true; }
};

/// A stroked rectangle.
class WTPrintFrameView : public WTPrintView {
public:
    QColor frameColor = Qt::black;
    double lineWidth = 1.0;

protected:
    void drawRect(QPainter& painter) const override;
};
