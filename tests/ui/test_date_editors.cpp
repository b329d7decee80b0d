/*
 * Drives the date editors of two inspector panels, one for a receipt's date and one for its
 * payment date, through key presses, clicks and typed text. A test usually prepares the shared
 * receipt and saves it, builds a panel with make, acts on the field or its calendar popup, and
 * reads the result back from the receipt. Because the preparation is saved first, a later check
 * that the context has no changes shows that the edit itself left nothing unsaved. Popups open
 * asynchronously, so tests wait for them before going on.
 */
#include "info_panels_fixture.h"

#include "ui/inspector/date_editors.h"
#include "zimkit/date.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QTableView>
#include <QWindow>

namespace {

// Builds a local date and time on the full hour; without an hour it is midnight.
QDateTime at(int y, int m, int d, int h = 0) { return QDateTime(QDate(y, m, d), QTime(h, 0)); }

/// Clicks the day of the shown month in the calendar as the pointer does.
void clickDay(QCalendarWidget* calendar, int day)
{
    // A failed assertion here leaves only this helper, not the calling test, which goes on and
    // then fails at its own date check.
    auto* table = calendar->findChild<QTableView*>();
    ASSERT_TRUE(table);
    QAbstractItemModel* model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            // A grid can hold the same number twice, so the row decides which month it belongs to.
            // A 30 in row 1 is from the month before and is skipped because days from 15 on need
            // row 3 or later; a 5 in row 5 or 6 is from the month after and is skipped because
            // days below 15 need row 3 or earlier.
            const QModelIndex index = model->index(row, column);
            // The first row names the weekdays; days of the neighbouring months lie before the 1st
            // and after the last.
            if (row > 0 && model->data(index).toInt() == day && (day < 15 || row > 2) && (day >= 15 || row < 4)) {
                // The click goes to the viewport because visualRect gives viewport coordinates and
                // item views take their mouse events there.
                QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
                return;
            }
        }
    }
    ADD_FAILURE() << "no cell for day " << day;
}

using DatePanelTest = InfoPanelTest;

TEST_F(DatePanelTest, KeysStepTheDocumentDateAndOtherKeysAreNotTaken)
{
    ZRInfoDate* date = make<ZRInfoDate>();
    ZRDateTextField* field = date->dateTextField();
    EXPECT_EQ(field->property("tag").toInt(), ZRInfoDate::kDateFieldTag);
    EXPECT_EQ(field->property(kZRObservedKeyPathProperty).toString(), QStringLiteral("representedObject.date"));
    // Up steps forward, Down and End step back; no modifier moves a day, Alt a month, Control a
    // year. A day the target month lacks becomes its last one: 31 January plus a month is 29
    // February 2024, and 29 February 2024 plus a year is 28 February 2025. The noon case shows
    // that the time of day survives. Tab, Return and Shift with Up must leave the date alone.
    const struct {
        QDateTime date;
        Qt::Key key;
        Qt::KeyboardModifiers held;
        QDateTime stepped; ///< invalid: the date stays
    } cases[] = {
        { at(2024, 1, 31), Qt::Key_Up, Qt::NoModifier, at(2024, 2, 1) },
        { at(2024, 3, 1), Qt::Key_Down, Qt::NoModifier, at(2024, 2, 29) },
        { at(2024, 1, 31), Qt::Key_Up, Qt::AltModifier, at(2024, 2, 29) },
        { at(2024, 3, 31, 12), Qt::Key_Down, Qt::AltModifier, at(2024, 2, 29, 12) },
        { at(2024, 2, 29), Qt::Key_Up, Qt::ControlModifier, at(2025, 2, 28) },
        { at(2024, 2, 29), Qt::Key_End, Qt::ControlModifier, at(2023, 2, 28) },
        { at(2024, 5, 17), Qt::Key_Tab, Qt::NoModifier, QDateTime() },
        { at(2024, 5, 17), Qt::Key_Return, Qt::NoModifier, QDateTime() },
        { at(2024, 5, 17), Qt::Key_Up, Qt::ShiftModifier, QDateTime() },
    };
    for (const auto& c : cases) {
        receipt->setDate(c.date);
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
        // Pending changes are processed before the text is read, so that shownBefore holds this
        // case's date and not the previous one's.
        moc()->processPendingChanges();
        const QString shownBefore = field->text();
        EXPECT_FALSE(shownBefore.isEmpty());
        QTest::keyClick(field, c.key, c.held);
        const QDateTime expected = c.stepped.isValid() ? c.stepped : c.date;
        EXPECT_EQ(receipt->date(), expected) << c.date.toString(Qt::ISODate).toStdString() << " key " << c.key;
        // Holds for both kinds of case: a step is already saved when the key press returns, and an
        // ignored key leaves no edit behind.
        EXPECT_FALSE(moc()->hasChanges());
        if (c.stepped.isValid()) {
            EXPECT_NE(field->text(), shownBefore) << "the field shows the new day";
        }
    }
}

