// Pointing at, clicking and choosing menu items on found values: the highlight notices, the hover
// count, the click table with its tax steps, the value and selection items, against a real store.
#include "decimal_text.h"
#include "foundation/constants.h"
#include "foundation/notification_center.h"
#include "model/document_fixture.h"
#include "model/document_links.h"
#include "model/document_values.h"
#include "pdfview/pdf_kind_colors.h"
#include "pdfview/pdf_value_actions.h"
#include "zimkit/date.h"

#include <gtest/gtest.h>

namespace {

// Follows a value found in a PDF from the pointer to the stored document. Hovering turns the value
// and the modifier keys into a highlight notice, and the hover state tracks which value is under
// the pointer. A click chooses the field from the value's kind and the keys, while a menu item
// names the field itself and refuses values of the wrong kind. Both save what they write; the
// items for selected text leave their changes pending. Amounts are given in cents, so 1900 stands
// for 19.00.
std::shared_ptr<ZRFoundNumber> amount(qint64 cents) { return std::make_shared<ZRFoundNumber>(cents, 2); }

const QColor background = Qt::white;

/// The tax lines as (rate, amount text) pairs, in rate order.
QList<std::pair<double, QString>> lines(const DocumentSchema& document)
{
    // Amounts become text with two decimals so that a comparison does not depend on how many
    // digits a decimal carries; pairs sort by rate first.
    QList<std::pair<double, QString>> result;
    for (const TaxDetail& line : qvTaxDetailsList(document))
        result.append({ line.percent(), line.amount().toFixedString(2) });
    std::sort(result.begin(), result.end());
    return result;
}

// An unset value reads "none", which keeps it apart from a stored zero, "0.00".
QString text(const std::optional<Decimal>& value) { return value ? value->toFixedString(2) : QStringLiteral("none"); }

class PDFValueActionsTest : public DocumentTest {
protected:
    // Saved before it is returned, so a later check for unsaved changes speaks about the call
    // under test and not about this setup. The credit flag is set explicitly because payment
    // depends on it.
    DocumentSchema* receipt(std::optional<Decimal> gross = std::nullopt)
    {
        DocumentSchema* d = newDocument();
        setQvIsCredit(*d, false);
        d->setGross(gross);
        EXPECT_TRUE(qvSaveAndHandleError(moc.get()));
        return d;
    }
};

} // namespace

TEST(PDFValueHighlight, FollowsTheKindAndTheModifierKeys)
{
    struct Case {
        std::shared_ptr<const ZRFoundElement> value;
        PDFValueModes modes;
        std::optional<PDFValueHighlight> expected;
    };
    const auto date = std::make_shared<ZRFoundDate>(dateFromDays(20000));
    // The modes are the Option key, the Shift key and the name of the field being edited. Only
    // amounts react to them: tax mode comes from Option or from the field "tax", and Shift then
    // chooses "add" instead of "set". Any other field name leaves the amount as gross, a date
    // stays a date with both keys down, and IBANs, identifiers and plain text give no highlight.
    const QList<Case> cases {
        { amount(1900), {}, PDFValueHighlight { "gross", withAlpha(quorvelAmountColor(), 0.25), background, {} } },
        { amount(1900), { true, false, {} },
            PDFValueHighlight { "tax", withAlpha(quorvelTaxColor(), 0.25), background, "set" } },
        { amount(1900), { true, true, {} },
            PDFValueHighlight { "tax", withAlpha(quorvelTaxColor(), 0.25), background, "add" } },
        // The tax field being edited makes tax mode without the Option key; Shift alone does not.
        { amount(1900), { false, true, "tax" },
            PDFValueHighlight { "tax", withAlpha(quorvelTaxColor(), 0.25), background, "add" } },
        { amount(1900), { false, true, "gross" },
            PDFValueHighlight { "gross", withAlpha(quorvelAmountColor(), 0.25), background, {} } },
        { amount(1900), { false, false, "-" },
            PDFValueHighlight { "gross", withAlpha(quorvelAmountColor(), 0.25), background, {} } },
        { date, { true, true, {} }, PDFValueHighlight { "date", withAlpha(quorvelDateColor(), 0.25), background, {} } },
        { std::make_shared<ZRFoundIBAN>(QStringLiteral("DE89370400440532013000")), {}, std::nullopt },
        { std::make_shared<ZRFoundIdentifier>(QStringLiteral("R-1")), {}, std::nullopt },
        { std::make_shared<ZRFoundElement>(QStringLiteral("text")), {}, std::nullopt },
    };
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_EQ(pdfHoverHighlight(*cases.at(i).value, cases.at(i).modes, background), cases.at(i).expected) << i;

    const QVariantMap tax = pdfHoverHighlight(*amount(1), { true, false, {} }, background)->userInfo();
    EXPECT_EQ(tax.value("action").toString(), "set");
    // For gross the key is left out altogether, not stored with an empty value, so a receiver can
    // test for its presence.
    EXPECT_FALSE(pdfHoverHighlight(*amount(1), {}, background)->userInfo().contains("action"));
    // Leaving sends an empty name and the background as the colour, which is how a receiver learns
    // that no field is meant any more.
    const QVariantMap leave = pdfLeaveHighlight(background).userInfo();
    EXPECT_EQ(leave.value("name").toString(), "");
    EXPECT_EQ(leave.value("color").value<QColor>(), background);
    EXPECT_EQ(leave.value("defaultColor").value<QColor>(), background);
}

