/*
 * Finds whole-day dates in a search text and reports where each one stands. zrSearchDates marks
 * the quoted phrases as taken, reads each remaining word in the locale's short form, then runs the
 * date finder over the whole text for the other forms. Both passes add to the taken spans, so the
 * first reading of a stretch wins and no two results overlap.
 */
#include "browse/search_dates.h"

#include "analysis/receipt_parser_date.h"

#include <algorithm>

namespace {

// Half open: end is the position after the last character, so end - start is the length.
struct Span {
    qsizetype start = 0;
    qsizetype end = 0;
};

bool overlaps(const Span& span, const QList<Span>& spans)
{
    // Each span must start before the other ends, so touching spans such as 0 to 5 and 5 to 8 do
    // not overlap.
    return std::any_of(spans.begin(), spans.end(),
        [&](const Span& other) { return span.start < other.end && other.start < span.end; });
}

bool standsAlone(const QString& text, const Span& span)
{
    // The text's ends are tested first, which keeps at() from being called with -1 or with the
    // text's size.
    return (span.start == 0 || text.at(span.start - 1).isSpace())
        && (span.end == text.size() || text.at(span.end).isSpace());
}

/// The double-quoted phrases: from a quote to the next one, or to the next white space when it is
/// never closed, as the search language reads them. Their words are text, never dates.
QList<Span> quotedSpans(const QString& text)
{
    QList<Span> spans;
    qsizetype at = text.indexOf(QLatin1Char('"'));
    while (at >= 0) {
        qsizetype end = text.indexOf(QLatin1Char('"'), at + 1);
        if (end >= 0) {
            ++end;
        } else {
            end = at + 1;
            while (end < text.size() && !text.at(end).isSpace())
                ++end;
        }
        spans.append({ at, end });
        // The search goes on behind the closing quote, so that quote is not taken for the start of
        // another phrase.
        at = end < text.size() ? text.indexOf(QLatin1Char('"'), end) : -1;
    }
    return spans;
}

QList<Span> words(const QString& text)
{
    QList<Span> spans;
    qsizetype at = 0;
    while (at < text.size()) {
        while (at < text.size() && text.at(at).isSpace())
            ++at;
        qsizetype end = at;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        // White space at the end of the text leaves end equal to at, and no empty word is added.
        if (end > at)
            spans.append({ at, end });
        at = end;
    }
    return spans;
}

/// The word read in the locale's short date form; a two-digit year is taken as the date transformer
/// takes it: up to 20 years ahead of this year, else in the century before.
QDate localeShortDate(const QString& word, const QLocale& locale, int thisYear)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    const QDate day = locale.toDate(word, format);
    // "yyyy" contains "yy" as well, so both tests are needed to single out formats with a
    // two-digit year.
    if (!day.isValid() || format.contains(QLatin1String("yyyy")) || !format.contains(QLatin1String("yy")))
        return day;
    const int century = (thisYear / 100) * 100;
    const int shortYear = day.year() % 100;
    // In 2024 the limit is 24 + 20 = 44: the year 44 becomes 2044 and 45 becomes 1945.
    const int year = shortYear <= thisYear % 100 + 20 ? century + shortYear : century + shortYear - 100;
    return QDate(year, day.month(), day.day());
}

} // namespace

QList<ZRSearchDate> zrSearchDates(const QString& text, const ZRValueContext& context)
{
    QList<ZRSearchDate> dates;
    const QList<Span> quoted = quotedSpans(text);
    QList<Span> taken = quoted;
    const int thisYear = context.currentDateTime().date().year();

    for (const Span& word : words(text)) {
        // Checking the quotes is enough here, since words cannot overlap each other.
        if (overlaps(word, quoted))
            continue;
        const QDate day = localeShortDate(text.mid(word.start, word.end - word.start), context.locale, thisYear);
        if (!day.isValid())
            continue;
        dates.append({ word.start, word.end - word.start, day });
        // Keeps the date finder below from reporting the same word again.
        taken.append(word);
    }

    ZRReceiptParserDate(thisYear).findDatesInText(
        text, context.monthFirst, [&](const QString&, qsizetype location, qsizetype length, const QDateTime& date) {
            const Span span { location, location + length };
            // The range is checked before the text is cut, and standsAlone relies on it when it
            // reads the character at span.end.
            if (location < 0 || length <= 0 || span.end > text.size() || !date.isValid())
                return;
            const QStringView part = QStringView(text).mid(location, length);
            const bool severalWords = std::any_of(part.begin(), part.end(), [](QChar c) { return c.isSpace(); });
            if (severalWords && std::none_of(part.begin(), part.end(), [](QChar c) { return c.isLetter(); }))
                return;
            if (!standsAlone(text, span) || overlaps(span, taken))
                return;
            dates.append({ location, length, date.date() });
            taken.append(span);
        });

    // The finder's dates were appended after the word dates. Spans do not overlap, so no two
    // starts are equal and the sort need not be stable.
    std::sort(
        dates.begin(), dates.end(), [](const ZRSearchDate& a, const ZRSearchDate& b) { return a.start < b.start; });
    return dates;
}
