/*
 * Holds the decisions behind the inspector's date, amount and tax panels as free functions that
 * keep no state of their own. A key press becomes a command, the command a step in days, months or
 * years, and the step a new date. The amount and tax functions read the document, compute with
 * decimals and write the result back. Tax rows pass through a map keyed by rate, which one
 * function fills and another writes back with the same keys.
 */
#include "browse/info_panel_values.h"

#include "model/document_values.h"
#include "model/schema.h"
#include "settings/tax_rate.h"
#include "zimkit/date.h"
#include "zimkit/decimal.h"

std::optional<ZRDateCommand> zrDateCommandForKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag comes with arrow keys on some keyboards; it changes nothing here.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    // The modifiers are compared as a whole, not tested bit by bit, so Shift+Alt+Up matches no
    // branch and gives no command.
    if (held == Qt::NoModifier) {
        if (key == Qt::Key_Up)
            return ZRDateCommand::MoveUp;
        if (key == Qt::Key_Down)
            return ZRDateCommand::MoveDown;
    } else if (held == Qt::AltModifier) {
        if (key == Qt::Key_Up)
            return ZRDateCommand::MoveToBeginningOfParagraph;
        if (key == Qt::Key_Down)
            return ZRDateCommand::MoveToEndOfParagraph;
    } else if (held == Qt::ControlModifier) {
        if (key == Qt::Key_Up || key == Qt::Key_Home)
            return ZRDateCommand::MoveToBeginningOfDocument;
        if (key == Qt::Key_Down || key == Qt::Key_End)
            return ZRDateCommand::MoveToEndOfDocument;
    }
    return std::nullopt;
}

QString zrDateCommandName(ZRDateCommand command)
{
    switch (command) {
    case ZRDateCommand::MoveUp:
        return QStringLiteral("moveUp:");
    case ZRDateCommand::MoveDown:
        return QStringLiteral("moveDown:");
    case ZRDateCommand::MoveToBeginningOfParagraph:
        return QStringLiteral("moveToBeginningOfParagraph:");
    case ZRDateCommand::MoveToEndOfParagraph:
        return QStringLiteral("moveToEndOfParagraph:");
    case ZRDateCommand::MoveToBeginningOfDocument:
        return QStringLiteral("moveToBeginningOfDocument:");
    case ZRDateCommand::MoveToEndOfDocument:
        return QStringLiteral("moveToEndOfDocument:");
    }
    // The switch has no default and names every enumerator, so only a value cast from outside the
    // enum gets here.
    return QString();
}

ZRDateStep zrDateStep(ZRDateCommand command)
{
    switch (command) {
    case ZRDateCommand::MoveUp:
        return { 1, 0, 0 };
    case ZRDateCommand::MoveDown:
        return { -1, 0, 0 };
    case ZRDateCommand::MoveToBeginningOfParagraph:
        return { 0, 1, 0 };
    case ZRDateCommand::MoveToEndOfParagraph:
        return { 0, -1, 0 };
    case ZRDateCommand::MoveToBeginningOfDocument:
        return { 0, 0, 1 };
    case ZRDateCommand::MoveToEndOfDocument:
        return { 0, 0, -1 };
    }
    return {};
}

QDateTime zrSteppedDate(const QDateTime& date, const ZRDateStep& step, const QDateTime& now)
{
    // The step is not applied to an empty field: the first key press fills in the current moment,
    // and the next one moves it.
    if (!date.isValid())
        return now;
    return dateByAddingDays(date, step.days, step.months, step.years);
}

QDateTime zrPaymentToday(const QDateTime& now) { return dayStart(now); }

int zrGrossPanelHeight(bool defaultCurrency)
{
    return defaultCurrency ? kZRGrossPanelHeight : kZRGrossPanelForeignHeight;
}

bool zrSetRateFromConvertedAmount(DocumentSchema& document)
{
    const std::optional<Decimal> gross = document.gross();
    const std::optional<Decimal> amount = document.amount();
    const Decimal zero;
    // The check on gross also keeps the divisor below from being zero.
    if (!gross || !amount || *gross <= zero || *amount <= zero)
        return false;
    // A gross of 200 with an amount of 250 gives a rate of 1.25. The division can yield nothing,
    // so both writes wait until it has succeeded.
    const std::optional<Decimal> rate = qvDecimalNumberByDividingBy(*amount, *gross);
    if (!rate)
        return false;
    document.setExchangeRateDate(QDateTime());
    document.setExchangeRate(rate);
    return true;
}

// The limit is applied before narrowing to int, so a huge count cannot overflow: 250 rates give
// 100.
int zrTaxPanelRowCount(qsizetype rates) { return int(std::min<qsizetype>(rates, kZRTaxPanelMaxRows)); }

int zrTaxPanelHeight(qsizetype rates, int rowHeight)
{
    // Three rates at a row height of 20 give 3 × 20 + 63 = 123; no rates still give 63.
    return zrTaxPanelRowCount(rates) * rowHeight + kZRTaxPanelExtraHeight;
}

// Fifteen significant digits keep the binary rounding noise of a double out of the title, and the
// 'g' format drops trailing zeros.
QString zrTaxRateButtonTitle(double rate) { return QString::number(rate, 'g', 15) + QStringLiteral(" %"); }

ZRLocalTaxValues zrLocalTaxValues(const DocumentSchema& document, const QList<double>& rates)
{
    ZRLocalTaxValues values;
    for (const double rate : rates)
        if (const std::optional<Decimal> tax = taxForRate(document, rate))
            values.insert(qvKeyForTaxRateKVSafe(rate), *tax);
    return values;
}

void zrStoreLocalTaxValues(DocumentSchema& document, const QList<double>& rates, const ZRLocalTaxValues& values)
{
    // The loop runs over the rates, not the map, so that a rate whose entry is gone is still
    // visited and its line removed. Map entries for rates outside the list are ignored.
    for (const double rate : rates) {
        const auto value = values.constFind(qvKeyForTaxRateKVSafe(rate));
        qvSetTaxDetailWithPercent(
            document, rate, value == values.constEnd() ? std::nullopt : std::optional<Decimal>(*value));
    }
    // Summing has to wait until every line is written, or the total would miss the later ones.
    qvTaxUpdateSum(document);
}

bool zrQuickSetTax(DocumentSchema& document, double rate)
{
    const std::optional<Decimal> gross = document.gross();
    const std::optional<Decimal> percent = Decimal::fromDouble(rate);
    // Every failing case returns before the single write below, so a false answer means the
    // document is untouched.
    if (!gross || !percent)
        return false;
    const std::optional<Decimal> tax = taxFromGrossWithRate(*gross, *percent);
    if (!tax)
        return false;
    setTaxForRate(document, twoDigits(*tax), rate);
    return true;
}