TEST(PDFHoverState, CountsEntriesAndClearsOnlyTheCurrentValue)
{
    PDFHoverState state;
    const auto first = amount(100);
    // Same content as the first but a separate object, to show that the current value is
    // recognised by identity and not by comparison.
    const auto equal = amount(100);
    EXPECT_TRUE(state.enter(first, {}, background));
    // Option pressed and released twice re-applies the highlight without counting entries.
    for (bool option : { true, false, true, false })
        EXPECT_EQ(state.reapply({ option, false, {} }, background)->name, option ? "tax" : "gross");
    EXPECT_EQ(state.insideCount(), 1);

    // A new button under the pointer enters before the old one exits: the old value's exit lowers the
    // count but leaves the new current value alone; an equal but other object is not the current one.
    EXPECT_TRUE(state.enter(equal, {}, background));
    // The count goes from 2 to 1, and no notice results, since a leave notice here would wipe the
    // highlight the new button has just set.
    EXPECT_EQ(state.exit(first.get(), background), std::nullopt);
    EXPECT_EQ(state.insideCount(), 1);
    EXPECT_EQ(state.current(), equal);
    // This exit matches the current value and brings the count to 0, so the leave notice is due
    // and the current value is forgotten.
    EXPECT_EQ(state.exit(equal.get(), background), pdfLeaveHighlight(background));
    EXPECT_EQ(state.insideCount(), 0);
    EXPECT_FALSE(state.isInsideButton());
    EXPECT_EQ(state.current(), nullptr);
    // With nothing under the pointer a key press must not bring the last highlight back.
    EXPECT_EQ(state.reapply({ true, false, {} }, background), std::nullopt);
}

