// The filter bar above the document list, without widgets: five pop-up buttons (period, category,
// contact, tag, features), the choices of their menus with a predicate over documents each, the
// current choice of every button, which buttons a sidebar node leaves visible (none repeats the
// node's own filter), and the AND of the visible buttons' choices. Menus are rebuilt, and every
// button reset to "All", whenever the bar is given a node; until then the relative periods keep
// the moment the menus were built. GUI thread (it reads the main context).
#pragma once

#include "store/predicate.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

class ObjectContext;
class ZRTreeObject;

/// One item of a filter button's menu: a separator, the "All" item (no predicate; it carries the
/// button's caption) or a choice with its predicate.
struct ZRFilterMenuItem {
    QString title; ///< shown in the menu
    std::optional<Predicate> predicate; ///< none for "All" and separators
    QString caption; ///< for "All": the label the button shows once it is chosen
    bool separator = false;
};

/// One pop-up button: its menu, its current choice and how it shows.
class ZRFilterButtonState {
public:
    /// A new empty menu.
    void clearMenu() { m_menu.clear(); }
    /// A choice with a predicate; without one, the "All" item titled with the localised "All",
    /// which carries `title` as the button's caption. An empty title adds nothing.
    void addItem(const QString& title, const std::optional<Predicate>& predicate = std::nullopt);
    void addSeparator();
    /// Chooses the menu item at `index`; false (nothing changes) for a separator or no such item.
    bool choose(int index);

    const QList<ZRFilterMenuItem>& menu() const { return m_menu; }
    /// The predicate of the current choice; none for "All".
    const std::optional<Predicate>& representedObject() const { return m_predicate; }
    /// The label of the current choice, a blank and a small down-pointing triangle.
    const QString& title() const { return m_title; }
    /// On while a choice other than "All" holds.
    bool isOn() const { return m_on; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }

private:
    QList<ZRFilterMenuItem> m_menu;
    std::optional<Predicate> m_predicate;
    QString m_title;
    bool m_on = false;
    bool m_hidden = false;
};

class ZRFilterBar : public QObject {
    Q_OBJECT
public:
    enum Button { Period, Category, Contact, Tag, Features };
    static constexpr int kButtonCount = 5;

    /// Lists the categories, contacts and tags of `moc` (none: empty lists) and reads its shared
    /// settings for whether the payment date counts.
    explicit ZRFilterBar(ObjectContext* moc, QObject* parent = nullptr);

    const ZRFilterButtonState& button(Button b) const { return m_buttons[size_t(b)]; }
    /// Chooses an item of a button's menu; a separator or a missing item changes nothing.
    bool choose(Button b, int index);

    /// Hides the button that would repeat the node's filter (period on journal nodes, category on
    /// category nodes, contact on contact nodes, tag on tag nodes; features always shows), rebuilds
    /// every menu as of `now` and resets every button to "All".
    void updateFilters(const ZRTreeObject* node, const QDateTime& now = QDateTime::currentDateTime());

    /// The AND of the choices of the visible buttons that hold one (in button order); none when
    /// no visible button does.
    std::optional<Predicate> predicate() const;

    /// The period menu's months, then quarters: four items each, the period that holds `now` and
    /// the three before it, after a separator.
    void addTimeStepMenuItems(ZRFilterButtonState& button, const QDateTime& now, int stepMode) const;

    /// The left edges of a row of controls laid out from x 0 with 6 points between them, each
    /// rounded to a whole point (halves away from zero); a hidden control (none) takes no room and
    /// gets no edge.
    static QList<std::optional<double>> layoutEdges(const QList<std::optional<double>>& widths);

Q_SIGNALS:
    /// A button's choice changed (also to "All", also when it was "All" already).
    void choiceChanged(ZRFilterBar::Button button);

private:
    void showPeriod(const QDateTime& now);
    void showRecords(Button b, const QString& caption, const QString& entity, const QString& key);
    void showAmount();
    bool paymentDateSignificant() const;

    ObjectContext* m_moc = nullptr;
    std::array<ZRFilterButtonState, kButtonCount> m_buttons;
};
