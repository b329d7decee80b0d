/*
 * Finds written dates with one large expression assembled from ten templates. Each template is
 * wrapped in a group named by its position, and its parts carry that position as a prefix, so the
 * search can tell which form matched and where its day, month and year are. Month names come from
 * one table that feeds both the expression and the lookup of the month number. Two-digit years are
 * completed from the reference year, and the calendar check comes last, before a date is reported
 * and added to the result.
 */
#include "analysis/receipt_parser_date.h"

#include "analysis/pattern_text.h"
#include "foundation/log.h"
#include "foundation/regex.h"
#include "zimkit/date.h"

#include <algorithm>

namespace {

// One month per ";"-separated group, its names separated by ",". "0kt" (digit zero) is a common
// recognition error for "okt".
constexpr const char* kMonthNames = "jan,jän,januar,jänner,janner,january,janvier,janv,enero,gennaio,genn,januari;"
                                    "feb,februar,february,février,févr,fév,febrero,febbraio,febbr;"
                                    "mrz,märz,marz,march,mars,marzo,mar,mär;"
                                    "apr,avr,april,avril,abril,abr,aprile;"
                                    "mai,may,mayo,maggio,magg;"
                                    "jun,juni,juno,june,juin,junio,giugno;"
                                    "jul,juli,july,julei,juillet,julio,luglio;"
                                    "aug,august,août,agosto;"
                                    "sep,sept,september,septembre,septiembre,settembre,sett;"
                                    "0kt,okt,oct,oktober,october,octobre,octubre,ottobre,ott;"
                                    "nov,november,novembre,noviembre;"
                                    "dez,dec,dezember,december,décembre,déc,diciembre,dicembre,dic";

// Day-first templates; the month-first list swaps entries 6 and 7.
const QStringList& dayFirstTemplates()
{
    // The order is the precedence, since the first alternative that fits at a place wins. The
    // position is also the group name, so the count must agree with the limit of 10 in
    // findDatesInText, and the two slash forms must stay at 6 and 7 for the swap.
    static const QStringList templates {
        QStringLiteral(R"({DAY} \ *\.\ * {MONTH} \ *\.\ * {YEAR})"),
        QStringLiteral(R"({DAY} \ *\-\ * {MONTH} \ *\-\ * {YEARFULL})"),
        QStringLiteral(R"({YEARFULL} \ *\-\ * {MONTH} \ *\-\ * {DAY})"),
        QStringLiteral(R"({DAY} \ *\.\ * {MONTHNAME} \ *\.?\ * {YEAR})"),
        QStringLiteral(R"({MONTHNAME} \ + {DAY}(st|nd|rd|th)? \ * [\.\,] \ *  {YEAR})"),
        QStringLiteral(R"({DAY} \ * {MONTHNAME} \.? \ *  {YEAR})"),
        QStringLiteral(R"({DAY} \ */\ * {MONTH} \ */\ * {YEAR})"),
        QStringLiteral(R"({MONTH} \ */\ * {DAY} \ */\ * {YEAR})"),
        QStringLiteral(R"({DAY} \ *\.\ * {MONTH} \  {YEARSHORT})"),
        QStringLiteral(R"({DAY} \ * {MONTHNAME} \ *[\'’]\ *  {YEAR})"),
    };
    return templates;
}

QString monthNamePattern()
{
    QStringList names = ZRReceiptParserDate::monthNames().keys();
    // Longest first, so the fullest name is taken where several fit.
    std::sort(names.begin(), names.end(),
        [](const QString& a, const QString& b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
    for (QString& name : names)
        name = analysis::escapedLiteral(name);
    return names.join(QLatin1Char('|'));
}

QString buildPattern(bool monthFirst)
{
    // The placeholders are replaced together with their braces, so "YEAR" does not touch
    // "{YEARSHORT}" or "{YEARFULL}". Four digits are tried before two, which keeps "2024" from
    // being taken as "20".
    const QList<std::pair<QString, QString>> placeholders {
        { QStringLiteral("YEAR"), QStringLiteral("[0-9]{4}|[0-9]{2}") },
        { QStringLiteral("YEARSHORT"), QStringLiteral("[0-9]{2}") },
        { QStringLiteral("YEARFULL"), QStringLiteral("[0-9]{4}") },
        { QStringLiteral("MONTH"), QStringLiteral("0?[1-9] | 1[012]") },
        { QStringLiteral("MONTHNAME"), monthNamePattern() },
        { QStringLiteral("DAY"), QStringLiteral("0?[1-9] | [12][0-9] | 3[01]") },
    };
    QStringList templates = dayFirstTemplates();
    // "03/04/2024" is 3 April day first and 4 March month first. Both forms stay in the list, so
    // "12/25/2024" is still read as 25 December in day-first mode, where month 25 does not fit.
    if (monthFirst)
        templates.swapItemsAt(6, 7);
    QStringList wrapped;
    for (qsizetype t = 0; t < templates.size(); ++t) {
        QString body = templates.at(t);
        // "{DAY}" in template 0 becomes a group named "0-DAY". The prefix keeps the names apart,
        // as the same part occurs in several templates.
        for (const auto& [key, pattern] : placeholders)
            body.replace(QStringLiteral("{%1}").arg(key), QStringLiteral("(?<%1-%2>%3)").arg(t).arg(key, pattern));
        wrapped.append(QStringLiteral("(?<%1>%2)").arg(t).arg(body));
    }
    // The digit guards keep a date from being cut out of a longer number: "112.03.2024" does not
    // yield 12 March.
    return QStringLiteral("(?<![[0-9]]) # Not prefixed by\n"
                          "(?:%1)\n"
                          "(?![[0-9]]) # Not suffixed by\n")
        .arg(wrapped.join(QStringLiteral(" | ")));
}

const ZRRegex& dateRegex(bool monthFirst)
{
    static const ZRRegex dayFirst(buildPattern(false));
    static const ZRRegex monthFirstRegex(buildPattern(true));
    return monthFirst ? monthFirstRegex : dayFirst;
}

// Reads one part of template t. A part the template lacks gives 0 with present false, while a year
// written "00" gives 0 with present true, so the two can be told apart.
int groupNumber(const ZRRegexMatch& match, int t, const char* key, bool* present)
{
    const QString value
        = match.stringForGroupName(QStringLiteral("%1-%2").arg(t).arg(QLatin1String(key))).value_or(QString());
    *present = !value.isEmpty();
    return *present ? value.toInt() : 0;
}

} // namespace

ZRReceiptParserDate::ZRReceiptParserDate(int referenceYear)
    : m_referenceYear(referenceYear > 0 ? referenceYear : processYear())
{
}

const QHash<QString, int>& ZRReceiptParserDate::monthNames()
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> names;
        const QStringList months = QString::fromUtf8(kMonthNames).split(QLatin1Char(';'));
        // The position of the group gives the month, so a new name must go into the right group;
        // "okt" stands in the tenth and maps to 10.
        for (qsizetype i = 0; i < months.size(); ++i) {
            for (const QString& name : months.at(i).split(QLatin1Char(',')))
                names.insert(name, int(i + 1));
        }
        return names;
    }();
    return table;
}

