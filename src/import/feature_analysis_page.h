// The values of one page for the feature analysis: its amounts with the role their labels give them,
// its dates with the kind of date their labels name, its currencies, IBANs and document numbers, each with
// its box. Labels are read in the value's row between the previous value and the value, or, when the row
// has none, from a heading straight above it.
//
// Threads: a pure function over plain values; any thread.
#pragma once

#include "import/feature_analysis_layout.h"
#include "import/feature_analysis_terms.h"
#include "import/feature_analysis_totals.h"

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

/// An amount of the page.
struct PageAmount {
    AmountCandidate candidate;
    std::optional<QString> currencyCode; ///< of a currency written right beside it
    QRectF box;
};

/// The kind of date its label names.
enum class DateRole { None, Invoice, Generic, Other };

/// A date of the page.
struct PageDate {
    QDateTime date;
    DateRole role = DateRole::None;
    bool roleFromColumn = false;
    qsizetype start = 0;
    QRectF box;
};

/// A text value of the page (an IBAN, a document number).
struct PageText {
    QString text;
    QRectF box;
};

struct PageValues {
    LayoutPage layout;
    QList<PageAmount> amounts; ///< in text order
    QList<PageDate> dates; ///< in text order
    QList<QString> currencyCodes; ///< of every currency written, in text order
    QList<PageText> ibans;
    QList<PageText> identifiers;
};

/// Reads the values of one page. `preferMDY` reads ambiguous numeric dates month first; `defaultCurrency`
/// is what "$" and "¥" stand for when they may.
PageValues readPageValues(LayoutPage layout, bool preferMDY, const QString& defaultCurrency);
