/*
 * Tests the journal section of the tree: its financial years, the periods below them and the
 * predicate that selects each node's documents. A test stores the start of the year and the period
 * length in the shared settings, saves documents with chosen dates, builds the tree and compares
 * uids, titles and predicates. Settings and documents must be saved before the build. Further
 * tests cover building on another thread, building without loading documents, and the helpers for
 * day numbers and period names.
 */
#include "browse_fixture.h"

#include "browse/period_predicates.h"
#include "browse/tree_factory.h"
#include "model/date_period_names.h"
#include "zimkit/date.h"
#include "zimkit/string.h"

#include <QLocale>
#include <QSet>

#include <thread>

namespace {

// Connects a tree factory to the fixture's context and gives it English period names. The same
// factory can build several trees in one test, after settings or documents have changed.
class JournalTest : public BrowseTest {
protected:
    void SetUp() override
    {
        BrowseTest::SetUp();
        // Fixed because titles and week numbers follow the locale, and the expected ones are those
        // of the United States.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        factory.setContext(moc.get());
        factory.setDatePeriodNames(zrDatePeriodNames(QLocale(QLocale::English, QLocale::UnitedStates)));
    }
    // The default locale belongs to the whole process, so it is set back for the tests that
    // follow.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // Sets the first day of the financial year and the period length: a number of months, or 52
    // for weeks. It saves at once, so a call to journal() afterwards sees the new values.
    void yearFrom(int month, int day, int period)
    {
        shared->setSFinancialYearMonth(month);
        shared->setSFinancialYearDay(day);
        shared->setSJournalViewPerYear(period);
        save();
    }
    // Builds the whole tree anew on each call and picks out the journal, so the result reflects
    // the latest save. Without a journal it records a failure and returns null.
    ZRTreeNodePtr journal()
    {
        for (const ZRTreeNodePtr& n : factory.generateContent())
            if (n->uid() == QLatin1String("journal"))
                return n;
        ADD_FAILURE() << "no journal section";
        return nullptr;
    }
    // Keeps the order of the nodes, so comparing the lists also checks the sorting.
    static QStringList uids(const ZRTreeNodeList& nodes)
    {
        QStringList out;
        for (const ZRTreeNodePtr& n : nodes)
            out.append(n->uid());
        return out;
    }
    static QStringList titles(const ZRTreeNodeList& nodes)
    {
        QStringList out;
        for (const ZRTreeNodePtr& n : nodes)
            out.append(n->title());
        return out;
    }
    // The predicate of a journal node is the active filter AND [start, end) on the date key.
    static Predicate range(const QDateTime& start, const QDateTime& end, bool paymentDate = false)
    {
        return andPredicate(ZRTreeFactory::activePredicate(), qvBetweenWithStart(start, end, paymentDate));
    }

