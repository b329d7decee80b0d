// Reading the PDFs the code writes with other programs (pdftotext, qpdf), as a user's tools would:
// the bytes go to a temporary file and the tool runs on it.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

struct ToolRun {
    int exitCode = -1;
    QByteArray output; ///< standard output
    QByteArray errors; ///< standard error
};

/// Runs `program` with `before`, the path of a file holding `pdf`, then `after`; fails the test
/// when the file cannot be written or the tool does not finish within two minutes.
inline ToolRun runOnPdf(
    const QString& program, const QStringList& before, const QByteArray& pdf, const QStringList& after = {})
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("written.pdf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size()) << path.toStdString();
    file.close();
    QProcess process;
    process.start(program, before + QStringList { path } + after);
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
        process.readAllStandardError() };
}

/// The text pdftotext reads from `pdf`, with its options (e.g. "-f 2 -l 2" for page 2 alone).
inline QString pdftotextOf(const QByteArray& pdf, const QStringList& options = {})
{
    return QString::fromUtf8(runOnPdf(QStringLiteral("pdftotext"), options, pdf, { QStringLiteral("-") }).output);
}

/// `qpdf --check` of `pdf`: exit code 0 and no "WARNING" in its output when the file is sound.
inline ToolRun qpdfCheck(const QByteArray& pdf)
{
    return runOnPdf(QStringLiteral("qpdf"), { QStringLiteral("--check") }, pdf);
}
