// The import's reading of scans and receipts on a set written here (tests/import/scan_set.h): invoices
// in eight languages as text PDFs, as 300-dpi scans, scanned lower or photographed, one A4 page at
// 600 dpi, and shop receipts photographed and scanned on thermal paper. Per group of pages it prints
// the share of each field (date, gross, tax, rate, IBAN, currency) the import finds right, beside the
// text recall of the engine's PDF and of the `tesseract` command's PDF on the same images; and the time
// per page of the engine's conversion beside `tesseract IMAGE OUT -l <language>+eng pdf`.
#include <benchmark/benchmark.h>

#include "foundation/log.h"
#include "scan_import.h"
#include "zimkit/defaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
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

QString pdftotext(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
    if (!process.waitForFinished(120000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// How many of the page's words (with repeats) the text holds.
int matchedWords(const QString& text, const QStringList& expected)
{
    std::map<QString, int> found;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        ++found[word];
    int matched = 0;
    for (const QString& word : expected) {
        if (found[word] > 0) {
            --found[word];
            ++matched;
        }
    }
    return matched;
}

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
                QFile file(base + QStringLiteral("-engine.pdf"));
                if (file.open(QIODevice::WriteOnly))
                    file.write(*imported.pdf);
                file.close();
                group.engineWords += matchedWords(pdftotext(file.fileName()), words);
            }
            const QString image
                = base + (uti == QLatin1String("public.jpeg") ? QStringLiteral(".jpg") : QStringLiteral(".png"));
            QFile file(image);
            if (file.open(QIODevice::WriteOnly))
                file.write(data);
            file.close();
            timer.restart();
            QProcess process;
            const QString languages = page.document.language == QLatin1String("eng")
                ? page.document.language
                : page.document.language + QStringLiteral("+eng");
            process.start(
                QStringLiteral("tesseract"), { image, base, QStringLiteral("-l"), languages, QStringLiteral("pdf") });
            if (process.waitForFinished(300000) && process.exitCode() == 0) {
                group.commandSeconds += double(timer.nsecsElapsed()) / 1e9;
                group.commandWords += matchedWords(pdftotext(base + QStringLiteral(".pdf")), words);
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
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The settings go to a test location, never into the user's own; none is stored, so the import
    // reads as after a fresh installation.
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvelBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_scans"));
    QSettings().clear();
    // What the application registers at start for these keys.
    zrRegisterDefaults({ { QStringLiteral("VisionBest"), true }, { QStringLiteral("VisionLangCorrection"), false } });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printFigures();
    benchmark::Shutdown();
    return 0;
}
