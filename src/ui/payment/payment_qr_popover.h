// The popup that shows a payment QR code beside the pay button; it closes when the user clicks
// anywhere else. Main thread.
#pragma once

#include "browse/payment_qr.h"

#include <QFrame>
#include <QImage>

class QLabel;

/// The code drawn black on white, `scale` pixels per module, with the standard quiet zone of four
/// modules around it.
QImage zrQrImage(const ZRQrModules& modules, int scale = 6);

class ZRPaymentQRPopover : public QFrame {
    Q_OBJECT
public:
    explicit ZRPaymentQRPopover(QWidget* parent = nullptr);

    /// Shows `image` (none: an empty popup).
    void setImage(const QImage& image);
    QImage image() const { return m_image; }
    /// Opens at the right edge of `anchor`, moved to stay on its screen.
    void showBeside(QWidget* anchor);

private:
    QLabel* m_label = nullptr;
    QImage m_image;
};