TEST_F(PDFValueActionsTest, ClickWritesTheValueOfEachKind)
{
    struct Case {
        const char* name;
        std::optional<Decimal> gross;
        std::optional<Decimal> tax;
        QList<std::pair<double, Decimal>> taxLines;
        std::shared_ptr<const ZRFoundElement> value;
        PDFValueModes modes;
        bool written;
        QString expectedGross;
        QString expectedTax;
        QList<std::pair<double, QString>> expectedLines;
    };
    const QList<double> rates { 19, 7 }; // unsorted, as a user may keep them
    // The rate follows from gross and tax. With 119.00 and 19.00 the net is 100.00, so 19 percent
    // matches; with 107.00 and 7.00 it is 7 percent. With 120.00 the net is 101.00 and 19.00 is
    // about 18.8 percent, which is no listed rate, so the tax is written without a line. Adding
    // turns 16.00 into 19.00 before the rate is sought. Without gross there is no rate to find.
    // Lines present before a tax click do not survive it.
    const QList<Case> cases {
        { "gross", dec("5"), {}, {}, amount(11900), {}, true, "119.00", "none", {} },
        { "tax at a library rate", dec("119"), {}, { { 7, dec("1") } }, amount(1900), { true, false, {} }, true,
            "119.00", "19.00", { { 19, "19.00" } } },
        { "tax at no library rate", dec("120"), {}, { { 7, dec("1") } }, amount(1900), { true, false, {} }, true,
            "120.00", "19.00", {} },
        { "tax with the tax field active", dec("119"), {}, {}, amount(1900), { false, false, "tax" }, true, "119.00",
            "19.00", { { 19, "19.00" } } },
        { "add mode adds the present tax", dec("119"), dec("16"), {}, amount(300), { true, true, {} }, true, "119.00",
            "19.00", { { 19, "19.00" } } },
        { "rate 7 with gross 107", dec("107"), {}, {}, amount(700), { true, false, {} }, true, "107.00", "7.00",
            { { 7, "7.00" } } },
        { "tax without gross", {}, {}, { { 19, dec("3") } }, amount(1900), { true, false, {} }, true, "none", "19.00",
            {} },
    };
    for (const Case& c : cases) {
        // A new receipt for each case, so tax lines and amounts from the previous one cannot slip
        // in.
        DocumentSchema* d = receipt(c.gross);
        d->setTax(c.tax);
        for (const auto& [rate, value] : c.taxLines)
            qvSetTaxDetailWithPercent(*d, rate, value);
        // Everything prepared is saved first; the check after the click then shows that the click
        // saved its own change.
        ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
        EXPECT_EQ(pdfApplyClick(*d, *c.value, c.modes, rates), c.written) << c.name;
        EXPECT_FALSE(moc->hasChanges()) << c.name << ": saved";
        EXPECT_EQ(text(d->gross()), c.expectedGross) << c.name;
        EXPECT_EQ(text(d->tax()), c.expectedTax) << c.name;
        EXPECT_EQ(lines(*d), c.expectedLines) << c.name;
    }
}

TEST_F(PDFValueActionsTest, ClickOnDatesTextsAndPlainStrings)
{
    DocumentSchema* d = receipt();
    // Half a day past midnight, to see that the time does not move the stored date to another day.
    const QDateTime noon = dateFromDays(20000).addSecs(12 * 3600);
    EXPECT_TRUE(pdfApplyClick(*d, ZRFoundDate(noon), {}, {}));
    EXPECT_EQ(days(d->date()), 20000);
    EXPECT_TRUE(pdfApplyClick(*d, ZRFoundIdentifier(QStringLiteral("INV-4711")), { true, true, {} }, {}));
    // The identifier becomes the title even with both keys held, as the modes matter for amounts
    // only.
    EXPECT_EQ(d->title(), "INV-4711");
    EXPECT_TRUE(pdfApplyClick(*d, ZRFoundIBAN(QStringLiteral("de89 3704")), {}, {}));
    EXPECT_EQ(d->iban(), "de89 3704") << "a found IBAN is taken as found";

    // A plain string becomes the IBAN only when it is one.
    struct Case {
        QString text;
        bool written;
    };
    // The second text differs from the first in its last digit alone, so it looks like an IBAN but
    // fails the checksum. The accepted one is stored with its spaces, as the comparison with the
    // unchanged text shows.
    for (const Case& c : QList<Case> { { "DE89 3704 0044 0532 0130 00", true },
             { "DE89 3704 0044 0532 0130 01", false }, { "Hello world", false }, { "", false } }) {
        // Reset each time, so a refused text is seen to leave the field alone and an IBAN accepted
        // earlier cannot pass for a new one.
        d->setIban(QStringLiteral("before"));
        ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
        EXPECT_EQ(pdfApplyClick(*d, ZRFoundElement(c.text), {}, {}), c.written) << c.text.toStdString();
        EXPECT_EQ(d->iban(), c.written ? c.text : QStringLiteral("before")) << c.text.toStdString();
        EXPECT_FALSE(moc->hasChanges());
    }
    // Other kinds write nothing.
    ZRFoundVATID vat(QStringLiteral("DE123456789"));
    // A VAT ID is a found value too, but a click has no field for it and answers false.
    EXPECT_FALSE(pdfApplyClick(*d, vat, {}, {}));
}

