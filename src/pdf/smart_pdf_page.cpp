/*
 * Renders, copies and inspects single PDF pages. Geometry comes from the qpdf page object, but
 * pixels come from poppler, which sees a page only after the document has been serialised to
 * bytes. A render therefore writes the whole structure, opens it in this process or hands it to
 * the PDF worker, and finds the page by its current index. No render is cached, so edits show at
 * once, at the cost of a full write each time.
 */
#include "pdf/smart_pdf_page.h"

#include "foundation/log.h"
#include "pdf/embedded_images.h"
#include "pdf/encoded_image_reader.h"
#include "pdf/image_encoders.h"
#include "pdf/invisible_text_layer.h"
#include "pdf/page_bitmap.h"
#include "pdf/pdf_worker.h"
#include "pdf/smart_pdf_document.h"
#include "zimkit/defaults.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <poppler-qt6.h>

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>
#include <exception>

namespace {

// Renders stay below this many pixels on their long side.
constexpr double maximumRenderSide = 10000;

// PDF boxes may name either pair of opposite corners, hence normalized(). In the result top() is
// the smaller y, so it is the lower edge in PDF space and bottom() the upper one.
QRectF rectangle(const QPDFObjectHandle::Rectangle& box)
{
    return QRectF(QPointF(box.llx, box.lly), QPointF(box.urx, box.ury)).normalized();
}

/// Maps PDF space (y up) onto a render of `cropBox` turned clockwise by `rotation` at `scale`.
QTransform pageToRender(const QRectF& cropBox, int rotation, double scale)
{
    // Flips y and moves the crop box's upper left corner to the origin: for a box from (0, 0) to
    // (612, 792), the point (0, 792) becomes (0, 0).
    const QTransform topDown(1, 0, 0, -1, -cropBox.left(), cropBox.bottom());
    const double w = cropBox.width();
    const double h = cropBox.height();
    QTransform turn;
    switch (rotation) {
    case 90:
        // A quarter turn sends (x, y) to (h - y, x); adding h brings the result back to positive
        // coordinates, as w and h do in the other cases. With h = 792 the top left corner lands at
        // (792, 0).
        turn = QTransform(0, 1, -1, 0, h, 0);
        break;
    case 180:
        turn = QTransform(-1, 0, 0, -1, w, h);
        break;
    case 270:
        turn = QTransform(0, -1, 1, 0, 0, w);
        break;
    default:
        break;
    }
    // Qt applies the left factor first: flip, turn, then scale. Scaling has to come last because
    // the shifts above are in unscaled points.
    return topDown * turn * QTransform::fromScale(scale, scale);
}

/// The page as poppler renders it at `dpi` (null image on failure); with `isolated`, in the PDF
/// worker, which `isolated` can stop (a stopped render gives a null image too).
QImage renderedPage(const SmartPDFPage& page, double dpi, const ZRPdfWorkerCancel* isolated = nullptr)
{
    // Without an available worker the render runs in this process, where `isolated` plays no part.
    if (isolated && zrPdfWorkerAvailable()) {
        const QByteArray bytes = page.document().structureData();
        if (bytes.isEmpty())
            return {};
        std::variant<QImage, ZRPdfWorkerStop> drawn = zrWorkerRenderPage(bytes, int(page.index()), dpi, *isolated);
        QImage* image = std::get_if<QImage>(&drawn);
        return image ? std::move(*image) : QImage();
    }
    std::unique_ptr<Poppler::Document> document = page.document().popplerDocument();
    if (!document)
        return {};
    return smartRenderedPopplerPage(*document, int(page.index()), dpi);
}

} // namespace

