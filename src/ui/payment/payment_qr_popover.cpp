/*
 * Draws a QR code into an image and shows such an image in a popup next to a widget. Set the image
 * before calling showBeside(), which measures the popup's content to find its place.
 */
#include "ui/payment/payment_qr_popover.h"

#include "foundation/log.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

QImage zrQrImage(const ZRQrModules& modules, int scale)
{
    constexpr int quiet = 4;
    // The margin counts on both sides: 21 modules at scale 6 give (21 + 8) * 6 = 174 pixels, and
    // the first module starts at pixel 24.
    const int side = (modules.width + 2 * quiet) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < modules.width; ++y)
        for (int x = 0; x < modules.width; ++x)
            if (modules.isDark(x, y))
                painter.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
    return image;
}

ZRPaymentQRPopover::ZRPaymentQRPopover(QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("paymentQRPopover"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("paymentQRImage"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setMinimumSize(120, 120);
    layout->addWidget(m_label);
}

void ZRPaymentQRPopover::setImage(const QImage& image)
{
    m_image = image;
    m_label->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

void ZRPaymentQRPopover::showBeside(QWidget* anchor)
{
    ZIM_ASSERT_MAIN();
    if (!anchor)
        return;
    // The position below depends on the popup's width and height, so it is sized first.
    adjustSize();
    QPoint origin = anchor->mapToGlobal(QPoint(anchor->width(), (anchor->height() - height()) / 2));
    if (const QScreen* screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        // Too far right, the popup goes to the anchor's left side instead.
        if (origin.x() + width() > room.right())
            origin.setX(anchor->mapToGlobal(QPoint(0, 0)).x() - width());
        // std::clamp needs an upper bound no lower than the lower one. The inner max ensures that,
        // and a popup taller than the screen starts at its top.
        origin.setY(std::clamp(origin.y(), room.top(), std::max(room.top(), room.bottom() - height())));
    }
    move(origin);
    show();
}
