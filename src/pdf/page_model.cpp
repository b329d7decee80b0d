/*
 * Prepares what text recognition reads from a page model. An original image wins over an original
 * page and is only turned; a page is turned in place, rendered at a size taken from its shown
 * proportions, and turned back.
 */
#include "pdf/page_model.h"

#include "foundation/log.h"
#include "pdf/image_encoders.h"
#include "pdf/image_recompression.h"
#include "pdf/smart_pdf_page.h"

#include <QUuid>

#include <algorithm>

SmartPDFPageMeta::SmartPDFPageMeta()
    : id(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
}

void SmartPDFPageMeta::resolveOriginalPage()
{
    // Clearing `fresh` makes this a one-time step: a page assigned after the first call is not
    // examined unless `fresh` is set again.
    if (fresh && originalPage) {
        originalPageHasText = smartHasText(smartPageString(*originalPage));
        originalPageRotation = originalPage->rotation();
    }
    fresh = false;
}

qint64 SmartPDFPageMeta::updateTextRotation()
{
    textRotation = originalPageRotation + rotation;
    return textRotation;
}

std::optional<QImage> smartOCRImage(const SmartPDFPageMeta& meta, const ZRPdfWorkerCancel* isolated)
{
    if (meta.originalImage) {
        log().trace(QStringLiteral("Use original image with dpi=") + smartDecimalText(smartDPI(*meta.originalImage)));
        // The remainder is taken before narrowing to int: 450 becomes 90, and -90 stays -90.
        return smartImageWithRotation(*meta.originalImage, int(meta.rotation % 360));
    }
    if (meta.originalPage) {
        log().trace(QStringLiteral("Use original page"));
        SmartPDFPage& page = *meta.originalPage;
        const int own = page.rotation();
        smartSetPageRotation(page, own + meta.rotation);
        QImage image = smartRenderedImage(page, isolated);
        smartSetPageRotation(page, own);
        return image;
    }
    log().warn(QStringLiteral("No matching original found!"));
    return std::nullopt;
}

QSizeF smartRenderedSize(const QSizeF& pageSize)
{
    // For 595 × 842 points the floor of 1024 wins: 1024 × 300 ÷ 72 is about 4267, so the page
    // scales by about 5.07 to 3015 × 4267.
    const double longest = std::max({ pageSize.width(), 1024.0, pageSize.height() }) * 300 / 72;
    const double pageLong = std::max(pageSize.width(), pageSize.height());
    // Negated so that NaN is caught along with zero, before the division below.
    if (!(pageLong > 0))
        return QSizeF(longest, longest);
    return pageSize * (longest / pageLong);
}

QImage smartRenderedImage(const SmartPDFPage& page, const ZRPdfWorkerCancel* isolated)
{
    QSizeF shown = page.mediaBox().size();
    // Quarter turns swap the sides; -90 counts too, as its remainder is not 0.
    if (page.rotation() % 180 != 0)
        shown.transpose();
    // The thumbnail fits the page into this size with its aspect kept: the short side follows.
    const QSizeF size = smartRenderedSize(shown);
    const QImage thumb = page.thumbnail72DPI(size, 1.0, isolated);
    const std::optional<QByteArray> png = smartDataForPNGRepresentation(thumb);
    if (!png)
        return thumb;
    const QImage decoded = QImage::fromData(*png, "PNG");
    return decoded.isNull() ? thumb : decoded;
}
