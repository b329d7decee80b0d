/*
 * Sets up focus, menu handling and tinting for the toolkit's buttons. A left press or an opening
 * key leads to popUpMenu, which runs the menu in a nested event loop and calls a hook and emits a
 * signal on both sides of it. The two menu subclasses use those hooks to switch their window's
 * continuity flag.
 */
#include "ui/toolkit/buttons.h"

#include "ui/toolkit/drawing.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStylePainter>

namespace {
const QString kSeparatorTitle = QStringLiteral("---");
}

ZRButton::ZRButton(QWidget* parent)
    : ZRButton(QString(), parent)
{
}

ZRButton::ZRButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    // Set outright because the default focus policy of a push button depends on the style.
    setFocusPolicy(Qt::StrongFocus);
}

ZRPopUpButton::ZRPopUpButton(QWidget* parent)
    : QComboBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void ZRPopUpButton::replaceSeparatorItems()
{
    // Each replacement removes one item and inserts one at the same index, so the count and later
    // positions stay valid. A separator has no "---" text, so a repeated run skips it.
    for (int i = 0; i < count(); ++i) {
        if (itemText(i) != kSeparatorTitle)
            continue;
        // Read before the removal, which moves the current index to a neighbour. A selected "---"
        // must end as no selection, not as that neighbour.
        const bool wasCurrent = currentIndex() == i;
        removeItem(i);
        insertSeparator(i);
        if (wasCurrent)
            setCurrentIndex(-1);
    }
}

void ZRPopUpButton::showPopup()
{
    replaceSeparatorItems();
    QComboBox::showPopup();
}

ZRMenuBaseButton::ZRMenuBaseButton(QWidget* parent)
    : ZRMenuBaseButton(QString(), parent)
{
}

ZRMenuBaseButton::ZRMenuBaseButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
}

void ZRMenuBaseButton::popUpMenu()
{
    if (!popsUp())
        return;
    // The menu's event loop can delete this button; the guarded pointer tells whether members may
    // still be touched afterwards.
    QPointer<ZRMenuBaseButton> self(this);
    // The press is not passed to QPushButton, so the pressed look is set by hand.
    setDown(true);
    willPopUpMenu();
    Q_EMIT menuWillPopUp();
    m_menu->exec(mapToGlobal(QPoint(0, height() + 6)));
    if (!self)
        return;
    setDown(false);
    didCloseMenu();
    Q_EMIT menuDidClose();
}

void ZRMenuBaseButton::mousePressEvent(QMouseEvent* event)
{
    if (popsUp() && event->button() == Qt::LeftButton) {
        event->accept();
        popUpMenu();
        return;
    }
    QPushButton::mousePressEvent(event);
}

// While a menu is set, the release skips the base class, so a mouse press does not also emit
// clicked().
void ZRMenuBaseButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (popsUp()) {
        setDown(false);
        event->accept();
        return;
    }
    QPushButton::mouseReleaseEvent(event);
}

void ZRMenuBaseButton::keyPressEvent(QKeyEvent* event)
{
    // The keyboard opens the menu the way a press does, so the button works without a mouse.
    if (popsUp()
        && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        popUpMenu();
        return;
    }
    QPushButton::keyPressEvent(event);
}

ZRContinuityHost* ZRMenuBaseButton::continuityHost() const { return dynamic_cast<ZRContinuityHost*>(window()); }

void ZRMenuButton::willPopUpMenu()
{
    if (ZRContinuityHost* host = continuityHost())
        host->setAllowContinuity(false);
}

void ZRMenuContinuityButton::willPopUpMenu()
{
    if (ZRContinuityHost* host = continuityHost())
        host->setAllowContinuity(true);
}

// Runs after exec has returned, so the flag stays on for as long as the menu is open.
void ZRMenuContinuityButton::didCloseMenu()
{
    if (ZRContinuityHost* host = continuityHost())
        host->setAllowContinuity(false);
}

ZRConfirmTintButton::ZRConfirmTintButton(QWidget* parent)
    : ZRConfirmTintButton(QString(), parent)
{
}

ZRConfirmTintButton::ZRConfirmTintButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
}

void ZRConfirmTintButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QStyleOptionButton option;
    // Only this local option gets the tint; the button's own palette and icon stay unchanged.
    initStyleOption(&option);
    const QColor tint = tintColor();
    option.palette.setColor(QPalette::ButtonText, tint);
    if (!option.icon.isNull()) {
        // The icon's shape in the tint; theme icons are tinted once per name, colour and size.
        const qreal ratio = devicePixelRatioF();
        const QImage shape = option.icon.pixmap(option.iconSize, ratio).toImage();
        const QImage tinted = imageWithColor(shape, tint, option.icon.name());
        option.icon = QIcon(QPixmap::fromImage(tinted));
    }
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_PushButton, option);
}