    ZRTreeFactory factory;
};

TEST_F(JournalTest, FinancialYearFromFirstOfJulyInMonths)
{
    yearFrom(7, 1, 1);
    // The two documents lie on either side of the year's start: 30 June still belongs to 2023, and
    // midnight on 1 July is the first moment of 2024.
    document("june", at(2024, 6, 30, 12));
    document("july", at(2024, 7, 1));
    save();
    const ZRTreeNodePtr section = journal();
    ASSERT_TRUE(section);
    EXPECT_TRUE(section->isSourceGroup());
    // Years are listed with the newest first.
    EXPECT_EQ(uids(section->children()), (QStringList { "journal/2024", "journal/2023" }))
        << "no-date needs a document";
    const ZRTreeNodePtr y2024 = section->children()[0];
    EXPECT_EQ(y2024->title(), QStringLiteral("2024 / 25"));
    EXPECT_EQ(section->children()[1]->title(), QStringLiteral("2023 / 24"));
    EXPECT_EQ(y2024->predicate(), std::optional<Predicate>(range(at(2024, 7, 1), at(2025, 7, 1))));
    EXPECT_EQ(y2024->imageName(), QStringLiteral("FolderTemplate"));
    // The last part of a month's uid is its calendar number, not its position, so the year from
    // July begins with 7 and ends with 6.
    EXPECT_EQ(uids(y2024->children()),
        (QStringList { "journal/2024/7", "journal/2024/8", "journal/2024/9", "journal/2024/10", "journal/2024/11",
            "journal/2024/12", "journal/2024/1", "journal/2024/2", "journal/2024/3", "journal/2024/4", "journal/2024/5",
            "journal/2024/6" }));
    EXPECT_EQ(y2024->children()[0]->title(), QStringLiteral("July"));
    EXPECT_EQ(y2024->children()[11]->title(), QStringLiteral("June"));
    // Index 6 is January. Its uid carries 2024, the year in which the financial year began, but
    // its range lies in 2025.
    EXPECT_EQ(y2024->children()[6]->predicate(), std::optional<Predicate>(range(at(2025, 1, 1), at(2025, 2, 1))));
    // Runs the predicates against the store as well, which proves that the two neighbouring years
    // share no document.
    EXPECT_EQ(rows(*y2024->predicate()), QStringList { "july" });
    EXPECT_EQ(rows(*section->children()[1]->predicate()), QStringList { "june" });
    for (const ZRTreeNodePtr& n : y2024->children()) {
        EXPECT_TRUE(dynamic_cast<ZRJournalTreeObject*>(n.get()));
        EXPECT_EQ(n->sorting().size(), 1);
        EXPECT_FALSE(n->badgePredicate()) << "ShowUnconfirmed is off";
    }
}

TEST_F(JournalTest, PeriodLengthsAndStarts)
{
    // One document in May 2024 falls into financial year 2024 for all the start days below, so
    // each case has exactly one year node.
    document("d", at(2024, 5, 20));
    save();
    struct Case {
        const char* name;
        int month, day, period;
        QString yearTitle;
        QStringList periodTitles;
        QStringList periodUids;
    };
    const QStringList months { "January", "February", "March", "April", "May", "June", "July", "August", "September",
        "October", "November", "December" };
    QStringList monthUids;
    for (int m = 1; m <= 12; ++m)
        monthUids.append(QStringLiteral("journal/2024/%1").arg(m));
    // Lengths of 3, 4 and 6 months number their periods by position, and the other lengths here
    // fall back to months numbered by the calendar. When a period runs across two named ones, the
    // title joins both: the quarter from 15 March to 15 June is "1st quarter / 2nd quarter", and
    // the last one wraps round to the 1st. A year that reaches into the next one shows both, as in
    // "2024 / 25".
    const std::vector<Case> cases = {
        { "1 January in months", 1, 1, 1, "2024", months, monthUids },
        { "a period of 12 builds months", 1, 1, 12, "2024", months, monthUids },
        { "a period of 2 builds months", 1, 1, 2, "2024", months, monthUids },
        { "quarters", 1, 1, 3, "2024", { "1st quarter", "2nd quarter", "3rd quarter", "4th quarter" },
            { "journal/2024/1", "journal/2024/2", "journal/2024/3", "journal/2024/4" } },
        { "trimesters", 1, 1, 4, "2024", { "1st trimester", "2nd trimester", "3rd trimester" },
            { "journal/2024/1", "journal/2024/2", "journal/2024/3" } },
        { "semesters", 1, 1, 6, "2024", { "1st semester", "2nd semester" }, { "journal/2024/1", "journal/2024/2" } },
        { "quarters from 15 March", 3, 15, 3, "2024 / 25",
            { "1st quarter / 2nd quarter", "2nd quarter / 3rd quarter", "3rd quarter / 4th quarter",
                "4th quarter / 1st quarter" },
            { "journal/2024/1", "journal/2024/2", "journal/2024/3", "journal/2024/4" } },
        { "months from 2 January", 1, 2, 1, "2024 / 25",
            { "January / February", "February / March", "March / April", "April / May", "May / June", "June / July",
                "July / August", "August / September", "September / October", "October / November",
                "November / December", "December / January" },
            monthUids },
    };
    for (const Case& c : cases) {
        yearFrom(c.month, c.day, c.period);
        const ZRTreeNodePtr section = journal();
        ASSERT_TRUE(section);
        // Stops the test here if the count is wrong, since the next line takes the first element.
        ASSERT_EQ(section->children().size(), 1) << c.name;
        const ZRTreeNodePtr year = section->children()[0];
        EXPECT_EQ(year->title(), c.yearTitle) << c.name;
        EXPECT_EQ(titles(year->children()), c.periodTitles) << c.name;
        EXPECT_EQ(uids(year->children()), c.periodUids) << c.name;
    }

    // Titles alone do not show where a quarter ends, so this checks the borders: each range begins
    // on the 15th where the one before ended, and the last reaches into March 2025.
    yearFrom(3, 15, 3);
    const ZRTreeNodePtr year = journal()->children()[0];
    const std::vector<std::pair<QDateTime, QDateTime>> quarters
        = { { at(2024, 3, 15), at(2024, 6, 15) }, { at(2024, 6, 15), at(2024, 9, 15) },
              { at(2024, 9, 15), at(2024, 12, 15) }, { at(2024, 12, 15), at(2025, 3, 15) } };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(year->children()[i]->predicate(),
            std::optional<Predicate>(range(quarters[size_t(i)].first, quarters[size_t(i)].second)))
            << "quarter " << i;
}

// 2024 from 1 January runs in 53 seven-day steps, the last from 30 December 2024 to 6 January 2025;
// the locale's calendar numbers that last week 1 again, and its node still has a uid of its own.
TEST_F(JournalTest, WeeksOfTwentyTwentyFour)
{
    // Supplies the pattern for week titles, so that the number in them can be checked.
    lcAddStrings({ { QStringLiteral("o.journalWeek"), QStringLiteral("Week %@") } });
    yearFrom(1, 1, 52);
    document("d", at(2024, 8, 8));
    save();
    const ZRTreeNodePtr section = journal();
    ASSERT_TRUE(section);
    const ZRTreeNodeList weeks = section->children()[0]->children();
    // 2024 has 366 days, two more than 52 weeks, so a 53rd step is needed to cover 30 and 31
    // December.
    ASSERT_EQ(weeks.size(), 53);
    EXPECT_EQ(weeks.front()->predicate(), std::optional<Predicate>(range(at(2024, 1, 1), at(2024, 1, 8))));
    EXPECT_EQ(weeks.back()->predicate(), std::optional<Predicate>(range(at(2024, 12, 30), at(2025, 1, 6))));
    EXPECT_EQ(weeks.front()->uid(), QStringLiteral("journal/2024/week_1"));
    EXPECT_EQ(weeks.front()->title(), QStringLiteral("Week 1"));
    EXPECT_EQ(weeks.back()->title(), weeks.front()->title()) << "the calendar's number, twice";
    const QStringList all = uids(weeks);
    // A set drops repeats, so a size of 53 proves that no two weeks share a uid, although the
    // first and the last have the same title.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 53) << all.join(u' ').toStdString();
    // Index 31 is the step that starts on 5 August, 31 * 7 = 217 days after 1 January.
    EXPECT_EQ(weeks[31]->uid(), QStringLiteral("journal/2024/week_32"));
}

// A financial year from the 31st: shorter months end their periods on their last day, so no
// period and no year goes missing.
TEST_F(JournalTest, StartDayAMonthLacksIsItsLastDay)
{
    yearFrom(1, 31, 1);
    document("d", at(2024, 3, 1));
    save();
    const ZRTreeNodeList periods = journal()->children()[0]->children();
    ASSERT_EQ(periods.size(), 12);
    // Each border is worked out from the 31st and not from the border before it. After the
    // shortened 29 February the next one is 31 March again; carrying the 29th forward would shift
    // the later periods.
    EXPECT_EQ(periods[0]->predicate(), std::optional<Predicate>(range(at(2024, 1, 31), at(2024, 2, 29))));
    EXPECT_EQ(periods[1]->predicate(), std::optional<Predicate>(range(at(2024, 2, 29), at(2024, 3, 31))));
    EXPECT_EQ(periods[2]->predicate(), std::optional<Predicate>(range(at(2024, 3, 31), at(2024, 4, 30))));
    // 1 March falls into the period from 29 February to 31 March, so a document just after the
    // short month is still found.
    EXPECT_EQ(rows(*periods[1]->predicate()), QStringList { "d" });
}

TEST_F(JournalTest, NoDateNodeAndTheDateThatCounts)
{
    // Without any year the node for undated documents is shown even though no document would be in
    // it, so the section is not empty.
    const ZRTreeNodePtr empty = journal();
    EXPECT_EQ(uids(empty->children()), QStringList { "journal/others" }) << "no dated documents";

    // From here on the payment date decides. "datedOnly" has a document date but no payment date
    // and therefore counts as undated.
    shared->setSPaymentDateSignificant(true);
    document("datedOnly", at(2024, 2, 3));
    document("paid", at(2024, 2, 3))->setPaymentDate(at(2025, 1, 10));
    // Has no payment date either, but a busy document is kept out of the list.
    document("busy", at(2024, 2, 3))->setBusy(true);
    // An absent busy value must count as not busy. A plain comparison with false could miss it, so
    // the document is expected in the result.
    document("busyAbsent", at(2024, 2, 3))->setValue(QStringLiteral("busy"), QVariant());
    // Archived, so the active filter keeps it out although it has no date.
    document("trashed")->setArchived(true);
    save();
    const ZRTreeNodePtr section = journal();
    EXPECT_EQ(uids(section->children()), (QStringList { "journal/2025", "journal/others" }));
    const ZRTreeNodePtr others = section->children().back();
    EXPECT_EQ(rows(*others->predicate()), (QStringList { "busyAbsent", "datedOnly" }));
    EXPECT_FALSE(others->badgePredicate());
    EXPECT_EQ(rows(*section->children()[0]->predicate()), QStringList { "paid" });
    // The payment on 10 January 2025 must also be found through the first month of its year.
    EXPECT_EQ(rows(*section->children()[0]->children()[0]->predicate()), QStringList { "paid" });

    // Only the payment dates count, so without a document lacking one the node is gone.
    const auto all = qvFetch(moc.get(), QStringLiteral("DocumentSchema"));
    // The cast holds because the fetch asked for this entity alone. The busy and archived
    // documents get a date too, so none is left without one.
    for (ManagedObject* o : *all)
        static_cast<DocumentSchema*>(o)->setPaymentDate(at(2025, 2, 1));
    save();
    EXPECT_EQ(uids(journal()->children()), QStringList { "journal/2025" });
}

TEST_F(JournalTest, BadgesOnlyWithShowUnconfirmed)
{
    document("d", at(2024, 2, 3));
    save();
    // Set before the tree is built, because the build decides whether the nodes get a badge
    // predicate.
    QSettings().setValue(QStringLiteral("ShowUnconfirmed"), true);
    const ZRTreeNodePtr year = journal()->children()[0];
    // The badge counts what the node shows and what is also in the inbox, so its predicate is the
    // node's own combined with the inbox one.
    EXPECT_EQ(year->badgePredicate(),
        std::optional<Predicate>(andPredicate(*year->predicate(), ZRTreeFactory::inboxPredicate())));
    EXPECT_TRUE(year->children()[0]->badgePredicate());
}

// Built off the GUI thread, the journal reads through its own child context and gives the same.
TEST_F(JournalTest, BuiltOffTheGuiThread)
{
    document("d", at(2024, 2, 3));
    save();
    ZRTreeNodeList fromWorker;
    // The worker uses a factory of its own and hands over only the finished nodes. The checks stay
    // on the main thread.
    std::thread worker([&] {
        ZRTreeFactory other;
        other.setContext(moc.get());
        other.setDatePeriodNames(zrDatePeriodNames(QLocale(QLocale::English, QLocale::UnitedStates)));
        // Adds just the journal, where generateContent() builds the full tree, so one section is
        // expected below.
        other.addJournal();
        fromWorker = other.nodes();
    });
    // The nodes may be read only after the join, since nothing else guards fromWorker.
    worker.join();
    ASSERT_EQ(fromWorker.size(), 1);
    EXPECT_EQ(uids(fromWorker[0]->children()), QStringList { "journal/2024" });
    EXPECT_EQ(fromWorker[0]->children()[0]->children().size(), 12);
}

// The years come from the dates alone: a context that held no document makes none for the build,
// and the journal follows saves that add, redate and remove documents.
TEST_F(JournalTest, YearsFromTheDatesWithoutMakingDocuments)
{
    // Spreads 100 documents over each of 2020, 2021 and 2022. The day stays between 1 and 28, so
    // it exists in every month.
    for (int i = 0; i < 300; ++i)
        document(QStringLiteral("d%1").arg(i), at(2020 + i % 3, 1 + i % 12, 1 + i % 28));
    save();
    // A second context on the same library file. The documents made through moc are not held by
    // it, so objects created by the build can be counted.
    const auto fresh = QuorvelManagedObjectModel::shared().createManagedObjectContext(
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("library.sqlite"))));
    ASSERT_TRUE(fresh);
    fresh->setEnvironment(environment);
    // Uses a new factory on each call, so a year can't come from an earlier build.
    auto years = [&] {
        ZRTreeFactory sidebar;
        sidebar.setContext(fresh.get());
        sidebar.setDatePeriodNames(zrDatePeriodNames(QLocale(QLocale::English, QLocale::UnitedStates)));
        sidebar.addJournal();
        QStringList out;
        for (const ZRTreeNodePtr& n : sidebar.nodes().front()->children())
            out.append(n->uid());
        return out;
    };
    // The count before the build is the base; the check allows two further objects, far fewer than
    // the 300 documents.
    const qint64 held = fresh->store()->heldObjectCount();
    EXPECT_EQ(years(), (QStringList { "journal/2022", "journal/2021", "journal/2020" }));
    EXPECT_LE(fresh->store()->heldObjectCount() - held, 2) << "the build made document objects";

    auto inFresh = [&](const QString& uid) { return DocumentSchema::qvGetRecordWithMoc(fresh.get(), uid); };
    // d0 was one of the hundred documents of 2020, so moving it adds 2019 while 2020 stays.
    inFresh(QStringLiteral("d0"))->setDate(at(2019, 5, 5));
    DocumentSchema::qvCreateRecordWithMoc(fresh.get(), QStringLiteral("new"))->setDate(at(2025, 1, 1));
    ASSERT_TRUE(qvSaveAndHandleError(fresh.get()));
    EXPECT_EQ(
        years(), (QStringList { "journal/2025", "journal/2022", "journal/2021", "journal/2020", "journal/2019" }));
    // The numbers 1, 4, 7 and so on are exactly the documents of 2021, so that year disappears and
    // its neighbours remain.
    for (int i = 1; i < 300; i += 3)
        inFresh(QStringLiteral("d%1").arg(i))->setQvIsDeleted(true);
    ASSERT_TRUE(qvSaveAndHandleError(fresh.get()));
    EXPECT_EQ(years(), (QStringList { "journal/2025", "journal/2022", "journal/2020", "journal/2019" }));

    // Centuries apart: the years come from the dates themselves.
    DocumentSchema::qvCreateRecordWithMoc(fresh.get(), QStringLiteral("old"))->setDate(at(1800, 6, 1));
    ASSERT_TRUE(qvSaveAndHandleError(fresh.get()));
    // Counted again, because the edits above have loaded documents into this context in the
    // meantime.
    const qint64 before = fresh->store()->heldObjectCount();
    // 1800 follows 2019 directly: years without documents get no node, however wide the gap.
    EXPECT_EQ(
        years(), (QStringList { "journal/2025", "journal/2022", "journal/2020", "journal/2019", "journal/1800" }));
    EXPECT_LE(fresh->store()->heldObjectCount() - before, 2);
}

