// Image calls of the application-support layer: an image drawn on a background colour, and the
// PNG bytes of an image. Pure functions of their arguments; any thread (QImage is not a widget).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>

/// The image drawn over an opaque `color` of its size, so transparent parts show the colour (an
/// image with an alpha channel shown on white in a notice). A null image gives a null image.
QImage imageOnColor(const QImage& image, const QColor& color);

/// The PNG encoding of the image; empty for a null image or a failed encoding.
QByteArray dataForPNG(const QImage& image);