TEST_F(DatePanelTest, AStepIsOneUndoableEdit)
{
    receipt->setDate(at(2024, 1, 31));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    // Drops the undo entry of the preparation, so that the key press is the only step left to
    // undo.
    undo()->removeAllActions();
    ZRInfoDate* date = make<ZRInfoDate>();
    const QString before = date->dateTextField()->text();
    QTest::keyClick(date->dateTextField(), Qt::Key_Up);
    // The first callback checks the state after undo, the second the state after redo.
    expectUndoRedo(
        [&] {
            EXPECT_EQ(receipt->date(), at(2024, 1, 31));
            EXPECT_EQ(date->dateTextField()->text(), before) << "the field follows the undo";
        },
        [&] { EXPECT_EQ(receipt->date(), at(2024, 2, 1)); });
}

TEST_F(DatePanelTest, AnEmptyFieldAndTodayGiveTheMomentItself)
{
    ZRInfoDate* date = make<ZRInfoDate>();
    ASSERT_FALSE(receipt->date().isValid());
    EXPECT_EQ(date->popover()->datePicker()->selectedDate(), QDate::currentDate()) << "the calendar shows today";
    // The clock runs on during the key press, so the stored moment is checked against a reading
    // taken before and one taken after it.
    const QDateTime before = QDateTime::currentDateTime();
    QTest::keyClick(date->dateTextField(), Qt::Key_Up);
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_TRUE(before <= receipt->date() && receipt->date() <= after);

    // A date years back makes sure that the value found after the Today button comes from the
    // button and not from the key step above.
    receipt->setDate(at(2020, 1, 1));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    ASSERT_TRUE(showActive(date->view()));
    date->dateTextField()->showPopover();
    ASSERT_TRUE(waitUntil([&] { return date->popover()->isVisible(); }));
    const QDateTime pressed = QDateTime::currentDateTime();
    date->popover()->todayButton()->click();
    EXPECT_TRUE(pressed <= receipt->date() && receipt->date() <= QDateTime::currentDateTime())
        << "the moment, not the start of the day";
    EXPECT_FALSE(date->popover()->isVisible());
}

TEST_F(DatePanelTest, TheFirstClickOpensTheCalendarAndADayInItSetsTheDate)
{
    receipt->setDate(at(2024, 5, 17, 9));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    ZRInfoDate* date = make<ZRInfoDate>();
    ASSERT_TRUE(showActive(date->view()));
    ZRDateTextField* field = date->dateTextField();
    // The only field of the window has the focus at first.
    field->clearFocus();
    ASSERT_FALSE(field->hasFocus());
    // The click lands near the left edge, so a popup found at the right edge was placed by the
    // field and not by the pointer.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, field->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return date->popover()->isVisible(); }));
    EXPECT_EQ(date->popover()->datePicker()->selectedDate(), QDate(2024, 5, 17));
    // Both sides are in screen coordinates; one pixel of tolerance is allowed.
    EXPECT_GE(date->popover()->geometry().left(), field->mapToGlobal(QPoint(field->width(), 0)).x() - 1)
        << "at the field's right edge";

    clickDay(date->popover()->datePicker(), 20);
    EXPECT_EQ(receipt->date(), at(2024, 5, 20, 9)) << "the day changes, the time stays";
    EXPECT_FALSE(moc()->hasChanges());

    date->popover()->hide();
    field->setFocus();
    // The next click tests the focused case only if the focus has really arrived, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, field->height() / 2));
    EXPECT_FALSE(date->popover()->isVisible()) << "a click in the focused field only places the cursor";
}

