// The names of date periods that the sidebar's journal and the filter bar show, by step mode (a
// period length in months): 1 the twelve month names, 3 the four quarter names, 4 the three
// trimesters, 6 the two semesters; and a period's title with its year ("March 2024").
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QMap>
#include <QStringList>

using ZRDatePeriodNames = QMap<int, QStringList>;

/// The names for the locale: month and quarter names from its calendar, trimesters and semesters
/// from the string table.
ZRDatePeriodNames zrDatePeriodNames(const QLocale& locale);
/// The names for the user's locale, built once per process.
const ZRDatePeriodNames& zrDatePeriodNames();
/// "<period name> <year>" for the period of that step mode that holds the date; empty when the
/// step mode has no names or the date is invalid.
QString zrTitleForDate(const QDateTime& date, int stepMode, const ZRDatePeriodNames& names = zrDatePeriodNames());
