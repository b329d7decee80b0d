// Frame helpers for views placed by hand: setters that round to whole pixels, packing of the
// visible children, searches in the widget tree and debugging dumps. Main thread only.
#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>

/// Nearest whole value, halves away from zero.
int zrRound(double value);
/// Next whole value at or above.
int zrRoundUp(double value);

int zrLeft(const QWidget* view);
/// Moves the left edge to the rounded value; the size stays.
void zrSetLeft(QWidget* view, double x);
inline void zrSetX(QWidget* view, double x) { zrSetLeft(view, x); }
int zrY(const QWidget* view);
void zrSetY(QWidget* view, double y);
/// Left edge plus width.
int zrRight(const QWidget* view);
/// Moves the view so its right edge lies at the rounded value.
void zrSetRight(QWidget* view, double right);
/// Sets the width rounded up; the origin stays.
void zrSetWidth(QWidget* view, double width);
void zrSetHeight(QWidget* view, double height);
/// Sets both sizes rounded up.
void zrSetSize(QWidget* view, const QSizeF& size);
QPointF zrCenter(const QWidget* view);
/// Places the view so its midpoint is `center`.
void zrSetCenter(QWidget* view, const QPointF& center);
void zrSetCenterX(QWidget* view, double x);
void zrSetCenterY(QWidget* view, double y);
/// Scales the size down, keeping its aspect ratio, until it fits `bounds`; never enlarges.
void zrSetSizeWithAspectFit(QWidget* view, const QSizeF& bounds);

/// Stacks the visible children top to bottom in child order: the first `top` below the top edge,
/// `gap` between them, the last `bottom` above the bottom edge, and sets the height to fit.
/// Hidden children keep their frames. Answers the new height.
int zrPackVertically(QWidget* view, double gap = 0, double top = 0, double bottom = 0);
/// Lines the visible children up from `left` with `gap` between them and sets the width to fit
/// (0 at least). Answers the x after the last child and its gap.
int zrPackHorizontally(QWidget* view, double gap = 0, double left = 0);

/// The view itself when it is a T, else the first T of a depth-first search of its children.
template <class T> T* zrDescendantOrSelf(QWidget* view)
{
    if (!view)
        return nullptr;
    if (auto* hit = qobject_cast<T*>(view))
        return hit;
    for (QObject* child : view->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            if (T* hit = zrDescendantOrSelf<T>(widget))
                return hit;
        }
    }
    return nullptr;
}

/// The view itself or its nearest ancestor that is a T.
template <class T> T* zrAncestorOrSelf(QWidget* view)
{
    for (QWidget* w = view; w; w = w->parentWidget()) {
        if (auto* hit = qobject_cast<T*>(w))
            return hit;
    }
    return nullptr;
}

/// Like zrDescendantOrSelf, comparing the class name.
QWidget* zrFindSubViewByClassName(QWidget* view, const QString& className);
/// Deletes every child widget, the last first.
void zrRemoveAllSubviews(QWidget* view);
/// Whether the view is its window's focus widget.
bool zrIsFirstResponder(const QWidget* view);

/// One line "<tabs><class name>" per view, children one tab deeper.
QString zrShowSubviews(const QWidget* view, const QString& tabs = QString());
/// Appends "<marker per level>[<level>] <class> {{x, y}, {w, h}}" per view, "**" marking a hidden
/// view and "--" a shown one, children one level deeper.
void zrDumpView(const QWidget* view, int indent, QString& into);

/// Modifier keys held in the application's current event. Option is Alt and Command is the
/// Super (Meta) key on Linux keyboards.
bool zrShiftKeyIsDown();
bool zrControlKeyIsDown();
bool zrOptionKeyIsDown();
bool zrCommandKeyIsDown();
