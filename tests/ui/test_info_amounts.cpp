/*
 * Checks the inspector panels for date, gross and tax against a real library: which document
 * values an edit changes, what one undo takes back, and how rows and heights follow currency and
 * tax rates. Tests of a single panel build it alone, while those about layout, focus or highlights
 * put it in a ZRInfoViewController. Most data is saved before a panel is built or told to follow
 * it, and the undo stack is emptied before an edit whose undo is examined. Expected texts come
 * from the amount transformer or the field itself, so number formats are not spelled out.
 */
#include "info_panels_fixture.h"

#include "analysis/value_transformers.h"

#include "test_pictures.h"
#include "ui/inspector/date_editors.h"
#include "ui/inspector/info_tax_values.h"
#include "ui/inspector/info_view_controller.h"
#include "ui/inspector/listed_view.h"
#include "ui/inspector/panel_support.h"
#include "ui/inspector/receipt_totals.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

namespace {

using AmountPanelTest = InfoPanelTest;

// The panel is 57 high with the default currency and 83 with another one; the 26 between them make
// room for the converted amount. Each height is awaited, since the stack lays itself out again
// only after the change.
TEST_F(AmountPanelTest, HeightFollowsTheCurrencyAndTheStackPacksAgain)
{
    // In the real stack, so that a height change shows as the panel's frame.
    ZRInfoViewController inspector(&library.open.library, amountPanels());
    inspector.view()->resize(320, 600);
    inspector.setRepresentedObject(zrDocumentVariant(receipt));
    ZRInfoGross* gross = stacked<ZRInfoGross>(inspector);
    ASSERT_TRUE(gross);
    inspector.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector.view()));
    EXPECT_TRUE(gross->defaultCurrency());
    EXPECT_TRUE(waitUntil([&] { return gross->view()->height() == 57; })) << gross->view()->height();
    // Asks whether the field would show if its panel did, so the answer is about the field's own
    // hidden flag and not about the window.
    EXPECT_FALSE(gross->amountTextField()->isVisibleTo(gross->view()));

    // A currency chosen in the pop-up is saved and gives the converted amount's row.
    gross->doSetCurrency(foreignCurrency());
    EXPECT_EQ(receipt->currencyCode(), foreignCurrency());
    // Choosing the currency saves by itself; the test makes no save call here.
    EXPECT_FALSE(moc()->hasChanges());
    EXPECT_TRUE(waitUntil([&] { return gross->view()->height() == 83; })) << gross->view()->height();
    EXPECT_TRUE(gross->amountTextField()->isVisibleTo(gross->view()));
    EXPECT_EQ(gross->grossTextField()->currencyButton()->text(), foreignCurrency());

    // A change made elsewhere relayouts too.
    receipt->setCurrencyCode(defaultCurrencyCode(*receipt));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    EXPECT_TRUE(waitUntil([&] { return gross->view()->height() == 57; })) << gross->view()->height();
    // Unbinds the panels while the inspector still exists, so none of them refers to the receipt
    // when it is torn down.
    inspector.setRepresentedObject(QVariant());
}

TEST_F(AmountPanelTest, TheFocusedAmountFieldKeepsTheFocusOnTheNextDocument)
{
    // One rate and both settings are needed for all the fields in the table to exist:
    // taxRateField0 is the row of the 19 rate, and paymentDateField comes with the payment panel.
    setRates({ 19 });
    shared->setSShowTax(true);
    shared->setSShowPayment(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    DocumentSchema* next = DocumentSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("next"));
    // The foreign currency gives the next document's gross panel its extra row, so the focus also
    // has to survive a change of layout.
    next->setCurrencyCode(foreignCurrency());
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    ZRInfoViewController inspector(&library.open.library, amountPanels());
    inspector.view()->resize(320, 700);
    ASSERT_TRUE(showActive(inspector.view()));
    const struct {
        const char* field;
    } cases[] = { { "dateField" }, { "grossField" }, { "taxField" }, { "taxRateField0" }, { "paymentDateField" } };
    for (const auto& c : cases) {
        // Every round begins at the receipt again, because the one before ended on the other
        // document.
        inspector.setRepresentedObject(zrDocumentVariant(receipt));
        // Panels of the last rebuild linger hidden until they are deleted.
        QLineEdit* field = nullptr;
        // Old and new fields share an object name for a while, so a plain findChild could return
        // one that is about to be deleted. The visible one belongs to the current panels.
        for (QLineEdit* shown : inspector.view()->findChildren<QLineEdit*>(QString::fromLatin1(c.field)))
            if (shown->isVisibleTo(inspector.view()))
                field = shown;
        ASSERT_TRUE(field) << c.field;
        field->setFocus();
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); })) << c.field;
        inspector.setRepresentedObject(zrDocumentVariant(next));
        // The focus must sit on another widget of the same name, which proves it moved to the new
        // panel. The old field may be gone by now, so only its address is compared.
        EXPECT_TRUE(waitUntil([&] {
            QWidget* focused = QApplication::focusWidget();
            return focused && focused != field && focused->objectName() == QLatin1String(c.field);
        })) << c.field;
    }
    inspector.setRepresentedObject(QVariant());
}

