/*
 * Renders an invoice sheet to PDF in two passes. The first walks the sheet from top to bottom and
 * records each text line and rule with its page number and position; the second paints the records
 * page by page. The split is needed because the footer states the total number of pages, which is
 * known only after the layout. Both passes share one set of fonts and metrics, and the layout's
 * current page and height are the cursor that the placing functions move.
 */
#include "import/einvoice_pdf.h"

#include "pdf/pdf_producer.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <array>
#include <functional>

namespace {

// The values index the sizes, fonts and metrics, so the order must match the size table in
// makeFont, and FontCount must stay last.
enum FontKind { Body, Bold, Small, SmallBold, Name, Title, FontCount };

struct Line {
    QString text;
    FontKind font = Body;
};

// One column's share of a row, its text already wrapped to the width. `x` is the left edge even
// for right-aligned cells, whose text ends at x + width.
struct Cell {
    double x = 0;
    double width = 0;
    bool right = false;
    std::vector<Line> lines;
};

struct Item {
    int page = 0;
    QPointF position; ///< baseline start, or baseline end for right-aligned text
    QString text;
    FontKind font = Body;
    bool right = false;
};

struct Rule {
    int page = 0;
    QLineF line;
};

// Everything in points on an A4 page.
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
constexpr double kLeft = 50;
constexpr double kRight = kPageWidth - 50;
constexpr double kTop = 50;
// Content stops 62 points above the paper's edge and the footer's baseline lies at 36, which
// leaves 26 points between them.
constexpr double kBottom = kPageHeight - 62;
constexpr double kFooter = kPageHeight - 36;
// Taken off the width of a cell so that its text does not touch the next column.
constexpr double kGap = 6;

QFont makeFont(FontKind kind)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // In the order of FontKind: body and bold 9, the small pair 7.5, name 13, title 17.
    const std::array<double, FontCount> sizes { 9, 9, 7.5, 7.5, 13, 17 };
    font.setPointSizeF(sizes[kind]);
    font.setBold(kind == Bold || kind == SmallBold || kind == Name || kind == Title);
    // No shaping, so no ligatures: their glyphs would make the text taken from the PDF read "ﬂour", not
    // "flour", and searches for the word would miss it.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

class Layout {
public:
    // The metrics are measured against the output device, so the widths used for wrapping are
    // those of the painted text.
    explicit Layout(QPaintDevice* device)
    {
        for (int kind = 0; kind < FontCount; ++kind) {
            fonts[kind] = makeFont(FontKind(kind));
            metrics.emplace_back(fonts[kind], device);
        }
    }

    std::array<QFont, FontCount> fonts;
    std::vector<QFontMetricsF> metrics;
    std::vector<Item> items;
    std::vector<Rule> rules;
    int page = 0;
    // The top edge of the next row, growing downwards; baselines are derived from it.
    double y = kTop;
    std::function<void()> repeatHeader; ///< draws a table's header again on a new page

    double lineHeight(FontKind font) const { return metrics[font].lineSpacing(); }

    /// The text broken into lines that fit `width`; a word longer than the width is broken inside.
    std::vector<Line> wrap(const QString& text, FontKind font, double width) const
    {
        std::vector<Line> result;
        const QFontMetricsF& fm = metrics[font];
        // Each paragraph ends with one pushed line, even an empty one, so a blank line in the text
        // keeps its height. Runs of spaces shrink to one.
        for (const QString& paragraph : text.split(u'\n')) {
            QString current;
            for (QString word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
                const QString candidate = current.isEmpty() ? word : current + u' ' + word;
                if (fm.horizontalAdvance(candidate) <= width) {
                    current = candidate;
                    continue;
                }
                if (!current.isEmpty())
                    result.push_back({ current, font });
                current.clear();
                while (fm.horizontalAdvance(word) > width && word.size() > 1) {
                    // At least one character is taken per round, so the loop ends even when the
                    // width is narrower than a single glyph.
                    qsizetype fit = 1;
                    while (fit < word.size() && fm.horizontalAdvance(word.left(fit + 1)) <= width)
                        ++fit;
                    result.push_back({ word.left(fit), font });
                    word = word.mid(fit);
                }
                // The rest of a broken word stays open, and following words may join it on the
                // same line.
                current = word;
            }
            result.push_back({ current, font });
        }
        return result;
    }

