/*
 * Keeps two panes within size limits and remembers where the divider stands. Drags go from the
 * handle through dragDivider, which applies the limits, while setDividerPosition ignores them. A
 * resize clamps and stores the sizes from before it, and updateSplitview then lays the panes out
 * from these stored values. A moved divider and a resize both run didResizeSubviews, through which
 * the collapsable view keeps its toggle in step.
 */
#include "ui/toolkit/split_view.h"

#include "foundation/log.h"
#include "zimkit/ib_key.h"
#include "zimkit/value.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QSettings>

#include <algorithm>

namespace {

const char* const kTwoPanesExpression = "self.subviews.count == 2";

// A divider whose drags stay within the first pane's limits.
class ZRSplitHandle : public QSplitterHandle {
public:
    ZRSplitHandle(Qt::Orientation orientation, ZRSplitView* parent)
        : QSplitterHandle(orientation, parent)
    {
    }

protected:
    int pick(const QPoint& point) const { return orientation() == Qt::Horizontal ? point.x() : point.y(); }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_offset = pick(event->position().toPoint());
        QSplitterHandle::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        auto* split = static_cast<ZRSplitView*>(splitter());
        // Measured in the split view, because the handle moves during the drag and its own
        // coordinates move with it. Grabbed 2 pixels in, with the pointer at 240, the divider goes
        // to 238. The base class is not called, as it would move the divider without the limits.
        const int position = pick(split->mapFromGlobal(event->globalPosition().toPoint())) - m_offset;
        split->dragDivider(position);
    }

private:
    // Where along the axis the handle was grabbed; without it the divider would jump to the
    // pointer as a drag begins.
    int m_offset = 0;
};

QString settingsKey(const QString& name) { return QStringLiteral("ZRSplitView/%1").arg(name); }

} // namespace

ZRSplitView::ZRSplitView(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent)
{
    setHandleWidth(1);
    setOpaqueResize(true);
    // This also stops setSizes from bringing a pane to 0, so doToggleCollapse has to lift it for
    // the second pane.
    setChildrenCollapsible(false);
    // setSizes does not emit splitterMoved, so setDividerPosition makes these two calls itself.
    connect(this, &QSplitter::splitterMoved, this, [this] {
        saveDividerPosition();
        didResizeSubviews();
    });
}

bool ZRSplitView::setIBValue(const QString& key, const QVariant& value)
{
    return handleIBKey(key,
        {
            { { "mintop", "minleft" }, [&] { m_minLeft = toFloat(value); } },
            { { "maxtop", "maxleft" }, [&] { m_maxLeft = toFloat(value); } },
            { { "minbottom", "minright" }, [&] { m_minRight = toFloat(value); } },
            { { "maxbottom", "maxright" }, [&] { m_maxRight = toFloat(value); } },
            { { "fixbottom", "fixright" }, [&] { m_fixRight = toBool(value); } },
        });
}

int ZRSplitView::axisSize() const { return orientation() == Qt::Horizontal ? width() : height(); }

double ZRSplitView::minLeft() const
{
    // In a view 600 wide with maxRight at 200, an unset minLeft is 400. The opposite field is read
    // directly, here and in the other three limits, since two unset limits asking each other's
    // methods would never return.
    return m_minLeft != 0 ? std::max(0.0, m_minLeft) : std::max(0.0, axisSize() - m_maxRight);
}

double ZRSplitView::maxLeft() const
{
    return m_maxLeft != 0 ? std::max(0.0, m_maxLeft) : std::max(0.0, axisSize() - m_minRight);
}

double ZRSplitView::minRight() const
{
    return m_minRight != 0 ? std::max(0.0, m_minRight) : std::max(0.0, axisSize() - m_maxLeft);
}

double ZRSplitView::maxRight() const
{
    return m_maxRight != 0 ? std::max(0.0, m_maxRight) : std::max(0.0, axisSize() - m_minLeft);
}

