#include "import/feature_analysis_layout.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

/// Splits a piece into its words, giving each the share of the piece's box its characters take.
void appendWords(const QString& text, const QRectF& box, QList<LayoutWord>& words)
{
    const qsizetype length = text.size();
    qsizetype i = 0;
    while (i < length) {
        while (i < length && text.at(i).isSpace())
            ++i;
        const qsizetype start = i;
        while (i < length && !text.at(i).isSpace())
            ++i;
        if (i == start)
            break;
        if (start == 0 && i == length) {
            words.append({ text, box });
            return;
        }
        const double share = box.width() / double(length);
        words.append({ text.mid(start, i - start),
            QRectF(box.x() + share * double(start), box.y(), share * double(i - start), box.height()) });
    }
}

double verticalOverlap(const QRectF& a, const QRectF& b)
{
    return std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
}

/// The slope (dy per dx) of the text lines of a turned scan: the median slope between each word and its
/// neighbour to the right in the same line. 0 when too few pairs tell.
double lineSlope(const QList<LayoutWord>& words)
{
    QList<int> order(words.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(
        order.begin(), order.end(), [&](int a, int b) { return words.at(a).box.left() < words.at(b).box.left(); });
    QList<double> slopes;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const QRectF& a = words.at(order.at(i)).box;
        if (a.height() <= 0)
            continue;
        // The nearest word to the right whose middle is within half a line of this word's.
        for (qsizetype k = i + 1; k < order.size(); ++k) {
            const QRectF& b = words.at(order.at(k)).box;
            const double gap = b.left() - a.right();
            if (gap > 3 * a.height())
                break;
            if (gap < 0 || std::abs(b.height() - a.height()) > 0.3 * a.height())
                continue;
            const double dy = b.center().y() - a.center().y();
            if (std::abs(dy) < 0.5 * a.height()) {
                const double dx = b.center().x() - a.center().x();
                if (dx > 0)
                    slopes.append(dy / dx);
                break;
            }
        }
    }
    if (slopes.size() < 5)
        return 0;
    std::nth_element(slopes.begin(), slopes.begin() + slopes.size() / 2, slopes.end());
    const double slope = slopes.at(slopes.size() / 2);
    // Within a tenth of a degree the rows group as they stand.
    return std::abs(slope) < 0.002 || std::abs(slope) > 0.1 ? 0 : slope;
}

} // namespace

QRectF LayoutPage::boxOfRange(qsizetype start, qsizetype length) const
{
    QRectF united;
    int last = -1;
    const qsizetype end = std::min(start + length, qsizetype(charWord.size()));
    for (qsizetype i = std::max<qsizetype>(start, 0); i < end; ++i) {
        const int word = charWord.at(i);
        if (word < 0 || word == last)
            continue;
        last = word;
        united = united.isNull() ? words.at(word).box : united.united(words.at(word).box);
    }
    return united;
}

QString LayoutPage::plainText() const
{
    static const QRegularExpression blanks(QStringLiteral(" {2,}"));
    return QString(text).replace(blanks, QStringLiteral(" "));
}

LayoutPage layoutPage(const SmartFoundPage& record, int index)
{
    LayoutPage page;
    page.index = index;
    if (record.size)
        page.size = record.size->size();
    if (record.items) {
        for (const SmartFoundItem& item : *record.items) {
            if (item.cf)
                page.recognized = true;
            const std::optional<QRectF> box = item.box ? item.box->rect() : std::nullopt;
            if (!item.text || !box)
                continue;
            appendWords(*item.text, *box, page.words);
        }
    }

    // Rows: words by their top edge; a word joins the open row when it shares at least half its height (or
    // the row's) with the row's band, which keeps slightly skewed scans together. On a turned scan the
    // words are first set level, so that a label and its amount far to the right stay in one row.
    const double slope = lineSlope(page.words);
    QList<QRectF> levelled;
    for (const LayoutWord& word : std::as_const(page.words))
        levelled.append(word.box.translated(0, -slope * word.box.center().x()));
    QList<int> order(page.words.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(
        order.begin(), order.end(), [&](int a, int b) { return levelled.at(a).top() < levelled.at(b).top(); });
    QList<QList<int>> rows;
    QRectF band;
    for (const int w : std::as_const(order)) {
        const QRectF& box = levelled.at(w);
        const double needed = 0.5 * std::min(box.height(), band.height());
        if (!rows.isEmpty() && verticalOverlap(box, band) >= needed && verticalOverlap(box, band) > 0) {
            rows.last().append(w);
            band = band.united(QRectF(band.x(), box.y(), band.width(), box.height()));
        } else {
            rows.append(QList<int> { w });
            band = QRectF(0, box.y(), 1, box.height());
        }
    }

    for (QList<int>& words : rows) {
        std::stable_sort(words.begin(), words.end(),
            [&](int a, int b) { return page.words.at(a).box.left() < page.words.at(b).box.left(); });
        LayoutRow row;
        row.words = words;
        row.start = page.text.size();
        const int rowIndex = int(page.rows.size());
        for (qsizetype i = 0; i < words.size(); ++i) {
            const LayoutWord& word = page.words.at(words.at(i));
            if (i > 0) {
                const LayoutWord& previous = page.words.at(words.at(i - 1));
                const double gap = word.box.left() - previous.box.right();
                const double height = std::max(word.box.height(), previous.box.height());
                const int blanks = gap > 0.9 * height ? 2 : 1;
                for (int b = 0; b < blanks; ++b) {
                    page.text.append(QLatin1Char(' '));
                    page.charWord.append(-1);
                    page.charRow.append(rowIndex);
                }
            }
            page.text.append(word.text);
            for (qsizetype c = 0; c < word.text.size(); ++c) {
                page.charWord.append(words.at(i));
                page.charRow.append(rowIndex);
            }
            row.box = row.box.isNull() ? word.box : row.box.united(word.box);
        }
        row.length = page.text.size() - row.start;
        page.rows.append(row);
        page.text.append(QLatin1Char('\n'));
        page.charWord.append(-1);
        page.charRow.append(rowIndex);
    }
    return page;
}