TEST_F(PDFValueActionsTest, ValueItemsOfTheMenu)
{
    DocumentSchema* d = receipt(dec("119"));
    qvSetTaxDetailWithPercent(*d, 7, dec("2"));
    ASSERT_TRUE(qvSaveAndHandleError(moc.get()));

    // A rate item sets its own line and sums the lines; the other lines stay.
    EXPECT_TRUE(pdfApplyValueAction(*d, PDFValueAction::setTax, amount(1900).get(), 19.0));
    // The line for 7 percent stays at 2.00 beside the new 19.00, and the document's tax is their
    // sum, 21.00.
    EXPECT_EQ(lines(*d), (QList<std::pair<double, QString>> { { 7, "2.00" }, { 19, "19.00" } }));
    EXPECT_EQ(text(d->tax()), "21.00");
    // Without a rate every line goes and the amount is the tax.
    EXPECT_TRUE(pdfApplyValueAction(*d, PDFValueAction::setTax, amount(500).get()));
    EXPECT_TRUE(lines(*d).isEmpty());
    EXPECT_EQ(text(d->tax()), "5.00");
    EXPECT_TRUE(pdfApplyValueAction(*d, PDFValueAction::setAmount, amount(4250).get()));
    EXPECT_EQ(text(d->gross()), "42.50");
    EXPECT_FALSE(moc->hasChanges());

    struct Case {
        PDFValueAction action;
        std::shared_ptr<const ZRFoundElement> value;
        bool applies;
    };
    const auto iban = std::make_shared<ZRFoundIBAN>(QStringLiteral("DE89370400440532013000"));
    const auto plain = std::make_shared<ZRFoundElement>(QStringLiteral("Office chairs"));
    // Refused pairs come first, accepted ones last. The kind of the value decides, not its text:
    // the reference takes a plain string but refuses a found identifier, and the title refuses an
    // IBAN although it could be written as text.
    const QList<Case> cases {
        { PDFValueAction::setAmount, iban, false },
        { PDFValueAction::setTax, plain, false },
        { PDFValueAction::setDate, amount(1), false },
        { PDFValueAction::setIBAN, plain, false },
        { PDFValueAction::setTitle, iban, false },
        { PDFValueAction::setReference, std::make_shared<ZRFoundIdentifier>(QStringLiteral("X")), false },
        { PDFValueAction::setIBAN, iban, true },
        { PDFValueAction::setTitle, plain, true },
        { PDFValueAction::setReference, plain, true },
    };
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_EQ(pdfApplyValueAction(*d, cases.at(i).action, cases.at(i).value.get()), cases.at(i).applies) << i;
    // A missing value is refused like one of the wrong kind.
    EXPECT_FALSE(pdfApplyValueAction(*d, PDFValueAction::setAmount, nullptr));
    EXPECT_EQ(d->iban(), "DE89370400440532013000");
    EXPECT_EQ(d->title(), "Office chairs");
    // The reference is kept in the document's name, separate from its title; the two are equal
    // here because both took the same text.
    EXPECT_EQ(d->name(), "Office chairs");
    // Still the amount set further up, so the refused IBAN and the missing value left gross
    // untouched.
    EXPECT_EQ(text(d->gross()), "42.50");

    // The contact's IBAN: nothing without a contact, the contact's own field with one.
    EXPECT_TRUE(pdfApplyValueAction(*d, PDFValueAction::setIBANForContact, iban.get()));
    // Created after the first call, which had no contact to write to and still answered true. The
    // document refers to its contact by uid.
    ContactSchema* contact = ContactSchema::qvCreateRecordWithMoc(moc.get(), QString(), QStringLiteral("ACME"));
    d->setContact(contact->uid());
    EXPECT_TRUE(pdfApplyValueAction(*d, PDFValueAction::setIBANForContact, iban.get()));
    EXPECT_EQ(contact->iban(), "DE89370400440532013000");
    // The new contact and its link were pending until now, so the action's save covers them along
    // with the IBAN.
    EXPECT_FALSE(moc->hasChanges());
}

