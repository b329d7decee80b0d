// Reading back the PDFs the export writes: page boxes and contents through qpdf, words with their
// boxes through pdftotext -bbox, document facts through pdfinfo.
#pragma once

#include "output_fixture.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QFile>
#include <QRectF>
#include <QRegularExpression>

/// One page as qpdf reads it.
struct PageFacts {
    QRectF mediaBox;
    QByteArray contents; ///< all content streams, decoded and joined
};

// Goes through the file in page order, so entry 0 is page 1. qpdf reports a file it cannot read by
// throwing, so a broken PDF ends the test here instead of giving an empty list.
inline QList<PageFacts> pagesOf(const QString& path)
{
    QList<PageFacts> facts;
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        // A page may inherit its media box from the page tree; this accessor resolves that, so a
        // page without a box of its own still reports one.
        const auto box = page.getMediaBox(true).getArrayAsRectangle();
        std::string contents;
        for (QPDFObjectHandle& stream : page.getPageContents()) {
            const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
            contents.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
        // qpdf gives corners, QRectF wants a size. The origin is at the bottom left, so top() of
        // this rectangle is the lower edge of the page.
        facts.append(
            { QRectF(box.llx, box.lly, box.urx - box.llx, box.ury - box.lly), QByteArray::fromStdString(contents) });
    }
    return facts;
}

/// A word pdftotext finds, in PDF coordinates (origin bottom left).
struct PlacedWord {
    QString text;
    int page = 0; ///< from 1
    QRectF box;
};

inline QList<PlacedWord> wordsOf(const QString& path)
{
    const QString html = QString::fromUtf8(
        toolOutput(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), path, QStringLiteral("-") }));
    static const QRegularExpression pagePattern(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
    static const QRegularExpression wordPattern(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<PlacedWord> words;
    int page = 0;
    double height = 0;
    for (const QString& line : html.split(u'\n')) {
        if (const auto match = pagePattern.match(line); match.hasMatch()) {
            // Words carry no page number in the output; each one belongs to the last page line
            // seen, so number and height must be set before its words are read.
            ++page;
            height = match.captured(2).toDouble();
        } else if (const auto word = wordPattern.match(line); word.hasMatch()) {
            const double x0 = word.captured(1).toDouble();
            const double y0 = word.captured(2).toDouble();
            const double x1 = word.captured(3).toDouble();
            const double y1 = word.captured(4).toDouble();
            // pdftotext measures y from the top of the page. With height 842, yMin 30 and yMax 42
            // the box starts at 842 - 42 = 800 and is 12 high.
            words.append({ word.captured(5), page, QRectF(x0, height - y1, x1 - x0, y1 - y0) });
        }
    }
    return words;
}

/// The value of one pdfinfo line ("Pages", "Title", …).
inline QString pdfInfo(const QString& path, const QString& key)
{
    const QString info = QString::fromUtf8(toolOutput(QStringLiteral("pdfinfo"), { path }));
    for (const QString& line : info.split(u'\n')) {
        // The colon is part of the match, so a key that is only the beginning of another label
        // does not pick up that line.
        if (line.startsWith(key + u':'))
            return line.mid(key.size() + 1).trimmed();
    }
    return {};
}

/// `qpdf --check` passes without warnings.
inline void expectSoundPdf(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("qpdf"), { QStringLiteral("--check"), path });
    ASSERT_TRUE(process.waitForFinished(120000));
    // qpdf writes warnings to standard error, so both channels are searched.
    const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains("WARNING")) << output.toStdString();
}
