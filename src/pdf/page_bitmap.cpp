/*
 * Turns a page into pixels in two layers. smartImage measures the page, picks a scale within the
 * render limits and hands pixel counts to smartBitmap, which makes a white bitmap with
 * emptyBitmap, lets poppler render at exactly that size and paints the result on top.
 * RenderSettings alters the shared document only around the poppler call, so nothing else may use
 * the document during it. Failures travel back as the error side of the variants.
 */
#include "pdf/page_bitmap.h"

#include "pdf/image_encoders.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The document's rendering settings for the length of one render, put back on every return.
class RenderSettings {
public:
    // The initialisers read the current hints and paper before the body overwrites them. The
    // document is held by reference and must outlive this object.
    explicit RenderSettings(Poppler::Document& document)
        : m_document(document)
        , m_hints(document.renderHints())
        , m_paper(document.paperColor())
    {
        m_document.setRenderHint(Poppler::Document::Antialiasing, false);
        m_document.setRenderHint(Poppler::Document::TextAntialiasing, false);
        // With this hint on, poppler would leave out the paper colour set below.
        m_document.setRenderHint(Poppler::Document::IgnorePaperColor, false);
        m_document.setPaperColor(Qt::white);
    }
    ~RenderSettings()
    {
        m_document.setRenderHint(Poppler::Document::Antialiasing, m_hints.testFlag(Poppler::Document::Antialiasing));
        m_document.setRenderHint(
            Poppler::Document::TextAntialiasing, m_hints.testFlag(Poppler::Document::TextAntialiasing));
        m_document.setRenderHint(
            Poppler::Document::IgnorePaperColor, m_hints.testFlag(Poppler::Document::IgnorePaperColor));
        m_document.setPaperColor(m_paper);
    }
    RenderSettings(const RenderSettings&) = delete;
    RenderSettings& operator=(const RenderSettings&) = delete;

private:
    Poppler::Document& m_document;
    Poppler::Document::RenderHints m_hints;
    QColor m_paper;
};

std::unique_ptr<Poppler::Page> pageAt(const Poppler::Document& document, int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= document.numPages())
        return nullptr;
    return document.page(pageIndex);
}

bool isPositiveSize(const QSizeF& size)
{
    return size.width() > 0 && size.height() > 0 && std::isfinite(size.width()) && std::isfinite(size.height());
}

} // namespace

QString describe(SmartPDFPageError error)
{
    switch (error) {
    case SmartPDFPageError::cannotCreateBitmap:
        return QStringLiteral("cannotCreateBitmap");
    case SmartPDFPageError::cannotGetPageAndContext:
        return QStringLiteral("cannotGetPageAndContext");
    case SmartPDFPageError::couldNotOpenPageDictionary:
        return QStringLiteral("couldNotOpenPageDictionary");
    case SmartPDFPageError::couldNotReadResources:
        return QStringLiteral("couldNotReadResources");
    case SmartPDFPageError::cannotCopyData:
        return QStringLiteral("cannotCopyData");
    }
    return {};
}

std::variant<QSizeF, SmartPDFPageError> smartPageSize(const Poppler::Document& document, int pageIndex)
{
    const std::unique_ptr<Poppler::Page> page = pageAt(document, pageIndex);
    if (!page)
        return SmartPDFPageError::cannotGetPageAndContext;
    // poppler answers the crop box already turned by the page's rotation.
    return page->pageSizeF();
}

std::variant<QImage, SmartPDFPageError> emptyBitmap(double pixelsWide, double pixelsHigh)
{
    // Tested before the casts, since converting NaN or an infinite value to int is undefined.
    if (!std::isfinite(pixelsWide) || !std::isfinite(pixelsHigh))
        return SmartPDFPageError::cannotCreateBitmap;
    const double wide = std::trunc(pixelsWide);
    const double high = std::trunc(pixelsHigh);
    // Compared after truncation: 0.9 is refused as 0, while 10000.7 passes as 10000. Only the
    // sides are limited here; the limit on total pixels is applied in smartImage.
    if (wide < 1 || high < 1 || wide > pageRenderMaximumSide || high > pageRenderMaximumSide)
        return SmartPDFPageError::cannotCreateBitmap;
    QImage bitmap(int(wide), int(high), QImage::Format_RGBA8888);
    if (bitmap.isNull())
        return SmartPDFPageError::cannotCreateBitmap;
    bitmap.fill(Qt::white);
    return bitmap;
}

std::variant<QImage, SmartPDFPageError> smartBitmap(
    Poppler::Document& document, int pageIndex, double pixelsWide, double pixelsHigh)
{
    std::variant<QImage, SmartPDFPageError> made = emptyBitmap(pixelsWide, pixelsHigh);
    if (std::holds_alternative<SmartPDFPageError>(made))
        return made;
    QImage bitmap = std::get<QImage>(std::move(made));
    const std::unique_ptr<Poppler::Page> page = pageAt(document, pageIndex);
    if (!page)
        return SmartPDFPageError::cannotGetPageAndContext;
    const QSizeF size = page->pageSizeF();
    if (!isPositiveSize(size))
        return SmartPDFPageError::cannotGetPageAndContext;

    QImage rendered;
    {
        // The inner scope puts the settings back right after rendering. A 595 point wide page in a
        // 1190 pixel wide bitmap renders at 144 dpi.
        const RenderSettings settings(document);
        // Separate resolutions per axis stretch the page over exactly the bitmap's pixels.
        rendered = page->renderToImage(bitmap.width() * 72.0 / size.width(), bitmap.height() * 72.0 / size.height(), 0,
            0, bitmap.width(), bitmap.height());
    }
    if (rendered.isNull())
        return SmartPDFPageError::cannotGetPageAndContext;
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(0, 0, rendered);
    return bitmap;
}

std::variant<QImage, SmartPDFPageError> smartImage(Poppler::Document& document, int pageIndex, int dpi)
{
    std::variant<QSizeF, SmartPDFPageError> measured = smartPageSize(document, pageIndex);
    if (std::holds_alternative<SmartPDFPageError>(measured))
        return std::get<SmartPDFPageError>(measured);
    const QSizeF size = std::get<QSizeF>(measured);
    // Pixels per point. A dpi of 0 or below gives no positive size, which emptyBitmap refuses.
    double scale = dpi / 72.0;
    const double longSide = std::max(size.width(), size.height());
    // A 7200 × 7200 point page at 300 dpi would be 30,000 pixels a side; this lowers it to 10,000.
    if (longSide * scale > pageRenderMaximumSide)
        scale = pageRenderMaximumSide / longSide;
    const double area = size.width() * size.height();
    // That page still has 100 million pixels, so the scale drops to about 0.878 and the side to
    // 6324. The second limit can only lower the scale, so the first one still holds.
    if (area * scale * scale > pageRenderMaximumPixels)
        scale = std::sqrt(pageRenderMaximumPixels / area);
    std::variant<QImage, SmartPDFPageError> drawn
        = smartBitmap(document, pageIndex, size.width() * scale, size.height() * scale);
    // Set from the page size, not from dpi, because the limits may have lowered the scale and
    // truncation shortens the sides.
    if (QImage* image = std::get_if<QImage>(&drawn))
        setSmartPointSize(*image, size);
    return drawn;
}