TEST_F(PDFValueActionsTest, SelectionItemsAndPayment)
{
    DocumentSchema* d = receipt(dec("10"));
    // Runs of blanks, tabs and line breaks shrink to one space and the ends are trimmed; a
    // selection of nothing but white space becomes empty, which the actions can then refuse.
    EXPECT_EQ(pdfNormalizedSelection(QStringLiteral("  Office \n\t chairs  ")), "Office chairs");
    EXPECT_EQ(pdfNormalizedSelection(QStringLiteral(" \n ")), "");

    EXPECT_FALSE(pdfApplySelectionAction(*d, PDFSelectionAction::note, QString()));
    EXPECT_TRUE(pdfApplySelectionAction(*d, PDFSelectionAction::note, QStringLiteral("first")));
    EXPECT_TRUE(pdfApplySelectionAction(*d, PDFSelectionAction::note, QStringLiteral("second")));
    // A note is appended to the present notes, with no separator in between, where the other items
    // set their field.
    EXPECT_EQ(d->notes(), "firstsecond");
    EXPECT_TRUE(pdfApplySelectionAction(*d, PDFSelectionAction::reference, QStringLiteral("R 12")));
    EXPECT_TRUE(pdfApplySelectionAction(*d, PDFSelectionAction::title, QStringLiteral("Chairs")));
    EXPECT_TRUE(pdfApplySelectionAction(*d, PDFSelectionAction::contact, QStringLiteral("ACME GmbH")));
    EXPECT_EQ(d->name(), "R 12");
    EXPECT_EQ(d->title(), "Chairs");
    EXPECT_EQ(qvContactTitle(*d), "ACME GmbH");
    EXPECT_TRUE(moc->hasChanges()) << "selection items do not save";

    // A centre made for this test, so just the notices posted below reach the observer.
    QVNotificationCenter center;
    QStringList purposes;
    QVObserverToken token = center.addObserver(
        NOTIFICATION_shouldPerformPayment(), [&](const QVNotification& n) { purposes.append(n.object.toString()); });
    struct Case {
        bool credit;
        std::optional<Decimal> gross;
        QString selection;
        bool pays;
    };
    // Payment needs three things together: the document is not a credit, its gross is set and not
    // zero, and some text is selected. Each row after the first breaks one of them.
    for (const Case& c : QList<Case> { { false, dec("10"), "Invoice 7", true }, { true, dec("10"), "Invoice 7", false },
             { false, dec("0"), "Invoice 7", false }, { false, std::nullopt, "Invoice 7", false },
             { false, dec("10"), "", false } }) {
        setQvIsCredit(*d, c.credit);
        d->setGross(c.gross);
        // The check that enables the item and the call that pays must agree in every case, or the
        // menu would offer a payment that does nothing.
        EXPECT_EQ(pdfCanPayWithPurpose(*d, c.selection), c.pays);
        EXPECT_EQ(pdfPayWithPurpose(*d, c.selection, center), c.pays);
    }
    // The selected text travels as the notice's object. One entry proves that the four refused
    // cases posted nothing.
    EXPECT_EQ(purposes, QStringList { "Invoice 7" });
}
