/*
 * Gathers file specifications from a PDF's name tree of embedded files and from the catalog's
 * associated files, keeps those with a fitting name or relationship, and decodes each one into
 * memory through a capped sink. A stream that fails to decode costs only that candidate, while an
 * exception from reading the PDF's structure discards the whole list. The reading function then
 * tries the candidates in list order and stops at the first that parses.
 */
#include "import/einvoice_hybrid.h"

#include "foundation/log.h"
#include "import/einvoice_reader.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>

#include <QSet>

#include <stdexcept>

namespace {

/// Collects decoded stream bytes and gives up past the limit.
class LimitedBuffer : public Pipeline {
public:
    LimitedBuffer()
        : Pipeline("embedded invoice", nullptr)
    {
    }
    void write(unsigned char const* data, size_t length) override
    {
        // Checked before the append, so the buffer never grows past the limit; a file of exactly
        // the limit still passes. Throwing is the way to stop the decoder midway.
        if (qint64(bytes.size()) + qint64(length) > maxEmbeddedInvoiceBytes)
            throw std::length_error("embedded file too large");
        bytes.append(reinterpret_cast<const char*>(data), qsizetype(length));
    }
    void finish() override { }
    QByteArray bytes;
};

bool isKnownName(const QString& name)
{
    // Entries must be lower case because the lookup lowers the name first: "ZUGFeRD-invoice.xml"
    // is found as "zugferd-invoice.xml".
    static const QSet<QString> names { QStringLiteral("factur-x.xml"), QStringLiteral("zugferd-invoice.xml"),
        QStringLiteral("xrechnung.xml") };
    return names.contains(name.toLower());
}

std::optional<QByteArray> streamBytes(QPDFFileSpecObjectHelper& spec)
{
    QPDFObjectHandle stream = spec.getEmbeddedFileStream();
    if (!stream.isStream())
        return std::nullopt;
    LimitedBuffer buffer;
    try {
        // The generalized level undoes general-purpose filters such as Flate. Whether a failure
        // comes back as false or as an exception, the partly filled buffer is dropped.
        if (!stream.pipeStreamData(&buffer, nullptr, 0, qpdf_dl_generalized, true))
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return buffer.bytes;
}

QString relationshipOf(QPDFObjectHandle spec)
{
    QPDFObjectHandle relationship = spec.getKey("/AFRelationship");
    // The name comes with its leading slash, so "/Data" becomes "Data". A missing key is no name
    // and gives an empty string.
    return relationship.isName() ? QString::fromStdString(relationship.getName()).mid(1) : QString();
}

} // namespace

std::vector<EmbeddedInvoiceFile> embeddedInvoiceFiles(const QByteArray& pdf)
{
    std::vector<EmbeddedInvoiceFile> known;
    std::vector<EmbeddedInvoiceFile> associated;
    try {
        QPDF qpdf;
        qpdf.setSuppressWarnings(true);
        // The bytes are used in place, not copied, so `pdf` must outlive `qpdf`.
        qpdf.processMemoryFile("invoice.pdf", pdf.constData(), size_t(pdf.size()));
        std::vector<QPDFObjectHandle> specs;
        QPDFEmbeddedFileDocumentHelper helper(qpdf);
        for (const auto& [key, spec] : helper.getEmbeddedFiles())
            specs.push_back(spec->getObjectHandle());
        QPDFObjectHandle catalogFiles = qpdf.getRoot().getKey("/AF");
        if (catalogFiles.isArray()) {
            for (QPDFObjectHandle spec : catalogFiles.aitems()) {
                if (spec.isDictionary())
                    specs.push_back(spec);
            }
        }
        QSet<QString> seen;
        for (QPDFObjectHandle handle : specs) {
            // The same file may be both in the name tree and among the associated files.
            if (handle.isIndirect()) {
                // Object and generation number, such as "12 0", identify an indirect object. A
                // direct dictionary has no such identity and skips this check.
                const QString id = QString::fromStdString(handle.getObjGen().unparse(' '));
                if (seen.contains(id))
                    continue;
                seen.insert(id);
            }
            QPDFFileSpecObjectHelper spec(handle);
            const QString name = QString::fromStdString(spec.getFilename());
            const QString relationship = relationshipOf(handle);
            // The name outranks the relationship: a file that matches both goes into the first
            // group.
            const bool byName = isKnownName(name);
            const bool byRelationship = relationship == u"Data" || relationship == u"Alternative";
            if (!byName && !byRelationship)
                continue;
            std::optional<QByteArray> bytes = streamBytes(spec);
            if (!bytes)
                continue;
            (byName ? known : associated).push_back({ name, relationship, *bytes });
        }
    } catch (const std::exception&) {
        log().debug(QStringLiteral("#js the PDF's embedded files could not be read (%1 bytes)").arg(pdf.size()));
        return {};
    }
    known.insert(known.end(), associated.begin(), associated.end());
    return known;
}

std::optional<EInvoice> readHybridInvoice(const QByteArray& pdf)
{
    for (const EmbeddedInvoiceFile& file : embeddedInvoiceFiles(pdf)) {
        if (std::optional<EInvoice> invoice = readEInvoiceXml(file.bytes))
            return invoice;
    }
    return std::nullopt;
}
