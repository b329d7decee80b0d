// Helpers of the e-invoice tests: the small hand-written invoices in tests/fixtures/einvoice, the text of a
// PDF as pdftotext reads it, qpdf's structure check, and a hybrid PDF made with qpdf.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

inline QByteArray einvoiceFixture(const char* name)
{
    QFile file(QStringLiteral(QUORVEL_TEST_FIXTURES "/einvoice/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

/// Runs a tool on the PDF written to a temporary file: its exit code and standard output.
inline std::pair<int, QByteArray> runToolOnPdf(const QString& program, QStringList arguments, const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("test.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return { -1, {} };
    file.close();
    arguments.replaceInStrings(QStringLiteral("%PDF"), path);
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return { -1, {} };
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput() };
}

inline QString pdfText(const QByteArray& pdf)
{
    return QString::fromUtf8(
        runToolOnPdf(QStringLiteral("pdftotext"), { QStringLiteral("%PDF"), QStringLiteral("-") }, pdf).second);
}

/// Whether `qpdf --check` finds the PDF sound (exit code 0: no errors, no warnings).
inline bool passesQpdfCheck(const QByteArray& pdf)
{
    return runToolOnPdf(QStringLiteral("qpdf"), { QStringLiteral("--check"), QStringLiteral("%PDF") }, pdf).first == 0;
}

struct EmbeddedFileSpec {
    const char* name;
    const char* relationship; ///< empty: none
    bool inNameTree; ///< listed among the document's embedded files
    bool associated; ///< listed in the catalog's associated files
};

/// `pdf` with `xml` embedded as described.
inline QByteArray withEmbeddedFile(const QByteArray& pdf, const QByteArray& xml, const EmbeddedFileSpec& spec)
{
    QPDF qpdf;
    qpdf.processMemoryFile("base.pdf", pdf.constData(), size_t(pdf.size()));
    QPDFEFStreamObjectHelper stream = QPDFEFStreamObjectHelper::createEFStream(qpdf, xml.toStdString());
    stream.setSubtype("text/xml");
    QPDFFileSpecObjectHelper file = QPDFFileSpecObjectHelper::createFileSpec(qpdf, spec.name, stream);
    QPDFObjectHandle handle = qpdf.makeIndirectObject(file.getObjectHandle());
    if (*spec.relationship)
        handle.replaceKey("/AFRelationship", QPDFObjectHandle::newName(std::string("/") + spec.relationship));
    if (spec.inNameTree)
        QPDFEmbeddedFileDocumentHelper(qpdf).replaceEmbeddedFile(spec.name, QPDFFileSpecObjectHelper(handle));
    if (spec.associated)
        qpdf.getRoot().replaceKey("/AF", QPDFObjectHandle::newArray({ handle }));
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}
