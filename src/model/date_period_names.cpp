/*
 * Builds lists of period names keyed by their length in months and turns a date into a title by
 * integer division of its month. One overload builds the map for a given locale, the other keeps a
 * single copy for the process, and the title function reads whichever map it is handed.
 */
#include "model/date_period_names.h"

#include "zimkit/date.h"
#include "zimkit/icu.h"
#include "zimkit/string.h"

ZRDatePeriodNames zrDatePeriodNames(const QLocale& locale)
{
    QStringList months;
    for (int m = 1; m <= 12; ++m)
        months.append(locale.standaloneMonthName(m, QLocale::LongFormat));
    QStringList quarters = zrIcuQuarterNames(locale);
    // A list of any other length is replaced whole, so the two sources never mix.
    if (quarters.size() != 4)
        quarters = { lc(QStringLiteral("1st quarter")), lc(QStringLiteral("2nd quarter")),
            lc(QStringLiteral("3rd quarter")), lc(QStringLiteral("4th quarter")) };
    return {
        { 1, months },
        { 3, quarters },
        { 4,
            { lc(QStringLiteral("1st trimester")), lc(QStringLiteral("2nd trimester")),
                lc(QStringLiteral("3rd trimester")) } },
        { 6, { lc(QStringLiteral("1st semester")), lc(QStringLiteral("2nd semester")) } },
    };
}

const ZRDatePeriodNames& zrDatePeriodNames()
{
    static const ZRDatePeriodNames names = zrDatePeriodNames(QLocale());
    return names;
}

QString zrTitleForDate(const QDateTime& date, int stepMode, const ZRDatePeriodNames& names)
{
    if (!date.isValid() || stepMode < 1)
        return QString();
    const QStringList list = names.value(stepMode);
    // November with step mode 3 gives (11 - 1) / 3 = 3, the fourth quarter. A step mode without
    // names has an empty list, so the next test catches it even at index 0.
    const int index = (monthOfYear(date) - 1) / stepMode;
    if (index >= list.size())
        return QString();
    return QStringLiteral("%1 %2").arg(list[index]).arg(yearOfCommonEra(date));
}