    // The first text gets the font `first` and the others `rest`, each wrapped on its own. An
    // empty list gives a cell without lines, which takes no height.
    Cell cell(double x, double width, const QStringList& texts, FontKind first, FontKind rest, bool right = false) const
    {
        Cell result { x, width, right, {} };
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const std::vector<Line> lines = wrap(texts.at(i), i == 0 ? first : rest, width);
            result.lines.insert(result.lines.end(), lines.begin(), lines.end());
        }
        return result;
    }

    void newPage()
    {
        ++page;
        // Must be reset before the header is repeated, because the header is placed at the current
        // height.
        y = kTop;
        if (repeatHeader)
            repeatHeader();
    }

    /// Places the cells side by side from the current position: on this page when the whole row fits,
    /// else from the top of the next one, line by line across pages when it is taller than a page.
    void placeRow(const std::vector<Cell>& cells, double gapAfter = 2)
    {
        size_t count = 0;
        double height = 0;
        for (const Cell& c : cells)
            count = std::max(count, c.lines.size());
        for (size_t k = 0; k < count; ++k)
            height += rowLineHeight(cells, k);
        // A row already at the top of a page is not moved, since another page would offer no more
        // room.
        if (y + height > kBottom && y > kTop + 1)
            newPage();
        for (size_t k = 0; k < count; ++k) {
            const double lh = rowLineHeight(cells, k);
            // Takes effect for rows taller than a page. About 730 points are usable, so a row of
            // 800 starting at 300 first moves to a new page, fills it, and continues on the one
            // after.
            if (y + lh > kBottom)
                newPage();
            for (const Cell& c : cells) {
                if (k >= c.lines.size() || c.lines[k].text.isEmpty())
                    continue;
                const Line& line = c.lines[k];
                // Each line hangs from the common top by its own ascent, so cells with different
                // fonts align at their tops, not at their baselines.
                const double baseline = y + metrics[line.font].ascent();
                items.push_back(
                    { page, QPointF(c.right ? c.x + c.width : c.x, baseline), line.text, line.font, c.right });
            }
            y += lh;
        }
        y += gapAfter;
    }

    void rule(double x1, double x2)
    {
        rules.push_back({ page, QLineF(x1, y, x2, y) });
        y += 3;
    }

    /// Space before a new section; a section that starts near the bottom starts on the next page.
    void section(double space = 10)
    {
        y += space;
        // Three body lines must still fit, which keeps a heading from standing alone at the
        // bottom. On a break the added space is lost, as the new page starts at the top.
        if (y + 3 * lineHeight(Body) > kBottom)
            newPage();
    }

private:
    double rowLineHeight(const std::vector<Cell>& cells, size_t k) const
    {
        double lh = 0;
        for (const Cell& c : cells) {
            if (k < c.lines.size())
                lh = std::max(lh, lineHeight(c.lines[k].font));
        }
        return lh;
    }
};

// Places label and value pairs, one row each, so a page break can fall between facts but keeps a
// label beside its value. With a width of 495.28 and a share of 0.3, labels get 148.58 points less
// the gap, and values start right after those 148.58.
void placeFacts(Layout& layout, const EInvoiceFacts& facts, double x, double width, double labelShare,
    bool valuesRight = false, bool lastBold = false)
{
    for (size_t i = 0; i < facts.size(); ++i) {
        const FontKind font = lastBold && i + 1 == facts.size() ? Bold : Body;
        const double labelWidth = width * labelShare;
        layout.placeRow(
            { layout.cell(x, labelWidth - kGap, { facts[i].first }, font, font),
                layout.cell(x + labelWidth, width - labelWidth, { facts[i].second }, font, font, valuesRight) },
            1);
    }
}

