// Text layer boxes have their origin at the page's top-left corner with y growing downwards; PDF
// user space and image spaces read bottom-up start at the bottom-left corner. The flip is its own
// inverse, so one function serves both directions.
#pragma once

#include <QRectF>

/// The box `box` of a page `pageHeight` high, flipped between bottom-left and top-left origins.
QRectF flippedPageBox(const QRectF& box, double pageHeight);
