/*
 * Paints a widget's optional background, clipped to rounded corners, and hosts one controller's
 * view as its content. Attributes arrive by name in setIBValue, which stores flags or calls the
 * ordinary setters. Menu delegates and controllers are held without ownership, so they are checked
 * at the time of use. A hosted view belongs to its controller and has to be detached before this
 * view deletes its children, both on a change of controller and on destruction.
 */
#include "ui/toolkit/view.h"

#include "foundation/log.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/view_controller.h"
#include "ui/toolkit/view_geometry.h"
#include "zimkit/ib_key.h"
#include "zimkit/value.h"

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

void ZRMenuDelegateRef::set(ZRMenuDelegate* delegate)
{
    m_delegate = delegate;
    auto* object = dynamic_cast<QObject*>(delegate);
    m_object = object;
    // Remembers whether there was a QObject to track. A null m_object alone could mean either a
    // delegate that is no QObject, which get() still returns, or one that has been destroyed,
    // which it must not.
    m_isObject = object != nullptr;
}

ZRMenuDelegate* ZRMenuDelegateRef::get() const
{
    if (m_isObject && m_object.isNull())
        return nullptr;
    return m_delegate;
}

bool zrShowDelegateMenu(const ZRMenuDelegateRef& delegate, QWidget* view, const QPoint& globalPos)
{
    ZRMenuDelegate* target = delegate.get();
    if (!target)
        return false;
    QPointer<QMenu> menu = target->menuForView(view, globalPos);
    if (!menu)
        return false;
    zrLocalize(menu.data());
    menu->exec(globalPos);
    // exec() runs its own event loop, in which the delegate or the menu may be deleted, so the
    // delegate is looked up again and the menu passed on may be null.
    if (ZRMenuDelegate* stillThere = delegate.get())
        stillThere->didCloseMenu(menu.data());
    return true;
}

ZRView::ZRView(QWidget* parent)
    : QWidget(parent)
{
}

ZRView::~ZRView()
{
    // A hosted controller keeps its view; take it out before the children are deleted.
    if (m_viewController && m_viewController->isViewLoaded() && m_viewController->view()->parentWidget() == this)
        m_viewController->view()->setParent(nullptr);
}

bool ZRView::setIBValue(const QString& key, const QVariant& value)
{
    return handleIBKey(key,
        {
            { { "localize" }, [&] { m_localize = toBool(value); } },
            { { "localizeprefix", "prefix" },
                [&] {
                    m_localize = true;
                    m_localizationPrefix = toString(value);
                } },
            { { "color", "bgcolor", "background", "bg", "backgroundcolor" },
                [&] {
                    if (value.canConvert<QColor>() && value.typeId() == QMetaType::QColor)
                        setBackgroundColor(value.value<QColor>());
                    else if (value.typeId() == QMetaType::QString)
                        setBackgroundColor(colorFromHexString(value.toString(), m_alpha));
                } },
            { { "opaque" },
                [&] {
                    const bool opaque = toBool(value);
                    if (opaque != m_opaque) {
                        m_opaque = opaque;
                        Q_EMIT opaqueChanged(opaque);
                    }
                } },
            { { "alpha" }, [&] { setAlphaValue(toDouble(value)); } },
            { { "border" },
                [&] {
                    // Names add to the edges already set: "top, left" sets two flags and leaves
                    // the others as they were. Unknown names are skipped.
                    for (const QString& part : toString(value).split(QLatin1Char(','))) {
                        const QString name = part.trimmed();
                        if (name == QLatin1String("top"))
                            m_borderTop = true;
                        else if (name == QLatin1String("bottom"))
                            m_borderBottom = true;
                        else if (name == QLatin1String("left"))
                            m_borderLeft = true;
                        else if (name == QLatin1String("right"))
                            m_borderRight = true;
                    }
                    update();
                } },
            { { "corner", "cornerradius" }, [&] { setCornerRadius(toFloat(value)); } },
        });
}

void ZRView::awakeFromNib() { zrLocalize(this); }

void ZRView::setBackgroundColor(const std::optional<QColor>& color)
{
    m_backgroundColor = color;
    update();
}

void ZRView::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

void ZRView::setAlphaValue(double alpha)
{
    m_alpha = alpha;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    // Full opacity needs no effect, so the opacity effect is removed and with it the detour of
    // drawing through an offscreen image. An effect of another kind stays.
    if (alpha >= 1.0) {
        if (effect)
            setGraphicsEffect(nullptr);
    } else {
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(qMax(0.0, alpha));
    }
    update();
}

void ZRView::setViewController(ZRViewController* controller)
{
    if (controller == m_viewController)
        return;
    if (ZRViewController* old = m_viewController) {
        old->setRepresentedObject(QVariant());
        // The old view must be detached before zrRemoveAllSubviews, which would delete it under
        // its controller. The parent check leaves it alone if another host has taken it since.
        if (old->isViewLoaded() && old->view()->parentWidget() == this) {
            old->view()->hide();
            old->view()->setParent(nullptr);
        }
    }
    zrRemoveAllSubviews(this);
    m_viewController = controller;
    if (!controller)
        return;
    QWidget* hosted = controller->view();
    auto* hostLayout = layout();
    // A layout is not a widget, so it survives the removal of the children and is used again for
    // the next controller.
    if (!hostLayout) {
        hostLayout = new QVBoxLayout(this);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        hostLayout->setSpacing(0);
    }
    hosted->setParent(this);
    hosted->setGeometry(rect());
    hostLayout->addWidget(hosted);
    // Qt does not show a child added to a visible parent by itself, and a view hosted before was
    // hidden when it was taken out.
    hosted->show();
}

std::optional<QString> ZRView::normalizeColorHexString(const QString& text)
{
    QString hex;
    for (QChar c : text)
        if (!c.isSpace())
            hex += c;
    if (hex.startsWith(QLatin1Char('#')))
        hex.remove(0, 1);
    if (hex.size() == 3) {
        QString doubled;
        // Each digit is doubled: "f80" becomes "ff8800", which colorFromHexString reads as 255,
        // 136, 0.
        for (QChar c : hex)
            doubled += QString(2, c);
        hex = doubled;
    }
    if (hex.size() != 6)
        return std::nullopt;
    return hex;
}

std::optional<QColor> ZRView::colorFromHexString(const QString& text, double alpha)
{
    int components[3] = { 0, 0, 0 };
    if (const auto hex = normalizeColorHexString(text)) {
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            const QString pair = hex->mid(i * 2, 2);
            // The digits are checked one by one because toInt would also accept a sign, reading
            // "+5" as 5.
            for (QChar c : pair)
                if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                        || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
                    return std::nullopt;
            components[i] = pair.toInt(&ok, 16);
        }
    }
    QColor color = QColor::fromRgbF(components[0] / 255.0, components[1] / 255.0, components[2] / 255.0, alpha);
    return color;
}

void ZRView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (!m_backgroundColor)
        return;
    QPainter painter(this);
    if (m_cornerRadius != 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        // The clip shapes this view's own fill only; children can still draw over the corners.
        painter.setClipPath(path);
    }
    painter.fillRect(rect(), *m_backgroundColor);
}

void ZRView::contextMenuEvent(QContextMenuEvent* event)
{
    if (zrShowDelegateMenu(m_menuDelegate, this, event->globalPos())) {
        event->accept();
        return;
    }
    // The base handler ignores the event, so it goes on to the parent widget, whose own delegate
    // may offer a menu.
    QWidget::contextMenuEvent(event);
}