void placeTable(Layout& layout, const EInvoiceSheetTable& table)
{
    if (table.isEmpty())
        return;
    // Column widths are relative shares, not points: shares of 1 and 3 split the 495.28 points
    // into 123.82 and 371.46.
    double shares = 0;
    for (const EInvoiceSheetTable::Column& column : table.columns)
        shares += column.width;
    std::vector<double> xs;
    std::vector<double> widths;
    double x = kLeft;
    for (const EInvoiceSheetTable::Column& column : table.columns) {
        const double width = (kRight - kLeft) * column.width / shares;
        xs.push_back(x);
        widths.push_back(width - kGap);
        x += width;
    }
    // The positions are captured by value, but the layout and the table by reference, so the
    // function must not be called after the table is gone.
    const auto header = [&layout, &table, xs, widths] {
        std::vector<Cell> cells;
        for (size_t i = 0; i < table.columns.size(); ++i)
            cells.push_back(layout.cell(
                xs[i], widths[i], { table.columns[i].title }, SmallBold, SmallBold, table.columns[i].right));
        layout.placeRow(cells, 1);
        layout.rule(kLeft, kRight);
    };
    layout.section(8);
    header();
    // Set only after the first header is placed; otherwise a page break caused by that header
    // would draw it twice.
    layout.repeatHeader = header;
    for (const std::vector<QStringList>& row : table.rows) {
        std::vector<Cell> cells;
        // A row with fewer cells than columns leaves the remaining columns blank, and surplus
        // cells are ignored.
        for (size_t i = 0; i < table.columns.size() && i < row.size(); ++i)
            cells.push_back(layout.cell(xs[i], widths[i], row[i], Body, Small, table.columns[i].right));
        layout.placeRow(cells, 4);
    }
    // Cleared because the layout lives on: a later page break would otherwise repeat this table's
    // header above unrelated content.
    layout.repeatHeader = nullptr;
}

// Stacks the label, the party's first line in bold and its other lines into one cell, so that
// parties can stand side by side in a row.
Cell partyCell(const Layout& layout, const EInvoiceSheetParty& party, double x, double width)
{
    Cell c = layout.cell(x, width, { party.label }, SmallBold, SmallBold);
    const Cell lines = layout.cell(x, width, party.lines, Bold, Body);
    c.lines.insert(c.lines.end(), lines.lines.begin(), lines.lines.end());
    return c;
}

void placeParties(Layout& layout, const std::vector<EInvoiceSheetParty>& parties)
{
    // Between one and three columns: two parties get half the width each, four make a row of three
    // and a row of one. The lower bound keeps the division below valid for an empty list.
    const size_t columns = std::min<size_t>(3, std::max<size_t>(1, parties.size()));
    const double width = (kRight - kLeft) / double(columns);
    for (size_t start = 0; start < parties.size(); start += columns) {
        std::vector<Cell> cells;
        for (size_t i = start; i < parties.size() && i < start + columns; ++i)
            cells.push_back(partyCell(layout, parties[i], kLeft + width * double(i - start), width - kGap));
        layout.placeRow(cells, 8);
    }
}

void placeParagraphs(Layout& layout, const QStringList& paragraphs, FontKind font)
{
    // Every paragraph is a row of its own, so a page break prefers the space between paragraphs.
    for (const QString& paragraph : paragraphs)
        layout.placeRow({ layout.cell(kLeft, kRight - kLeft, { paragraph }, font, font) }, 3);
}

