/*
 * Shows the filter bar's state as a row of buttons that wraps in a narrow view, and passes menu
 * choices back to the bar. A menu action calls the bar's choose(); when the bar emits
 * choiceChanged, showChoice updates the button, lays the row out again and then tells the
 * listeners. updateFilters runs the other way and rebuilds hidden states and menus from the
 * current node. All size and position questions of the view go through places(), so the height it
 * reports and the positions it sets agree.
 */
#include "ui/list/filter_view_controller.h"

#include "foundation/constants.h"
#include "foundation/notification_center.h"
#include "library/quorvel_library.h"

#include <QEvent>
#include <QMenu>
#include <QResizeEvent>

#include <limits>

namespace {
/// The space between two rows of buttons.
constexpr int kRowSpacing = 4;
} // namespace

QList<QWidget*> ZRFilterView::buttons() const
{
    QList<QWidget*> children;
    // Child windows such as popups are left out, but hidden buttons are kept. places() answers in
    // this same order, and its callers pair the two lists by index.
    for (QObject* o : this->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            children.append(w);
    return children;
}

QList<std::optional<QPoint>> ZRFilterView::places(int width) const
{
    const QList<QWidget*> children = buttons();
    QList<std::optional<QPoint>> placed(children.size());
    // Each row is spaced as the bar spaces one; a button that would reach past the right edge
    // starts the next row, unless it is the row's first.
    QList<std::optional<double>> row;
    QList<qsizetype> members;
    int top = 0;
    int rowHeight = 0;
    // Reads row, members and top as they are at the moment of the call, so it has to run before
    // they are reset for the next row.
    const auto placeRow = [&] {
        const QList<std::optional<double>> edges = ZRFilterBar::layoutEdges(row);
        for (qsizetype k = 0; k < members.size(); ++k)
            placed[members[k]] = QPoint(int(*edges[k]), top);
    };
    for (qsizetype i = 0; i < children.size(); ++i) {
        // isHidden() looks at the button's own state, so the layout can also be worked out while
        // the view is not on screen, when isVisible() would be false for every button.
        if (children[i]->isHidden())
            continue;
        const int w = children[i]->width();
        QList<std::optional<double>> tried = row;
        tried.append(double(w));
        // Compares the right edge the button would get with the width. If buttons of 100, 80 and
        // 90 get the left edges 0, 106 and 192, the third ends at 282: at width 250 it starts a
        // new row, at 300 it stays.
        if (!row.isEmpty() && *ZRFilterBar::layoutEdges(tried).back() + w > width) {
            placeRow();
            top += rowHeight + kRowSpacing;
            rowHeight = 0;
            row.clear();
            members.clear();
        }
        row.append(double(w));
        members.append(i);
        rowHeight = std::max(rowHeight, children[i]->height());
    }
    // The loop places a row only when the next one starts, so the last row is still waiting here.
    placeRow();
    return placed;
}

int ZRFilterView::heightForWidth(int width) const
{
    const QList<QWidget*> children = buttons();
    const QList<std::optional<QPoint>> placed = places(width);
    int bottom = 0;
    for (qsizetype i = 0; i < children.size(); ++i)
        if (placed[i])
            bottom = std::max(bottom, placed[i]->y() + children[i]->height());
    // Two rows of buttons 24 high give 24 + 4 + 24 = 52; with every button hidden the height is 0.
    return bottom;
}

QSize ZRFilterView::sizeHint() const
{
    const QList<QWidget*> children = buttons();
    // No row reaches this width, so nothing wraps. The edges are doubles, so adding a button's
    // width to one cannot overflow an int.
    const QList<std::optional<QPoint>> placed = places(std::numeric_limits<int>::max());
    // A default QSize is (-1, -1), so the hint stays invalid when no button is visible.
    QSize size;
    for (qsizetype i = 0; i < children.size(); ++i)
        if (placed[i])
            size = size.expandedTo(QSize(placed[i]->x() + children[i]->width(), children[i]->height()));
    return size;
}

QSize ZRFilterView::minimumSizeHint() const
{
    QSize size;
    for (const QWidget* child : buttons())
        if (!child->isHidden())
            size = size.expandedTo(child->size());
    return size;
}

void ZRFilterView::placeChildren()
{
    const QList<QWidget*> children = buttons();
    const QList<std::optional<QPoint>> placed = places(width());
    for (qsizetype i = 0; i < children.size(); ++i)
        if (placed[i])
            children[i]->move(*placed[i]);
}

void ZRFilterView::updateLayout()
{
    // Only the width follows the title; the height stays as loadView set it.
    for (QWidget* child : buttons())
        if (!child->isHidden())
            child->resize(child->sizeHint().width(), child->height());
    placeChildren();
    // The widths, and so the rows, may have changed.
    updateGeometry();
}

void ZRFilterView::resizeEvent(QResizeEvent* event)
{
    ZRView::resizeEvent(event);
    placeChildren();
    // The layout is asked again only when the rows need another height than the view has, so a
    // resize that already fits does not cause a further pass.
    if (heightForWidth(width()) != height())
        updateGeometry();
}

ZRFilterButton::ZRFilterButton(QWidget* parent)
    : ZRMenuButton(parent)
{
    setCheckable(true);
    setFlat(true);
}

// Changes the button alone. A new title may need another width, so the caller runs the view's
// updateLayout() afterwards.
void ZRFilterButton::showState(const ZRFilterButtonState& state)
{
    m_predicate = state.representedObject();
    setText(state.title());
    setChecked(state.isOn());
}

ZRFilterViewController::ZRFilterViewController(ZRQuorvelLibrary* library, ObjectContext* moc, QObject* parent)
    : ZRViewController(library, parent)
    , m_bar(moc ? moc : (library ? library->moc() : nullptr))
{
    connect(&m_bar, &ZRFilterBar::choiceChanged, this, &ZRFilterViewController::showChoice);
}

QWidget* ZRFilterViewController::loadView()
{
    auto* view = new ZRFilterView;
    m_filterView = view;
    int height = 0;
    for (int i = 0; i < ZRFilterBar::kButtonCount; ++i) {
        auto* button = new ZRFilterButton(view);
        m_buttons[size_t(i)] = button;
        button->resize(button->sizeHint());
        height = std::max(height, button->height());
    }
    // One row of the tallest button is the least height; further rows are asked for through
    // heightForWidth().
    view->setMinimumHeight(height);
    return view;
}

void ZRFilterViewController::viewDidLoad()
{
    // Showing the bar again starts from "All" with fresh menus.
    view()->installEventFilter(this);
    updateFilters();
}

bool ZRFilterViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Spontaneous show events come from the window system, for example when a minimised window
    // returns, and must not reset the user's choices.
    if (watched == m_filterView && event->type() == QEvent::Show && !event->spontaneous())
        updateFilters();
    return ZRViewController::eventFilter(watched, event);
}

