/*
 * Turns PDF pages into text records, by lines or by words, through poppler's C++ reader.
 * PopplerText opens the document's serialised structure, readPage takes one page from it, and
 * readDocument runs a chosen reader over the leading pages and adds the author and creator. The
 * single-page functions open the whole document on each call, while the document functions open it
 * once for all pages. Layers held in foundPage are not part of that structure; foundDocument picks
 * them up directly.
 */
#include "pdf/smart_pdf_text.h"

#include "pdf/page_text.h"
#include "pdf/smart_pdf_document.h"
#include "pdf/smart_pdf_page.h"

#include <poppler-document.h>
#include <poppler-page.h>

#include <QByteArray>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

/// The document's structure opened in poppler; poppler reads the bytes in place, so they live beside it.
class PopplerText {
public:
    explicit PopplerText(const SmartPDFDocument& document)
        : m_bytes(document.structureData())
    {
        // poppler takes the length as an int, so larger data is refused. m_document then stays
        // null and page() answers null for every index.
        if (m_bytes.isEmpty() || m_bytes.size() > std::numeric_limits<int>::max())
            return;
        routePopplerDiagnostics();
        m_document.reset(poppler::document::load_from_raw_data(m_bytes.constData(), int(m_bytes.size())));
        if (m_document && m_document->is_locked())
            m_document.reset();
    }

    /// Page `index`, or null when poppler has none there.
    std::unique_ptr<poppler::page> page(qint64 index) const
    {
        if (!m_document || index < 0 || index >= m_document->pages())
            return nullptr;
        return std::unique_ptr<poppler::page>(m_document->create_page(int(index)));
    }

private:
    // Declared before m_document so that it is destroyed after it; poppler must not outlive the
    // bytes it reads.
    QByteArray m_bytes;
    std::unique_ptr<poppler::document> m_document;
};

enum class Reading { Lines, Words };

SmartFoundPage readPage(const PopplerText& text, const SmartPDFPage& page, Reading reading)
{
    if (const std::unique_ptr<poppler::page> read = text.page(page.index()))
        return reading == Reading::Lines ? foundLines(*read) : foundWords(*read);
    SmartFoundPage unread(SmartFoundSize(page.mediaBox().size()));
    // A lines record gets an empty item list even when the page is unreadable; a words record
    // keeps `items` as constructed.
    if (reading == Reading::Lines)
        unread.items.emplace();
    return unread;
}

template <class Read> SmartFoundDocument readDocument(const SmartPDFDocument& document, qint64 count, Read read)
{
    const PopplerText text(document);
    SmartFoundDocument record;
    record.author = document.author();
    record.creator = document.creator();
    record.source = QStringLiteral("pdf");
    std::vector<SmartFoundPage>& pages = record.pages.emplace();
    const QList<SmartPDFPage*> smartPages = document.smartPages();
    // Negative counts become 0 and large ones the page count: with 3 pages, 10 gives 3 and -1
    // gives 0.
    count = std::clamp<qint64>(count, 0, smartPages.size());
    pages.reserve(size_t(count));
    for (qint64 index = 0; index < count; ++index)
        pages.push_back(read(text, *smartPages[index]));
    return record;
}

} // namespace

SmartFoundPage foundLines(const SmartPDFPage& page)
{
    // The temporary PopplerText lives until the full expression ends, so it covers the whole read.
    return readPage(PopplerText(page.document()), page, Reading::Lines);
}

SmartFoundPage foundWords(const SmartPDFPage& page)
{
    return readPage(PopplerText(page.document()), page, Reading::Words);
}

SmartFoundDocument foundLinesDocument(const SmartPDFDocument& document)
{
    return readDocument(document, document.pageCount(),
        [](const PopplerText& text, const SmartPDFPage& page) { return readPage(text, page, Reading::Lines); });
}

SmartFoundDocument foundDocument(const SmartPDFDocument& document)
{
    return readDocument(document, document.pageCount(), [](const PopplerText& text, const SmartPDFPage& page) {
        const std::optional<SmartFoundPage>& stored = page.foundPage();
        // A stored layer wins only if it has items; an unset or empty list falls through to
        // reading the page's lines.
        if (stored && stored->items && !stored->items->empty())
            return *stored;
        return readPage(text, page, Reading::Lines);
    });
}

SmartFoundDocument foundWordsDocument(const SmartPDFDocument& document, int maxPages)
{
    return readDocument(document, maxPages,
        [](const PopplerText& text, const SmartPDFPage& page) { return readPage(text, page, Reading::Words); });
}