QImage smartRenderedPopplerPage(Poppler::Document& document, int pageIndex, double dpi)
{
    document.setRenderHint(Poppler::Document::Antialiasing);
    document.setRenderHint(Poppler::Document::TextAntialiasing);
    std::unique_ptr<Poppler::Page> rendered = document.page(pageIndex);
    if (!rendered)
        return {};
    const QSizeF points = rendered->pageSizeF();
    // poppler rounds each side up to whole pixels.
    const auto pixelsAt = [&](double resolution) {
        // A point is 1/72 inch, so a width of 612 points at 150 dpi gives 1275 pixels.
        return std::ceil(points.width() * resolution / 72.0) * std::ceil(points.height() * resolution / 72.0);
    };
    if (pixelsAt(dpi) > pageRenderMaximumPixels) {
        // The pixel count grows with the square of the resolution, hence the root: at twice the
        // limit, dpi is multiplied by about 0.707. Rounding up can still leave the image slightly
        // too large, so the loop lowers dpi by 0.1 % at a time.
        dpi *= std::sqrt(pageRenderMaximumPixels / pixelsAt(dpi));
        while (dpi > 1 && pixelsAt(dpi) > pageRenderMaximumPixels)
            dpi *= 0.999;
    }
    return rendered->renderToImage(dpi, dpi);
}

SmartPDFPage::SmartPDFPage(SmartPDFDocument& document, QPDFPageObjectHelper page)
    : m_document(&document)
    , m_page(std::move(page))
{
}

// Searches for this object's address instead of storing a number, so the answer stays right after
// inserts and removals; the cost grows with the page count.
qint64 SmartPDFPage::index() const
{
    const QList<SmartPDFPage*> pages = m_document->smartPages();
    return pages.indexOf(const_cast<SmartPDFPage*>(this));
}

QRectF SmartPDFPage::mediaBox() const
{
    try {
        return rectangle(const_cast<QPDFPageObjectHelper&>(m_page).getMediaBox().getArrayAsRectangle());
    } catch (const std::exception&) {
        return {};
    }
}

QRectF cropBoxOf(QPDFPageObjectHelper& page)
{
    try {
        // getCropBox falls back to the media box when the page has no crop box of its own.
        return rectangle(page.getCropBox().getArrayAsRectangle());
    } catch (const std::exception&) {
        return {};
    }
}

int SmartPDFPage::rotation() const
{
    try {
        // /Rotate may be inherited from a parent node of the page tree, which getAttribute takes
        // into account.
        QPDFObjectHandle rotate = const_cast<QPDFPageObjectHelper&>(m_page).getAttribute("/Rotate", false);
        if (!rotate.isInteger())
            return 0;
        const long long degrees = rotate.getIntValue();
        if (degrees % 90 != 0)
            return 0;
        // The remainder keeps the sign in C++, so 360 is added before reducing again: -90 becomes
        // 270, and 450 becomes 90.
        return int(((degrees % 360) + 360) % 360);
    } catch (const std::exception&) {
        return 0;
    }
}

std::unique_ptr<SmartPDFDocument> SmartPDFPage::singlePageDocument() const
{
    auto document = std::make_unique<SmartPDFDocument>();
    document->insertPage(*this, 0);
    return document;
}

std::shared_ptr<SmartPDFPage> SmartPDFPage::clone()
{
    // Through the structure without the text layer: the clone carries the layer as its field and
    // would otherwise be written with it twice.
    const QByteArray bytes = singlePageDocument()->structureData();
    // Parsing the bytes again gives the clone a qpdf object of its own, with no tie to the source
    // document.
    std::shared_ptr<SmartPDFDocument> document = bytes.isEmpty() ? nullptr : SmartPDFDocument::fromData(bytes);
    SmartPDFPage* copy = document ? document->smartPage(0) : nullptr;
    if (!copy) {
        log().trace(QStringLiteral("Problems cloning page"));
        // Aliasing an empty shared_ptr gives a pointer that owns nothing, so the caller must keep
        // this page's document alive while using it.
        return std::shared_ptr<SmartPDFPage>(std::shared_ptr<SmartPDFPage>(), this);
    }
    copy->setDebug(m_debug);
    copy->setTextRotation(m_textRotation);
    copy->setFoundPage(m_foundPage);
    // The aliasing constructor shares ownership of the document while pointing at its page, so the
    // document lives as long as the returned pointer.
    return std::shared_ptr<SmartPDFPage>(document, copy);
}

QImage SmartPDFPage::thumbnail72DPI(const QSizeF& size) const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return thumbnail72DPI(size, screen ? screen->devicePixelRatio() : 1.0);
}

QImage SmartPDFPage::thumbnail72DPI(const QSizeF& size, double scale) const
{
    return thumbnail72DPI(size, scale, nullptr);
}

