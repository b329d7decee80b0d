// Text recognition on a realistic page: a 300-dpi A4 invoice (PNG) turned into a searchable PDF by
// the engine's conversion, beside `tesseract PAGE OUT -l deu pdf` on the same file run as a
// process in the same run, with the same language. Prints both wall times with their ratio, the
// CPU time each takes per page (getrusage of this process and of its children) with theirs, and
// how many of the page's words pdftotext reads back from each PDF.
#include <benchmark/benchmark.h>

#include "bench_harness.h"
#include "ratio_reporter.h"

#include "import/ocr_pdf_conversion.h"
#include "pdf/image_encoders.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr double kDpi = 300;
// The engine's setting below (German, no guessing) reads with this model alone; the command gets
// the same.
const QString kLanguages = QStringLiteral("deu");

// CPU seconds, user and system, of this process or of its waited-for children.
double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Fixture {
    QTemporaryDir folder;
    QString pngPath;
    QByteArray png;
    QStringList words;
};

// Forty lines of invoice text in 11-point sans serif, as a letter of a few hundred words.
Fixture& fixture()
{
    static Fixture* made = [] {
        auto* f = new Fixture;
        const QStringList vocabulary = QStringLiteral(
            "Rechnung Betrag Datum Zahlung Konto Überweisung Kunde Steuer netto brutto Invoice total amount "
            "due payment account balance transfer reference customer number 19% 7% 12,50 1.234,00 EUR")
                                           .split(QLatin1Char(' '));
        QImage image(int(std::lround(8.2677 * kDpi)), int(std::lround(11.6929 * kDpi)), QImage::Format_RGB32);
        image.setDotsPerMeterX(int(std::lround(kDpi / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(kDpi / 0.0254)));
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(int(std::lround(11 * kDpi / 72)));
        painter.setFont(font);
        painter.setPen(Qt::black);
        const double lineHeight = 17 * kDpi / 72;
        for (int line = 0; line < 40; ++line) {
            QStringList words;
            for (int i = 0; i < 8; ++i)
                words.append(vocabulary.at((line * 7 + i * 3) % vocabulary.size()));
            f->words += words;
            painter.drawText(QPointF(72 * kDpi / 72, (80 + line * 17) * kDpi / 72 + lineHeight), words.join(' '));
        }
        painter.end();
        f->png = smartDataForPNGRepresentation(image).value_or(QByteArray());
        f->pngPath = f->folder.filePath(QStringLiteral("page.png"));
        bench::writeFile(f->pngPath, f->png);
        return f;
    }();
    return *made;
}

std::map<std::string, int> g_matched;
std::map<std::string, double> g_cpu; ///< CPU seconds per page

void BM_RecognisePageAndWritePdf(benchmark::State& state)
{
    Fixture& f = fixture();
    QByteArray pdf;
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        pdf = convertToOCRPDF(f.png, QStringLiteral("public.png")).value_or(QByteArray());
        if (pdf.isEmpty()) {
            state.SkipWithError("the conversion gave no PDF");
            return;
        }
    }
    g_cpu["engine"] = (cpuSeconds(RUSAGE_SELF) - cpuBefore) / double(state.iterations());
    state.counters["cpu_s"] = g_cpu["engine"];
    const QString path = f.folder.filePath(QStringLiteral("engine.pdf"));
    bench::writeFile(path, pdf);
    g_matched["engine"] = bench::matchedWords(bench::pdftotext(path), f.words);
    state.counters["words_matched"] = g_matched["engine"];
}
BENCHMARK(BM_RecognisePageAndWritePdf)->Unit(benchmark::kMillisecond)->MinTime(5);

void BM_RecognisePageAndWritePdfTesseractCommand(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString base = f.folder.filePath(QStringLiteral("command"));
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        if (!bench::tesseractPdf(f.pngPath, base, kLanguages)) {
            state.SkipWithError("tesseract failed");
            return;
        }
    }
    g_cpu["command"] = (cpuSeconds(RUSAGE_CHILDREN) - cpuBefore) / double(state.iterations());
    state.counters["cpu_s"] = g_cpu["command"];
    g_matched["command"] = bench::matchedWords(bench::pdftotext(base + QStringLiteral(".pdf")), f.words);
    state.counters["words_matched"] = g_matched["command"];
}
BENCHMARK(BM_RecognisePageAndWritePdfTesseractCommand)->Unit(benchmark::kMillisecond)->MinTime(5);

void printWordsReadBack()
{
    const int words = int(fixture().words.size());
    std::printf("words read back by pdftotext: engine %d of %d, tesseract command %d of %d\n",
        g_matched.count("engine") ? g_matched.at("engine") : 0, words,
        g_matched.count("command") ? g_matched.at("command") : 0, words);
}

} // namespace

int main(int argc, char** argv)
{
    bench::Application app(argc, argv, "bench_ocr");
    {
        // As near the command as one language setting gets: German (the page's language), the
        // full resolution, and the dictionaries the command loads by default.
        QSettings settings;
        settings.setValue(QStringLiteral("VisionLanguage"), QStringLiteral("de-DE"));
        settings.setValue(QStringLiteral("VisionGuessLanguage"), false);
        settings.setValue(QStringLiteral("VisionBest"), true);
        settings.setValue(QStringLiteral("VisionLangCorrection"), true);
    }
    return runRatioBenchmarks(argc, argv, [&](RatioReporter& reporter) {
        reporter.printRatio("300-dpi A4 page to searchable PDF", "BM_RecognisePageAndWritePdf", "engine",
            "BM_RecognisePageAndWritePdfTesseractCommand", "tesseract command");
        if (g_cpu.count("engine") && g_cpu.count("command") && g_cpu.at("command") > 0)
            std::printf("CPU time per page: engine %.3g s, tesseract command %.3g s, ratio %.2fx\n", g_cpu.at("engine"),
                g_cpu.at("command"), g_cpu.at("engine") / g_cpu.at("command"));
        printWordsReadBack();
    });
}