int ZRReceiptParserDate::processYear()
{
    // Taken once, so a process that runs past New Year keeps the year it started with.
    static const int year = QDate::currentDate().year();
    return year;
}

int ZRReceiptParserDate::completedYear(int year, int referenceYear)
{
    if (year > 99)
        return year;
    // With the reference year 2024 the century is 2000 and the pivot 25: 25 becomes 2025 and 26
    // becomes 1926.
    const int century = referenceYear - referenceYear % 100;
    const int pivot = (referenceYear % 100 + 1) % 100;
    return year <= pivot ? century + year : century - 100 + year;
}

QList<QDateTime> ZRReceiptParserDate::findDatesInText(const QString& text, bool modeUSA, const Block& block) const
{
    QList<QDateTime> dates;
    if (text.isEmpty())
        return dates;
    // The month names in the expression are lower case, so the search runs on a lowered copy,
    // while the block gets the caller's text.
    const QString lowered = text.toLower();
    dateRegex(modeUSA).enumerateMatchesInString(lowered, [&](const ZRRegexMatch& match, bool&) {
        // Only the template that matched has text in its numbered group, so the first group that
        // is not empty names it.
        int t = 0;
        while (t < 10 && match.stringForGroupName(QString::number(t)).value_or(QString()).isEmpty())
            ++t;
        if (t == 10)
            return;
        bool present = false;
        const int day = groupNumber(match, t, "DAY", &present);
        // Stays 0 for templates with a month name, which have no such group; the name then
        // supplies the number.
        int month = groupNumber(match, t, "MONTH", &present);
        const QString monthName = match.stringForGroupName(QStringLiteral("%1-MONTHNAME").arg(t)).value_or(QString());
        if (!monthName.isEmpty()) {
            const auto entry = monthNames().constFind(monthName.toLower());
            ZIM_ASSERT(entry != monthNames().constEnd());
            month = entry != monthNames().constEnd() ? *entry : 0;
        }
        int year = 0;
        // Each template has one of the three year forms, so the loop stops at the one that is
        // there.
        for (const char* key : { "YEAR", "YEARFULL", "YEARSHORT" }) {
            year = groupNumber(match, t, key, &present);
            if (present)
                break;
        }
        // A day that does not exist (31.02., month 13) is no date; it is never rolled over.
        const QDate date(completedYear(year, m_referenceYear), month, day);
        if (!date.isValid())
            return;
        // Some time zones skip midnight when the clocks change. Noon gives dayStart an existing
        // time on the right day to start from.
        const QDateTime start = dayStart(QDateTime(date, QTime(12, 0)));
        if (block)
            block(text, match.originalStart(), match.originalLength(), start);
        dates.append(start);
    });
    return dates;
}
