/*
 * Turns poppler's word list into text layer records, either one item per word or one per line.
 * Each word's box goes from poppler's turned, crop-relative coordinates back to unrotated user
 * space, and from there to the media box's corner. Lines are built greedily in list order by
 * comparing each word with the one before it. The document functions share one skeleton that fills
 * in the metadata and walks the pages, and differ only in the reader they pass for a page.
 * Poppler's diagnostic handler is process-wide state, installed once before text is read.
 */
#include "pdf/page_text.h"

#include "foundation/log.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <QString>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>

namespace {

// Poppler's ustring holds UTF-16 units, the same layout as QChar, so the data is copied without
// conversion. The explicit length means a zero unit inside the text does not cut it short.
QString toQString(const poppler::ustring& text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

QRectF toQRectF(const poppler::rectf& rect) { return QRectF(rect.x(), rect.y(), rect.width(), rect.height()); }

/// One word of poppler's list as the line builder needs it.
struct Word {
    QString text;
    QRectF box; // top-left origin, relative to the crop box, in the turned page
    int direction = 0; // writing direction in quarter turns: 0 left to right, 1 top to bottom, ...
    bool spaceAfter = false;
};

/// Where `word` sits across and along its writing direction, so one rule serves all four directions.
struct Span {
    double acrossStart;
    double acrossEnd;
    double alongStart;
};

// Starts are negated for directions 2 and 3 so that alongStart grows as the text advances. In
// direction 2, a word with its right edge at 300 followed by one at 250 gives -300, then -250.
Span spanOf(const Word& word)
{
    const QRectF& b = word.box;
    switch (word.direction) {
    case 1:
        return { b.left(), b.right(), b.top() };
    case 2:
        return { b.top(), b.bottom(), -b.right() };
    case 3:
        return { b.left(), b.right(), -b.bottom() };
    default:
        return { b.top(), b.bottom(), b.left() };
    }
}

bool continuesLine(const Word& previous, const Word& word)
{
    if (word.direction != previous.direction)
        return false;
    const Span a = spanOf(previous);
    const Span b = spanOf(word);
    // Bands 100–112 and 104–110 overlap by 6, at least half of the smaller height 6, so the words
    // may join. Bands 100–112 and 110–122 overlap by only 2, less than 6, and start a new line.
    const double overlap = std::min(a.acrossEnd, b.acrossEnd) - std::max(a.acrossStart, b.acrossStart);
    const double smaller = std::min(a.acrossEnd - a.acrossStart, b.acrossEnd - b.acrossStart);
    // The separate test for a positive overlap matters for boxes without extent: there `smaller`
    // is 0, and touching bands would otherwise pass.
    return overlap > 0 && overlap >= smaller / 2 && b.alongStart >= a.alongStart;
}

std::vector<Word> wordsOf(const poppler::page& page)
{
    std::vector<Word> words;
    std::vector<poppler::text_box> boxes = page.text_list();
    words.reserve(boxes.size());
    for (const poppler::text_box& box : boxes) {
        const int direction = box.rotation();
        // A direction outside 0 to 3 is stored as 0, so such words are grouped as left-to-right
        // text.
        words.push_back({ toQString(box.text()), toQRectF(box.bbox()), direction >= 0 && direction < 4 ? direction : 0,
            box.has_space_after() });
    }
    return words;
}

SmartFoundSize mediaSize(const PageTextFrame& frame) { return SmartFoundSize(frame.mediaBox.size()); }

template <class Pages> SmartFoundDocument documentRecord(const poppler::document& document, Pages makePages)
{
    SmartFoundDocument record;
    record.author = toQString(document.get_author());
    record.creator = toQString(document.get_creator());
    record.source = QStringLiteral("pdf");
    // The optional list is filled with an empty vector first, so it can be dereferenced below, and
    // a document without pages gets an empty list rather than none.
    record.pages = std::vector<SmartFoundPage>();
    makePages(*record.pages);
    return record;
}

template <class Read>
void readPages(const poppler::document& document, int count, std::vector<SmartFoundPage>& pages, Read read)
{
    // A negative count would turn into a huge size_t and make reserve throw, hence the clamp to 0.
    pages.reserve(size_t(std::max(count, 0)));
    for (int index = 0; index < count; ++index) {
        // create_page hands over ownership. A page poppler cannot create is skipped, so `read`
        // gets the PDF's own page index, which can be ahead of the position in `pages`.
        const std::unique_ptr<poppler::page> page(document.create_page(index));
        if (page)
            pages.push_back(read(index, *page));
    }
}

void logPopplerDiagnostic(const std::string& message, void*)
{
    QString shown;
    shown.reserve(qsizetype(message.size()));
    for (const char byte : message) {
        // Where char is signed, bytes from 0x80 up are negative; the cast makes the range test and
        // the hex digits work on 0 to 255.
        const auto c = static_cast<unsigned char>(byte);
        // The backslash is escaped as well, so a \x in the log always marks an escaped byte and
        // never text from the message.
        if (c >= 0x20 && c < 0x7F && c != '\\')
            shown += QLatin1Char(char(c));
        else
            shown += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    log().trace(QStringLiteral("#pdf poppler: ") + shown);
}

} // namespace

void routePopplerDiagnostics()
{
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function(logPopplerDiagnostic, nullptr); });
}

