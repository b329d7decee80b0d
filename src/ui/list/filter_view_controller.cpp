#include "ui/list/filter_view_controller.h"

#include "foundation/constants.h"
#include "foundation/notification_center.h"
#include "library/quorvel_library.h"

#include <QEvent>
#include <QMenu>

void ZRFilterView::updateLayout()
{
    QList<QWidget*> children;
    QList<std::optional<double>> widths;
    for (QObject* o : this->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow())
            continue;
        children.append(w);
        if (w->isHidden()) {
            widths.append(std::nullopt);
            continue;
        }
        w->resize(w->sizeHint().width(), w->height());
        widths.append(double(w->width()));
    }
    const QList<std::optional<double>> edges = ZRFilterBar::layoutEdges(widths);
    int right = 0;
    for (qsizetype i = 0; i < children.size(); ++i)
        if (edges[i]) {
            children[i]->move(int(*edges[i]), children[i]->y());
            right = std::max(right, children[i]->geometry().right() + 1);
        }
    // The buttons are placed, not laid out: without a minimum width a narrow list column would cut
    // off the last ones.
    setMinimumWidth(right);
}

ZRFilterButton::ZRFilterButton(QWidget* parent)
    : ZRMenuButton(parent)
{
    setCheckable(true);
    setFlat(true);
}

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
    if (watched == m_filterView && event->type() == QEvent::Show && !event->spontaneous())
        updateFilters();
    return ZRViewController::eventFilter(watched, event);
}

void ZRFilterViewController::setNode(const ZRTreeNodePtr& node)
{
    m_node = node;
    if (node)
        updateFilters();
}

void ZRFilterViewController::updateFilters()
{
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
    QVNotificationCenter::defaultCenter().post(
        NOTIFICATION_didChangeSearchString(), QVariant::fromValue(static_cast<QObject*>(button)));
    Q_EMIT predicateChanged();
}
