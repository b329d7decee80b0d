// The detail view's value decisions: the modes from the keys and the active field, the field a value
// lights, the click table with its tax steps, and removing the PDF, against a real store.
#include "decimal_text.h"
#include "model/document_assets.h"
#include "model/document_fixture.h"
#include "model/document_values.h"
#include "model/schema.h"
#include "pdfview/pdf_page_edits.h"
#include "pdfview/pdf_value_actions.h"
#include "store/undo_manager.h"
#include "zimkit/decimal.h"

#include <QColor>

#include <memory>

namespace {

// Turns decimal text into the shared found number that the tables below click or hover. The amount
// is held as a whole number plus 2 decimal places, so "42.50" is 4250 with 2. The converted value
// is dereferenced unchecked, so `text` has to be a valid amount.
std::shared_ptr<ZRFoundElement> amount(const char* text)
{
    return std::make_shared<ZRFoundNumber>(*amountIntegerValue(dec(text)), 2);
}

// Tax mode comes from the option key or from "tax" being the active field; any other active field
// ("gross", "-") leaves both modes off. Add mode comes from command alone, or from shift in the
// rows where tax mode is already on, by key or by field.
TEST(DetailModes, ComeFromTheModifiersAndTheActiveField)
{
    const struct {
        bool option, shift, command;
        std::optional<QString> active;
        bool tax, add;
    } cases[] = {
        { false, false, false, std::nullopt, false, false },
        { true, false, false, std::nullopt, true, false },
        { true, true, false, std::nullopt, true, true },
        { false, false, true, std::nullopt, false, true },
        { false, false, false, QStringLiteral("tax"), true, false },
        { false, false, false, QStringLiteral("-"), false, false },
        { false, false, false, QStringLiteral("gross"), false, false },
        { false, true, false, QStringLiteral("tax"), true, true },
    };
    for (const auto& c : cases) {
        const PDFValueModes modes = pdfValueModes(c.option, c.shift, c.command, c.active);
        // The streamed flags print as 0 or 1, followed by the active field, which identifies the
        // failing row.
        EXPECT_EQ(modes.taxMode(), c.tax)
            << c.option << c.shift << c.command << c.active.value_or("none").toStdString();
        EXPECT_EQ(modes.addMode(), c.add)
            << c.option << c.shift << c.command << c.active.value_or("none").toStdString();
    }
}

// The kind of the value picks the field, and the modes matter for amounts alone: a date lights
// "date" even in tax and add mode. IBANs, identifiers and plain text give no highlight at all,
// although clicking them can write a field.
TEST(ValueHighlight, LightsTheAmountTaxOrDateFieldAndNothingForOtherKinds)
{
    // Add mode without tax mode still lights "gross" and has no action; the action "set" or "add"
    // appears with the tax field.
    const PDFValueModes plain, tax { true, false, {} }, taxAdd { true, true, {} }, addOnly { false, true, {} };
    const ZRFoundDate date(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    const ZRFoundIBAN iban(QStringLiteral("DE89370400440532013000"));
    const ZRFoundIdentifier identifier(QStringLiteral("R-1"));
    const ZRFoundElement text(QStringLiteral("words"));
    // The table holds raw pointers, so this shared pointer and the local values above must outlive
    // the loop.
    const std::shared_ptr<ZRFoundElement> one = amount("1.00");
    const struct {
        const ZRFoundElement* value;
        PDFValueModes modes;
        std::optional<QString> name, action;
    } cases[] = {
        { one.get(), plain, QStringLiteral("gross"), std::nullopt },
        { one.get(), addOnly, QStringLiteral("gross"), std::nullopt },
        { one.get(), tax, QStringLiteral("tax"), QStringLiteral("set") },
        { one.get(), taxAdd, QStringLiteral("tax"), QStringLiteral("add") },
        { &date, plain, QStringLiteral("date"), std::nullopt },
        { &date, taxAdd, QStringLiteral("date"), std::nullopt },
        { &iban, plain, std::nullopt, std::nullopt },
        { &identifier, tax, std::nullopt, std::nullopt },
        { &text, plain, std::nullopt, std::nullopt },
    };
    int row = 0;
    for (const auto& c : cases) {
        const auto highlight = pdfHoverHighlight(*c.value, c.modes, Qt::white);
        // This has to stop the test on a mismatch, because the next block dereferences `c.name`
        // whenever a highlight exists.
        ASSERT_EQ(highlight.has_value(), c.name.has_value()) << "row " << row;
        if (highlight) {
            EXPECT_EQ(highlight->name, *c.name) << "row " << row;
            // An empty action is mapped to no value, so the table can write `std::nullopt` for a
            // highlight without an action.
            EXPECT_EQ(highlight->action.isEmpty() ? std::nullopt : std::optional(highlight->action), c.action)
                << "row " << row;
        }
        ++row;
    }
}

class DetailValuesTest : public DocumentTest {
protected:
    // The base set-up runs first because `document()` creates its record in `moc`. Saving puts
    // `doc` in the store before a test changes it.
    void SetUp() override
    {
        DocumentTest::SetUp();
        doc = document(QStringLiteral("doc"), at(2024, 1, 2, 10, 30));
        save();
    }
    // Creates a record in `moc` without saving it; the tests call `save()` themselves when the
    // store should have it.
    DocumentSchema* document(const QString& uid, const QDateTime& date)
    {
        DocumentSchema* d = DocumentSchema::qvCreateRecordWithMoc(moc.get(), uid);
        d->setDate(date);
        return d;
    }
    static QDateTime at(int y, int m, int d, int h = 0, int min = 0)
    {
        return QDateTime(QDate(y, m, d), QTime(h, min));
    }
    // A failed assertion here returns from `save()` only, so the calling test is marked failed but
    // continues.
    void save() { ASSERT_TRUE(qvSaveAndHandleError(moc.get())); }
    DocumentSchema* doc = nullptr;
};

// Every row clicks on a new record, so an empty IBAN or title afterwards proves that this click
// wrote nothing there. The returned flag must agree with what was written.
TEST_F(DetailValuesTest, AClickWritesTheValueOfItsKind)
{
    // The spaces matter: plain text that passes the IBAN check is stored as it was found, whereas
    // the found IBAN in the other row is given without spaces.
    const QString validIban = QStringLiteral("DE89 3704 0044 0532 0130 00");
    // 14:12 is not noon, so a click that kept the found time would fail the date row.
    ZRFoundDate date(QDateTime(QDate(2024, 5, 17), QTime(14, 12)));
    const struct {
        const char* label;
        std::shared_ptr<ZRFoundElement> value;
        bool written;
        std::function<void(DocumentSchema&)> check;
    } cases[] = {
        { "amount sets the gross", amount("42.50"), true,
            [](DocumentSchema& d) { EXPECT_EQ(d.gross(), dec("42.50")); } },
        { "date sets the day", std::make_shared<ZRFoundDate>(date), true,
            // The day is stored at its noon.
            [](DocumentSchema& d) { EXPECT_EQ(d.date(), QDateTime(QDate(2024, 5, 17), QTime(12, 0))); } },
        { "IBAN sets the IBAN", std::make_shared<ZRFoundIBAN>(QStringLiteral("DE89370400440532013000")), true,
            [](DocumentSchema& d) { EXPECT_EQ(d.iban(), QStringLiteral("DE89370400440532013000")); } },
        { "identifier sets the title", std::make_shared<ZRFoundIdentifier>(QStringLiteral("INV-7")), true,
            [](DocumentSchema& d) { EXPECT_EQ(d.title(), QStringLiteral("INV-7")); } },
        { "plain valid IBAN sets the IBAN", std::make_shared<ZRFoundElement>(validIban), true,
            [validIban](DocumentSchema& d) { EXPECT_EQ(d.iban(), validIban); } },
        { "plain text that is no IBAN writes nothing", std::make_shared<ZRFoundElement>(QStringLiteral("Hello")), false,
            [](DocumentSchema& d) { EXPECT_TRUE(d.iban().isEmpty()); } },
        { "plain text with a wrong check sum writes nothing",
            std::make_shared<ZRFoundElement>(QStringLiteral("DE88370400440532013000")), false,
            [](DocumentSchema& d) { EXPECT_TRUE(d.iban().isEmpty()); } },
        { "a term writes nothing", std::make_shared<ZRFoundTerm>(QStringLiteral("Total")), false,
            [](DocumentSchema& d) { EXPECT_TRUE(d.title().isEmpty()); } },
    };
    int row = 0;
    for (const auto& c : cases) {
        // The row number makes the uid unique: fresh0, fresh1 and so on.
        DocumentSchema* fresh = document(QStringLiteral("fresh%1").arg(row++), at(2024, 1, 2));
        EXPECT_EQ(pdfApplyClick(*fresh, *c.value, {}, { 7, 19 }), c.written) << c.label;
        c.check(*fresh);
        // Deleting and saving after each row keeps its record out of the next one.
        moc->deleteObject(fresh);
        save();
    }
}

// The rate follows from the tax and the net: 19 / (119 - 19) is 19 %, which is listed, so one line
// is written. With a gross of 120 it is 19 / 101, about 18.8 %, so only the total is set. A gross
// equal to the tax leaves a net of zero and therefore no rate.
TEST_F(DetailValuesTest, ATaxClickSetsOneLineAtAListedRateOrOnlyTheTotal)
{
    // Rounding lets 119.01 match: 19 / 100.01 is about 18.998 %, which counts as 19. In add mode
    // the present 16.00 and the clicked 3.00 make 19.00 before the rate is worked out; without it,
    // 3 / 116 is about 2.6 % and no line results.
    const struct {
        const char* label;
        std::optional<Decimal> gross, presentTax;
        const char* clicked;
        bool add;
        QList<double> rates;
        QList<TaxDetail> lines;
        const char* tax;
    } cases[] = {
        { "119 holds 19 at 19 %", dec("119.00"), std::nullopt, "19.00", false, { 7, 19 }, { { 19, dec("19.00") } },
            "19.00" },
        { "120 holds 19 at 18.8 %, not listed", dec("120.00"), std::nullopt, "19.00", false, { 7, 19 }, {}, "19.00" },
        { "without add mode the present tax is ignored", dec("119.00"), dec("16.00"), "3.00", false, { 7, 19 }, {},
            "3.00" },
        { "add mode: 16 + 3 at 119 is 19 %", dec("119.00"), dec("16.00"), "3.00", true, { 7, 19 },
            { { 19, dec("19.00") } }, "19.00" },
        { "no gross: only the total", std::nullopt, std::nullopt, "5.00", false, { 7, 19 }, {}, "5.00" },
        { "the rate is compared as a number after rounding", dec("119.01"), std::nullopt, "19.00", false, { 19 },
            { { 19, dec("19.00") } }, "19.00" },
        { "a fractional library rate", dec("105.50"), std::nullopt, "5.50", false, { 5.5, 19 },
            { { 5.5, dec("5.50") } }, "5.50" },
        { "no rates in the library", dec("119.00"), std::nullopt, "19.00", false, {}, {}, "19.00" },
        { "gross equal to the tax (no net)", dec("19.00"), std::nullopt, "19.00", false, { 19 }, {}, "19.00" },
    };
    int row = 0;
    for (const auto& c : cases) {
        DocumentSchema* d = document(QStringLiteral("t%1").arg(row++), at(2024, 1, 2));
        d->setGross(c.gross);
        // An old line that every tax click replaces.
        qvSetTaxDetailWithPercent(*d, 7, dec("1.00"));
        // Set after the old line, so the total before the click is the row's own value, whatever
        // writing that line did to it.
        d->setTax(c.presentTax);
        pdfApplyTaxClick(*d, dec(c.clicked), c.add, c.rates);
        // The old 7 % line must be gone even in the rows that expect no line, while the total
        // below is set in every row.
        EXPECT_EQ(qvTaxDetailsList(*d), c.lines) << c.label;
        EXPECT_EQ(d->tax(), dec(c.tax)) << c.label;
        moc->deleteObject(d);
        save();
    }
}

// The same click without tax mode would write 19.00 to the gross. Here the gross must stay at
// 119.00, since the rate is derived from it: 19 / 100 gives the 19 % line.
TEST_F(DetailValuesTest, ATaxModeClickOnAnAmountGoesThroughTheTaxSteps)
{
    doc->setGross(dec("119.00"));
    EXPECT_TRUE(pdfApplyClick(*doc, *amount("19.00"), { true, false, {} }, { 7, 19 }));
    EXPECT_EQ(doc->gross(), dec("119.00"));
    EXPECT_EQ(qvTaxDetailsList(*doc), (QList<TaxDetail> { { 19, dec("19.00") } }));
}

// Two fields are cleared, the asset and its original, and a single undo has to bring both back.
TEST_F(DetailValuesTest, RemovingThePdfIsOneUndoableStep)
{
    const QString asset = QStringLiteral("asset:///client/1/scan.pdf?t=application/pdf");
    const QString original = QStringLiteral("asset:///client/2/scan.jpg?t=image/jpeg");
    setQvAsset(*doc, asset);
    setQvAssetOriginal(*doc, original);
    save();
    // Drops the undo actions of the set-up, so whatever can be undone below comes from the removal
    // itself.
    moc->undoManager()->removeAllActions();

    pdfRemoveDocumentPDF(*doc);
    EXPECT_TRUE(qvAsset(*doc).isEmpty());
    EXPECT_TRUE(qvAssetOriginal(*doc).isEmpty());
    ASSERT_TRUE(moc->undoManager()->canUndo());
    EXPECT_EQ(moc->undoManager()->undoActionName(), QStringLiteral("Remove PDF document"));

    moc->undoManager()->undo();
    EXPECT_EQ(qvAsset(*doc), asset);
    EXPECT_EQ(qvAssetOriginal(*doc), original);
    moc->undoManager()->redo();
    EXPECT_TRUE(qvAsset(*doc).isEmpty());
}

} // namespace
