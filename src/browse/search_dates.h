// Dates written in a search text: the forms of a whole day that the date transformer reads, found
// where they stand on their own so that the search can ask for the documents of that day.
#pragma once

#include "analysis/value_context.h"

#include <QDate>
#include <QList>
#include <QString>

/// One date of a search text: where it stands in the text and the day it names.
struct ZRSearchDate {
    qsizetype start = 0;
    qsizetype length = 0;
    QDate day;
};

/// The dates written in `text`, in text order. Taken are a word in the locale's short date form
/// (two-digit years completed as the date transformer does), and a date with day, month and year
/// as the date finder reads it: "2024-03-15", "15.03.2024", "15/03/2024" (month first with the
/// library's month-first setting), "15 Mar 2024", "March 15, 2024", "15. März 2024". A date must
/// stand between white space or the text's ends and outside double quotes; one of several words
/// must name its month ("12.03 24" is an amount and a number). Dates without a year ("15.3.", which
/// could as well be the amount 15.30) and words such as "today" are not taken.
QList<ZRSearchDate> zrSearchDates(const QString& text, const ZRValueContext& context);