void layoutSheet(Layout& layout, const EInvoiceSheet& sheet)
{
    // Puts the right column at about 327.4, leaving 277.4 points on the left and 217.9 on the
    // right.
    const double split = kLeft + (kRight - kLeft) * 0.56;
    layout.placeRow({ layout.cell(kLeft, split - kLeft - kGap, sheet.seller, Name, Small),
                        layout.cell(split, kRight - split, { sheet.title }, Title, Title) },
        0);
    layout.section(14);
    // The buyer on the left and the document's facts on the right, side by side while both fit the page.
    const double top = layout.y;
    const int page = layout.page;
    if (!sheet.parties.empty())
        layout.placeRow({ partyCell(layout, sheet.parties.front(), kLeft, split - kLeft - kGap) }, 0);
    // The height may be wound back to `top` only while the page is unchanged; after a break, `top`
    // belongs to the page before. In that case the facts go below the buyer, over the full width.
    if (layout.page == page) {
        const double belowBuyer = layout.y;
        layout.y = top;
        placeFacts(layout, sheet.facts, split, kRight - split, 0.45);
        // Continue below the taller column. If the facts ran on to a new page, the buyer's lower
        // edge says nothing about that page and is ignored.
        if (layout.page == page)
            layout.y = std::max(layout.y, belowBuyer);
    } else {
        placeFacts(layout, sheet.facts, kLeft, kRight - kLeft, 0.3);
    }
    if (sheet.parties.size() > 1) {
        layout.section(10);
        placeParties(layout, std::vector<EInvoiceSheetParty>(sheet.parties.begin() + 1, sheet.parties.end()));
    }
    if (!sheet.notes.isEmpty()) {
        layout.section(8);
        placeParagraphs(layout, sheet.notes, Body);
    }
    placeTable(layout, sheet.lines);
    placeTable(layout, sheet.allowancesCharges);
    placeTable(layout, sheet.taxes);
    if (!sheet.totals.empty()) {
        layout.section(10);
        const double x = kLeft + (kRight - kLeft) * 0.45;
        // All totals but the last stand above the rule and the last one below it in bold. With a
        // single total this range is empty. The check for an empty list must come first, as `end()
        // - 1` and `back()` need an element.
        placeFacts(layout, EInvoiceFacts(sheet.totals.begin(), sheet.totals.end() - 1), x, kRight - x, 0.6, true);
        layout.rule(x, kRight);
        placeFacts(layout, { sheet.totals.back() }, x, kRight - x, 0.6, true, true);
    }
    // Either part alone is enough to bring up the heading; the part that is empty adds no rows.
    if (!sheet.payment.empty() || !sheet.paymentTerms.isEmpty()) {
        layout.section(14);
        placeParagraphs(layout, { sheet.paymentTitle }, Bold);
        placeFacts(layout, sheet.payment, kLeft, kRight - kLeft, 0.3);
        placeParagraphs(layout, sheet.paymentTerms, Body);
    }
    if (!sheet.attachments.isEmpty()) {
        layout.section(10);
        placeParagraphs(layout, { sheet.attachmentsTitle }, Bold);
        placeParagraphs(layout, sheet.attachments, Small);
    }
}

} // namespace

// Returns empty bytes when the buffer, the painter or a new page fails, so a partly written
// document is not handed out.
QByteArray renderEInvoicePdf(const EInvoiceSheet& sheet)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    {
        // The inner block ends the writer's life before the buffer is closed and the bytes are
        // read.
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one device unit is one point, which the layout's constants rely on.
        // Together with the zero margins, this puts the origin at the paper's corner. It must
        // precede the layout, which measures its fonts on this device.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        writer.setTitle(sheet.footer);
        writer.setCreator(QStringLiteral("Quorvel Space"));

        Layout layout(&writer);
        layoutSheet(layout, sheet);
        const int pages = layout.page + 1;

        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        for (int page = 0; page < pages; ++page) {
            // The writer starts with its first page, so a new one is requested only from the
            // second on.
            if (page > 0 && !writer.newPage())
                return {};
            painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 0.6));
            for (const Rule& rule : layout.rules) {
                if (rule.page == page)
                    painter.drawLine(rule.line);
            }
            painter.setPen(Qt::black);
            for (const Item& item : layout.items) {
                if (item.page != page)
                    continue;
                painter.setFont(layout.fonts[item.font]);
                // A right-aligned item was recorded by its end, so its text width is subtracted to
                // find where drawing starts.
                QPointF position = item.position;
                if (item.right)
                    position.rx() -= layout.metrics[item.font].horizontalAdvance(item.text);
                painter.drawText(position, item.text);
            }
            painter.setFont(layout.fonts[Small]);
            painter.setPen(QColor(0x55, 0x55, 0x55));
            painter.drawText(QPointF(kLeft, kFooter), sheet.footer);
            // The first `arg` fills the lowest-numbered place marker with the current page, the
            // second fills the next with the total.
            const QString count = sheet.pageFormat.arg(page + 1).arg(pages);
            painter.drawText(QPointF(kRight - layout.metrics[Small].horizontalAdvance(count), kFooter), count);
        }
        // Ending the painter completes the document and can itself fail, so its result counts as
        // well.
        if (!painter.end())
            return {};
    }
    buffer.close();
    return smartPDFWithProducer(bytes);
}
