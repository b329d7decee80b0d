// Buttons of the interface: push buttons and pop-up lists that always take keyboard focus, and
// buttons that pop up a menu when pressed.
#pragma once

#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

/// A window that can offer itself for inserting images from a nearby camera while a menu is
/// open (the library window).
class ZRContinuityHost {
public:
    virtual ~ZRContinuityHost() = default;
    virtual void setAllowContinuity(bool allow) = 0;
};

/// A push button that takes part in keyboard navigation.
class ZRButton : public QPushButton {
    Q_OBJECT
public:
    explicit ZRButton(QWidget* parent = nullptr);
    explicit ZRButton(const QString& text, QWidget* parent = nullptr);
};

/// A push button whose title and icon are drawn in the palette's highlight (accent) colour, for
/// the button that confirms.
class ZRConfirmTintButton : public QPushButton {
    Q_OBJECT
public:
    explicit ZRConfirmTintButton(QWidget* parent = nullptr);
    explicit ZRConfirmTintButton(const QString& text, QWidget* parent = nullptr);

    /// The tint: the highlight colour of the button's palette.
    QColor tintColor() const { return palette().color(QPalette::Highlight); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A pop-up list that takes part in keyboard navigation; items titled "---" show as separators.
class ZRPopUpButton : public QComboBox {
    Q_OBJECT
public:
    explicit ZRPopUpButton(QWidget* parent = nullptr);

    /// Turns every item titled exactly "---" into a separator at the same place; runs each time
    /// the list is about to show.
    void replaceSeparatorItems();
    void showPopup() override;
};

/// A button that pops up its menu below itself as soon as it is pressed and returns when the
/// menu has closed. Without a menu, or disabled, it is a plain button.
class ZRMenuBaseButton : public QPushButton {
    Q_OBJECT
public:
    explicit ZRMenuBaseButton(QWidget* parent = nullptr);
    explicit ZRMenuBaseButton(const QString& text, QWidget* parent = nullptr);

    /// The menu; not owned (give it the button as parent to tie their lives).
    void setPopupMenu(QMenu* menu) { m_menu = menu; }
    QMenu* popupMenu() const { return m_menu; }

    /// Pops the menu up 6 pixels below the button's bottom edge, highlighted while it is open.
    void popUpMenu();

Q_SIGNALS:
    void menuWillPopUp();
    void menuDidClose();

protected:
    virtual void willPopUpMenu() { }
    virtual void didCloseMenu() { }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    /// The window hosting the button when it takes camera insertions, else none.
    ZRContinuityHost* continuityHost() const;

private:
    bool popsUp() const { return isEnabled() && m_menu; }
    QPointer<QMenu> m_menu;
};

/// A menu button that switches camera insertion off for the library window before its menu shows.
class ZRMenuButton : public ZRMenuBaseButton {
    Q_OBJECT
public:
    using ZRMenuBaseButton::ZRMenuBaseButton;

protected:
    void willPopUpMenu() override;
};

/// A menu button whose menu offers camera insertion: it is on for the library window while the
/// menu is open.
class ZRMenuContinuityButton : public ZRMenuBaseButton {
    Q_OBJECT
public:
    using ZRMenuBaseButton::ZRMenuBaseButton;

protected:
    void willPopUpMenu() override;
    void didCloseMenu() override;
};