TEST_F(AmountPanelTest, TheConvertedAmountSetsTheRateAndClearsItsDate)
{
    const QDateTime rateDate(QDate(2024, 5, 1), QTime(0, 0));
    receipt->setCurrencyCode(foreignCurrency());
    receipt->setGross(decimal("100.00"));
    receipt->setAmount(decimal("90.00"));
    receipt->setExchangeRate(decimal("0.9"));
    receipt->setExchangeRateDate(rateDate);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    // Drops the steps recorded while setting up, so the undo below can only take back the typed
    // amount.
    undo()->removeAllActions();
    ZRInfoGross* gross = make<ZRInfoGross>();
    EXPECT_EQ(gross->view()->height(), 83);
    EXPECT_EQ(gross->amountTextField()->property(kZRObservedKeyPathProperty).toString(),
        QStringLiteral("representedObject.amount"));
    // The rate follows from the amount: 110.00 / 100.00 = 1.1. The stored date belonged to the old
    // rate of 0.9 and is cleared with it.
    type(gross->amountTextField(), QStringLiteral("110.00"));
    // The first block describes the state before the edit, the second the state after it. Amount,
    // rate and date have to come back together, so they must form a single undo step.
    expectUndoRedo(
        [&] {
            EXPECT_EQ(receipt->amount(), decimal("90.00"));
            EXPECT_EQ(receipt->exchangeRate(), decimal("0.9"));
            EXPECT_EQ(receipt->exchangeRateDate(), rateDate);
        },
        [&] {
            EXPECT_EQ(receipt->amount(), decimal("110.00"));
            EXPECT_EQ(receipt->exchangeRate(), decimal("1.1"));
            EXPECT_FALSE(receipt->exchangeRateDate().isValid());
        });

    // With a gross of 0 the amount is kept and the rate is not touched.
    receipt->setGross(decimal("0"));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    // A gross of 0 allows no division, so the rate stays at 1.1 from the step before although the
    // amount becomes 50.00.
    type(gross->amountTextField(), QStringLiteral("50.00"));
    EXPECT_EQ(receipt->amount(), decimal("50.00"));
    EXPECT_EQ(receipt->exchangeRate(), decimal("1.1"));
}

TEST_F(AmountPanelTest, TypedGrossIsStoredAndTextThatIsNoNumberKeepsIt)
{
    receipt->setGross(decimal("10.00"));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    undo()->removeAllActions();
    ZRInfoGross* gross = make<ZRInfoGross>();
    // Taken before the bad input, so the check that the old text returns needs no knowledge of the
    // number format.
    const QString shown = gross->grossTextField()->text();
    type(gross->grossTextField(), QStringLiteral("no amount"));
    EXPECT_EQ(receipt->gross(), decimal("10.00"));
    EXPECT_EQ(gross->grossTextField()->text(), shown);
    // Rejected text must not leave an empty step that the user would have to undo.
    EXPECT_FALSE(undo()->canUndo());

    // Gives the net something to subtract: a gross of 12.50 less 2.00 tax is the 10.50 expected
    // below.
    receipt->setTax(decimal("2.00"));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    type(gross->grossTextField(), QStringLiteral("12.50"));
    expectUndoRedo([&] { EXPECT_EQ(receipt->gross(), decimal("10.00")); },
        [&] {
            EXPECT_EQ(receipt->gross(), decimal("12.50"));
            EXPECT_EQ(gross->netTextField()->text(),
                ZRAmountTransformer().transformedValue(QVariant::fromValue(decimal("10.50"))).toString())
                << "the net follows";
        });
}

using TaxPanelTest = InfoPanelTest;