// The calendar opened by the click takes no keys: the arrows go on stepping the date, Escape closes it.
TEST_F(DatePanelTest, WithTheCalendarOpenTheArrowKeysStillStepTheDate)
{
    receipt->setDate(at(2024, 5, 17, 9));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    ZRInfoDate* date = make<ZRInfoDate>();
    ASSERT_TRUE(showActive(date->view()));
    ZRDateTextField* field = date->dateTextField();
    // Only a click that brings the focus opens the calendar, so the focus the field got with the
    // window is removed first.
    field->clearFocus();
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, field->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return date->popover()->isVisible(); }));
    // Keys as the window system delivers them, to whatever has the keyboard.
    QWindow* window = field->window()->windowHandle();
    ASSERT_TRUE(window);
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(receipt->date(), at(2024, 5, 18, 9));
    // Two steps down from 18 May give 16 May, a day before the start date, with the hour still 9.
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(receipt->date(), at(2024, 5, 16, 9));
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_TRUE(date->popover()->isVisible());
    EXPECT_EQ(date->popover()->datePicker()->selectedDate(), QDate(2024, 5, 16)) << "the calendar follows";

    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(date->popover()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field);
    // Open again, a click outside the field and the calendar closes it.
    field->clearFocus();
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, field->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return date->popover()->isVisible(); }));
    // The bottom left corner of the panel's view serves as a point outside both the field and the
    // calendar.
    QTest::mouseClick(date->view(), Qt::LeftButton, {}, QPoint(1, date->view()->height() - 1));
    EXPECT_FALSE(date->popover()->isVisible());
}

TEST_F(DatePanelTest, TypedDatesAreStoredAndTextNamingNoDayKeepsTheDate)
{
    receipt->setDate(at(2024, 5, 17));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    ZRInfoDate* date = make<ZRInfoDate>();
    // Only the day is compared here, so the test leaves open which time of day a typed date gets.
    type(date->dateTextField(), QStringLiteral("2024-06-03"));
    EXPECT_EQ(receipt->date().date(), QDate(2024, 6, 3));
    // Unreadable text is thrown away: the receipt keeps 3 June and the field no longer shows what
    // was typed.
    type(date->dateTextField(), QStringLiteral("no day at all"));
    EXPECT_EQ(receipt->date().date(), QDate(2024, 6, 3));
    EXPECT_FALSE(date->dateTextField()->text().contains(QStringLiteral("no day")));
    // Empty text, unlike unreadable text, is a valid entry and clears the date.
    type(date->dateTextField(), QString());
    EXPECT_FALSE(receipt->date().isValid());
}

using PaymentPanelTest = InfoPanelTest;

