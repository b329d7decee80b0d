// Predicates over a calendar period of the date that counts for a library (the document date, or
// the payment date where the library says so): a year, a month or a run of months, the period of
// a given length that holds a date, any range of two instants; and the ordered AND and OR of two
// predicates. Every period is half open: its start included, its end excluded.
#pragma once

#include "store/predicate.h"

#include <QDateTime>
#include <QString>

/// "paymentDate" or "date".
QString qvDateKey(bool paymentDateSignificant);
/// key >= start AND key < end.
Predicate qvBetweenWithStart(const QDateTime& start, const QDateTime& end, bool paymentDateSignificant);
/// From the start of that month for that many months (fewer than 1 count as 1; months run on into
/// the following years).
Predicate predicateWithYearAndMonth(int year, int month, int numberOfMonths, bool paymentDateSignificant);
Predicate predicateWithYearAndMonth(int year, int month, bool paymentDateSignificant);
Predicate predicateWithYear(int year, bool paymentDateSignificant);
/// The period of `stepMode` months on calendar boundaries (with 3: January, April, July, October)
/// that holds the date; a step mode below 1 counts as 1.
Predicate predicateForDate(const QDateTime& date, int stepMode, bool paymentDateSignificant);
/// The compound of exactly these two, in this order.
Predicate andPredicate(const Predicate& first, const Predicate& second);
Predicate orPredicate(const Predicate& first, const Predicate& second);