void ZRSplitView::awakeFromNib()
{
    if (count() != 2)
        zimLogAssertionFailure(kTwoPanesExpression, QStringLiteral("We need exactly 2 subviews, not more not less"),
            ZimSourceLocation::current());
}

int ZRSplitView::dividerPosition() const { return count() > 0 ? sizes().value(0) : 0; }

void ZRSplitView::setDividerPosition(double position)
{
    if (count() != 2)
        return;
    // Kept at 0 or more, because std::clamp needs an upper bound no lower than its lower one.
    const int room = std::max(0, axisSize() - handleWidth());
    // The panes and the handle share the axis: in a view 600 wide with a handle of 1, a position
    // of 900 becomes 599 and leaves 0 for the second pane. Collapsing relies on this.
    const int first = std::clamp(int(std::round(position)), 0, room);
    setSizes({ first, room - first });
    saveDividerPosition();
    didResizeSubviews();
}

void ZRSplitView::dragDivider(double position)
{
    // The lower limit wins when the two conflict.
    const double limited = std::max(std::min(position, maxLeft()), minLeft());
    // Handle 1 is the one between the panes; Qt keeps a hidden handle 0 before the first. The move
    // emits splitterMoved, which saves the position.
    moveSplitter(int(std::round(limited)), 1);
}

// Until the view is shown, this and setAutosaveName fill the same field and the later call wins,
// so the autosave name must be set last for a saved position to prevail.
void ZRSplitView::setInitialSizes(const QList<int>& sizes)
{
    if (sizes.size() != 2)
        return;
    if (isVisible())
        setSizes(sizes);
    else
        m_remembered = sizes;
}

void ZRSplitView::setAutosaveName(const QString& name)
{
    m_autosaveName = name;
    if (name.isEmpty())
        return;
    const QVariantList stored = QSettings().value(settingsKey(name)).toList();
    // The panes must be added before the name is set, or the stored sizes are not restored.
    if (stored.size() != 2 || count() != 2)
        return;
    const QList<int> remembered { stored.at(0).toInt(), stored.at(1).toInt() };
    // Before the view has its size, the splitter would scale the sizes to its provisional one;
    // the first resize takes them as they were saved instead.
    if (isVisible())
        setSizes(remembered);
    else
        m_remembered = remembered;
}

// A resize does not come here, so it leaves the stored sizes as they were until the divider is
// next moved.
void ZRSplitView::saveDividerPosition()
{
    if (m_autosaveName.isEmpty() || count() != 2)
        return;
    const QList<int> current = sizes();
    QSettings().setValue(settingsKey(m_autosaveName), QVariantList { current.at(0), current.at(1) });
}

void ZRSplitView::updateSplitview()
{
    if (count() != 2)
        return;
    const int available = axisSize();
    const int divider = handleWidth();
    int first = 0;
    // At 800 wide with a handle of 1, a first pane of 200 leaves 599 for the second; with
    // fixRight, a second pane of 200 gives the first 599.
    if (!m_fixRight)
        first = std::min(m_firstBeforeResize, available - divider);
    else
        first = std::max(0, available - m_secondBeforeResize - divider);
    first = std::max(0, first);
    setSizes({ first, std::max(0, available - divider - first) });
}

QSplitterHandle* ZRSplitView::createHandle() { return new ZRSplitHandle(orientation(), this); }

