/*
 * Composes and edits single PDF pages through qpdf, and reads their text through poppler. New
 * pages come out of copying: a page is copied into a one-page document, or an image is drawn on a
 * page in a scratch document and copied from there, and firstPageOf then ties the page's lifetime
 * to that document. Annotations travel between pages as qpdf handles paired with the page they
 * belong to. Exceptions from qpdf caught here end as a logged warning, with null, false or a
 * shorter list where there is something to return.
 */
#include "pdf/page_assembly.h"

#include "foundation/json_helpers.h"
#include "foundation/log.h"
#include "pdf/smart_pdf_document.h"
#include "pdf/smart_pdf_page.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <poppler-qt6.h>

#include <QPainter>

#include <cmath>
#include <exception>

namespace {

constexpr qint64 maximumImagePixels = 100'000'000;

void logQpdfError(const QString& what, const std::exception& error)
{
    log().warn(QStringLiteral("#pdf ") + what);
    log().trace(QStringLiteral("#pdf qpdf: %1").arg(qvJSONQuote(QString::fromUtf8(error.what()))));
}

// Shares ownership of the document while pointing at its page: as long as the returned pointer or
// a copy of it lives, so does the document. A null document or one without a page gives null.
std::shared_ptr<SmartPDFPage> firstPageOf(std::shared_ptr<SmartPDFDocument> document)
{
    SmartPDFPage* page = document ? document->smartPage(0) : nullptr;
    if (!page)
        return nullptr;
    return std::shared_ptr<SmartPDFPage>(std::move(document), page);
}

/// Points of `pixels` at `dotsPerMeter`. Resolutions are kept as whole dots per metre; one that is
/// a whole number of dots per inch rounded stands for that number, so 300 dpi measures exactly.
double pointsOf(int pixels, int dotsPerMeter)
{
    // An image without a resolution counts one point per pixel, as at 72 dpi.
    if (dotsPerMeter <= 0)
        return pixels;
    // 300 dpi is stored as 11811 dots per metre, which is 299.9994 dpi. Rounding gives 300, and
    // 300 ÷ 0.0254 rounds back to 11811, so 300 is used and 2480 pixels measure 595.2 points.
    // 11800 does not survive the way back and stays 299.72 dpi.
    const double dpi = std::round(dotsPerMeter * 0.0254);
    const double resolution = std::lround(dpi / 0.0254) == dotsPerMeter ? dpi : dotsPerMeter * 0.0254;
    return std::round(pixels * 72.0 / resolution * 1000) / 1000;
}

} // namespace

std::shared_ptr<SmartPDFPage> smartDetachedPage(const SmartPDFPage& page)
{
    std::shared_ptr<SmartPDFDocument> document = page.singlePageDocument();
    std::shared_ptr<SmartPDFPage> detached = firstPageOf(std::move(document));
    if (!detached)
        log().warn(QStringLiteral("#pdf Cannot copy a page into a document of its own"));
    return detached;
}

std::shared_ptr<SmartPDFPage> smartPageWithImage(const QImage& image)
{
    if (image.isNull())
        return nullptr;
    // Widened before multiplying, as 50,000 × 50,000 already overflows an int.
    if (qint64(image.width()) * qint64(image.height()) > maximumImagePixels) {
        log().warn(QStringLiteral("#pdf An image of %1 × %2 px is too large for a page")
                       .arg(image.width())
                       .arg(image.height()));
        return nullptr;
    }
    const double width = pointsOf(image.width(), image.dotsPerMeterX());
    const double height = pointsOf(image.height(), image.dotsPerMeterY());
    // Written as negated comparisons so NaN is refused too. A tiny image at a very high resolution
    // can round to 0 points and ends here.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return nullptr;

    const bool gray = image.isGrayscale();
    QImage samples;
    if (gray) {
        samples = image.convertToFormat(QImage::Format_Grayscale8);
    } else {
        // Transparency is flattened on white, as a printed page shows it.
        samples = QImage(image.size(), QImage::Format_RGB888);
        samples.fill(Qt::white);
        QPainter painter(&samples);
        painter.drawImage(0, 0, image);
    }
    if (samples.isNull())
        return nullptr;
    // Scan lines are padded to four bytes, PDF samples are not: of a 5 pixel wide RGB line, 15 of
    // its 16 bytes are copied. Appending whole lines would shift each following row.
    const size_t rowBytes = size_t(samples.width()) * (gray ? 1 : 3);
    std::string data;
    data.reserve(rowBytes * size_t(samples.height()));
    for (int y = 0; y < samples.height(); ++y)
        data.append(reinterpret_cast<const char*>(samples.constScanLine(y)), rowBytes);

    try {
        // The page is made in a scratch document and copied into its own: the document classes
        // take pages only from other documents' pages.
        SmartPDFDocument scratch;
        QPDF& qpdf = scratch.qpdf();
        QPDFObjectHandle xobject = qpdf.newStream(data);
        QPDFObjectHandle dictionary = xobject.getDict();
        dictionary.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dictionary.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dictionary.replaceKey("/Width", QPDFObjectHandle::newInteger(samples.width()));
        dictionary.replaceKey("/Height", QPDFObjectHandle::newInteger(samples.height()));
        dictionary.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        dictionary.replaceKey("/ColorSpace", QPDFObjectHandle::newName(gray ? "/DeviceGray" : "/DeviceRGB"));

        // An image XObject fills the unit square, so the matrix scales it to the page size. Three
        // decimals match the rounding in pointsOf: 2480 × 3508 pixels at 300 dpi give 595.200 and
        // 841.920, the same as the media box.
        const std::string content = "q " + QString::number(width, 'f', 3).toStdString() + " 0 0 "
            + QString::number(height, 'f', 3).toStdString() + " 0 0 cm /Im0 Do Q\n";
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im0", xobject);
        resources.replaceKey("/XObject", xobjects);
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, width, height)));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", qpdf.newStream(content));
        QPDFPageObjectHelper helper(qpdf.makeIndirectObject(page));
        QPDFPageDocumentHelper(qpdf).addPage(helper, false);

        const SmartPDFPage made(scratch, helper);
        auto document = std::make_shared<SmartPDFDocument>();
        if (!document->insertPage(made, 0))
            return nullptr;
        return firstPageOf(std::move(document));
    } catch (const std::exception& error) {
        logQpdfError(QStringLiteral("Cannot make a page of an image"), error);
        return nullptr;
    }
}

