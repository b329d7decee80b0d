/*
 * Drives the settings sections as a user would, by typing, clicking and choosing from menus, and
 * checks what reaches the settings record behind them. The fixture opens a library and takes its
 * shared record; the views under test are built over that one record, so an edit in a view can be
 * read back there, and a write to the record shows in the views. User edits reach the record at
 * once, while writes made directly to the record are followed by process() before the views are
 * checked. Templates are compared in decoded form, as lists of literals and tokens, not as stored
 * text.
 */
#include <gtest/gtest.h>

#include "event_wait.h"
#include "import/import_fixture.h"
#include "test_pictures.h"

#include "model/settings_schema.h"
#include "settings/default_templates.h"
#include "settings/template_storage.h"
#include "ui/settings/reference_settings_view.h"
#include "ui/settings/tax_rates_settings_view.h"
#include "ui/settings/templates_settings_view.h"
#include "ui/settings/token_settings_field.h"
#include "ui/toolkit/localize.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// The shared settings record of an open library, with the sections over it.
class SettingsSectionTest : public ::testing::Test {
protected:
    // A failed check here is fatal, so the test body does not run without a record.
    void SetUp() override
    {
        shared = SettingsSchema::qvSingletonWithMoc(open.library.moc());
        ASSERT_TRUE(shared);
    }
    /// Lets the context report its pending changes, as its event loop does after edits.
    void process() { open.library.moc()->processPendingChanges(); }
    // Text that cannot be decoded becomes an empty template, so a comparison with a non-empty
    // expected template fails instead of throwing.
    static ZRTemplate stored(const QString& text) { return zrTemplateFromStoredText(text).value_or(ZRTemplate()); }
    /// Chooses the option `id` from the menu of the element at `index`, as a click on its item does.
    static void choose(ZRTokenSettingsField* field, int index, const QString& id)
    {
        std::unique_ptr<QMenu> menu(field->optionMenu(index));
        ASSERT_TRUE(menu);
        for (QAction* item : menu->actions())
            if (item->data().toString() == id)
                return item->trigger();
        FAIL() << "no option " << id.toStdString();
    }

    // The record belongs to the library's context, so the library has to stay open as long as the
    // pointer below is used.
    OpenLibrary open;
    SettingsSchema* shared = nullptr;
};

class TaxRatesSectionTest : public SettingsSectionTest {
protected:
    // The German locale is set before a test builds its view, because the typed rates and the chip
    // texts use a decimal comma. Emptying the list makes the expected chips independent of the
    // rates a new library starts with.
    void SetUp() override
    {
        SettingsSectionTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        shared->setQvTaxRates({});
    }
    // The default locale holds for the whole process, so it is put back for the tests that run
    // afterwards.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    // Replaces the whole text instead of typing into the field, because a rejected entry stays
    // there and would otherwise be joined with the next one.
    static void enter(ZRTaxRatesSettingsView& view, const QString& text)
    {
        view.newTaxRateField()->setText(text);
        QTest::keyClick(view.newTaxRateField(), Qt::Key_Return);
    }
};

