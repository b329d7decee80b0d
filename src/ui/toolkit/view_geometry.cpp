/*
 * Moves and sizes hand-placed widgets in whole pixels, in their parent's coordinates, and walks
 * widget trees to search, clear or print them. Positions are rounded to the nearest pixel, while
 * sizes are rounded up so that fractional content is not cut. The packing functions work on the
 * visible children and fit the view's own size to them. Nothing is kept between calls, and a
 * layout installed on the parent would move the children again.
 */
#include "ui/toolkit/view_geometry.h"

#include "ui/toolkit/view.h"

#include <QGuiApplication>
#include <QMetaObject>

#include <cmath>

// 2.5 gives 3 and -2.5 gives -3.
int zrRound(double value) { return int(std::round(value)); }

int zrRoundUp(double value) { return int(std::ceil(value)); }

int zrLeft(const QWidget* view) { return view->x(); }

void zrSetLeft(QWidget* view, double x) { view->move(zrRound(x), view->y()); }

int zrY(const QWidget* view) { return view->y(); }

void zrSetY(QWidget* view, double y) { view->move(view->x(), zrRound(y)); }

int zrRight(const QWidget* view) { return view->x() + view->width(); }

// The width is kept and the left edge follows from it: right 100.4 with width 30 moves x to 70.
void zrSetRight(QWidget* view, double right) { view->move(zrRound(right - view->width()), view->y()); }

void zrSetWidth(QWidget* view, double width) { view->resize(zrRoundUp(width), view->height()); }

void zrSetHeight(QWidget* view, double height) { view->resize(view->width(), zrRoundUp(height)); }

void zrSetSize(QWidget* view, const QSizeF& size) { view->resize(zrRoundUp(size.width()), zrRoundUp(size.height())); }

QPointF zrCenter(const QWidget* view)
{
    return QPointF(view->x() + view->width() / 2.0, view->y() + view->height() / 2.0);
}

void zrSetCenter(QWidget* view, const QPointF& center)
{
    view->move(zrRound(center.x() - view->width() / 2.0), zrRound(center.y() - view->height() / 2.0));
}

void zrSetCenterX(QWidget* view, double x) { zrSetLeft(view, x - view->width() / 2.0); }

void zrSetCenterY(QWidget* view, double y) { zrSetY(view, y - view->height() / 2.0); }

void zrSetSizeWithAspectFit(QWidget* view, const QSizeF& bounds)
{
    QSizeF size = view->size();
    if (size.isEmpty())
        return;
    // The 1.0 keeps a small view from growing, and the empty check above keeps the divisions from
    // meeting zero. A 200 by 100 view in 50 by 50 bounds scales by min(1, 0.25, 0.5) to 50 by 25.
    const double scale = std::min({ 1.0, bounds.width() / size.width(), bounds.height() / size.height() });
    zrSetSize(view, size * scale);
}

namespace {

QList<QWidget*> visibleChildren(QWidget* view)
{
    QList<QWidget*> result;
    for (QObject* child : view->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // isHidden() reads the child's own state, so children count even while `view` itself is
        // not on screen. Child windows such as dialogs are left out because they are placed on the
        // screen, not in the view.
        if (widget && !widget->isWindow() && !widget->isHidden())
            result.append(widget);
    }
    return result;
}

} // namespace

int zrPackVertically(QWidget* view, double gap, double top, double bottom)
{
    const QList<QWidget*> children = visibleChildren(view);
    double sum = bottom;
    for (QWidget* child : children)
        sum += zrRound(child->height() + gap);
    // The loop adds a gap after the last child too, so one is taken off. Heights 20 and 30 with
    // gap 5, top 4 and bottom 6 sum to 66, giving a height of 65.
    zrSetHeight(view, zrRound(sum - gap + top));
    // Widget coordinates grow downwards, so the running position is the top edge of each child.
    double position = bottom;
    for (QWidget* child : children) {
        child->move(child->x(), zrRound(position));
        // This is the same rounded step as in the sum above, so a fractional gap cannot make
        // positions and height drift apart.
        position += zrRound(child->height() + gap);
    }
    return view->height();
}

int zrPackHorizontally(QWidget* view, double gap, double left)
{
    double x = left;
    for (QWidget* child : visibleChildren(view)) {
        zrSetLeft(child, x);
        x += zrRound(child->width() + gap);
    }
    // With left 2, gap 3 and widths 10 and 20, x runs 2, 15, 38: the width becomes 35 and 38 is
    // returned. Without children x - gap can be negative, hence the 0.
    zrSetWidth(view, std::max(0, zrRound(x - gap)));
    return zrRound(x);
}

QWidget* zrFindSubViewByClassName(QWidget* view, const QString& className)
{
    if (!view)
        return nullptr;
    // The match is on the exact class, including any namespace; a subclass of the wanted class
    // does not count.
    if (QString::fromLatin1(view->metaObject()->className()) == className)
        return view;
    for (QObject* child : view->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            if (QWidget* hit = zrFindSubViewByClassName(widget, className))
                return hit;
        }
    }
    return nullptr;
}

void zrRemoveAllSubviews(QWidget* view)
{
    for (;;) {
        QWidget* last = nullptr;
        // The list is read afresh each round because deleting one child may delete or add others.
        // Child windows are skipped and survive.
        const QObjectList children = view->children();
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            if (auto* widget = qobject_cast<QWidget*>(*it); widget && !widget->isWindow()) {
                last = widget;
                break;
            }
        }
        if (!last)
            return;
        delete last;
    }
}

// A window remembers its focus widget while inactive, so this can be true without the view
// receiving keys.
bool zrIsFirstResponder(const QWidget* view) { return view->window() && view->window()->focusWidget() == view; }

QString zrShowSubviews(const QWidget* view, const QString& tabs)
{
    QString text = tabs + QString::fromLatin1(view->metaObject()->className()) + QLatin1Char('\n');
    for (QObject* child : view->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child))
            text += zrShowSubviews(widget, tabs + QLatin1Char('\t'));
    }
    return text;
}

void zrDumpView(const QWidget* view, int indent, QString& into)
{
    const auto* zrView = qobject_cast<const ZRView*>(view);
    const bool transparent = zrView && zrView->alphaValue() <= 0;
    const QString marker = view->isHidden() || transparent ? QStringLiteral("**") : QStringLiteral("--");
    // The marker appears once per level, so a view at indent 0 has none. A shown QLabel at indent
    // 2 prints "----[ 2] QLabel {{5, 6}, {30, 10}}" for a 30 by 10 frame at 5, 6.
    into += marker.repeated(indent);
    const QRect frame = view->geometry();
    into += QStringLiteral("[%1] %2 {{%3, %4}, {%5, %6}}\n")
                .arg(indent, 2)
                .arg(QString::fromLatin1(view->metaObject()->className()))
                .arg(frame.x())
                .arg(frame.y())
                .arg(frame.width())
                .arg(frame.height());
    for (QObject* child : view->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child))
            zrDumpView(widget, indent + 1, into);
    }
}

bool zrShiftKeyIsDown() { return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier); }

bool zrControlKeyIsDown() { return QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier); }

bool zrOptionKeyIsDown() { return QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier); }

bool zrCommandKeyIsDown() { return QGuiApplication::keyboardModifiers().testFlag(Qt::MetaModifier); }
