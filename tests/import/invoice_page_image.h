// A scanned-looking invoice page for recognition: black text on white, drawn with QPainter at a
// given resolution on A4, with the place of each line known.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QString>

#include <cmath>
#include <vector>

struct ScannedLine {
    QString text;
    /// Top-left corner of the line in points from the page's top-left corner.
    QPointF topLeft;
};

inline const std::vector<ScannedLine>& invoiceLines()
{
    static const std::vector<ScannedLine> lines {
        { QStringLiteral("Quorvel"), { 36, 36 } },
        { QStringLiteral("Rechnung Nummer 4711"), { 72, 160 } },
        { QStringLiteral("Invoice Total 1234.56 EUR"), { 72, 220 } },
        { QStringLiteral("Zahlbar innerhalb von zehn Tagen"), { 72, 280 } },
    };
    return lines;
}

/// A4 (595.2 × 841.92 points) at `dpi`, with the invoice lines in 14-point sans serif.
inline QImage invoicePageImage(double dpi)
{
    const double scale = dpi / 72.0;
    QImage image(int(std::lround(8.2677 * dpi)), int(std::lround(11.6929 * dpi)), QImage::Format_RGB32);
    const int dotsPerMetre = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(int(std::lround(14 * scale)));
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (const ScannedLine& line : invoiceLines()) {
        const QRectF box(line.topLeft * scale, QSizeF(image.width(), 40 * scale));
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, line.text);
    }
    return image;
}

/// The image's bytes as a PNG file.
inline QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
