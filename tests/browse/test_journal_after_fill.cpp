// The sidebar's journal and the period settings the window reads follow the library's settings
// record from the first moment a library is open: on the machine that made it, on a machine that
// fills its empty store from the package, and after a restart.
#include "browse/tree_factory.h"
#include "library/library_creation.h"
#include "model/date_period_names.h"
#include "sync/sync_machine.h"
#include "worker_thread.h"

#include <QLocale>

namespace {

class JournalAfterFillTest : public SyncSimulationTest {
protected:
    void SetUp() override
    {
        SyncSimulationTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const StateCreate state(QLocale(QLocale::German, QLocale::Germany));
        ASSERT_TRUE(transactionWriteInitalChanges(package.path, package.workspaceId, qvUUID(), initialChanges(state)));
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        SyncSimulationTest::TearDown();
    }

    /// The journal as a window's sidebar builds it, with one factory for the window's life: off
    /// the GUI thread, through the library's context.
    static QStringList journalOf(Machine& machine, ZRTreeFactory& sidebar)
    {
        sidebar.setLibrary(machine.library.get());
        sidebar.setDatePeriodNames(zrDatePeriodNames(QLocale(QLocale::English, QLocale::UnitedStates)));
        ZRTreeNodeList content;
        onWorker([&] { content = sidebar.generateContent(); });
        QStringList lines;
        for (const ZRTreeNodePtr& section : content) {
            if (section->uid() != QLatin1String("journal"))
                continue;
            for (const ZRTreeNodePtr& year : section->children()) {
                QStringList periods;
                for (const ZRTreeNodePtr& period : year->children())
                    periods.append(period->title());
                lines.append(year->title() + QStringLiteral(": ") + periods.join(u','));
            }
        }
        return lines;
    }
    /// What the settings page and the View menu's journal items show.
    static QString periodSettingsOf(Machine& machine)
    {
        const SettingsSchema* shared = machine.library->settingsShare();
        if (!shared)
            return QStringLiteral("<no record>");
        return QStringLiteral("%1.%2 per %3 %4")
            .arg(shared->qvFinancialYearDay())
            .arg(shared->qvFinancialYearMonth())
            .arg(shared->qvJournal())
            .arg(shared->sTemplateExport().isEmpty() ? QStringLiteral("blank") : QStringLiteral("filled"));
    }
};

} // namespace

TEST_F(JournalAfterFillTest, PeriodSettingsComeFromTheRecordOnTheCreatingARebuildingAndARestartedMachine)
{
    Machine creator(package);
    ZRTreeFactory creatorSidebar;
    // The first moment: the record of the first transaction, calendar years in months.
    EXPECT_EQ(periodSettingsOf(creator), QStringLiteral("1.1 per 1 filled"));
    for (const auto& [uid, date] :
        { std::pair { "june", QDate(2024, 6, 30) }, std::pair { "july", QDate(2024, 7, 1) } }) {
        DocumentSchema* document = DocumentSchema::qvCreateRecordWithMoc(creator.moc(), QString::fromLatin1(uid));
        document->setTitle(QString::fromLatin1(uid));
        document->setDate(QDateTime(date, QTime(12, 0)));
    }
    creator.commit();
    EXPECT_EQ(journalOf(creator, creatorSidebar),
        (QStringList {
            "2024: January,February,March,April,May,June,July,August,September,October,November,December" }));

    // A financial year from 1 July in quarters.
    SettingsSchema* shared = creator.library->settingsShare();
    ASSERT_TRUE(shared);
    shared->setQvFinancialYearMonth(7);
    shared->setQvFinancialYearDay(1);
    shared->setQvJournal(3);
    creator.commit();
    const QStringList expected { "2024 / 25: 1st quarter,2nd quarter,3rd quarter,4th quarter",
        "2023 / 24: 1st quarter,2nd quarter,3rd quarter,4th quarter" };
    EXPECT_EQ(journalOf(creator, creatorSidebar), expected) << "creator";
    EXPECT_EQ(periodSettingsOf(creator), QStringLiteral("1.7 per 3 filled"));

    creatorSidebar.setLibrary(nullptr);

    Machine second(package); // fills its empty store from the package
    ZRTreeFactory secondSidebar;
    EXPECT_EQ(journalOf(second, secondSidebar), expected) << "second machine";
    secondSidebar.setLibrary(nullptr);
    EXPECT_EQ(periodSettingsOf(second), QStringLiteral("1.7 per 3 filled"));

    creator.reopen();
    ZRTreeFactory restartedSidebar;
    EXPECT_EQ(journalOf(creator, restartedSidebar), expected) << "creator after a restart";
    restartedSidebar.setLibrary(nullptr);
    EXPECT_EQ(periodSettingsOf(creator), QStringLiteral("1.7 per 3 filled"));
}
