// The filter bar's widgets: a row of five pop-up buttons over the UI-free ZRFilterBar. The
// controller's view goes above the document list; the list reads predicate() whenever
// predicateChanged() fires (NOTIFICATION_didChangeSearchString is posted alongside, with the
// button as object) and hands the bar the selected sidebar node with setNode(). Main thread only.
#pragma once

#include "browse/document_list_controller.h"
#include "browse/filter_bar.h"
#include "browse/tree_object.h"
#include "ui/toolkit/buttons.h"
#include "ui/toolkit/view.h"
#include "ui/toolkit/view_controller.h"

#include <QPointer>

#include <array>

class ObjectContext;

/// The row of filter buttons: lays out its visible children left to right, 6 points apart. Where
/// the view is narrower than the row, the buttons go on in further rows, so the list beside the
/// document can be narrow without cutting a button off.
class ZRFilterView : public ZRView {
    Q_OBJECT
public:
    using ZRView::ZRView;
    /// Sizes each visible child to fit and places the children for the view's width; a change of
    /// the height the view needs is told to its layout.
    void updateLayout();

    /// One row of every visible button.
    QSize sizeHint() const override;
    /// As wide as the widest visible button.
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    /// The height of the rows the buttons take at `width`.
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The visible children's places at `width` (none for a hidden one), in child order.
    QList<std::optional<QPoint>> places(int width) const;
    QList<QWidget*> buttons() const;
    void placeChildren();
};

/// One pop-up filter button; its menu is the bar's menu for it.
class ZRFilterButton : public ZRMenuButton {
    Q_OBJECT
public:
    explicit ZRFilterButton(QWidget* parent = nullptr);
    /// The predicate of the current choice; none for "All".
    std::optional<Predicate> representedObject() const { return m_predicate; }
    /// Shows the title, on state and predicate of `state` (the menu is rebuilt apart).
    void showState(const ZRFilterButtonState& state);

private:
    std::optional<Predicate> m_predicate;
};

class ZRFilterViewController : public ZRViewController, public ZRDocumentListFilter {
    Q_OBJECT
public:
    /// Lists the records of `moc`, or of the library's main context when `moc` is none.
    explicit ZRFilterViewController(ZRQuorvelLibrary* library, ObjectContext* moc = nullptr, QObject* parent = nullptr);

    /// The node whose documents the list shows; a node (not none) rebuilds the menus and resets
    /// every button. Call before or after the view exists.
    void setNode(const ZRTreeNodePtr& node);
    ZRTreeNodePtr node() const { return m_node; }

    /// The AND of the visible buttons' choices; none when every visible button shows "All".
    std::optional<Predicate> predicate() const { return m_bar.predicate(); }
    const ZRFilterBar& bar() const { return m_bar; }
    /// The button widgets in bar order (Period, Category, Contact, Tag, Features); none before the
    /// view exists.
    ZRFilterButton* button(ZRFilterBar::Button b) const { return m_buttons[size_t(b)]; }

    /// Rebuilds the menus as of now for the current node and resets every button.
    void updateFilters();

    // ZRDocumentListFilter: the list reads the bar's predicate and hands it each shown node.
    std::optional<Predicate> filterPredicate() const override { return predicate(); }
    void showNode(const ZRTreeNodePtr& node) override { setNode(node); }

Q_SIGNALS:
    /// A button's choice changed; read predicate().
    void predicateChanged();

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showChoice(ZRFilterBar::Button b);
    void rebuildMenu(ZRFilterBar::Button b);

    ZRFilterBar m_bar;
    ZRTreeNodePtr m_node;
    QPointer<ZRFilterView> m_filterView;
    std::array<QPointer<ZRFilterButton>, ZRFilterBar::kButtonCount> m_buttons;
};
