// The PDF engine on realistic pages: reading the words (with their boxes) of a 20-page text PDF,
// beside `pdftotext -bbox` on the same file run as a process in the same run; and writing an
// invisible text layer of 400 words over a scanned 300-dpi letter page (the document's bytes with
// the layer drawn). Both comparisons print the engine's time, the tool's and their ratio.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include "foundation/log.h"
#include "pdf/found_records.h"
#include "pdf/smart_pdf_document.h"
#include "pdf/smart_pdf_page.h"
#include "pdf/smart_pdf_text.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int kPages = 20;
constexpr int kLayerWords = 400;

const QStringList& vocabulary()
{
    static const QStringList words = QStringLiteral(
        "invoice total amount due date payment account balance transfer reference customer number "
        "Rechnung Betrag Datum Zahlung Konto Überweisung Kunde Steuer netto brutto 19% 7% 12,50 1.234,00 EUR")
                                         .split(QLatin1Char(' '));
    return words;
}

struct Fixture {
    QTemporaryDir folder;
    QString textPdf;
    QByteArray scanPdf;
    SmartFoundPage layer;
};

/// A text PDF of 20 letter pages, 45 lines of words each, written by Qt's PDF writer.
void writeTextPdf(const QString& path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    painter.setFont(font);
    QRandomGenerator random(16);
    for (int page = 0; page < kPages; ++page) {
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < 45; ++line) {
            QStringList words;
            for (int w = 0; w < 10; ++w)
                words.append(vocabulary().at(int(random.bounded(vocabulary().size()))));
            painter.drawText(QPointF(40, 40 + line * 15), words.join(QLatin1Char(' ')));
        }
    }
}

/// A one-page PDF whose content is a 300-dpi JPEG scan of a letter page.
QByteArray scannedPagePdf()
{
    QImage scan(2550, 3300, QImage::Format_RGB32);
    scan.fill(Qt::white);
    {
        QPainter painter(&scan);
        QFont font;
        font.setPixelSize(40);
        painter.setFont(font);
        for (int line = 0; line < 60; ++line)
            painter.drawText(QPointF(150, 150 + line * 50), vocabulary().join(QLatin1Char(' ')).left(90));
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    scan.save(&buffer, "JPEG", 75);

    QPDF qpdf;
    qpdf.emptyPDF();
    QPDFObjectHandle image = qpdf.newStream(std::string(jpeg.constData(), size_t(jpeg.size())));
    image.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /Width 2550 /Height 3300 "
                                              "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode >>"));
    QPDFObjectHandle page = qpdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources << /XObject << >> >> >>"));
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
    page.replaceKey("/Contents", qpdf.newStream("q 612 0 0 792 0 0 cm /Im0 Do Q\n"));
    QPDFPageDocumentHelper(qpdf).addPage(QPDFPageObjectHelper(page), false);
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
}

/// 400 words in the image's points (the scan's pixels at 300 dpi are 0.24 points each).
SmartFoundPage layerOfWords()
{
    SmartFoundPage layer;
    layer.size.emplace();
    layer.size->w = 612;
    layer.size->h = 792;
    layer.items.emplace();
    for (int i = 0; i < kLayerWords; ++i) {
        SmartFoundItem item;
        item.text = vocabulary().at(i % vocabulary().size());
        item.box.emplace();
        item.box->x = 36 + (i % 8) * 70;
        item.box->y = 36 + (i / 8) * 14;
        item.box->w = 60;
        item.box->h = 10;
        layer.items->push_back(item);
    }
    return layer;
}

Fixture& fixture()
{
    // Destroyed at exit, which removes the temporary folder.
    static const std::unique_ptr<Fixture> made = [] {
        auto f = std::make_unique<Fixture>();
        f->textPdf = f->folder.filePath(QStringLiteral("text.pdf"));
        writeTextPdf(f->textPdf);
        f->scanPdf = scannedPagePdf();
        f->layer = layerOfWords();
        return f;
    }();
    return *made;
}

// The document opened from its file and read into word records, as the engine reads a PDF's text.
void BM_ReadWordsOf20Pages(benchmark::State& state)
{
    const QString path = fixture().textPdf;
    size_t words = 0;
    for (auto _ : state) {
        const std::unique_ptr<SmartPDFDocument> document = SmartPDFDocument::fromFile(path);
        if (!document) {
            state.SkipWithError("the text PDF does not open");
            return;
        }
        const SmartFoundDocument found = foundWordsDocument(*document, kPages);
        words = 0;
        for (const SmartFoundPage& page : found.pages.value_or(std::vector<SmartFoundPage>()))
            words += page.items ? page.items->size() : 0;
        benchmark::DoNotOptimize(words);
    }
    state.counters["words"] = double(words);
}
BENCHMARK(BM_ReadWordsOf20Pages)->Unit(benchmark::kMillisecond);

void BM_ReadWordsOf20PagesPdftotext(benchmark::State& state)
{
    const QString path = fixture().textPdf;
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), path, QStringLiteral("-") });
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            state.SkipWithError("pdftotext failed");
            return;
        }
        benchmark::DoNotOptimize(process.readAllStandardOutput().size());
    }
}
BENCHMARK(BM_ReadWordsOf20PagesPdftotext)->Unit(benchmark::kMillisecond);

void BM_WriteTextLayerOver300DpiPage(benchmark::State& state)
{
    const std::unique_ptr<SmartPDFDocument> document = SmartPDFDocument::fromData(fixture().scanPdf);
    if (!document || document->pageCount() != 1) {
        state.SkipWithError("the scanned page does not open");
        return;
    }
    document->smartPage(0)->setFoundPage(fixture().layer);
    size_t bytes = 0;
    for (auto _ : state)
        bytes = size_t(document->dataRepresentation().size());
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_WriteTextLayerOver300DpiPage)->Unit(benchmark::kMillisecond);

// The same document written without its text layer: what the layer itself costs is the difference.
void BM_WriteSame300DpiPageWithoutLayer(benchmark::State& state)
{
    const std::unique_ptr<SmartPDFDocument> document = SmartPDFDocument::fromData(fixture().scanPdf);
    if (!document) {
        state.SkipWithError("the scanned page does not open");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(document->structureData().size());
}
BENCHMARK(BM_WriteSame300DpiPageWithoutLayer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runRatioBenchmarks(argc, argv, [&](RatioReporter& reporter) {
        reporter.printRatio(
            "words of 20 pages", "BM_ReadWordsOf20Pages", "engine", "BM_ReadWordsOf20PagesPdftotext", "pdftotext");
        reporter.printRatio("300-dpi page written with / without its layer", "BM_WriteTextLayerOver300DpiPage",
            "engine", "BM_WriteSame300DpiPageWithoutLayer", "without layer");
    });
}
