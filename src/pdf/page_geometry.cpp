/*
 * Mirrors a rectangle vertically within the page: at page height 100, y 10 with height 20 becomes
 * y 70.
 */
#include "pdf/page_geometry.h"

QRectF flippedPageBox(const QRectF& box, double pageHeight)
{
    return QRectF(box.x(), pageHeight - box.y() - box.height(), box.width(), box.height());
}
