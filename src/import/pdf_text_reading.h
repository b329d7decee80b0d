// Reading text out of PDF pages: whether a PDF was made by a text-recognition or scanning tool (judged by
// its Creator and Producer), and a page's text in reading order, line by line, each line keeping its box and
// its place in the page's own text. The page's own text is its lines as poppler reads them (page_text.h),
// joined by line feeds.
//
// Threads: plain values; building a page reads its poppler page, which belongs to one thread at a time.
#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

class SmartPDFDocument;
namespace poppler {
class page;
}

/// Whether a PDF with this Creator and Producer was made by a text-recognition or scanning tool.
bool isOCRDocument(const QString& creator, const QString& producer);
/// The same for a document's own attributes.
bool isOCRDocument(const SmartPDFDocument& document);

/// A place in a text (UTF-16 units).
struct ZRTextRange {
    quint64 location = 0;
    quint64 length = 0;

    /// The location of "no place": the largest signed 64-bit integer.
    static constexpr quint64 notFound = quint64(INT64_MAX);
    friend bool operator==(const ZRTextRange&, const ZRTextRange&) = default;
};

/// One line of a page: its normalised text, its box (page coordinates, origin bottom-left) and its place in
/// the page's own text.
struct ZRPDFLine {
    QString string;
    QRectF bbox;
    ZRTextRange range;
};

/// One line's part of the reading-order text: where it starts there, with the line's box and range (the
/// line attributes "ZRPDFLineBox" and "ZRPDFLineRange" of the text).
struct ZRPDFLineSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    QRectF bbox;
    ZRTextRange range;
};

class ZRPDFPage {
public:
    /// Builds everything at once from a poppler page (none: a failed assertion is logged, and the page
    /// has no text and no size). A negative number is logged the same way; the build goes on.
    ZRPDFPage(const poppler::page* page, qint64 pageNumber);

    /// Spaces for NUL and the Unicode blanks and line breaks; plain hyphen, apostrophe and quotation mark
    /// for their typographic forms. Every character becomes one character, so lengths stay.
    static QString normalizePDFString(const QString& text);

    /// The lines, the top one first (larger y first, then smaller x).
    const QList<ZRPDFLine>& lines() const { return m_lines; }
    /// The reading-order text: rows of lines joined by line feeds, the lines of a row left to right joined
    /// by a blank; none for a page without text.
    const std::optional<QString>& string() const { return m_string; }
    /// Where each line stands in `string()`, in reading order.
    const QList<ZRPDFLineSpan>& lineSpans() const { return m_spans; }
    bool isLandscape() const { return m_landscape; }
    /// The page is A4-sized within 47.6 points, either way round.
    bool isLetter() const { return m_letter; }
    qint64 pageNumber() const { return m_pageNumber; }

    /// The place in the page's own text of `range` of the reading-order text: the line that holds its
    /// location, at the same offset into that line, with the length kept. (notFound, 0) when no line holds it.
    ZRTextRange originalRangeForRange(const ZRTextRange& range) const;

private:
    QList<ZRPDFLine> m_lines;
    QList<ZRPDFLineSpan> m_spans;
    std::optional<QString> m_string;
    bool m_landscape = false;
    bool m_letter = false;
    qint64 m_pageNumber = 0;
};