QImage SmartPDFPage::thumbnail72DPI(const QSizeF& size, double scale, const ZRPdfWorkerCancel* isolated) const
{
    // Written as a negated comparison so that NaN is caught together with zero and negative
    // values.
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    // The thumbnail fits (size ÷ scale) points and is rendered at the scale, as for the screen.
    QRectF crop = cropBoxOf(const_cast<QPDFPageObjectHelper&>(m_page));
    QSizeF pageSize = crop.size();
    // The crop box is unrotated while poppler's image is turned, so 90 and 270 degrees swap the
    // sides: 612 by 792 becomes 792 by 612.
    if (rotation() % 180 != 0)
        pageSize.transpose();
    QImage thumb;
    QSizeF thumbPoints;
    if (pageSize.width() > 0 && pageSize.height() > 0 && size.width() > 0 && size.height() > 0) {
        // For a 500 by 1000 page, a size of 200 by 200 and scale 2, the box is 100 by 100 points
        // and the thumbnail 50 by 100. The factor is then 50 * 2 / 500 = 0.2, so the page is
        // rendered at 14.4 dpi to 100 by 200 pixels.
        thumbPoints = pageSize.scaled(size / scale, Qt::KeepAspectRatio);
        const double factor = std::min(thumbPoints.width() * scale, maximumRenderSide) / pageSize.width();
        thumb = renderedPage(*this, 72.0 * factor, isolated);
        setSmartPointSize(thumb, thumbPoints);
    }
    // With `scale` pixels for each point the image should have 72 * scale dpi, so 144 at scale 2.
    // A mismatch is logged and the image is still returned.
    const double expected = 72.0 * scale;
    const double thumbDPI = smartDPI(thumb);
    if (std::abs(thumbDPI - expected) > 0.5)
        log().warn(QStringLiteral("Thumbnail with unexpected DPI: %1").arg(thumbDPI));

    // One pixel per point: the same pixels, told to be as many points.
    QImage result = thumb;
    if (!result.isNull())
        setSmartPointSize(result, QSizeF(result.size()));
    const double resultDPI = smartDPI(result);
    if (std::abs(resultDPI - 72) > 0.5)
        log().warn(QStringLiteral("Thumbnail with wrong DPI: %1").arg(resultDPI));
    return result;
}

QList<QImage> SmartPDFPage::extractEmbeddedImages() const
{
    QList<QImage> images;
    const std::optional<PDFReadError> error
        = extractImages(m_page, [&images](const EmbeddedImage& embedded, const QString&) {
              if (embedded.kind == EmbeddedImage::Kind::jpg) {
                  const QImage decoded = readEncodedImage(embedded.bytes);
                  if (!decoded.isNull())
                      images.append(decoded);
                  return;
              }
              if (embedded.image.isNull())
                  return;
              // Decoded samples carry no resolution of their own: they are taken as 300 dpi.
              QImage image = embedded.image;
              // 0.24 is 72 / 300, points per pixel at 300 dpi; truncation keeps whole points, so
              // 1001 pixels count as 240.
              setSmartPointSize(image, QSizeF(std::trunc(image.width() * 0.24), std::trunc(image.height() * 0.24)));
              images.append(image);
          });
    if (error)
        log().warn(QStringLiteral("Error ") + describe(*error));
    return images;
}

void SmartPDFPage::draw(QPainter& painter, double scale)
{
    const QRectF crop = cropBoxOf(m_page);
    const double longSide = std::max(crop.width(), crop.height());
    if (!(scale > 0) || !std::isfinite(scale) || !(longSide > 0))
        return;
    // A long side of 2000 points at scale 8 would need 16000 pixels, so the scale drops to 5. The
    // lowered value also feeds the overlay transform below.
    scale = std::min(scale, maximumRenderSide / longSide);
    const QImage image = renderedPage(*this, 72.0 * scale);
    painter.save();
    painter.drawImage(QPointF(0, 0), image);
    painter.restore();

    if (zrDefaultsBool(QStringLiteral("debug")))
        m_debug = true;
    // The transform is built from the crop box because that is the area rendered, while the media
    // box is passed separately for the text layer.
    if (m_debug && m_foundPage)
        paintTextLayerDebug(painter, *m_foundPage, mediaBox(), m_textRotation, pageToRender(crop, rotation(), scale));
}
