/*
 * Reads, edits and writes PDF documents through qpdf, keeping a vector of page wrappers in step
 * with qpdf's page tree. Bytes enter through fromData, which parses them and builds one wrapper
 * per page. Inserting and removing change the qpdf tree first and the vector second, so an index
 * means the same page in both. Output has two levels: structureData serialises the qpdf object as
 * it stands, and dataRepresentation parses those bytes again and draws the text layers into that
 * second object.
 */
#include "pdf/smart_pdf_document.h"

#include "foundation/json_helpers.h"
#include "foundation/log.h"
#include "pdf/invisible_text_layer.h"
#include "pdf/smart_pdf_page.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <poppler-qt6.h>

#include <QFile>

#include <cstring>
#include <exception>

namespace {

std::shared_ptr<QPDF> newQPDF()
{
    auto qpdf = std::make_shared<QPDF>();
    // qpdf writes warnings to stderr by default; they are counted into the log instead.
    qpdf->setSuppressWarnings(true);
    return qpdf;
}

void logWarnings(QPDF& qpdf, const char* what)
{
    const auto warnings = qpdf.getWarnings();
    if (!warnings.empty())
        log().debug(QStringLiteral("#pdf %1: %2 qpdf warnings").arg(QLatin1String(what)).arg(warnings.size()));
}

/// Reads `bytes` into `qpdf`. qpdf resolves objects lazily from its input for as long as it lives,
/// so the input is a copy it owns, not the caller's buffer.
void readInto(QPDF& qpdf, const QByteArray& bytes)
{
    auto* buffer = new Buffer(size_t(bytes.size()));
    if (!bytes.isEmpty())
        std::memcpy(buffer->getBuffer(), bytes.constData(), size_t(bytes.size()));
    // The final true passes ownership of the raw buffer to the input source, which deletes it;
    // qpdf keeps that source alive through the shared pointer.
    qpdf.processInputSource(std::make_shared<BufferInputSource>("document", buffer, true));
}

QByteArray written(QPDF& qpdf)
{
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    writer.write();
    // The buffer is available only after write(). QByteArray then copies the bytes, so the result
    // does not depend on the writer.
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

QString infoText(QPDF& qpdf, const char* key)
{
    try {
        // A missing key comes back as a null object, not as an error, so the type tests below also
        // cover absent entries.
        QPDFObjectHandle info = qpdf.getTrailer().getKey("/Info");
        if (!info.isDictionary())
            return {};
        QPDFObjectHandle value = info.getKey(key);
        if (!value.isString())
            return {};
        return QString::fromStdString(value.getUTF8Value());
    } catch (const std::exception& error) {
        log().warn(QStringLiteral("#pdf Cannot read the document info"));
        log().trace(QStringLiteral("#pdf qpdf: %1").arg(qvJSONQuote(QString::fromUtf8(error.what()))));
        return {};
    }
}

void setInfoText(QPDF& qpdf, const char* key, const QString& value)
{
    try {
        QPDFObjectHandle trailer = qpdf.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        if (!info.isDictionary()) {
            // The PDF format wants /Info to be an indirect object. The handle and the trailer
            // refer to the same dictionary, so the key set below lands in the document.
            info = qpdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        info.replaceKey(key, QPDFObjectHandle::newUnicodeString(value.toStdString()));
    } catch (const std::exception& error) {
        log().warn(QStringLiteral("#pdf Cannot write the document info"));
        log().trace(QStringLiteral("#pdf qpdf: %1").arg(qvJSONQuote(QString::fromUtf8(error.what()))));
    }
}

} // namespace

SmartPDFDocument::SmartPDFDocument()
    : m_qpdf(newQPDF())
{
    m_qpdf->emptyPDF();
}

// Only adopts the qpdf object; fromData must call readPages afterwards or the document would
// report no pages.
SmartPDFDocument::SmartPDFDocument(std::shared_ptr<QPDF> qpdf)
    : m_qpdf(std::move(qpdf))
{
}

SmartPDFDocument::~SmartPDFDocument() = default;

std::unique_ptr<SmartPDFDocument> SmartPDFDocument::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log().warn(QStringLiteral("#pdf Cannot open a PDF file: %1").arg(file.errorString()));
        return nullptr;
    }
    return fromData(file.readAll());
}

