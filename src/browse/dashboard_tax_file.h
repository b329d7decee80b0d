// The German VAT pre-registration (UStVA) of a set of documents as the property list that a tax
// application imports: the year, the period code of the span (a month, a quarter or none) and the
// line numbers of the form with their amounts. Only documents in euros count; the others are
// counted so the user can be told. UI-free; any thread.
#pragma once

#include "browse/dashboard_values.h"

#include <QByteArray>
#include <QMap>
#include <QString>

/// One return, ready to be written.
struct ZRVATReturn {
    QString year; ///< of the latest date
    QString period; ///< "1" … "12", "41" … "44", or empty for a longer or unaligned span
    QMap<QString, QString> lines; ///< form line number → amount text ("81", "86", "35", "36", "66")
    int leftOut = 0; ///< documents in another currency than euros, not counted
};

/// The period code of the span from `first` to `last`: the month number when both lie in one
/// month, 41 to 44 for one calendar quarter, otherwise empty (also across a year's end).
QString zrVATPeriodCode(const QDateTime& first, const QDateTime& last);
/// The amount with a comma as decimal separator; "0,00" for none.
QString zrVATFormatDecimalNumber(const std::optional<Decimal>& value);
/// The return of `documents` (typed documents included, as they are listed).
ZRVATReturn zrVATReturn(const QList<const ZRDashboardDocument*>& documents);
/// The XML property list of the return.
QByteArray zrVATPropertyList(const ZRVATReturn& vatReturn);
/// Writes the property list to a new ".steuerimport" file in the private temporary folder and
/// answers its path; empty on failure, with the reason in `error`.
QString zrWriteVATFile(const ZRVATReturn& vatReturn, QString* error = nullptr);