void ZRFilterViewController::setNode(const ZRTreeNodePtr& node)
{
    m_node = node;
    // A null node is stored, but the menus and choices stay as they were.
    if (node)
        updateFilters();
}

void ZRFilterViewController::updateFilters()
{
    // The bar is updated first, since the loop reads hidden states and menus from it. Before the
    // view exists the button pointers are null and only the bar changes.
    m_bar.updateFilters(m_node.get());
    for (int i = 0; i < ZRFilterBar::kButtonCount; ++i) {
        const auto b = ZRFilterBar::Button(i);
        if (ZRFilterButton* button = m_buttons[size_t(i)]) {
            button->setHidden(m_bar.button(b).isHidden());
            rebuildMenu(b);
        }
    }
    if (m_filterView)
        m_filterView->updateLayout();
}

void ZRFilterViewController::rebuildMenu(ZRFilterBar::Button b)
{
    // The button must exist; updateFilters checks that before it calls.
    ZRFilterButton* button = m_buttons[size_t(b)];
    // A new menu each time: its items are the bar's, already in the user's language.
    delete button->popupMenu();
    auto* menu = new QMenu(button);
    const QList<ZRFilterMenuItem>& items = m_bar.button(b).menu();
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].separator) {
            menu->addSeparator();
            continue;
        }
        // The index counts separators too, so it matches the bar's own list: in a menu of item,
        // separator, item, the last action chooses 2.
        menu->addAction(items[i].title, this, [this, b, i] { m_bar.choose(b, i); });
    }
    button->setPopupMenu(menu);
}

void ZRFilterViewController::showChoice(ZRFilterBar::Button b)
{
    ZRFilterButton* button = m_buttons[size_t(b)];
    if (button) {
        button->showState(m_bar.button(b));
        if (m_filterView)
            m_filterView->updateLayout();
    }
    // The button already shows the new choice when listeners hear of it. Without a view the
    // notification carries a null object, and both messages are still sent.
    QVNotificationCenter::defaultCenter().post(
        NOTIFICATION_didChangeSearchString(), QVariant::fromValue(static_cast<QObject*>(button)));
    Q_EMIT predicateChanged();
}
