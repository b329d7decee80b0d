// What the date, payment, amount and tax panels of the inspector decide and write, without their
// widgets: stepping a date by keys, the panel heights, the rows of the tax panel from the library's
// rates, and the document edits behind their buttons. GUI thread, with the library's main context.
#pragma once

#include "foundation/decimal.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QtCore/qnamespace.h>

#include <optional>

class DocumentSchema;

// MARK: date fields

/// The editing commands a date field takes over from its keys.
enum class ZRDateCommand {
    MoveUp, ///< Up: one day on
    MoveDown, ///< Down: one day back
    MoveToBeginningOfParagraph, ///< Alt+Up: one month on
    MoveToEndOfParagraph, ///< Alt+Down: one month back
    MoveToBeginningOfDocument, ///< Ctrl+Up, Ctrl+Home: one year on
    MoveToEndOfDocument, ///< Ctrl+Down, Ctrl+End: one year back
};

/// The command of a key press in a date field; none for every other key, which keeps its normal
/// effect (Tab, Return, Shift with the arrows).
std::optional<ZRDateCommand> zrDateCommandForKey(int key, Qt::KeyboardModifiers modifiers);
/// The command's name for the log ("moveUp:").
QString zrDateCommandName(ZRDateCommand command);

struct ZRDateStep {
    int days = 0;
    int months = 0;
    int years = 0;
};
ZRDateStep zrDateStep(ZRDateCommand command);

/// The date moved by the step with calendar arithmetic (31 January + 1 month is 29 February in a
/// leap year); `now` for a field without a date.
QDateTime zrSteppedDate(const QDateTime& date, const ZRDateStep& step, const QDateTime& now);

/// The day the payment calendar and its "today" button give: the start of `now`'s day.
QDateTime zrPaymentToday(const QDateTime& now);

// MARK: amount panel

inline constexpr int kZRGrossPanelHeight = 57; ///< a document in the library's default currency
inline constexpr int kZRGrossPanelForeignHeight = 83; ///< one more row for the converted amount
int zrGrossPanelHeight(bool defaultCurrency);

/// After the converted amount was entered: with a gross and an amount both above 0 the exchange
/// rate becomes amount ÷ gross and its date is cleared (a rate typed by hand has none). Answers
/// whether it changed anything. Does not save.
bool zrSetRateFromConvertedAmount(DocumentSchema& document);

// MARK: tax panel

/// Rows are built for the first 100 rates of the library only.
inline constexpr int kZRTaxPanelMaxRows = 100;
/// The panel's height beyond its rows: the total and its label.
inline constexpr int kZRTaxPanelExtraHeight = 63;
int zrTaxPanelRowCount(qsizetype rates);
/// The rows built × `rowHeight` + the total's part. Counting the rows built, not all rates, leaves
/// no empty space under the hundredth row.
int zrTaxPanelHeight(qsizetype rates, int rowHeight);
/// The rate button's title: the rate as written in the list, then " %" ("7 %", "9.975 %").
QString zrTaxRateButtonTitle(double rate);

/// The row values: key-path-safe rate key → the document's tax line of that rate; a rate without
/// a line has no entry.
using ZRLocalTaxValues = QMap<QString, Decimal>;
ZRLocalTaxValues zrLocalTaxValues(const DocumentSchema& document, const QList<double>& rates);
/// Writes the row values back: each rate's line is set from its value or removed without one,
/// then the total becomes the sum of the lines. Does not save.
void zrStoreLocalTaxValues(DocumentSchema& document, const QList<double>& rates, const ZRLocalTaxValues& values);
/// The rate button: the tax the gross holds at that rate, rounded to cents, becomes the only line
/// and the total. Without a gross nothing changes (answers false). Does not save.
bool zrQuickSetTax(DocumentSchema& document, double rate);
