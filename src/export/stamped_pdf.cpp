/*
 * Builds one PDF from many by planning the output pages first, drawing an overlay with one page
 * per planned page, and then sliding the source pages beneath that drawing. Plan, overlay pages
 * and per-document page lists are matched purely by index, so their order and lengths must stay in
 * step. The sources are opened before anything is drawn, because their page counts decide the
 * plan. The overlay itself becomes the result document, and it is written to the target only after
 * the source pages have been placed.
 */
#include "export/stamped_pdf.h"

#include "export/pdf_output.h"
#include "foundation/log.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QBuffer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr double kLeftMargin = 56.7; // 2 cm
constexpr double kRightMargin = 28.35; // 1 cm
constexpr double kVerticalMargin = 42.525; // 1.5 cm
constexpr double kStampLineHeight = 20;
constexpr double kStampFontSize = 10;

/// One page of the result: a page of a source document, or an empty padding page.
struct PlannedPage {
    // Indexes the caller's documents and, with the same value, the source page lists; a padding
    // page keeps its document's index but has no source page.
    int document = 0;
    std::optional<int> sourcePage;
};

// A failure thrown by qpdf comes back as null, so one bad document does not stop the rest.
std::shared_ptr<QPDF> openPdf(const QString& path)
{
    auto pdf = std::make_shared<QPDF>();
    try {
        pdf->setSuppressWarnings(true);
        if (path.isEmpty()) {
            // qpdf reads memory input in place, so the bytes are static to outlive the QPDF object
            // that is returned.
            static const QByteArray blank = zrBlankPdfData();
            pdf->processMemoryFile("Blank.pdf", blank.constData(), size_t(blank.size()));
        } else {
            pdf->processFile(QFile::encodeName(path).constData());
        }
        // Copies attributes inherited from the page tree, such as the resources and the media box,
        // onto the pages themselves.
        QPDFPageDocumentHelper(*pdf).pushInheritedAttributesToPage();
        return pdf;
    } catch (const std::exception&) {
        return nullptr;
    }
}

/// A rectangle in PDF coordinates as the overlay painter sees it (origin top left).
QRectF painterRect(const QRectF& pdfRect, double paperHeight)
{
    // On paper 842 points high, a line at y 799.475 that is 20 high gets 842 - 799.475 - 20 =
    // 22.525 as its top edge.
    return QRectF(pdfRect.x(), paperHeight - pdfRect.y() - pdfRect.height(), pdfRect.width(), pdfRect.height());
}

void drawStamp(QPainter& painter, const QRectF& line, Qt::Alignment alignment, const QString& text)
{
    if (text.isEmpty())
        return;
    painter.save();
    // Text wider than its line would run past the edge; the clip cuts it off, and save and restore
    // keep the clip from the next stamp.
    painter.setClipRect(line);
    painter.drawText(line, int(alignment | Qt::AlignTop | Qt::TextSingleLine), text);
    painter.restore();
}

/// The frame and stamps of every planned page, one overlay page each; none after a logged failure.
std::optional<QByteArray> drawOverlay(
    const std::vector<PlannedPage>& plan, const QList<ZRStampedDocument>& documents, const ZRStampedPdfOptions& options)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point, so the geometry needs no scaling.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(
            QPageSize(options.paper.size(), QPageSize::Point), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
        writer.setTitle(options.title);
        writer.setCreator(options.creator);
        QPainter painter;
        if (!painter.begin(&writer)) {
            log().warn(QStringLiteral("#export Cannot start the overlay of the framed PDF"));
            return std::nullopt;
        }
        const double height = options.paper.height();
        const ZRStampGeometry geometry = zrStampGeometry(options.paper);
        const QRectF frame = painterRect(geometry.frame, height);
        const QRectF top = painterRect(geometry.topLine, height);
        const QRectF bottom = painterRect(geometry.bottomLine, height);
        QPen pen(QColor::fromRgbF(0.298f, 0.298f, 0.298f));
        pen.setWidthF(1);
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::MiterJoin);
        QFont font(QStringLiteral("Helvetica"));
        font.setPointSizeF(kStampFontSize);
        painter.setFont(font);
        for (size_t index = 0; index < plan.size(); ++index) {
            // Beginning the painter has already opened the first page.
            if (index > 0)
                writer.newPage();
            const PlannedPage& page = plan[index];
            // Skipped pages stay empty but still exist in the overlay, so its page indexes keep
            // matching the plan.
            if (!options.numbers || !page.sourcePage)
                continue;
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(frame);
            painter.setPen(Qt::black);
            const ZRStampTexts& stamps = documents[page.document].stamps;
            drawStamp(painter, top, Qt::AlignLeft, stamps.topLeft);
            drawStamp(painter, top, Qt::AlignRight, stamps.topRight);
            drawStamp(painter, bottom, Qt::AlignLeft, stamps.bottomLeft);
            drawStamp(painter, bottom, Qt::AlignRight, stamps.bottomRight);
        }
        // Ending the painter completes the PDF, which must happen before the buffer is read.
        painter.end();
    }
    return buffer.data();
}

