/*
 * Judges by pattern whether a PDF came from a scanning tool, and rebuilds a page's text in reading
 * order. The page constructor does all the work in one pass: it collects poppler's lines with
 * their offsets, sorts them by height, groups them into rows and joins the rows into one string.
 * While joining, it records a span for each line, and originalRangeForRange later uses these spans
 * to lead a place in the joined string back to the page's own text.
 */
#include "import/pdf_text_reading.h"

#include "foundation/log.h"
#include "foundation/regex.h"
#include "pdf/page_geometry.h"
#include "pdf/page_text.h"
#include "pdf/smart_pdf_document.h"
#include "zimkit/value.h"

#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using RegexList = std::vector<std::unique_ptr<ZRRegex>>;

RegexList compile(std::initializer_list<const char*> patterns)
{
    RegexList list;
    for (const char* pattern : patterns)
        list.push_back(std::make_unique<ZRRegex>(QString::fromLatin1(pattern), ZRRegex::CaseInsensitive));
    return list;
}

const RegexList& creatorPatterns()
{
    // Compiled on the first call and kept for the rest of the run, so judging many documents does
    // not build the expressions again.
    static const RegexList patterns = compile({ R"(^Quorvel\/.*?\(OCR\))", "^ABBYY FineReader", "^OCRKit",
        "^DEVONthink", "^ScanSnap", "^Canon", "^Scanbot", R"(^macOS .*? Quartz PDFContext)" });
    return patterns;
}

const RegexList& producerPatterns()
{
    static const RegexList patterns
        = compile({ R"(^Adobe Acrobat .*? Paper Capture Plug-in)", R"(^macOS .*? Quartz PDFContext)" });
    return patterns;
}

bool matchesAny(const RegexList& patterns, const QString& text)
{
    return std::any_of(patterns.begin(), patterns.end(),
        [&text](const std::unique_ptr<ZRRegex>& regex) { return regex->regex().match(text).hasMatch(); });
}

void assertionFailed() { log().warn(QStringLiteral("An important assertion did fail. Please send this error.")); }

/// Whether two vertical bands overlap with some height (bands that only touch do not).
bool bandsOverlap(double top1, double bottom1, double top2, double bottom2)
{
    return std::min(top1, top2) > std::max(bottom1, bottom2);
}

} // namespace

bool isOCRDocument(const QString& creator, const QString& producer)
{
    if (isTrue(creator) && matchesAny(creatorPatterns(), creator))
        return true;
    return isTrue(producer) && matchesAny(producerPatterns(), producer);
}

bool isOCRDocument(const SmartPDFDocument& document) { return isOCRDocument(document.creator(), document.producer()); }

// Replaces characters in place, one for one. The page's ranges are counted on the raw text while
// the spans measure the normalised text, so a replacement that changed the length would shift
// every later offset in its line.
QString ZRPDFPage::normalizePDFString(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        switch (c.unicode()) {
        case 0x0000:
        case 0x00A0:
        case 0x1680:
        case 0x180E:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0x000A:
        case 0x000D:
        case 0xFFFC:
            c = u' ';
            break;
        case 0x2011:
        case 0x2043:
        case 0x2012:
        case 0x2013:
        case 0x2014:
        case 0x2022:
            c = u'-';
            break;
        case u'`':
        case 0x2018:
        case 0x2019:
            c = u'\'';
            break;
        case 0x201C:
        case 0x201D:
            c = u'"';
            break;
        default:
            if (c.unicode() >= 0x2000 && c.unicode() <= 0x200A)
                c = u' ';
            break;
        }
    }
    return result;
}