PageTextFrame pageTextFrame(const poppler::page& page)
{
    PageTextFrame frame;
    frame.mediaBox = toQRectF(page.page_rect(poppler::media_box));
    frame.cropBox = toQRectF(page.page_rect(poppler::crop_box));
    switch (page.orientation()) {
    case poppler::page::landscape:
        frame.rotation = 90;
        break;
    case poppler::page::upside_down:
        frame.rotation = 180;
        break;
    case poppler::page::seascape:
        frame.rotation = 270;
        break;
    default:
        frame.rotation = 0;
    }
    return frame;
}

QRectF unrotatedPageRect(const QRectF& textBox, const PageTextFrame& frame)
{
    // Poppler maps user space onto the turned page by the crop box: unturned, x − left and top − y; turned a
    // quarter, the page's x runs down and its y runs right. Undo that mapping corner by corner.
    const QRectF& crop = frame.cropBox;
    const double left = crop.left();
    const double bottom = crop.top(); // QRectF's "top" holds the smaller y: the crop box's bottom edge
    const double right = crop.right();
    const double top = crop.bottom();
    const QRectF& t = textBox;
    // With a crop box at 0, 0 of 600 × 800 and a text box at 100, 50 of 40 × 10, the results are:
    // unturned 100, 740, 40 × 10; at 90 degrees 50, 100, 10 × 40; at 180 degrees 460, 50, 40 × 10;
    // at 270 degrees 540, 660, 10 × 40. Quarter turns swap width and height.
    switch (frame.rotation) {
    case 90:
        return QRectF(left + t.top(), bottom + t.left(), t.height(), t.width());
    case 180:
        return QRectF(right - t.right(), bottom + t.top(), t.width(), t.height());
    case 270:
        return QRectF(right - t.bottom(), top - t.right(), t.height(), t.width());
    default:
        return QRectF(left + t.left(), top - t.bottom(), t.width(), t.height());
    }
}

SmartFoundBox foundBox(const QRectF& textBox, const PageTextFrame& frame)
{
    // Measured from the media box's corner, where the text layer places its items: on a page whose
    // media box does not start at 0, 0, user-space boxes would land off their words.
    const QRectF pageRect = unrotatedPageRect(textBox, frame).translated(-frame.mediaBox.topLeft());
    return SmartFoundBox(pageRect, true, QSizeF(frame.mediaBox.size()));
}