// Rows depend on the library's list of rates, not on the tax lines of the document, so a receipt
// without tax still gets one row per rate.
TEST_F(TaxPanelTest, OneRowPerLibraryRateAndTheHeightTheyNeed)
{
    setRates({ 7, 19 });
    ZRInfoTaxValues* tax = make<ZRInfoTaxValues>();
    ASSERT_EQ(tax->rows().size(), 2);
    const QStringList titles { "7 %", "19 %" };
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(tax->rows().at(i).button->text(), titles.at(i));
        // Tags count from 1. A missing property reads as 0, which keeps a sender without a tag
        // apart from the first row.
        EXPECT_EQ(tax->rows().at(i).button->property("tag").toInt(), i + 1);
        EXPECT_EQ(tax->rows().at(i).currency->text(), receipt->currencyCode());
    }
    // The field is bound to the panel's own table of values under a key made from the rate, not to
    // the document directly.
    EXPECT_EQ(tax->rows().at(1).field->property(kZRObservedKeyPathProperty).toString(),
        QStringLiteral("self.localTaxValues.") + qvKeyForTaxRateKVSafe(19));
    // The height is a fixed 63 plus one row height per rate, so it falls to 63 when the list is
    // empty.
    EXPECT_EQ(tax->view()->height(), 2 * ZRInfoTaxValues::kRowHeight + 63);
    EXPECT_TRUE(tax->sumLabel()->isVisibleTo(tax->view()));
    // Rows run from the top down.
    tax->view()->show();
    // Positions mean something only once the panel is shown and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tax->view()));
    EXPECT_LT(tax->rows().at(0).button->mapTo(tax->view(), QPoint()).y(),
        tax->rows().at(1).button->mapTo(tax->view(), QPoint()).y());

    // The next document gets rows of the rates then in the list.
    setRates({});
    DocumentSchema* other = DocumentSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("other"));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    tax->setRepresentedObject(zrDocumentVariant(other));
    EXPECT_TRUE(tax->rows().isEmpty());
    EXPECT_FALSE(tax->sumLabel()->isVisibleTo(tax->view()));
    EXPECT_EQ(tax->view()->height(), 63);

    // Of 120 rates the first 100 get rows, and the height counts those.
    QList<double> many;
    // The rates run from 0.5 to 60 in steps of a half, so the hundredth is 100 * 0.5 = 50. That is
    // why the last row must read 50 % and not 60 %.
    for (int i = 1; i <= 120; ++i)
        many.append(i * 0.5);
    setRates(many);
    tax->setRepresentedObject(zrDocumentVariant(receipt));
    ASSERT_EQ(tax->rows().size(), 100);
    EXPECT_EQ(tax->rows().last().button->text(), QStringLiteral("50 %"));
    EXPECT_EQ(tax->view()->height(), 100 * ZRInfoTaxValues::kRowHeight + 63);
}

TEST_F(TaxPanelTest, TheRateButtonFillsTheTaxFromTheGross)
{
    setRates({ 7, 19 });
    // The gross includes the tax, so 19 % of it is 119.00 * 19 / 119 = 19.00, not 22.61.
    receipt->setGross(decimal("119.00"));
    qvSetTaxDetailWithPercent(*receipt, 7, decimal("3.00"));
    // Writing a tax line leaves the total alone; this call brings it up to date, here to 3.00.
    qvTaxUpdateSum(*receipt);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    undo()->removeAllActions();
    ZRInfoTaxValues* tax = make<ZRInfoTaxValues>();
    const QString nineteen = ZRAmountTransformer().transformedValue(QVariant::fromValue(decimal("19.00"))).toString();
    // The button replaces the existing lines and does not add to them: the 3.00 at 7 % goes, and
    // the total is 19.00, not 22.00.
    tax->rows().at(1).button->click();
    expectUndoRedo(
        [&] {
            // Compares the whole list, so a line left behind for the other rate would fail the
            // test as well.
            EXPECT_EQ(qvTaxDetailsList(*receipt), (QList<TaxDetail> { TaxDetail(7, decimal("3.00")) }));
            EXPECT_EQ(receipt->tax(), decimal("3.00"));
            EXPECT_TRUE(tax->rows().at(1).field->text().isEmpty());
        },
        [&] {
            EXPECT_EQ(qvTaxDetailsList(*receipt), (QList<TaxDetail> { TaxDetail(19, decimal("19.00")) }));
            EXPECT_EQ(receipt->tax(), decimal("19.00"));
            EXPECT_TRUE(tax->rows().at(0).field->text().isEmpty());
            EXPECT_EQ(tax->rows().at(1).field->text(), nineteen);
            EXPECT_EQ(tax->textField()->text(), nineteen);
        });

    // A sender without a tag is ignored.
    QObject untagged;
    // The property reads as 0, which is no row's tag, so the tax set by the click stays.
    tax->doQuickSet(&untagged);
    EXPECT_EQ(receipt->tax(), decimal("19.00"));
}