std::unique_ptr<SmartPDFDocument> SmartPDFDocument::fromData(const QByteArray& bytes)
{
    std::shared_ptr<QPDF> qpdf = newQPDF();
    try {
        readInto(*qpdf, bytes);
        std::unique_ptr<SmartPDFDocument> document(new SmartPDFDocument(qpdf));
        // Walking the page tree can throw as well, so it happens inside the try; the half-built
        // document is then destroyed.
        document->readPages();
        // Counted after readPages, because qpdf resolves objects lazily and the page walk can add
        // warnings.
        logWarnings(*qpdf, "read");
        return document;
    } catch (const std::exception& error) {
        log().warn(QStringLiteral("#pdf Cannot read %1 bytes as PDF").arg(bytes.size()));
        log().trace(QStringLiteral("#pdf qpdf: %1").arg(qvJSONQuote(QString::fromUtf8(error.what()))));
        return nullptr;
    }
}

// Rebuilds the wrappers from qpdf's page tree, which destroys the old ones and their fields. Each
// wrapper refers back to this object; the deleted copy operations keep that reference valid.
void SmartPDFDocument::readPages()
{
    m_pages.clear();
    for (const QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*m_qpdf).getAllPages())
        m_pages.push_back(std::make_unique<SmartPDFPage>(*this, page));
}

qint64 SmartPDFDocument::pageCount() const { return qint64(m_pages.size()); }

SmartPDFPage* SmartPDFDocument::smartPage(qint64 index) const
{
    if (index < 0 || index >= pageCount())
        return nullptr;
    // Pages sit behind unique_ptr, so their addresses survive when the vector grows or shifts.
    return m_pages[size_t(index)].get();
}

QList<SmartPDFPage*> SmartPDFDocument::smartPages() const
{
    QList<SmartPDFPage*> pages;
    for (const auto& page : m_pages)
        pages.append(page.get());
    return pages;
}

SmartPDFPage* SmartPDFDocument::insertPage(const SmartPDFPage& page, qint64 index)
{
    // An index equal to pageCount() is allowed and means append, as there is no page to insert
    // before: with 3 pages, 3 appends and 1 goes ahead of the second page.
    if (index < 0 || index > pageCount())
        return nullptr;
    try {
        QPDFPageDocumentHelper pages(*m_qpdf);
        const std::shared_ptr<QPDF>& source = page.document().m_qpdf;
        // Each source is held once, so its qpdf object stays alive even if the SmartPDFDocument it
        // came from is destroyed.
        if (source != m_qpdf && std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end())
            m_sources.push_back(source);
        // Foreign pages are copied into this document; a page already here is copied shallowly.
        if (index == pageCount())
            pages.addPage(page.pageObject(), false);
        else
            pages.addPageAt(page.pageObject(), true, m_pages[size_t(index)]->pageObject());
        // The page now in the tree can be a copy of the object passed in, so it is fetched again
        // by position; at() throws into the handler below if it is absent.
        const std::vector<QPDFPageObjectHelper> all = pages.getAllPages();
        auto inserted = std::make_unique<SmartPDFPage>(*this, all.at(size_t(index)));
        // A fresh wrapper has default fields, so the source page's are carried over one by one; a
        // field added to SmartPDFPage needs a line here too.
        inserted->setId(page.id());
        inserted->setDebug(page.debug());
        inserted->setTextRotation(page.textRotation());
        inserted->setFoundPage(page.foundPage());
        SmartPDFPage* result = inserted.get();
        m_pages.insert(m_pages.begin() + index, std::move(inserted));
        return result;
    } catch (const std::exception& error) {
        log().warn(QStringLiteral("#pdf Cannot insert a page at %1").arg(index));
        log().trace(QStringLiteral("#pdf qpdf: %1").arg(qvJSONQuote(QString::fromUtf8(error.what()))));
        return nullptr;
    }
}

