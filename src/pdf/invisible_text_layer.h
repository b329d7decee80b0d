// The invisible text layer: a page's text items written as real PDF text in render mode 3 (neither
// filled nor stroked), in a content stream of its own, with an embedded glyph-less font and a
// ToUnicode map so any script extracts as written. Each item is stretched to its box; the layer is
// placed in the media box (relative to its origin) and turned by the text rotation about its centre.
//
// Threads: any, one page's qpdf objects at a time.
#pragma once

#include "pdf/found_records.h"

#include <qpdf/QPDFPageObjectHelper.hh>

#include <QRectF>
#include <QString>
#include <QTransform>

#include <vector>

class QPainter;

/// The text rotation reduced to -359 ... 359, the sign of `degrees` kept (450 → 90, -90 → -90).
int reducedTextRotation(int degrees);

/// The transform (PDF space, y up) that turns the text layer by `degrees` about the centre of
/// `bounds`, scaled by (height ÷ width, width ÷ height) unless the turn is a multiple of 180, so
/// a quarter-turned layer fills the box again. Identity for 0.
QTransform textRotationTransform(int degrees, const QRectF& bounds);

/// One item of the layer where it lands: its text as stored and its rectangle in PDF space (y up).
struct InvisibleTextItem {
    QString text;
    QRectF rect;
};

/// The drawable items of `layer` placed into `bounds` (y up): layer coordinates scaled by
/// bounds ÷ layer size and offset by the bounds' origin. Items without text, with blank text, with
/// an incomplete, empty or non-finite box are left out; a layer without size or items, or with a
/// zero or non-finite scale, gives none.
std::vector<InvisibleTextItem> invisibleTextItems(const SmartFoundPage& layer, const QRectF& bounds);

/// Appends the layer to `page` as its own content stream (the existing content wrapped in q/Q so
/// its graphics state cannot leak into the text), with the font in the page's resources. False
/// (logged) when qpdf fails; true without change when there is nothing to draw.
bool appendInvisibleTextLayer(QPDFPageObjectHelper& page, const SmartFoundPage& layer, int textRotation);

/// Paints the layer visibly for inspection: boxes filled green and cyan in turn with rising
/// opacity, the text in half-transparent red stretched to each box. `pageToDevice` maps PDF space
/// (y up) to the painter's coordinates.
void paintTextLayerDebug(QPainter& painter, const SmartFoundPage& layer, const QRectF& bounds, int textRotation,
    const QTransform& pageToDevice);