SmartFoundPage foundLines(const poppler::page& page)
{
    routePopplerDiagnostics();
    const PageTextFrame frame = pageTextFrame(page);
    SmartFoundPage result(mediaSize(frame));
    // Created before any word is read, so a page without words has an empty item list here,
    // whereas foundWords leaves the list absent.
    std::vector<SmartFoundItem>& items = result.items.emplace();
    const std::vector<Word> words = wordsOf(page);
    // No increment is needed: `next` starts one past `first`, so every round consumes at least one
    // word and the loop ends.
    for (size_t first = 0; first < words.size();) {
        QString text = words[first].text;
        QRectF box = words[first].box;
        size_t next = first + 1;
        // Each word is compared with its direct predecessor, not with the box of the whole line,
        // so a line that drifts slightly across its direction can still hold together.
        for (; next < words.size() && continuesLine(words[next - 1], words[next]); ++next) {
            // The blank is added only when another word follows in the line, so the last word's
            // trailing space is dropped.
            if (words[next - 1].spaceAfter)
                text += u' ';
            text += words[next].text;
            box = box.united(words[next].box);
        }
        first = next;
        if (!text.isEmpty())
            items.emplace_back(text, foundBox(box, frame));
    }
    return result;
}

SmartFoundPage foundWords(const poppler::page& page)
{
    routePopplerDiagnostics();
    const PageTextFrame frame = pageTextFrame(page);
    SmartFoundPage result(mediaSize(frame));
    const std::vector<poppler::text_box> boxes = page.text_list();
    // Returning before the list is created is what leaves `items` absent for a page without words.
    if (boxes.empty())
        return result;
    std::vector<SmartFoundItem>& items = result.items.emplace();
    items.reserve(boxes.size());
    for (const poppler::text_box& box : boxes) {
        // Poppler breaks words at every Unicode space, so each of its words is one run without white space.
        const QString text = toQString(box.text());
        if (!text.isEmpty())
            items.emplace_back(text, foundBox(toQRectF(box.bbox()), frame));
    }
    return result;
}

SmartFoundDocument foundLinesDocument(const poppler::document& document)
{
    return documentRecord(document, [&](std::vector<SmartFoundPage>& pages) {
        readPages(document, document.pages(), pages, [](int, const poppler::page& page) { return foundLines(page); });
    });
}

SmartFoundDocument foundWordsDocument(const poppler::document& document, int maxPages)
{
    return documentRecord(document, [&](std::vector<SmartFoundPage>& pages) {
        // The smaller number wins: maxPages 3 on a document of 2 pages reads 2, and a negative
        // value reads none.
        readPages(document, std::min(maxPages, document.pages()), pages,
            [](int, const poppler::page& page) { return foundWords(page); });
    });
}

SmartFoundDocument foundDocument(
    const poppler::document& document, const std::vector<std::optional<SmartFoundPage>>& storedLayers)
{
    return documentRecord(document, [&](std::vector<SmartFoundPage>& pages) {
        readPages(document, document.pages(), pages, [&](int index, const poppler::page& page) {
            // The stored list may be shorter than the document; pages beyond its end are read by
            // poppler, as are pages whose stored layer is absent or has no items.
            if (size_t(index) < storedLayers.size()) {
                const std::optional<SmartFoundPage>& stored = storedLayers[size_t(index)];
                if (stored && stored->items && !stored->items->empty())
                    return *stored;
            }
            return foundLines(page);
        });
    });
}

std::optional<SmartFoundDocument> foundWordsDocument(const QByteArray& pdf, int maxPages)
{
    if (pdf.size() > std::numeric_limits<int>::max())
        return std::nullopt; // poppler counts bytes in an int
    // Installed before loading, because opening a damaged file can already produce diagnostics.
    routePopplerDiagnostics();
    // Poppler reads the bytes in place: `pdf` outlives the document.
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(pdf.constData(), int(pdf.size())));
    // A document that still needs a password loads as an object but stays locked, so a null test
    // alone would let it through.
    if (!document || document->is_locked())
        return std::nullopt;
    // Picks the overload for an open document. The record holds its own copies of the text, so it
    // outlives the document closed on return.
    return foundWordsDocument(*document, maxPages);
}
