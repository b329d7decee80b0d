// The import's reading of scans and receipts on a set written here (tests/import/scan_set.h): invoices
// in eight languages as text PDFs, as 300-dpi scans, scanned lower or photographed, one A4 page at
// 600 dpi, and shop receipts photographed and scanned on thermal paper. Per group of pages it prints
// the share of each field (date, gross, tax, rate, IBAN, currency) the import finds right, beside the
// text recall of the engine's PDF and of the `tesseract` command's PDF on the same images; and the time
// per page of the engine's conversion beside `tesseract IMAGE OUT -l <language>+eng pdf`.
#include <benchmark/benchmark.h>

#include "bench_harness.h"
#include "scan_import.h"
#include "zimkit/defaults.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct GroupFigures {
    std::map<std::string, std::pair<int, int>> fields; ///< right, checked
    int pages = 0;
    int imported = 0;
    double engineSeconds = 0;
    double commandSeconds = 0;
    int words = 0;
    int engineWords = 0;
    int commandWords = 0;
};

std::map<std::string, GroupFigures> g_groups;

void BM_ImportScanSet(benchmark::State& state)
{
    QTemporaryDir folder;
    const QList<ScanPage> pages = scanset::pages();
    for (auto _ : state) {
        g_groups.clear();
        int index = 0;
        for (const ScanPage& page : pages) {
            GroupFigures& group = g_groups[page.kind.toStdString()];
            ++group.pages;
            const auto [data, uti] = scanset::importedFile(page);
            const QStringList words = scanset::words(page.document);
            QElapsedTimer timer;
            timer.start();
            const ScanImport imported = importScan(page.document, data, uti);
            if (page.kind != QLatin1String("text"))
                group.engineSeconds += double(timer.nsecsElapsed()) / 1e9;
            if (imported.pdf)
                ++group.imported;
            for (const auto& [field, right] : scanFieldsRight(page.document, imported.info)) {
                auto& figure = group.fields[field];
                figure.first += right ? 1 : 0;
                ++figure.second;
            }
            if (page.kind == QLatin1String("text"))
                continue;
            group.words += int(words.size());
            const QString base = folder.filePath(QStringLiteral("page%1").arg(index++));
            if (imported.pdf) {
                const QString enginePdf = base + QStringLiteral("-engine.pdf");
                bench::writeFile(enginePdf, *imported.pdf);
                group.engineWords += bench::matchedWords(bench::pdftotext(enginePdf), words);
            }
            const QString image
                = base + (uti == QLatin1String("public.jpeg") ? QStringLiteral(".jpg") : QStringLiteral(".png"));
            bench::writeFile(image, data);
            const QString languages = page.document.language == QLatin1String("eng")
                ? page.document.language
                : page.document.language + QStringLiteral("+eng");
            if (const std::optional<double> seconds = bench::tesseractPdf(image, base, languages)) {
                group.commandSeconds += *seconds;
                group.commandWords += bench::matchedWords(bench::pdftotext(base + QStringLiteral(".pdf")), words);
            }
        }
    }
}
BENCHMARK(BM_ImportScanSet)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void printFigures()
{
    const char* order[] = { "text", "scan", "scan-low", "scan-600", "receipt" };
    const char* fields[] = { "date", "gross", "tax", "rate", "iban", "currency" };
    std::printf("\n%-9s %5s %8s", "pages", "count", "imported");
    for (const char* field : fields)
        std::printf(" %8s", field);
    std::printf(" %13s %13s %10s %10s %6s\n", "recall engine", "recall tess.", "s/page eng", "s/page tess", "ratio");
    for (const char* name : order) {
        const auto found = g_groups.find(name);
        if (found == g_groups.end())
            continue;
        const GroupFigures& g = found->second;
        std::printf("%-9s %5d %8d", name, g.pages, g.imported);
        for (const char* field : fields) {
            const auto f = g.fields.find(field);
            if (f == g.fields.end() || f->second.second == 0)
                std::printf(" %8s", "-");
            else
                std::printf(" %7.0f%%", 100.0 * f->second.first / f->second.second);
        }
        if (g.words > 0) {
            std::printf(" %12.1f%% %12.1f%% %10.2f %10.2f %6.2f\n", 100.0 * g.engineWords / g.words,
                100.0 * g.commandWords / g.words, g.engineSeconds / g.pages, g.commandSeconds / g.pages,
                g.commandSeconds > 0 ? g.engineSeconds / g.commandSeconds : 0.0);
        } else {
            std::printf(" %13s %13s %10s %10s %6s\n", "-", "-", "-", "-", "-");
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    bench::Application app(argc, argv, "bench_scans");
    // No setting is stored, so the import reads as after a fresh installation.
    QSettings().clear();
    // What the application registers at start for these keys.
    zrRegisterDefaults({ { QStringLiteral("VisionBest"), true }, { QStringLiteral("VisionLangCorrection"), false } });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printFigures();
    benchmark::Shutdown();
    return 0;
}
