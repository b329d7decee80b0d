/*
 * Builds predicates for date ranges. The period functions work out two month or year starts and
 * hand them to qvBetweenWithStart, which picks the key and includes the start but not the end, so
 * neighbouring periods share no instant.
 */
#include "browse/period_predicates.h"

#include "zimkit/date.h"

#include <algorithm>

QString qvDateKey(bool paymentDateSignificant)
{
    return paymentDateSignificant ? QStringLiteral("paymentDate") : QStringLiteral("date");
}

Predicate qvBetweenWithStart(const QDateTime& start, const QDateTime& end, bool paymentDateSignificant)
{
    const QString key = qvDateKey(paymentDateSignificant);
    return Predicate::all({ Predicate::compare(key, Predicate::Op::GreaterOrEqual, start),
        Predicate::compare(key, Predicate::Op::Less, end) });
}

Predicate predicateWithYearAndMonth(int year, int month, int numberOfMonths, bool paymentDateSignificant)
{
    const int months = std::max(1, numberOfMonths);
    // The end month may pass 12: November with 3 months asks for month 14, which
    // dateWithStartOfYear has to carry into February of the next year.
    return qvBetweenWithStart(
        dateWithStartOfYear(year, month), dateWithStartOfYear(year, month + months), paymentDateSignificant);
}

Predicate predicateWithYearAndMonth(int year, int month, bool paymentDateSignificant)
{
    return predicateWithYearAndMonth(year, month, 1, paymentDateSignificant);
}

Predicate predicateWithYear(int year, bool paymentDateSignificant)
{
    return qvBetweenWithStart(dateWithStartOfYear(year), dateWithStartOfYear(year + 1), paymentDateSignificant);
}

Predicate predicateForDate(const QDateTime& date, int stepMode, bool paymentDateSignificant)
{
    const int step = std::max(1, stepMode);
    const int month = monthOfYear(date);
    // Steps back to the first month of the block: May with step 3 gives 5 - 4 % 3 = 4, so April to
    // June.
    const int first = month - (month - 1) % step;
    return predicateWithYearAndMonth(yearOfCommonEra(date), first, step, paymentDateSignificant);
}

Predicate andPredicate(const Predicate& first, const Predicate& second) { return Predicate::all({ first, second }); }

Predicate orPredicate(const Predicate& first, const Predicate& second) { return Predicate::any({ first, second }); }