QString smartPageString(Poppler::Document& document, int index)
{
    std::unique_ptr<Poppler::Page> page = document.page(index);
    // An explicit area far beyond any page: poppler answers nothing for the "whole page" of a
    // page turned by 270 degrees.
    return page ? page->text(QRectF(-1e6, -1e6, 2e6, 2e6)) : QString();
}

QString smartPageString(const SmartPDFPage& page)
{
    std::unique_ptr<Poppler::Document> document = page.document().popplerDocument();
    return document ? smartPageString(*document, int(page.index())) : QString();
}

bool smartHasText(const QString& text) { return !text.trimmed().isEmpty(); }

void smartSetPageRotation(SmartPDFPage& page, qint64 degrees)
{
    // Division drops a partial turn toward zero, and adding 360 lifts a negative remainder: 450
    // gives 90, -90 gives 270, 100 gives 90 and -45 gives 0.
    const qint64 turned = ((degrees / 90 * 90) % 360 + 360) % 360;
    try {
        page.pageObject().getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(turned));
    } catch (const std::exception& error) {
        logQpdfError(QStringLiteral("Cannot turn a page"), error);
    }
}

QList<SmartPDFAnnotation> smartPageAnnotations(const std::shared_ptr<const SmartPDFPage>& page)
{
    QList<SmartPDFAnnotation> annotations;
    if (!page)
        return annotations;
    try {
        QPDFObjectHandle pageObject = page->pageObject().getObjectHandle();
        QPDFObjectHandle array = pageObject.getKey("/Annots");
        if (!array.isArray())
            return annotations;
        for (int i = 0; i < array.getArrayNItems(); ++i) {
            QPDFObjectHandle item = array.getArrayItem(i);
            // Entries that are not dictionaries are skipped, so positions in the list can differ
            // from those in the array.
            if (item.isDictionary())
                annotations.append(SmartPDFAnnotation { page, item });
        }
    } catch (const std::exception& error) {
        logQpdfError(QStringLiteral("Cannot read the annotations of a page"), error);
    }
    return annotations;
}

// Drops only the page's reference to the array; handles taken earlier with smartPageAnnotations
// can still be added to a page.
void smartRemoveAnnotations(SmartPDFPage& page)
{
    try {
        page.pageObject().getObjectHandle().removeKey("/Annots");
    } catch (const std::exception& error) {
        logQpdfError(QStringLiteral("Cannot remove the annotations of a page"), error);
    }
}

bool smartAddAnnotation(SmartPDFPage& page, const SmartPDFAnnotation& annotation)
{
    QPDFObjectHandle dictionary = annotation.dictionary;
    if (!annotation.owner || !dictionary.isDictionary())
        return false;
    try {
        // The links back to a page or to a parent annotation are dropped: copied along they
        // would drag the original page and its page tree into this document.
        QPDFObjectHandle stripped = dictionary.shallowCopy();
        stripped.removeKey("/P");
        stripped.removeKey("/Parent");
        stripped.removeKey("/Popup");
        QPDF& target = page.document().qpdf();
        // qpdf copies foreign objects only between different documents and only from an indirect
        // object. So the stripped dictionary is first made an object of the source, or directly
        // one of the target when both are the same.
        QPDF& source = annotation.owner->document().qpdf();
        QPDFObjectHandle copy = &source == &target ? target.makeIndirectObject(stripped)
                                                   : target.copyForeignObject(source.makeIndirectObject(stripped));
        QPDFObjectHandle pageObject = page.pageObject().getObjectHandle();
        // Set after the copy, so the copying does not follow it into a page.
        copy.replaceKey("/P", pageObject);
        QPDFObjectHandle array = pageObject.getKey("/Annots");
        if (!array.isArray()) {
            array = QPDFObjectHandle::newArray();
            // The handles share one array, so the append below also shows in the page.
            pageObject.replaceKey("/Annots", array);
        }
        array.appendItem(copy);
        return true;
    } catch (const std::exception& error) {
        logQpdfError(QStringLiteral("Cannot add an annotation to a page"), error);
        return false;
    }
}