TEST_F(TaxRatesSectionTest, TypedRatesBecomeChipsInOrderOnce)
{
    ZRTaxRatesSettingsView view(shared);
    // The rows build on each other: each one starts with the chips the row before it left. "19"
    // after "19%" is a duplicate, so it clears the field but adds no chip. 0, 150 and "abc" are
    // refused, which leaves both the chips and the typed text in place.
    const struct {
        const char* typed;
        QStringList chips;
        bool cleared;
    } cases[] = {
        { "7,5", { QStringLiteral("7,5\u2009%") }, true },
        { "19%", { QStringLiteral("7,5\u2009%"), QStringLiteral("19\u2009%") }, true },
        { "19", { QStringLiteral("7,5\u2009%"), QStringLiteral("19\u2009%") }, true },
        { "0", { QStringLiteral("7,5\u2009%"), QStringLiteral("19\u2009%") }, false },
        { "150", { QStringLiteral("7,5\u2009%"), QStringLiteral("19\u2009%") }, false },
        { "abc", { QStringLiteral("7,5\u2009%"), QStringLiteral("19\u2009%") }, false },
    };
    for (const auto& c : cases) {
        enter(view, QString::fromUtf8(c.typed));
        EXPECT_EQ(view.chipTexts(), c.chips) << c.typed;
        EXPECT_EQ(view.newTaxRateField()->text().isEmpty(), c.cleared) << c.typed;
    }
    // The keys are ordered as strings, so "19" comes before "7.5" although the chips show 7,5
    // first. Keys and numbers are written with a point, whatever the locale.
    EXPECT_EQ(shared->sTaxRatesJson(), QByteArray(R"({"19":{"rate":19},"7.5":{"rate":7.5}})"));
    EXPECT_TRUE(open.library.moc()->hasChanges()) << "set on the record, stored by the library's next save";

    // Another machine's list shows as it arrives, ascending whatever the order of the JSON.
    {
        // The scope covers just the write and has ended before the pending changes are processed.
        RemoteOriginScope remote(*open.library.moc());
        shared->setSTaxRatesJson(QByteArray(R"({"19":{"rate":19},"5.5":{"rate":5.5},"7":{"rate":7}})"));
    }
    process();
    EXPECT_EQ(view.chipTexts(),
        (QStringList { QStringLiteral("5,5\u2009%"), QStringLiteral("7\u2009%"), QStringLiteral("19\u2009%") }));
}

TEST_F(TaxRatesSectionTest, RemovingTheLastRateLeavesAnEmptyObject)
{
    shared->setQvTaxRates({ { QStringLiteral("19"), { 19 } }, { QStringLiteral("7"), { 7 } } });
    ZRTaxRatesSettingsView view(shared);
    view.show();
    // The remove buttons are looked up again in each round, since a pointer kept from before a
    // removal may belong to a chip that is gone. The wait gives the view time to drop the chip
    // before the buttons are counted again.
    for (int left = 2; left > 0; --left) {
        const auto buttons = view.findChildren<QToolButton*>(QStringLiteral("taxRateChipRemove"));
        ASSERT_EQ(buttons.size(), left);
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return view.chipTexts().size() == left - 1; }));
    }
    EXPECT_EQ(shared->sTaxRatesJson(), QByteArray("{}"));
}

// Text that does not decode has to survive byte for byte, because writing a list built from it
// would lose whatever it held. The add and remove methods are called directly here: the disabled
// field takes no keys, and the methods must refuse by themselves.
TEST_F(TaxRatesSectionTest, AnUnreadableListIsNeitherAddedToNorRemovedFrom)
{
    shared->setSTaxRatesJson(QByteArray("{\"19\": broken"));
    ZRTaxRatesSettingsView view(shared);
    EXPECT_FALSE(view.undecodableNote()->isHidden());
    EXPECT_FALSE(view.newTaxRateField()->isEnabled());
    view.newTaxRateField()->setText(QStringLiteral("7"));
    view.addTaxRate();
    view.removeTaxRate(QStringLiteral("19"));
    EXPECT_EQ(shared->sTaxRatesJson(), QByteArray("{\"19\": broken"));

    // Setting a whole new list is still possible and replaces the broken text. The view notices it
    // once the changes are processed.
    shared->setQvTaxRates({});
    process();
    EXPECT_TRUE(view.undecodableNote()->isHidden()) << "a readable list again";
    EXPECT_TRUE(view.newTaxRateField()->isEnabled());
}