bool SmartPDFDocument::removePage(qint64 index)
{
    if (index < 0 || index >= pageCount())
        return false;
    try {
        // qpdf goes first: if it throws, the wrapper is still in place and both sides agree. Later
        // pages then move down, so removing page 1 leaves the former page 2 at index 1.
        QPDFPageDocumentHelper(*m_qpdf).removePage(m_pages[size_t(index)]->pageObject());
        m_pages.erase(m_pages.begin() + index);
        return true;
    } catch (const std::exception& error) {
        log().warn(QStringLiteral("#pdf Cannot remove the page at %1").arg(index));
        log().trace(QStringLiteral("#pdf qpdf: %1").arg(qvJSONQuote(QString::fromUtf8(error.what()))));
        return false;
    }
}

QString SmartPDFDocument::author() const { return infoText(*m_qpdf, "/Author"); }
QString SmartPDFDocument::creator() const { return infoText(*m_qpdf, "/Creator"); }
QString SmartPDFDocument::producer() const { return infoText(*m_qpdf, "/Producer"); }
QString SmartPDFDocument::title() const { return infoText(*m_qpdf, "/Title"); }
void SmartPDFDocument::setAuthor(const QString& value) { setInfoText(*m_qpdf, "/Author", value); }
void SmartPDFDocument::setCreator(const QString& value) { setInfoText(*m_qpdf, "/Creator", value); }
void SmartPDFDocument::setProducer(const QString& value) { setInfoText(*m_qpdf, "/Producer", value); }
void SmartPDFDocument::setTitle(const QString& value) { setInfoText(*m_qpdf, "/Title", value); }

QByteArray SmartPDFDocument::structureData() const
{
    try {
        // Serialised afresh on each call, so the bytes reflect the latest edits and a caller pays
        // for the whole document.
        return written(*m_qpdf);
    } catch (const std::exception& error) {
        log().warn(QStringLiteral("#pdf Cannot write a document of %1 pages").arg(pageCount()));
        log().trace(QStringLiteral("#pdf qpdf: %1").arg(qvJSONQuote(QString::fromUtf8(error.what()))));
        return {};
    }
}

QByteArray SmartPDFDocument::dataRepresentation() const
{
    const QByteArray structure = structureData();
    if (structure.isEmpty())
        return {};
    // The layers go into a copy, so writing twice never draws a layer twice.
    std::shared_ptr<QPDF> copy = newQPDF();
    try {
        readInto(*copy, structure);
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*copy).getAllPages();
        // Layers are matched to pages by position, so differing counts could put text on the wrong
        // page.
        if (pages.size() != m_pages.size()) {
            log().warn(QStringLiteral("#pdf The written document has %1 pages instead of %2")
                           .arg(pages.size())
                           .arg(m_pages.size()));
            return {};
        }
        for (size_t i = 0; i < pages.size(); ++i) {
            const SmartPDFPage& page = *m_pages[i];
            // One layer that cannot be added gives up the whole output instead of returning a PDF
            // that lacks some text.
            if (page.foundPage() && !appendInvisibleTextLayer(pages[i], *page.foundPage(), page.textRotation()))
                return {};
        }
        return written(*copy);
    } catch (const std::exception& error) {
        log().warn(QStringLiteral("#pdf Cannot draw a document of %1 pages").arg(pageCount()));
        log().trace(QStringLiteral("#pdf qpdf: %1").arg(qvJSONQuote(QString::fromUtf8(error.what()))));
        return {};
    }
}

std::unique_ptr<Poppler::Document> SmartPDFDocument::popplerDocument() const
{
    const QByteArray bytes = structureData();
    if (bytes.isEmpty())
        return nullptr;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    // A locked document still wants a password, so its pages could not be rendered; it counts as a
    // failure.
    if (!document || document->isLocked()) {
        log().warn(QStringLiteral("#pdf poppler cannot open a document of %1 bytes").arg(bytes.size()));
        return nullptr;
    }
    return document;
}