ZRPDFPage::ZRPDFPage(const poppler::page* page, qint64 pageNumber)
    : m_pageNumber(pageNumber)
{
    if (!page || pageNumber < 0)
        assertionFailed();
    if (!page)
        return;
    const QRectF media = pageTextFrame(*page).mediaBox;
    const double shorter = std::min(media.width(), media.height());
    const double longer = std::max(media.width(), media.height());
    // Comparing the shorter and the longer side makes the test independent of orientation. A page
    // of 612 by 792 points fails it: 17 points off in width is within the limit, but 50 in height
    // is not.
    m_letter = std::fabs(shorter - 595) < 47.6 && std::fabs(longer - 842) < 47.6;
    m_landscape = media.width() > media.height();

    // The page's own text: poppler's lines joined by line feeds; each line's range counts the characters
    // before it there.
    const SmartFoundPage found = foundLines(*page);
    quint64 offset = 0;
    for (const SmartFoundItem& item : found.items.value_or(std::vector<SmartFoundItem>())) {
        const QString text = item.text.value_or(QString());
        const quint64 length = quint64(text.size());
        const std::optional<QRectF> box = item.box ? item.box->rect() : std::nullopt;
        if (box && !text.isEmpty())
            m_lines.append({ normalizePDFString(text), flippedPageBox(*box, media.height()), { offset, length } });
        // Skipped lines advance the offset too, as they still take up room in the page's own text.
        // The extra 1 is the line feed: after "Total" at 0, the next line starts at 6.
        offset += length + 1;
    }
    if (m_lines.isEmpty())
        return;

    // The order matters twice: the grouping below compares a line with the latest row only, so
    // lines must come from top to bottom, and the rows hold pointers into this list, which must
    // not be changed after they are taken.
    std::stable_sort(m_lines.begin(), m_lines.end(), [](const ZRPDFLine& a, const ZRPDFLine& b) {
        if (a.bbox.y() != b.bbox.y())
            return a.bbox.y() > b.bbox.y();
        return a.bbox.x() < b.bbox.x();
    });

    // Rows: lines whose vertical bands overlap the band of the row so far, which narrows as lines join.
    QList<QList<const ZRPDFLine*>> rows;
    double bandBottom = -std::numeric_limits<double>::infinity();
    double bandTop = std::numeric_limits<double>::infinity();
    for (const ZRPDFLine& line : m_lines) {
        const double bottom = line.bbox.y();
        const double top = line.bbox.y() + line.bbox.height();
        // With y as the lower edge, a line from 108 to 118 opens a row and one from 100 to 112
        // joins it, narrowing the band to 108 to 112. A line from 98 to 107 then starts a new row,
        // although it overlaps the second line. Without the narrowing, slightly shifted lines
        // could chain several rows into one.
        if (!rows.isEmpty() && bandsOverlap(top, bottom, bandTop, bandBottom)) {
            bandBottom = std::max(bandBottom, bottom);
            bandTop = std::min(bandTop, top);
            rows.last().append(&line);
        } else {
            rows.append({ &line });
            bandBottom = bottom;
            bandTop = top;
        }
    }

    QString text;
    for (QList<const ZRPDFLine*>& row : rows) {
        // The page-wide sort put height first, so lines of one row with slightly different heights
        // can still stand in the wrong order from left to right.
        std::stable_sort(
            row.begin(), row.end(), [](const ZRPDFLine* a, const ZRPDFLine* b) { return a->bbox.x() < b->bbox.x(); });
        if (!text.isEmpty())
            text += u'\n';
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                text += u' ';
            // Taken before the line is appended, when the text's size is exactly the line's start.
            m_spans.append({ text.size(), row.at(i)->string.size(), row.at(i)->bbox, row.at(i)->range });
            text += row.at(i)->string;
        }
    }
    m_string = text;
}

ZRTextRange ZRPDFPage::originalRangeForRange(const ZRTextRange& range) const
{
    for (const ZRPDFLineSpan& span : m_spans) {
        // A line owns its characters and the separator after it.
        const quint64 start = quint64(span.start);
        // For a span that starts at 10 with length 5 and original location 40, location 12 gives
        // 42, and the separator at 15 gives 45. The next span starts at 16, so no location fits
        // two lines. The length is passed on unchanged and may reach beyond the line.
        if (range.location >= start && range.location <= start + quint64(span.length)) {
            const quint64 offset = std::min(range.location - start, quint64(span.length));
            return { span.range.location + offset, range.length };
        }
    }
    return { ZRTextRange::notFound, 0 };
}
