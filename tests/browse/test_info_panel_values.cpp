/*
 * Tests the arithmetic behind the date, amount and tax panels. For dates, a key press becomes a
 * command, the command a step, and the step a new date. For amounts, the tests write to a receipt
 * and check both the function's result and the stored rate, tax lines and tax total. Cases where
 * nothing may change start from recognisable old values, so that an unwanted write shows.
 */
#include "browse_fixture.h"

#include "browse/info_panel_values.h"
#include "decimal_text.h"
#include "model/document_values.h"
#include "settings/tax_rate.h"

namespace {

// Builds a date in local time, at midnight unless an hour is given.
QDateTime at(int y, int m, int d, int h = 0) { return QDateTime(QDate(y, m, d), QTime(h, 0)); }

TEST(DateFieldKeys, TakeTheArrowsWithTheirModifiersAndLeaveEveryOtherKey)
{
    using C = ZRDateCommand;
    // A null command means that the key is left to the field. The keypad modifier is ignored, but
    // Shift or a combination of Control and Alt makes an arrow an ordinary key. Home and End count
    // only together with Control.
    const struct {
        int key;
        Qt::KeyboardModifiers held;
        std::optional<C> command;
    } cases[] = {
        { Qt::Key_Up, Qt::NoModifier, C::MoveUp },
        { Qt::Key_Down, Qt::NoModifier, C::MoveDown },
        { Qt::Key_Up, Qt::KeypadModifier, C::MoveUp },
        { Qt::Key_Up, Qt::AltModifier, C::MoveToBeginningOfParagraph },
        { Qt::Key_Down, Qt::AltModifier, C::MoveToEndOfParagraph },
        { Qt::Key_Up, Qt::ControlModifier, C::MoveToBeginningOfDocument },
        { Qt::Key_Home, Qt::ControlModifier, C::MoveToBeginningOfDocument },
        { Qt::Key_Down, Qt::ControlModifier, C::MoveToEndOfDocument },
        { Qt::Key_End, Qt::ControlModifier, C::MoveToEndOfDocument },
        { Qt::Key_Tab, Qt::NoModifier, std::nullopt },
        { Qt::Key_Return, Qt::NoModifier, std::nullopt },
        { Qt::Key_Left, Qt::NoModifier, std::nullopt },
        { Qt::Key_Home, Qt::NoModifier, std::nullopt },
        { Qt::Key_Up, Qt::ShiftModifier, std::nullopt },
        { Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zrDateCommandForKey(c.key, c.held), c.command) << c.key << " " << int(c.held);
    // The name ends in a colon, which is part of the text that callers compare.
    EXPECT_EQ(zrDateCommandName(C::MoveToEndOfParagraph), QStringLiteral("moveToEndOfParagraph:"));
}

TEST(DateFieldKeys, StepTheDateWithCalendarArithmetic)
{
    using C = ZRDateCommand;
    // Has an hour other than midnight, so the tests can tell the moment itself from the start of
    // its day.
    const QDateTime now = at(2026, 12, 27, 9);
    // Up and the two "beginning" commands move forward in time, Down and the two "end" commands
    // backward, by a day, a month or a year. A day that the target month lacks becomes its last
    // one: a month after 31 January 2024 is 29 February, and a year after 29 February 2024 is 28
    // February 2025. The hour is kept.
    const struct {
        QDateTime date;
        C command;
        QDateTime stepped;
    } cases[] = {
        { at(2024, 1, 31), C::MoveUp, at(2024, 2, 1) },
        { at(2024, 3, 1), C::MoveDown, at(2024, 2, 29) },
        { at(2023, 3, 1), C::MoveDown, at(2023, 2, 28) },
        { at(2024, 1, 31), C::MoveToBeginningOfParagraph, at(2024, 2, 29) },
        { at(2024, 3, 31), C::MoveToEndOfParagraph, at(2024, 2, 29) },
        { at(2024, 2, 29), C::MoveToBeginningOfDocument, at(2025, 2, 28) },
        { at(2024, 12, 31, 14), C::MoveToEndOfDocument, at(2023, 12, 31, 14) },
        { at(2024, 12, 31, 14), C::MoveUp, at(2025, 1, 1, 14) },
        // An empty field gets the moment itself.
        { QDateTime(), C::MoveUp, now },
        { QDateTime(), C::MoveToEndOfDocument, now },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zrSteppedDate(c.date, zrDateStep(c.command), now), c.stepped)
            << c.date.toString(Qt::ISODate).toStdString() << " " << zrDateCommandName(c.command).toStdString();
    // Unlike the step from an empty field, a payment made today is stored without the time of day.
    EXPECT_EQ(zrPaymentToday(now), at(2026, 12, 27));
}

class InfoPanelValuesTest : public BrowseTest {
protected:
    // A null gross leaves the field unset, which the functions under test treat differently from
    // an amount of "0".
    DocumentSchema* receipt(const char* gross)
    {
        DocumentSchema* d = document(QStringLiteral("receipt%1").arg(++made));
        if (gross)
            d->setGross(dec(gross));
        return d;
    }
    // Numbers the receipts, so that a test looping over cases gets a new uid for each one.
    int made = 0;
};

TEST_F(InfoPanelValuesTest, TheConvertedAmountSetsTheRateOnlyOverTwoPositiveAmounts)
{
    // The rate is the converted amount divided by the gross: 110.00 / 100.00 = 1.1 and 100 / 80 =
    // 1.25. A zero, negative or unset gross, or a zero or unset amount, leaves the old rate in
    // place.
    const struct {
        const char* gross;
        const char* amount;
        const char* rate; ///< none: rate and its date unchanged
    } cases[] = {
        { "100.00", "110.00", "1.1" },
        { "80", "100", "1.25" },
        { "0", "110.00", nullptr },
        { "100.00", "0", nullptr },
        { "-100.00", "110.00", nullptr },
        { nullptr, "110.00", nullptr },
        { "100.00", nullptr, nullptr },
    };
    const QDateTime rateDate = at(2024, 5, 1);
    for (const auto& c : cases) {
        DocumentSchema* d = receipt(c.gross);
        if (c.amount)
            d->setAmount(dec(c.amount));
        // An old rate and date are set first, so the cases without a result can prove that both
        // survive.
        d->setExchangeRate(dec("0.9"));
        d->setExchangeRateDate(rateDate);
        EXPECT_EQ(zrSetRateFromConvertedAmount(*d), c.rate != nullptr) << c.gross << " " << c.amount;
        EXPECT_EQ(d->exchangeRate(), dec(c.rate ? c.rate : "0.9")) << c.gross << " " << c.amount;
        // A rate worked out by hand has no quotation date, so the old date is cleared along with
        // the change.
        EXPECT_EQ(d->exchangeRateDate(), c.rate ? QDateTime() : rateDate) << c.gross << " " << c.amount;
    }
    EXPECT_EQ(zrGrossPanelHeight(true), 57);
    EXPECT_EQ(zrGrossPanelHeight(false), 83);
}

TEST(TaxPanelLayout, RowsForTheFirstHundredRatesAndTheirHeight)
{
    // The height is 63 plus the row height for each row. Rows stop at 100, so 120 rates need the
    // same 2463 points as 100.
    const struct {
        qsizetype rates;
        int rows;
        int height;
    } cases[] = { { 0, 0, 63 }, { 2, 2, 2 * 24 + 63 }, { 100, 100, 100 * 24 + 63 }, { 120, 100, 100 * 24 + 63 } };
    for (const auto& c : cases) {
        EXPECT_EQ(zrTaxPanelRowCount(c.rates), c.rows) << c.rates;
        EXPECT_EQ(zrTaxPanelHeight(c.rates, 24), c.height) << c.rates;
    }
    EXPECT_EQ(zrTaxRateButtonTitle(7), QStringLiteral("7 %"));
    EXPECT_EQ(zrTaxRateButtonTitle(19), QStringLiteral("19 %"));
    // Decimals are kept as far as they are needed, and whole rates show none.
    EXPECT_EQ(zrTaxRateButtonTitle(9.975), QStringLiteral("9.975 %"));
}

TEST_F(InfoPanelValuesTest, RowValuesFollowTheLinesAndWriteThemBack)
{
    const QList<double> rates { 7, 19 };
    DocumentSchema* d = receipt("126.00");
    qvSetTaxDetailWithPercent(*d, 19, dec("19.00"));
    // 5.5 is not among the rates above, so this line gets no row but still counts in the total.
    qvSetTaxDetailWithPercent(*d, 5.5, dec("1.00"));
    // Lines written one by one do not rely on the total following them; it is brought up to date
    // here.
    qvTaxUpdateSum(*d);
    // Only the library's rates have rows; a line of another rate stays untouched.
    ZRLocalTaxValues values = zrLocalTaxValues(*d, rates);
    EXPECT_EQ(values, (ZRLocalTaxValues { { qvKeyForTaxRateKVSafe(19), dec("19.00") } }));

    // Adds a row for a rate that had no line yet. Storing creates the line and renews the total:
    // 19.00 + 1.00 + 0.49 = 20.49.
    values.insert(qvKeyForTaxRateKVSafe(7), dec("0.49"));
    zrStoreLocalTaxValues(*d, rates, values);
    EXPECT_EQ(taxForRate(*d, 7), dec("0.49"));
    EXPECT_EQ(d->tax(), dec("20.49"));

    // A cleared row removes its line and lowers the total.
    values.remove(qvKeyForTaxRateKVSafe(19));
    // A rate that is in the list but missing from the values means "remove the line". What remains
    // is 1.00 + 0.49 = 1.49.
    zrStoreLocalTaxValues(*d, rates, values);
    EXPECT_EQ(taxForRate(*d, 19), std::nullopt);
    EXPECT_EQ(taxForRate(*d, 5.5), dec("1.00"));
    EXPECT_EQ(d->tax(), dec("1.49"));
}

TEST_F(InfoPanelValuesTest, QuickSetMakesTheGrossTaxOfTheRateTheOnlyLine)
{
    // The tax is the part contained in the gross, not added to it: 119.00 * 19 / 119 = 19.00. A
    // gross of zero is a real amount and yields a line of zero, while an unset gross changes
    // nothing.
    const struct {
        const char* gross;
        double rate;
        const char* tax; ///< none: nothing changes
    } cases[] = {
        { "119.00", 19, "19.00" },
        { "107.00", 7, "7.00" },
        { "10.00", 19, "1.60" }, // 1.5966… rounded to cents
        { "0", 19, "0" },
        { nullptr, 19, nullptr },
    };
    for (const auto& c : cases) {
        DocumentSchema* d = receipt(c.gross);
        // Two lines with a total of 5.00 stand ready, one of them for the other rate, to show that
        // quick set replaces the whole list.
        qvSetTaxDetailWithPercent(*d, 7, dec("3.00"));
        qvSetTaxDetailWithPercent(*d, 19, dec("2.00"));
        qvTaxUpdateSum(*d);
        EXPECT_EQ(zrQuickSetTax(*d, c.rate), c.tax != nullptr) << c.gross;
        if (!c.tax) {
            EXPECT_EQ(d->tax(), dec("5.00"));
            EXPECT_EQ(qvTaxDetailsList(*d).size(), 2);
            continue;
        }
        EXPECT_EQ(d->tax(), dec(c.tax)) << c.gross;
        EXPECT_EQ(qvTaxDetailsList(*d), (QList<TaxDetail> { TaxDetail(c.rate, dec(c.tax)) })) << c.gross;
    }
}

} // namespace