// A sign and leading zeros are accepted, but blanks around the number are not trimmed. The largest
// value is 2^63 - 1; one more gives 0 and is not held at the maximum.
TEST(ReferenceCounterText, IsASigned64BitDecimalElseZero)
{
    const struct {
        const char* text;
        qint64 counter;
    } cases[] = {
        { "007", 7 },
        { "+12", 12 },
        { "-5", -5 },
        { "9223372036854775807", 9223372036854775807LL },
        { "9223372036854775808", 0 },
        { "", 0 },
        { "a", 0 },
        { " 5", 0 },
        { "5 ", 0 },
        { "1e3", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zrReferenceCounterFromText(QString::fromLatin1(c.text)), c.counter) << c.text;
}

TEST_F(SettingsSectionTest, TheReferenceSectionNumbersWithTheCounterAndItsTemplate)
{
    ZRReferenceSettingsView view(shared);
    view.show();
    // Starts from the default template, whose element 0 is the counter token that the option below
    // is chosen for.
    view.doReset();
    QLineEdit* counter = view.counterField();
    counter->setFocus();
    // Selecting everything first lets the typed digits replace the old number instead of extending
    // it.
    counter->selectAll();
    QTest::keyClicks(counter, QStringLiteral("41"));
    EXPECT_EQ(shared->sReferenceCounter(), 41);
    // Option "5" pads the counter to five digits, so 41 becomes 00041.
    choose(view.templateField(), 0, QStringLiteral("5"));
    EXPECT_EQ(
        zrReferenceNumber(shared->sTemplateReference(), shared->sReferenceCounter(), QDateTime::currentDateTime()),
        QStringLiteral("00041"));
    EXPECT_EQ(view.preview()->text(), QStringLiteral("00041"));

    // The text typed is read at once and shown as read when editing ends.
    counter->selectAll();
    QTest::keyClicks(counter, QStringLiteral("007"));
    EXPECT_EQ(shared->sReferenceCounter(), 7);
    // Until this signal the field keeps the text as typed: the record already holds 7 while the
    // field still reads "007". Emitting it by hand ends the editing without a change of focus.
    Q_EMIT counter->editingFinished();
    EXPECT_EQ(counter->text(), QStringLiteral("7"));
    counter->selectAll();
    QTest::keyClicks(counter, QStringLiteral("x"));
    EXPECT_EQ(shared->sReferenceCounter(), 0);

    // The reset puts back the bare counter and leaves the counter.
    shared->setSReferenceCounter(9);
    // Replaces the counter token by a date, so that the reset has something to undo. The signal
    // after it stands in for the user's edit.
    view.templateField()->setValue(
        { ZRToken::make(ZRTokenKind::Date, QStringLiteral("Current Date"), QStringLiteral("today")) });
    Q_EMIT view.templateField()->edited();
    QTest::mouseClick(view.resetButton(), Qt::LeftButton);
    EXPECT_TRUE(zrTemplatesEqual(stored(shared->sTemplateReference()), stored(defaultTemplateReference())));
    EXPECT_TRUE(zrTemplatesEqual(view.templateField()->value(), stored(defaultTemplateReference())));
    EXPECT_EQ(shared->sReferenceCounter(), 9);
    EXPECT_EQ(view.palette()->value().size(), 2);
}

// Resets the templates one after another and checks all of them after each reset. After reset 0
// only template 0 has its default and the others still read "custom"; after the last one all have
// their defaults. The record and the field are both checked, since either could be changed without
// the other.
TEST_F(SettingsSectionTest, EachTemplateResetRestoresOnlyItsOwnDefault)
{
    ZRTemplatesSettingsView view(shared);
    const QString custom = QvTemplateTokenTransformer::reverseTransformedValue(ZRTemplate { QStringLiteral("custom") });
    for (int i = 0; i < ZRTemplatesSettingsView::Count; ++i)
        shared->setValue(ZRTemplatesSettingsView::attributeOf(ZRTemplatesSettingsView::Template(i)), custom);
    // The custom texts were written to the record directly, so the fields show them only after
    // this.
    process();
    for (int i = 0; i < ZRTemplatesSettingsView::Count; ++i) {
        const auto which = ZRTemplatesSettingsView::Template(i);
        QTest::mouseClick(view.resetButton(which), Qt::LeftButton);
        for (int j = 0; j < ZRTemplatesSettingsView::Count; ++j) {
            const auto other = ZRTemplatesSettingsView::Template(j);
            const ZRTemplate expected
                = j <= i ? stored(ZRTemplatesSettingsView::defaultOf(other)) : ZRTemplate { QStringLiteral("custom") };
            EXPECT_TRUE(
                zrTemplatesEqual(stored(shared->textValue(ZRTemplatesSettingsView::attributeOf(other))), expected))
                << "after reset " << i << ", template " << j;
            EXPECT_TRUE(zrTemplatesEqual(view.field(other)->value(), expected)) << i << " " << j;
        }
    }
    EXPECT_EQ(view.palette()->value().size(), 25);
}

TEST_F(SettingsSectionTest, EditsAndOptionChoicesWriteTheTemplate)
{
    ZRTemplatesSettingsView view(shared);
    view.reset(ZRTemplatesSettingsView::Export);
    ZRTokenSettingsField* field = view.field(ZRTemplatesSettingsView::Export);
    const QString attribute = ZRTemplatesSettingsView::attributeOf(ZRTemplatesSettingsView::Export);

    choose(field, 2, QStringLiteral("year"));
    const ZRTemplate chosen = stored(shared->textValue(attribute));
    ASSERT_EQ(chosen.size(), 7);
    EXPECT_EQ(std::get<ZRTokenPtr>(chosen[2])->option(), QStringLiteral("year"));

    // The same choice again writes the template again.
    shared->setPrimitiveValue(attribute, QStringLiteral("replaced"));
    choose(field, 2, QStringLiteral("year"));
    EXPECT_TRUE(zrTemplatesEqual(stored(shared->textValue(attribute)), chosen));

    // The template ends in a token, so text typed at the end becomes an eighth element of its own.
    // Its comma does not split it.
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, QStringLiteral(", 1"));
    const ZRTemplate typed = stored(shared->textValue(attribute));
    ASSERT_EQ(typed.size(), 8);
    EXPECT_EQ(std::get<QString>(typed[7]), QStringLiteral(", 1"));
}