void ZRSplitView::resizeEvent(QResizeEvent* event)
{
    // Read before the base class runs, since it spreads the new size over the panes in its own
    // way.
    QList<int> before = sizes();
    // A provisional size (before the pane has its place) would squeeze the kept pane to its
    // limit; the remembered sizes wait for a size that holds the kept pane beside the other's minimum.
    if (m_remembered) {
        const int axis = orientation() == Qt::Horizontal ? event->size().width() : event->size().height();
        // With fixRight, a remembered second pane of 250, a minLeft of 300 and a handle of 1, the
        // sizes wait for an axis of at least 551.
        const int kept
            = m_fixRight ? m_remembered->value(1) + int(m_minLeft) : m_remembered->value(0) + int(m_minRight);
        if (axis >= kept + handleWidth()) {
            before = *m_remembered;
            m_remembered.reset();
        }
    }
    QSplitter::resizeEvent(event);
    if (count() != 2)
        return;
    const auto limit = [](double size, double low, double high) { return std::max(std::min(size, high), low); };
    // The view already has its new size here, so limits derived from the opposite side follow it.
    m_firstBeforeResize = int(std::round(limit(before.value(0), minLeft(), maxLeft())));
    m_secondBeforeResize = int(std::round(limit(before.value(1), minRight(), maxRight())));
    updateSplitview();
    didResizeSubviews();
}

void ZRSplitView::showEvent(QShowEvent* event)
{
    // Widgets built in code get their panes after their parent, so the check waits for the first showing.
    if (!m_checkedOnShow) {
        m_checkedOnShow = true;
        if (count() != 2)
            zimLogAssertionFailure(kTwoPanesExpression,
                QStringLiteral("An important assertion did fail. Please send this error."),
                ZimSourceLocation::current());
    }
    QSplitter::showEvent(event);
}

ZRSplitViewCollapsable::ZRSplitViewCollapsable(Qt::Orientation orientation, QWidget* parent)
    : ZRSplitView(orientation, parent)
{
}

void ZRSplitViewCollapsable::setToggleButton(QAbstractButton* button)
{
    // A replaced button that lives on would otherwise still toggle this view.
    if (m_toggleButton)
        disconnect(m_toggleButton, nullptr, this, nullptr);
    m_toggleButton = button;
    if (button) {
        button->setCheckable(true);
        // The state follows the panes, not the click, so the click only asks for the toggle.
        connect(button, &QAbstractButton::clicked, this, [this] { doToggleCollapse(); });
    }
    updateToggle();
}

void ZRSplitViewCollapsable::setToggleGroupView(QWidget* view)
{
    m_toggleGroupView = view;
    updateToggle();
}

bool ZRSplitViewCollapsable::isCollapsed() const
{
    if (count() != 2)
        return false;
    const QList<int> current = sizes();
    // Read from the panes instead of a flag, so sizes restored from the settings count as well.
    return current.at(1) == 0 || current.at(0) >= axisSize();
}

void ZRSplitViewCollapsable::updateSplitview()
{
    // The base layout may keep the first pane's old size or raise the second to its minimum, and
    // either could reopen a hidden pane.
    if (isCollapsed()) {
        setSizes({ std::max(0, axisSize() - handleWidth()), 0 });
        return;
    }
    ZRSplitView::updateSplitview();
}

void ZRSplitViewCollapsable::updateToggle()
{
    const bool collapsed = isCollapsed();
    if (m_toggleButton)
        m_toggleButton->setChecked(collapsed);
    if (m_toggleGroupView)
        m_toggleGroupView->setVisible(collapsed);
}

void ZRSplitViewCollapsable::doToggleCollapse()
{
    if (count() != 2)
        return;
    // Set here because the pane must exist first, which it does not yet in the constructor.
    setCollapsible(1, true);
    if (isCollapsed()) {
        const double restoreLimit = axisSize() - minRight();
        // Nothing is remembered when the view started out collapsed, so the pane then opens at its
        // minimum size. At 600 wide with minRight at 150 the limit is 450: a last position of 500
        // becomes 450, while 300 stays.
        if (m_lastDividerPosition < 1.0)
            m_lastDividerPosition = restoreLimit;
        setDividerPosition(std::min(m_lastDividerPosition, restoreLimit));
    } else {
        // Must be read before the divider moves, or the collapsed position would be remembered.
        m_lastDividerPosition = dividerPosition();
        setDividerPosition(axisSize());
    }
    updateToggle();
}

void ZRSplitViewCollapsable::showEvent(QShowEvent* event)
{
    ZRSplitView::showEvent(event);
    updateToggle();
}
