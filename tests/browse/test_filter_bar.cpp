/*
 * Tests the filter bar above a document list: what its five menus offer, which documents a choice
 * selects, and how the choices join into one predicate. updateFilters() comes first, as it builds
 * the menus for a tree node and a given time and clears earlier choices; choose() then picks an
 * item by its index, and predicate() joins the choices of the visible buttons. The fixture's few
 * records are made so that menu entries and results can be listed by hand. A last test covers the
 * layout arithmetic, which needs no data.
 */
#include "browse_fixture.h"

#include "browse/filter_bar.h"
#include "browse/period_predicates.h"
#include "browse/tree_object.h"
#include "model/date_period_names.h"
#include "model/document_tags.h"

namespace {

using Button = ZRFilterBar::Button;

const QString kTriangle = QStringLiteral(" \u25BE");

class FilterBar : public BrowseTest {
protected:
    // Besides records that belong in the menus, there is one of each kind that must stay out: k3
    // is archived, k4 has no title and c3 is deleted. The mix of upper and lower case shows that
    // the menus sort without regard to case: "office" comes before "Travel", where plain character
    // order would reverse them.
    void SetUp() override
    {
        BrowseTest::SetUp();
        record<CategorySchema>("k1", "office");
        record<CategorySchema>("k2", "Travel");
        record<CategorySchema>("k3", "Archive")->setArchived(true);
        record<CategorySchema>("k4", "")->setTitle(QString());
        record<ContactSchema>("c1", "Zeta GmbH");
        record<ContactSchema>("c2", "acme");
        record<ContactSchema>("c3", "Gone")->setDeleted_(true);
        record<TagSchema>("t1", "work");
        record<TagSchema>("t2", "Home");

        DocumentSchema* d = document("d1", at(2024, 3, 31, 9));
        d->setCategory("k1");
        d->setContact("c1");
        d->setStar(true);
        d->setConfirmed(true);
        qvTagsSetByUID(*d, { "t1" });
        // One minute before midnight, so it still counts as yesterday and not as today.
        d = document("d2", at(2024, 3, 30, 23, 59));
        d->setCategory("k2");
        d->setCredit(true);
        d->setPaymentDate(at(2024, 1, 15));
        qvTagsSetByUID(*d, { "t1", "t2" });
        // Has both a doctype and a payment date. It is expected under neither "Paid" nor "Not
        // Paid/filter", as the doctype takes a document out of both.
        d = document("d3", at(2023, 12, 1));
        d->setDoctype("dt1");
        d->setContact("c2");
        d->setPaymentDate(at(2024, 3, 1));
        d = document("d4", at(2022, 4, 1));
        // Gets no date here, and no period case below expects it.
        d = document("d5");
        save();
    }

    QStringList titles(const ZRFilterButtonState& b)
    {
        QStringList out;
        for (const ZRFilterMenuItem& item : b.menu())
            out.append(item.separator ? QStringLiteral("-") : item.title);
        return out;
    }
    // Separators are skipped, so a title cannot match one. A missing title is reported here and
    // returns -1, which choose() refuses, so the calling test fails without reading past the menu.
    int indexOf(const ZRFilterButtonState& b, const QString& title)
    {
        for (int i = 0; i < b.menu().size(); ++i)
            if (!b.menu()[i].separator && b.menu()[i].title == title)
                return i;
        ADD_FAILURE() << "no item " << title.toStdString();
        return -1;
    }

