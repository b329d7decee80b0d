// A PDF being built or edited: qpdf holds its bytes and structure, every page is a SmartPDFPage
// carrying the engine's fields (text layer, text rotation), and rendering goes through poppler on
// the document's current bytes.
//
// Threads: a document and its pages belong to one thread at a time (qpdf objects are not
// thread-safe); nothing here locks. Errors never leave as exceptions: qpdf's are caught, logged
// and answered as "no document" / empty bytes / false.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class QPDF;
class SmartPDFPage;
namespace Poppler {
class Document;
}

class SmartPDFDocument {
public:
    /// An empty document without pages.
    SmartPDFDocument();
    ~SmartPDFDocument();
    SmartPDFDocument(const SmartPDFDocument&) = delete;
    SmartPDFDocument& operator=(const SmartPDFDocument&) = delete;

    /// The document read from the file at `path`; null when it cannot be read as PDF.
    static std::unique_ptr<SmartPDFDocument> fromFile(const QString& path);
    /// The document read from PDF bytes; null when they cannot be read.
    static std::unique_ptr<SmartPDFDocument> fromData(const QByteArray& bytes);

    /// Marks callers leave for the engine ("sidecar"); empty on creation.
    QVariantMap& userInfo() { return m_userInfo; }
    const QVariantMap& userInfo() const { return m_userInfo; }

    qint64 pageCount() const;
    /// The page at `index`, or null outside 0 ..< pageCount(). Owned by the document; valid until
    /// the page is removed or the document is destroyed.
    SmartPDFPage* smartPage(qint64 index) const;
    /// Every page in page order (empty for a document without pages).
    QList<SmartPDFPage*> smartPages() const;

    /// Inserts a copy of `page` (of this or any other document, with its fields) before `index`
    /// (0 ... pageCount()); answers the new page, or null when the index is out of range or the
    /// copy fails.
    SmartPDFPage* insertPage(const SmartPDFPage& page, qint64 index);
    /// Removes the page at `index`; false when there is none.
    bool removePage(qint64 index);

    /// The info dictionary's text entries; the empty text when missing or not text.
    QString author() const;
    QString creator() const;
    QString producer() const;
    QString title() const;
    /// Stores the text (also the empty text) under its key; other entries stay.
    void setAuthor(const QString& value);
    void setCreator(const QString& value);
    void setProducer(const QString& value);
    void setTitle(const QString& value);

    /// The PDF bytes with every page drawn: its content plus its text layer as an invisible text
    /// stream. Empty on failure (logged). The document itself is not changed.
    QByteArray dataRepresentation() const;
    /// The PDF bytes of the structure as held, without the pages' text layers.
    QByteArray structureData() const;
    /// A poppler reader of structureData(), for rendering and reading text; null on failure.
    std::unique_ptr<Poppler::Document> popplerDocument() const;

    /// The qpdf document underneath, for the layer's own functions.
    QPDF& qpdf() const { return *m_qpdf; }

private:
    explicit SmartPDFDocument(std::shared_ptr<QPDF> qpdf);
    void readPages();

    std::shared_ptr<QPDF> m_qpdf;
    // Documents pages were copied from: qpdf may read their streams until this one is written.
    std::vector<std::shared_ptr<QPDF>> m_sources;
    std::vector<std::unique_ptr<SmartPDFPage>> m_pages;
    QVariantMap m_userInfo;
};
