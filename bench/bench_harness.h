// What the benchmarks that run the import or text recognition share: the process set-up (log,
// platform, settings and data in test locations), writing a fixture's bytes to a file, and the
// `tesseract` command beside the engine with the words pdftotext reads back from a PDF.
#pragma once

#include "foundation/log.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace bench {

/// The GUI application of a benchmark process (fonts and images need one). Only warnings reach
/// the log, the platform is offscreen unless one is set, and settings and private data go to test
/// locations, never into the user's own.
class Application {
public:
    Application(int& argc, char** argv, const char* name)
        : m_app(prepared(argc), argv)
    {
        QCoreApplication::setOrganizationName(QStringLiteral("QuorvelBench"));
        QCoreApplication::setApplicationName(QString::fromLatin1(name));
    }

private:
    static int& prepared(int& argc)
    {
        ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QStandardPaths::setTestModeEnabled(true);
        return argc;
    }

    QGuiApplication m_app;
};

/// Writes `bytes` to `path`; false when the file cannot be written whole.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// The text pdftotext reads from the PDF at `path`; empty when it fails.
inline QString pdftotext(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
    if (!process.waitForFinished(120000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// How many of the page's words (counted with repeats) the text holds.
inline int matchedWords(const QString& text, const QStringList& expected)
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

/// Runs `tesseract IMAGE BASE -l LANGUAGES pdf`, which writes BASE.pdf; the seconds it took, or
/// none when it failed or ran past five minutes.
inline std::optional<double> tesseractPdf(const QString& image, const QString& base, const QString& languages)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(QStringLiteral("tesseract"), { image, base, QStringLiteral("-l"), languages, QStringLiteral("pdf") });
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace bench