TEST_F(TaxPanelTest, ARowWrittenOrClearedBecomesTheLineAndTheTotalFollows)
{
    setRates({ 7, 19 });
    receipt->setGross(decimal("126.00"));
    qvSetTaxDetailWithPercent(*receipt, 7, decimal("0.70"));
    qvSetTaxDetailWithPercent(*receipt, 19, decimal("19.00"));
    // The total starts as the sum of both lines, 0.70 + 19.00 = 19.70.
    qvTaxUpdateSum(*receipt);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    undo()->removeAllActions();
    ZRInfoTaxValues* tax = make<ZRInfoTaxValues>();
    EXPECT_EQ(tax->localTaxValues().size(), 2);

    // Emptying a row removes its line altogether; it does not store a line of zero. The total
    // drops to the remaining 0.70.
    type(tax->rows().at(1).field, QString());
    expectUndoRedo(
        [&] {
            EXPECT_EQ(taxForRate(*receipt, 19), decimal("19.00"));
            EXPECT_EQ(receipt->tax(), decimal("19.70"));
            EXPECT_FALSE(tax->rows().at(1).field->text().isEmpty()) << "the row follows the total";
        },
        [&] {
            EXPECT_EQ(taxForRate(*receipt, 19), std::nullopt);
            EXPECT_EQ(receipt->tax(), decimal("0.70"));
            EXPECT_TRUE(tax->rows().at(1).field->text().isEmpty());
        });

    // The block above ends with the edit redone, so the 19 % line is gone and the new total is
    // just 1.40. Had the undo been the last step, it would be 20.40.
    type(tax->rows().at(0).field, QStringLiteral("1.40"));
    EXPECT_EQ(taxForRate(*receipt, 7), decimal("1.40"));
    EXPECT_EQ(receipt->tax(), decimal("1.40"));
    // Each finished edit is saved by the panel, so nothing is left pending.
    EXPECT_FALSE(moc()->hasChanges());
}

TEST_F(TaxPanelTest, RowsFollowTheTotalAndIgnoreNoticesOfOtherDocuments)
{
    setRates({ 7, 19 });
    receipt->setGross(decimal("119.00"));
    DocumentSchema* other = DocumentSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("other"));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    ZRInfoTaxValues* tax = make<ZRInfoTaxValues>();
    // The same field is watched to the end. No step below binds the panel again, so its rows are
    // not replaced.
    QLineEdit* row19 = tax->rows().at(1).field;
    ASSERT_TRUE(row19->text().isEmpty());

    // The total changed elsewhere, as a click in the PDF does.
    setTaxForRate(*receipt, decimal("19.00"), 19);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    EXPECT_FALSE(row19->text().isEmpty());
    EXPECT_EQ(tax->localTaxValues().value(qvKeyForTaxRateKVSafe(19)), decimal("19.00"));

    // A line changed without the total shows only on a notice for this document.
    qvSetTaxDetailWithPercent(*receipt, 19, std::nullopt);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    // The notice carries the id of another document, so the outdated text must stay. If the panel
    // did not compare ids, the row would already be empty here.
    tax->handleUpdateTaxes(QVariant::fromValue(other->objectId()));
    EXPECT_FALSE(row19->text().isEmpty());
    tax->handleUpdateTaxes(QVariant::fromValue(receipt->objectId()));
    EXPECT_TRUE(row19->text().isEmpty());
}

