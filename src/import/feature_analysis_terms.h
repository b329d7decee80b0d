// The words and numbers the feature analysis reads in a page text: amounts in the usual written forms
// (either decimal separator, thousands grouped by point, comma, apostrophe or blank, signs before or after),
// percentages, and the label words of totals, net amounts, taxes, dates and document numbers in German,
// English, French, Italian and Spanish.
//
// Threads: the expressions and tables are built once per process and never change; any thread.
#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <utility>

/// An amount written in the text.
struct TermAmount {
    qint64 cents = 0; ///< the amount in hundredths, without sign
    bool negative = false;
    bool hasDecimals = false; ///< written with two decimal places
    qsizetype start = 0;
    qsizetype length = 0;
};

/// A percentage written in the text ("19 %", "7,7%").
struct TermPercent {
    qint64 hundredths = 0; ///< the rate in hundredths of a percent (19 % → 1900)
    qsizetype start = 0;
    qsizetype length = 0;
};

/// A date in a form the shared date finder leaves out.
struct TermDate {
    QDate date;
    qsizetype start = 0;
    qsizetype length = 0;
};

/// What a label word says about the value after it.
enum class TermKind {
    GrossStrong, ///< "Gesamtbetrag", "Total due", "Montant TTC"
    GrossWeak, ///< "Total", "Summe": a total, perhaps of something else
    Payment, ///< "Bar", "Visa": the amount paid
    Net, ///< "Netto", "Total HT", "Imponibile"
    NetWeak, ///< "Zwischensumme", "Subtotal"
    Tax, ///< "MwSt", "VAT", "TVA", "IVA"
    Including, ///< "inkl.", "incl.", "compris"
    Excluding, ///< "zzgl.", "excl.", "hors"
    Other, ///< change, discounts, tips, deposits: never the gross
    InvoiceDate, ///< "Rechnungsdatum", "Invoice date"
    Date, ///< "Datum", "Date", "Fecha"
    OtherDate, ///< due, delivery, order and period dates
    Number, ///< "Rechnungsnummer", "Invoice no."
};

/// A label word found in the text.
struct TermLabel {
    TermKind kind;
    qsizetype start = 0;
    qsizetype length = 0;
};

/// The text with each character lowered and stripped of its accent, character for character (so
/// positions stay), and letters O and o that stand among digits read as zeros, l and I as ones, as
/// recognition mixes them up.
/// With `stripAccents` false the accents stay, for the month names that carry them ("décembre", "août").
QString foldedForTerms(const QString& text, bool stripAccents = true);

/// The amounts of a folded text, in text order; a plain decimal amount glued to the word before it
/// ("roggenbrot3,80"), as recognition joins the columns of narrow receipts, counts too. Numbers that are part of dates,
/// times, percentages or longer digit runs are not amounts; a number without decimals is one only with a currency right
/// beside it (the caller decides that), so it is reported with `hasDecimals` false.
QList<TermAmount> findAmounts(const QString& folded);

/// The percentages of a folded text between 0 (excluded) and 100.
QList<TermPercent> findPercents(const QString& folded);

/// The label words of a folded text, in text order; the longest phrase wins where several fit.
QList<TermLabel> findLabels(const QString& folded);

/// A folded text made readable for the date finders, with each character's place in the text it came from.
struct DateReadableText {
    QString text;
    QList<qsizetype> origin; ///< per character of `text`: its index in the folded text
    /// The range in the folded text of the range `start`, `length` of `text`.
    std::pair<qsizetype, qsizetype> originalRange(qsizetype start, qsizetype length) const;
};

/// The folded text as recognition should have read its dates: within runs of digits and date separators
/// (". / - :") the letters O, D, Q read as 0, l, I, |, ! as 1, S as 5, Z as 2 and B as 8; a blank that
/// recognition put beside a dot or slash between digits ("25/ 12/2018", "25 .12.2018") is dropped; and a
/// time glued to the year ("25.12.201814:32") is parted from it.
DateReadableText dateReadable(const QString& folded);

/// Dates of a folded text in the forms "12-mar-2024", "12/mar/24", "march 12 2024", "1er mars 2024",
/// "12 de marzo de 2024" and
/// "2024/03/12" (or "2024.03.12"), "25-12-18" (day, month, two-digit year; month first with `monthFirst`), in text
/// order; two-digit years are completed as the shared date finder does.
QList<TermDate> findExtraDates(const QString& folded, bool monthFirst = false);