TEST(FinancialYear, OfADayNumber)
{
    // A day is written as year, month and day in one number, and the start as month * 100 + day.
    // 20240314 lies before 315 and belongs to 2023; the start day itself, 20240315, already
    // belongs to 2024.
    const std::vector<std::tuple<int, int, int>> cases = {
        { 20240630, 701, 2023 },
        { 20240701, 701, 2024 },
        { 20240101, 101, 2024 },
        { 20241231, 101, 2024 },
        { 20240314, 315, 2023 },
        { 20240315, 315, 2024 },
    };
    for (const auto& [day, start, year] : cases)
        EXPECT_EQ(zrFinancialYear(day, start), year) << day << " from " << start;
    // A day beyond the end of the month becomes its last day, at midnight: 30 February 2023 gives
    // the 28th.
    EXPECT_EQ(zrClampedDayStart(2023, 2, 30), QDateTime(QDate(2023, 2, 28), QTime(0, 0)));
    EXPECT_EQ(zrClampedDayStart(2024, 4, 31), QDateTime(QDate(2024, 4, 30), QTime(0, 0)));
    // Only the day is adjusted. A month that does not exist gives no date.
    EXPECT_FALSE(zrClampedDayStart(2024, 13, 1));
}

TEST(DatePeriodNames, LocaleNamesAndTitles)
{
    const ZRDatePeriodNames english = zrDatePeriodNames(QLocale(QLocale::English, QLocale::UnitedStates));
    // The names are kept under the period's length in months, so 1 leads to twelve names and 3 to
    // four.
    EXPECT_EQ(english.value(1).size(), 12);
    EXPECT_EQ(english.value(1).front(), QStringLiteral("January"));
    EXPECT_EQ(english.value(3), (QStringList { "1st quarter", "2nd quarter", "3rd quarter", "4th quarter" }));
    EXPECT_EQ(english.value(4).size(), 3);
    EXPECT_EQ(english.value(6).size(), 2);
    const ZRDatePeriodNames german = zrDatePeriodNames(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.value(1).at(2), QStringLiteral("März"));
    EXPECT_EQ(german.value(3).front(), QStringLiteral("1. Quartal"));

    const QDateTime may = QDateTime(QDate(2024, 5, 14), QTime(9, 0));
    EXPECT_EQ(zrTitleForDate(may, 1, english), QStringLiteral("May 2024"));
    // May is the second month of the 2nd quarter. The next check takes the last evening of August,
    // which must still fall into the 3rd.
    EXPECT_EQ(zrTitleForDate(may, 3, english), QStringLiteral("2nd quarter 2024"));
    EXPECT_EQ(
        zrTitleForDate(QDateTime(QDate(2024, 8, 31), QTime(23, 0)), 3, english), QStringLiteral("3rd quarter 2024"));
    // Compared with the list itself, so the check is about the choice of the first half-year and
    // not about its wording.
    EXPECT_EQ(zrTitleForDate(may, 6, english), english.value(6).front() + QStringLiteral(" 2024"));
    EXPECT_TRUE(zrTitleForDate(may, 2, english).isEmpty()) << "no names for two-month periods";
    // An invalid date gives an empty title too.
    EXPECT_TRUE(zrTitleForDate(QDateTime(), 1, english).isEmpty());
}

} // namespace