TEST_F(TaxPanelTest, HighlightsColourOnlyTheirFieldAndFieldsReportTheirEditing)
{
    setRates({ 19 });
    // The tax panel is in the stack only with this setting on, and the lookup below would find
    // none without it.
    shared->setSShowTax(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    ZRInfoViewController inspector(&library.open.library, amountPanels());
    inspector.view()->resize(320, 600);
    inspector.setRepresentedObject(zrDocumentVariant(receipt));
    ZRInfoDate* date = stacked<ZRInfoDate>(inspector);
    ZRInfoGross* gross = stacked<ZRInfoGross>(inspector);
    ZRInfoTaxValues* tax = stacked<ZRInfoTaxValues>(inspector);
    ASSERT_TRUE(date && gross && tax);
    const struct {
        QString name;
        QWidget* lit; ///< none: every field shows the default colour
    } cases[] = {
        { QStringLiteral("gross"), gross->grossTextField() },
        { QStringLiteral("tax"), tax->textField() },
        { QStringLiteral("date"), date->dateTextField() },
        { QString(), nullptr },
    };
    // Both colours travel in the notice, so these arbitrary values show that the fields take them
    // from there. The alpha of 64 has to survive too.
    const QColor lit(255, 0, 0, 64), plain(250, 250, 250);
    for (const auto& c : cases) {
        // One notice reaches all the panels, and each compares the name with its own: the match
        // takes the lit colour, the others go back to the default. A field lit in the round before
        // is cleared that way.
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateValueHighlights(), QVariant(),
            { { "name", c.name }, { "color", lit }, { "defaultColor", plain } });
        for (QWidget* field : { static_cast<QWidget*>(gross->grossTextField()), static_cast<QWidget*>(tax->textField()),
                 static_cast<QWidget*>(date->dateTextField()) })
            EXPECT_EQ(zrFieldBackground(field), field == c.lit ? lit : plain)
                << c.name.toStdString() << " on " << field->objectName().toStdString();
    }

    ASSERT_TRUE(showActive(inspector.view()));
    // The focus is parked on the button before the recorder exists, so the first notice recorded
    // is the date field gaining the focus.
    inspector.confirmButton()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return inspector.confirmButton()->hasFocus(); }));
    ActivationRecorder notices;
    QLineEdit* fields[] = { date->dateTextField(), gross->grossTextField(), gross->netTextField(), tax->textField(),
        tax->rows().at(0).field };
    for (QLineEdit* field : fields) {
        field->setFocus();
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); })) << field->objectName().toStdString();
    }
    inspector.confirmButton()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return inspector.confirmButton()->hasFocus(); }));
    // Each move of the focus must report the end of the old field before the start of the new one.
    // Five fields give five starts and five ends, ten notices in this exact order.
    QList<std::tuple<bool, QObject*, QObject*>> expected;
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            expected.append({ false, fields[i - 1], fields[i - 1] });
        expected.append({ true, fields[i], fields[i] });
    }
    // The last field's end comes from the button taking the focus back.
    expected.append({ false, fields[4], fields[4] });
    EXPECT_EQ(notices.posted, expected);
    inspector.setRepresentedObject(QVariant());
}

TEST_F(TaxPanelTest, ScreenshotOfAForeignCurrencyReceiptInTheInspector)
{
    setRates({ 7, 19 });
    shared->setSShowTax(true);
    shared->setSShowPayment(true);
    receipt->setCurrencyCode(foreignCurrency());
    receipt->setDate(QDateTime(QDate(2024, 5, 17), QTime(0, 0)));
    receipt->setGross(decimal("119.00"));
    receipt->setAmount(decimal("130.90"));
    // Matches the other two values, since 130.90 / 119.00 = 1.1, so the picture shows a consistent
    // receipt.
    receipt->setExchangeRate(decimal("1.1"));
    setTaxForRate(*receipt, decimal("19.00"), 19);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    ZRInfoViewController inspector(&library.open.library, amountPanels());
    inspector.view()->resize(340, 640);
    inspector.setRepresentedObject(zrDocumentVariant(receipt));
    // Shown, not activated: a virtual display may have no window manager to activate it.
    inspector.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector.view()));
    // Lets pending layout and paint events run before the view is grabbed.
    QApplication::processEvents();

    // A fatal failure inside the helper ends only the helper; the macro makes it end the test too.
    ASSERT_NO_FATAL_FAILURE(keepTestPicture(inspector.view()->grab().toImage(), QStringLiteral("amount_panels.png")));

    // The date field's calendar as it opens beside the field.
    auto* dateField = inspector.view()->findChild<ZRDateTextField*>(QStringLiteral("dateField"));
    ASSERT_TRUE(dateField);
    dateField->showPopover();
    // The calendar has to be on screen before it can be grabbed with its final layout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dateField->popover()));
    keepTestPicture(dateField->popover()->grab().toImage(), QStringLiteral("date_popover.png"));
    dateField->popover()->hide();
    inspector.setRepresentedObject(QVariant());
}

} // namespace
