#include "export/joined_pdf.h"

#include "export/pdf_output.h"
#include "foundation/log.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QFile>

#include <memory>
#include <vector>

namespace {

std::shared_ptr<QPDF> openPdf(const QString& path)
{
    auto pdf = std::make_shared<QPDF>();
    try {
        pdf->setSuppressWarnings(true);
        pdf->processFile(QFile::encodeName(path).constData());
        // Reading the pages here surfaces a broken page tree before anything is copied.
        QPDFPageDocumentHelper(*pdf).getAllPages();
        return pdf;
    } catch (const std::exception&) {
        return nullptr;
    }
}

/// An empty page with the media box (and turn) of `like`, at the end of `pdf`.
void appendEmptyPageLike(QPDF& pdf, QPDFPageObjectHelper like)
{
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(like.getMediaBox(true).getArrayAsRectangle()));
    if (QPDFObjectHandle rotate = like.getAttribute("/Rotate", false); rotate.isInteger())
        page.replaceKey("/Rotate", rotate.shallowCopy());
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    page.replaceKey("/Contents", pdf.newStream(std::string()));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
}

/// Removes the pages of `pdf` after its first `count`; false when its page tree will not let them go.
bool removePagesAfter(QPDF& pdf, size_t count)
{
    try {
        QPDFPageDocumentHelper helper(pdf);
        const std::vector<QPDFPageObjectHelper> pages = helper.getAllPages();
        for (size_t i = pages.size(); i > count; --i)
            helper.removePage(pages[i - 1]);
        return helper.getAllPages().size() == count;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

ZRJoinedPdfResult writeJoinedPDF(const QString& target, const QStringList& sources, bool duplex)
{
    ZRJoinedPdfResult result;
    std::shared_ptr<QPDF> joined;
    // Copied pages refer to their source documents until the file is written.
    std::vector<std::shared_ptr<QPDF>> kept;
    for (int index = 0; index < sources.size(); ++index) {
        std::shared_ptr<QPDF> source = openPdf(zrLocalPath(sources[index]));
        if (!source) {
            log().warn(QStringLiteral("#export Skipping input %1 of the joined PDF: not readable").arg(index));
            result.unreadable.append(index);
            continue;
        }
        const bool first = !joined;
        size_t before = 0;
        try {
            if (joined)
                before = QPDFPageDocumentHelper(*joined).getAllPages().size();
            std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*source).getAllPages();
            if (!joined) {
                joined = source;
            } else {
                QPDFPageDocumentHelper into(*joined);
                for (QPDFPageObjectHelper& page : pages)
                    into.addPage(page, false);
                kept.push_back(source);
            }
            if (duplex && pages.size() % 2 == 1)
                appendEmptyPageLike(*joined, pages.back());
        } catch (const std::exception& error) {
            log().warn(
                QStringLiteral("#export Cannot join input %1: %2").arg(index).arg(QString::fromUtf8(error.what())));
            result.unreadable.append(index);
            // An input is joined whole or not at all: no page of a failed one stays behind.
            if (first) {
                joined.reset();
            } else if (!removePagesAfter(*joined, before)) {
                log().warn(
                    QStringLiteral("#export The joined PDF cannot be restored after input %1; not written").arg(index));
                return result;
            }
        }
    }
    if (!joined)
        return result;
    result.pageCount = int(QPDFPageDocumentHelper(*joined).getAllPages().size());
    result.written = zrWritePdfAtomically(*joined, target);
    return result;
}