    // A fixed time keeps the menus the same on whatever day the tests run. The 31st is a hard case
    // for counting back months, since February has no such day.
    const QDateTime now = at(2024, 3, 31, 15, 30);
};

// The months run back from March 2024 across the turn of the year to December 2023, and the
// quarters from January 2024 to April 2023.
TEST_F(FilterBar, ThePeriodMenuForAFixedDate)
{
    // The setting is saved before the bar is made, and each value gets a new bar, so no menu from
    // the other round can remain.
    for (const bool payment : { false, true }) {
        shared->setSPaymentDateSignificant(payment);
        save();
        ZRFilterBar bar(moc.get());
        bar.updateFilters(nullptr, now);
        const ZRFilterButtonState& period = bar.button(Button::Period);
        const auto month = [](int y, int m) { return zrTitleForDate(at(y, m, 1), 1); };
        const auto quarter = [](int y, int m) { return zrTitleForDate(at(y, m, 1), 3); };
        EXPECT_EQ(titles(period),
            QStringList({ "All", "-", "Today", "Yesterday", "-", "30 days", "90 days", "12 months", "-", month(2024, 3),
                month(2024, 2), month(2024, 1), month(2023, 12), "-", quarter(2024, 1), quarter(2023, 10),
                quarter(2023, 7), quarter(2023, 4), "-", "2024", "2023", "2022" }));
        struct Case {
            int index;
            Predicate expected;
        };
        // Has a start but no end, so later dates match too. It names "date" in both rounds: the
        // payment setting changes the month, quarter and year items, not the day ranges.
        const auto since
            = [](const QDateTime& start) { return Predicate::compare("date", Predicate::Op::GreaterOrEqual, start); };
        // The indexes count separators, so "Today" is 2 and the first month 9. Counting back from
        // March 31 in a leap year, 30 days give March 1 and 90 days give January 1.
        const std::vector<Case> cases = {
            { 2, qvBetweenWithStart(at(2024, 3, 31), at(2024, 4, 1), false) },
            { 3, qvBetweenWithStart(at(2024, 3, 30), at(2024, 3, 31), false) },
            { 5, since(at(2024, 3, 1)) },
            { 6, since(at(2024, 1, 1)) },
            { 7, since(at(2023, 3, 31)) },
            { 9, predicateWithYearAndMonth(2024, 3, payment) },
            { 10, predicateWithYearAndMonth(2024, 2, payment) },
            { 11, predicateWithYearAndMonth(2024, 1, payment) },
            { 12, predicateWithYearAndMonth(2023, 12, payment) },
            { 14, predicateWithYearAndMonth(2024, 1, 3, payment) },
            { 15, predicateWithYearAndMonth(2023, 10, 3, payment) },
            { 16, predicateWithYearAndMonth(2023, 7, 3, payment) },
            { 17, predicateWithYearAndMonth(2023, 4, 3, payment) },
            { 19, predicateWithYear(2024, payment) },
            { 20, predicateWithYear(2023, payment) },
            { 21, predicateWithYear(2022, payment) },
        };
        for (const Case& c : cases) {
            ASSERT_TRUE(period.menu()[c.index].predicate) << c.index;
            // Comparing the text makes a failure show both conditions in readable form.
            EXPECT_EQ(period.menu()[c.index].predicate->toString(), c.expected.toString()) << c.index;
        }
    }
}

// The menus are checked first because the cases below find their items by title.
TEST_F(FilterBar, EachChoiceSelectsItsDocuments)
{
    ZRFilterBar bar(moc.get());
    bar.updateFilters(nullptr, now);
    EXPECT_EQ(titles(bar.button(Button::Category)), QStringList({ "All", "-", "office", "Travel" }));
    EXPECT_EQ(titles(bar.button(Button::Contact)), QStringList({ "All", "-", "acme", "Zeta GmbH" }));
    EXPECT_EQ(titles(bar.button(Button::Tag)), QStringList({ "All", "-", "Home", "work" }));
    EXPECT_EQ(titles(bar.button(Button::Features)),
        QStringList({ "All", "-", "filter.documents", "filter.credit", "filter.debit", "-", "Starred", "Not Starred",
            "-", "Paid", "Not Paid/filter", "-", "Confirmed", "Not Confirmed" }));
    struct Case {
        Button button;
        const char* title;
        QStringList rows;
    };
    // The first three kinds in the features menu split the documents without overlap: d3 has a
    // doctype, d2 is a credit, and d1, d4 and d5 are neither and so count as debit.
    const std::vector<Case> cases = {
        { Button::Period, "Today", { "d1" } },
        { Button::Period, "Yesterday", { "d2" } },
        { Button::Period, "12 months", { "d1", "d2", "d3" } },
        { Button::Period, "90 days", { "d1", "d2" } },
        { Button::Period, "2022", { "d4" } },
        { Button::Category, "office", { "d1" } },
        { Button::Contact, "acme", { "d3" } },
        { Button::Tag, "work", { "d1", "d2" } },
        { Button::Tag, "Home", { "d2" } },
        { Button::Features, "filter.documents", { "d3" } },
        { Button::Features, "filter.credit", { "d2" } },
        { Button::Features, "filter.debit", { "d1", "d4", "d5" } },
        { Button::Features, "Starred", { "d1" } },
        { Button::Features, "Not Starred", { "d2", "d3", "d4", "d5" } },
        { Button::Features, "Paid", { "d2" } },
        { Button::Features, "Not Paid/filter", { "d1", "d4", "d5" } },
        { Button::Features, "Confirmed", { "d1" } },
        { Button::Features, "Not Confirmed", { "d2", "d3", "d4", "d5" } },
    };
    for (const Case& c : cases) {
        // Clears the choice of the case before, which would otherwise narrow this one as well.
        bar.updateFilters(nullptr, now);
        ASSERT_TRUE(bar.choose(c.button, indexOf(bar.button(c.button), c.title))) << c.title;
        const std::optional<Predicate> p = bar.predicate();
        ASSERT_TRUE(p) << c.title;
        EXPECT_EQ(rows(*p), c.rows) << c.title;
    }
    // Two buttons narrow together.
    bar.updateFilters(nullptr, now);
    bar.choose(Button::Tag, indexOf(bar.button(Button::Tag), "work"));
    bar.choose(Button::Features, indexOf(bar.button(Button::Features), "filter.credit"));
    // "work" alone would give d1 and d2; the credit filter leaves d2.
    EXPECT_EQ(rows(*bar.predicate()), QStringList({ "d2" }));
}

// A journal, category, contact or tag node already filters by its own kind, so that button is
// hidden. A star node hides nothing, although the features menu has "Starred". Hidden buttons are
// reset like the others, so they too must be back at their captions.
TEST_F(FilterBar, ANodeHidesTheButtonOfItsOwnFilterAndResetsEveryButton)
{
    struct Case {
        const char* name;
        ZRTreeNodePtr node;
        std::vector<Button> hidden;
    };
    const std::vector<Case> cases = {
        { "no node", nullptr, {} },
        { "plain node", std::make_shared<ZRTreeObject>(), {} },
        { "journal", std::make_shared<ZRJournalTreeObject>(), { Button::Period } },
        { "category", std::make_shared<ZRCategoryTreeObject>(), { Button::Category } },
        { "contact", std::make_shared<ZRContactTreeObject>(), { Button::Contact } },
        { "tag", std::make_shared<ZRTagTreeObject>(), { Button::Tag } },
        { "star", std::make_shared<ZRStarTreeObject>(), {} },
    };
    ZRFilterBar bar(moc.get());
    std::vector<Button> changed;
    QObject::connect(&bar, &ZRFilterBar::choiceChanged, [&](Button b) { changed.push_back(b); });
    // In the order of the Button values, because the loop below uses one index for both.
    const QStringList captions { "Period", "Category", "Contact", "Tag", "Features" };
    for (const Case& c : cases) {
        // A choice from before goes with the node change.
        bar.choose(Button::Features, 6);
        // Drops any signal from choose(), so that what follows counts the signals of
        // updateFilters() alone: one per button, in button order, even where nothing was chosen.
        changed.clear();
        bar.updateFilters(c.node.get(), now);
        EXPECT_EQ(changed,
            (std::vector<Button> { Button::Period, Button::Category, Button::Contact, Button::Tag, Button::Features }))
            << c.name;
        for (int i = 0; i < ZRFilterBar::kButtonCount; ++i) {
            const ZRFilterButtonState& b = bar.button(Button(i));
            const bool hidden = std::find(c.hidden.begin(), c.hidden.end(), Button(i)) != c.hidden.end();
            EXPECT_EQ(b.isHidden(), hidden) << c.name << " " << i;
            EXPECT_EQ(b.title(), captions[i] + kTriangle) << c.name;
            EXPECT_FALSE(b.isOn()) << c.name;
            EXPECT_FALSE(b.representedObject()) << c.name;
        }
        EXPECT_FALSE(bar.predicate()) << c.name;
    }
}

TEST_F(FilterBar, ChoosingShowsTheChoiceAndHiddenButtonsCountForNothing)
{
    ZRFilterBar bar(moc.get());
    auto tag = std::make_shared<ZRTagTreeObject>();
    bar.updateFilters(tag.get(), now);
    // A reference to the bar's own state, so the checks after each choose() see the new title and
    // on state without asking again.
    const ZRFilterButtonState& features = bar.button(Button::Features);
    const int debit = indexOf(features, "filter.debit");
    ASSERT_TRUE(bar.choose(Button::Features, debit));
    EXPECT_TRUE(features.isOn());
    EXPECT_EQ(features.title(), "filter.debit" + kTriangle);
    const Predicate debitPredicate = *features.menu()[debit].predicate;
    // A single choice is still wrapped in all(), while the text on the next line shows no extra
    // brackets for it.
    EXPECT_EQ(bar.predicate(), Predicate::all({ debitPredicate }));
    EXPECT_EQ(bar.predicate()->toString(), QStringLiteral("(credit != TRUE AND doctype == nil)"));
    // The tag button is hidden on a tag node: its choice is kept but never counts.
    ASSERT_TRUE(bar.choose(Button::Tag, indexOf(bar.button(Button::Tag), "work")));
    // choose() returned true for the hidden button, yet the result is still the debit filter
    // alone.
    EXPECT_EQ(bar.predicate(), Predicate::all({ debitPredicate }));
    // Separators and missing items are no choice.
    for (const int index : { 1, -1, 99 })
        EXPECT_FALSE(bar.choose(Button::Features, index)) << index;
    // The refused indexes, a separator and two outside the menu, must also leave the earlier
    // choice in place.
    EXPECT_EQ(features.title(), "filter.debit" + kTriangle);
    // "All" turns the button off and shows its caption again.
    ASSERT_TRUE(bar.choose(Button::Features, 0));
    EXPECT_FALSE(features.isOn());
    EXPECT_EQ(features.title(), "Features" + kTriangle);
    EXPECT_FALSE(bar.predicate());
}

// An edge is the previous edge plus that control's width plus 6, rounded to a whole number: 80.3 +
// 6 = 86.3 gives 86, and 0.5 + 6 = 6.5 gives 7. A control without a width gets no edge and takes
// no gap, so the third control in the first case sits at 86 and not 92.
TEST(FilterBarLayout, ControlsFollowEachOtherSixPointsApartOnWholePoints)
{
    using Widths = QList<std::optional<double>>;
    struct Case {
        Widths widths;
        Widths edges;
    };
    const std::vector<Case> cases = {
        { { 80.3, std::nullopt, 59.5 }, { 0.0, std::nullopt, 86.0 } },
        { { 0.5, 10.0, 1.4 }, { 0.0, 7.0, 23.0 } },
        { { std::nullopt }, { std::nullopt } },
        { {}, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZRFilterBar::layoutEdges(c.widths), c.edges);
}

} // namespace