TEST_F(PaymentPanelTest, TheFirstClickOpensThePopupOnTodayWithTheDocumentDateOnlyWhenThereIsOne)
{
    // The order matters. Nothing resets the payment date between the passes, so the pass without a
    // document date has to run first, while the payment date is still empty; after the other pass
    // it would be 17 May 2024.
    for (const bool withDate : { false, true }) {
        receipt->setDate(withDate ? at(2024, 5, 17) : QDateTime());
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
        ZRInfoPayment* payment = make<ZRInfoPayment>();
        ASSERT_TRUE(showActive(payment->view()));
        ZRInfoPaymentDateTextField* field = payment->textField();
        EXPECT_EQ(field->delegatePopover(), payment);
        field->clearFocus();
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, field->height() / 2));
        ASSERT_TRUE(waitUntil([&] { return payment->popover()->isVisible(); }));
        // The popup starts from today's midnight in both passes, even when the receipt has a date;
        // that date only enables its button.
        EXPECT_EQ(payment->tempDateValue(), dayStart(QDateTime::currentDateTime()));
        EXPECT_EQ(payment->popover()->datePicker()->selectedDate(), QDate::currentDate());
        EXPECT_EQ(payment->popover()->documentDateButton()->isEnabled(), withDate);

        // Without a document date the button does nothing and the popup stays.
        payment->doSetDate();
        // With a document date the action copies it to the payment date and closes the popup.
        EXPECT_EQ(payment->popover()->isVisible(), !withDate);
        EXPECT_EQ(receipt->paymentDate(), withDate ? at(2024, 5, 17) : QDateTime());
        // The panel lets go of the receipt before it is deleted, and the fixture's pointer is
        // cleared so that it does not outlive the object.
        payment->setRepresentedObject(QVariant());
        delete payment;
        panel = nullptr;
    }
}

// Differs from the document date, where Today stores the current moment with its time.
TEST_F(PaymentPanelTest, TodayIsTheStartOfTheDayAndUndoable)
{
    ZRInfoPayment* payment = make<ZRInfoPayment>();
    ASSERT_TRUE(showActive(payment->view()));
    payment->openDatePopover();
    ASSERT_TRUE(waitUntil([&] { return payment->popover()->isVisible(); }));
    payment->popover()->todayButton()->click();
    EXPECT_FALSE(payment->popover()->isVisible());
    const QDateTime today = dayStart(QDateTime::currentDateTime());
    expectUndoRedo([&] { EXPECT_FALSE(receipt->paymentDate().isValid()); },
        [&] {
            EXPECT_EQ(receipt->paymentDate(), today);
            EXPECT_FALSE(payment->textField()->text().isEmpty());
        });
}

TEST_F(PaymentPanelTest, ACalendarDaySetsThePaymentDateAndClosesThePopup)
{
    ZRInfoPayment* payment = make<ZRInfoPayment>();
    ASSERT_TRUE(showActive(payment->view()));
    EXPECT_EQ(payment->textField()->property(kZRObservedKeyPathProperty).toString(),
        QStringLiteral("representedObject.paymentDate"));
    payment->openDatePopover();
    ASSERT_TRUE(waitUntil([&] { return payment->popover()->isVisible(); }));
    const QDate today = QDate::currentDate();
    // The popup opens on today's month, so the expected date takes its year and month from today.
    // Every month has a 12th, and the step down to the 11th below stays within the month.
    clickDay(payment->popover()->datePicker(), 12);
    EXPECT_EQ(receipt->paymentDate(), QDateTime(QDate(today.year(), today.month(), 12), QTime(0, 0)));
    EXPECT_FALSE(payment->popover()->isVisible());
    EXPECT_FALSE(moc()->hasChanges());

    // Keys step the payment date as they do the document date.
    QTest::keyClick(payment->textField(), Qt::Key_Down);
    EXPECT_EQ(receipt->paymentDate(), QDateTime(QDate(today.year(), today.month(), 11), QTime(0, 0)));
}

// The receipt still exists but is detached from the panel, so an action that reached it anyway
// would show up as a payment date.
TEST_F(PaymentPanelTest, WithoutADocumentTheActionsDoNothing)
{
    ZRInfoPayment* payment = make<ZRInfoPayment>();
    payment->setRepresentedObject(QVariant());
    payment->doSetToday();
    payment->doCalendarAction();
    payment->doSetDate();
    EXPECT_FALSE(receipt->paymentDate().isValid());
    EXPECT_FALSE(payment->textField()->isEnabled());
}

} // namespace