TEST_F(SettingsSectionTest, ChangesFromAnotherMachineShowWithoutReopening)
{
    ZRTemplatesSettingsView templates(shared);
    ZRReferenceSettingsView reference(shared);
    const ZRTemplate reason { QStringLiteral("Invoice "),
        ZRToken::make(ZRTokenKind::Plain, QStringLiteral("Reference"), QStringLiteral("name")) };
    {
        // One round of processing delivers both changes. The counter also reaches the other
        // section: its preview fills the reference token with 123.
        RemoteOriginScope remote(*open.library.moc());
        shared->setSTemplateBankReason(QvTemplateTokenTransformer::reverseTransformedValue(reason));
        shared->setSReferenceCounter(123);
    }
    process();
    EXPECT_TRUE(zrTemplatesEqual(templates.field(ZRTemplatesSettingsView::BankReason)->value(), reason));
    EXPECT_EQ(templates.preview(ZRTemplatesSettingsView::BankReason)->text(), QStringLiteral("Invoice 123"));
    EXPECT_EQ(reference.counterField()->text(), QStringLiteral("123"));
}

// Pictures of the sections with their token fields, kept by the virtual-display run.
TEST_F(SettingsSectionTest, PicturesOfTheTokenSections)
{
    // The picture shows localized texts, so a string table that does not load ends the test here.
    ASSERT_TRUE(zrLoadStringTable());
    shared->setQvTaxRates({ { QStringLiteral("19"), { 19 } }, { QStringLiteral("7"), { 7 } } });
    shared->setSTemplateReference(defaultTemplateReference());
    shared->setSReferenceCounter(41);
    // The layouts hand the boxes and sections over to this window, which deletes them at the end.
    // This is also why findChild() can reach the templates section further down.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    const std::pair<const char*, QWidget*> sections[] = {
        { "Tax rates", new ZRTaxRatesSettingsView(shared) },
        { "Reference numbers", new ZRReferenceSettingsView(shared) },
        { "Templates", new ZRTemplatesSettingsView(shared) },
    };
    for (const auto& [title, section] : sections) {
        auto* box = new QGroupBox(QString::fromLatin1(title));
        (new QVBoxLayout(box))->addWidget(section);
        column->addWidget(box);
    }
    auto* templates = window.findChild<ZRTemplatesSettingsView*>();
    for (int i = 0; i < ZRTemplatesSettingsView::Count; ++i)
        templates->reset(ZRTemplatesSettingsView::Template(i));
    choose(templates->field(ZRTemplatesSettingsView::Export), 2, QStringLiteral("year"));
    window.resize(600, window.sizeHint().height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    // A fatal failure inside the helper would end only the helper; the macro makes it end this
    // test as well.
    ASSERT_NO_FATAL_FAILURE(keepTestPicture(window.grab().toImage(), QStringLiteral("token_sections.png")));
    EXPECT_LE(templates->field(ZRTemplatesSettingsView::Export)->width(), 600);
}

} // namespace