/// Places `source` under the overlay's drawing on `page`, fitted into `area`.
void placeUnder(QPDF& result, QPDFPageObjectHelper page, QPDFPageObjectHelper source, const QRectF& area)
{
    // The copied form may still draw its stream data from the source QPDF, which therefore has to
    // live until the result is written.
    QPDFObjectHandle form = result.copyForeignObject(source.getFormXObjectForPage());
    QPDFObjectHandle pageObject = page.getObjectHandle();
    // The overlay's pages may share one resource dictionary; each page gets its own.
    QPDFObjectHandle resources = page.getAttribute("/Resources", true);
    resources = resources.isDictionary() ? resources.shallowCopy() : QPDFObjectHandle::newDictionary();
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    xobjects = xobjects.isDictionary() ? xobjects.shallowCopy() : QPDFObjectHandle::newDictionary();
    // Handles share the dictionary they refer to, so the form added to xobjects below also shows
    // up in the page's resources.
    resources.replaceKey("/XObject", xobjects);
    pageObject.replaceKey("/Resources", resources);
    int suffix = 0;
    const std::string name = resources.getUniqueResourceName("/Fx", suffix);
    xobjects.replaceKey(name, form);
    const QPDFObjectHandle::Rectangle rect(area.x(), area.y(), area.x() + area.width(), area.y() + area.height());
    // The flags undo the page's own rotation, allow shrinking and forbid enlarging: a source page
    // smaller than the area keeps its size.
    const std::string placement = page.placeFormXObject(form, name, rect, true, true, false);
    // Prepending the content puts the source page beneath the frame and stamps; q and Q keep its
    // transformation from moving them.
    page.addPageContents(result.newStream("q\n" + placement + "\nQ\n"), true);
}

} // namespace

ZRStampGeometry zrStampGeometry(const QRectF& paper)
{
    // On paper of 595 by 842 points the frame is 509.95 wide and 756.95 high, starting at (56.7,
    // 42.525). QRectF's bottom() is the larger y, here 799.475, which is the upper edge in PDF
    // coordinates; the top line starts there and the bottom line at 18.525.
    const double width = paper.width() - kLeftMargin - kRightMargin;
    const QRectF frame(
        paper.x() + kLeftMargin, paper.y() + kVerticalMargin, width, paper.height() - 2 * kVerticalMargin);
    return { frame, QRectF(frame.x(), frame.bottom(), width, kStampLineHeight),
        QRectF(frame.x(), frame.y() - 24, width, kStampLineHeight) };
}

QByteArray zrBlankPdfData()
{
    QFile file(QStringLiteral(":/export/Blank.pdf"));
    if (!file.open(QIODevice::ReadOnly)) {
        ZIM_ASSERT(false && "Blank.pdf resource");
        return {};
    }
    return file.readAll();
}

ZRStampedPdfResult writeStampedPDF(
    const QString& target, const QList<ZRStampedDocument>& documents, const ZRStampedPdfOptions& options)
{
    ZRStampedPdfResult result;
    std::vector<std::shared_ptr<QPDF>> sources;
    std::vector<std::vector<QPDFPageObjectHelper>> sourcePages;
    std::vector<PlannedPage> plan;
    for (int index = 0; index < documents.size(); ++index) {
        std::shared_ptr<QPDF> source = openPdf(zrLocalPath(documents[index].pdfPath));
        std::vector<QPDFPageObjectHelper> pages;
        if (source) {
            try {
                pages = QPDFPageDocumentHelper(*source).getAllPages();
            } catch (const std::exception&) {
                // A file that opens but whose pages cannot be listed counts as unreadable too.
                source.reset();
            }
        }
        if (!source) {
            log().warn(QStringLiteral("#export Document %1 of the framed PDF has no readable PDF").arg(index));
            result.unreadable.append(index);
        }
        for (int page = 0; page < int(pages.size()); ++page)
            plan.push_back({ index, page });
        // Three pages become four; an unreadable document has zero pages and gets no padding.
        if (options.duplex && pages.size() % 2 == 1)
            plan.push_back({ index, std::nullopt });
        // Added even when null, so both lists keep one entry per document.
        sources.push_back(source);
        sourcePages.push_back(std::move(pages));
    }
    if (plan.empty())
        return result;
    const std::optional<QByteArray> overlay = drawOverlay(plan, documents, options);
    if (!overlay)
        return result;
    QPDF pdf;
    try {
        // These bytes are also read in place, so overlay must outlive pdf.
        pdf.processMemoryFile("overlay.pdf", overlay->constData(), size_t(overlay->size()));
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        if (pages.size() != plan.size()) {
            log().warn(
                QStringLiteral("#export The overlay has %1 pages instead of %2").arg(pages.size()).arg(plan.size()));
            return result;
        }
        const QRectF area = options.numbers ? zrStampGeometry(options.paper).frame : options.paper;
        for (size_t index = 0; index < plan.size(); ++index) {
            const PlannedPage& planned = plan[index];
            if (planned.sourcePage)
                placeUnder(pdf, pages[index], sourcePages[size_t(planned.document)][size_t(*planned.sourcePage)], area);
        }
    } catch (const std::exception& error) {
        log().warn(QStringLiteral("#export Cannot place the pages of the framed PDF: %1")
                       .arg(QString::fromUtf8(error.what())));
        return result;
    }
    // Includes padding pages and is set before writing, so only written tells whether the target
    // was replaced.
    result.pageCount = int(plan.size());
    result.written = zrWritePdfAtomically(pdf, target);
    return result;
}
