/*
 * Tests the page of shared library settings, first alone and then inside a window. The tests write
 * to the shared record or work the page's widgets, and compare the two, along with whether the
 * object context still has unsaved changes. That last point matters because some pickers save at
 * once, while switches, texts and the date order wait for the library's save. RecordingLibrary
 * adds a sync engine, so a test can follow a change into the transaction files. The window tests
 * open the page by action, button, menu item and alert, and check how the document list returns.
 */
#include "log_capture.h"
#include "sidebar_fixture.h"
#include "test_pictures.h"

#include "import/import_module.h"
#include "model/context_helpers.h"
#include "model/settings_schema.h"
#include "sync/engine.h"
#include "sync/transaction.h"
#include "ui/inspector/panel_factory.h"
#include "ui/inspector/payee_account.h"
#include "ui/settings/library_settings_page.h"
#include "ui/settings/library_settings_sections.h"
#include "ui/settings/tracked_folders.h"
#include "ui/toolkit/document_variant.h"
#include "ui/toolkit/localize.h"
#include "ui/window/library_window.h"
#include "zimkit/string.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

/// An open library that records its changes in transaction files, like the application's.
struct RecordingLibrary {
    // Built with the services below, so the library has its sync engine from the moment it opens.
    OpenLibrary open { services() };

    static LibraryServices services()
    {
        LibraryServices made;
        made.makeSyncEngine = &SyncEngine::make;
        made.makeSources = [] { return makeLibraryImportSources(); };
        return made;
    }
    /// The change records of this machine's transaction files that concern `uid`.
    std::vector<JsonValue> recordsOf(const QString& uid) const
    {
        // A file that can't be opened or read as a transaction is skipped, so a change that isn't
        // on disk yet looks like no record at all. Callers therefore poll. One uid can give
        // several records, since every file in the folder and its subfolders is searched.
        std::vector<JsonValue> records;
        QDirIterator files(open.library.sync()->localChangesFolderUrl(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            if (const auto transaction = readTransaction(file.readAll()))
                for (const JsonValue& change : transaction->changes)
                    if (change["_id"].toString() == uid)
                        records.push_back(change);
        }
        return records;
    }
    /// Whether a record of the shared settings in the transaction files holds attribute `name`.
    bool recorded(const QString& name) const
    {
        // The files hold fields under their external keys, so the attribute name is mapped before
        // the search. The check is for the key's presence and says nothing about the value stored
        // with it.
        const QString key = open.library.sync()->fieldWriteMap().toExt(name);
        for (const JsonValue& record : recordsOf(SettingsSchema::kUid))
            if (record.isObject() && record.toObject().contains(key))
                return true;
        return false;
    }
};

// Holds one open library, its shared settings record and at most one page at a time. Tests change
// the record through `shared` and see the result on the page, or the other way round.
class LibrarySettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fetching the singleton here gives every test a record to start from, even in a new
        // library.
        shared = SettingsSchema::qvSingletonWithMoc(moc());
        ASSERT_TRUE(shared);
    }
    // The page works on the library, so it is deleted here, before the fixture's members are
    // destroyed.
    void TearDown() override { delete page; }

    ObjectContext* moc() { return library.open.library.moc(); }
    // Replaces the previous page, so pointers to that page's sections and widgets are no longer
    // valid after a call.
    LibrarySettingsViewController* makePage()
    {
        delete page;
        page = ZRViewController::create<LibrarySettingsViewController>(&library.open.library);
        page->view()->resize(700, 900);
        return page;
    }
    // Makes a page only if there is none, so repeated calls reach sections of the same page and a
    // test can hold several of them at once.
    template <class T> T* section()
    {
        if (!page)
            makePage();
        return page->section<T>();
    }
    /// What the popup does when the user picks the entry `text`, the shown one included.
    static void choose(QComboBox* picker, const QString& text)
    {
        // Setting the index in code doesn't emit activated(), which Qt reserves for the user's
        // choice, so it is emitted by hand. This also covers picking the entry already shown,
        // where the index doesn't change.
        const int index = picker->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
    }
    static void type(QLineEdit* field, const QString& text)
    {
        // Real key events are sent because setText() would not emit textEdited(). The old text is
        // selected first, so typing replaces it; with nothing to type, Backspace deletes the
        // selection instead.
        field->setFocus();
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }

    RecordingLibrary library;
    SettingsSchema* shared = nullptr;
    LibrarySettingsViewController* page = nullptr;
};

TEST_F(LibrarySettingsPageTest, ThePageMakesAMissingSharedRecordAndRevivesADeletedOne)
{
    // The deletion is saved before the page is made, and the lookup confirms that the record can't
    // be found any more.
    moc()->deleteObject(shared);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    ASSERT_FALSE(SettingsSchema::qvGetRecordWithMoc(moc(), SettingsSchema::kUid));

    makePage();
    SettingsSchema* made = SettingsSchema::qvGetRecordWithMoc(moc(), SettingsSchema::kUid);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title(), QStringLiteral("Shared settings"));
    EXPECT_FALSE(moc()->hasChanges()) << "saved at once";
    EXPECT_EQ(page->sectionBoxes().size(), 7U);

    // These values are set before the record is marked as deleted: finding CHF afterwards shows
    // that the old record came back rather than a new, empty one taking its place.
    made->setSCurrency(QStringLiteral("CHF"));
    made->setSSepaDebitorIBAN(QStringLiteral("DE89370400440532013000"));
    made->setValue(QStringLiteral("deleted_"), true);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    // Capturing starts after the first page was made, so exactly one line is expected, that of the
    // second page.
    LogCapture logs;
    makePage();
    const QStringList lines = logs.messages().filter(QStringLiteral("LibrarySettingsView: "));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.front(), QStringLiteral("LibrarySettingsView: 00000000000000000000000001 \"Shared settings\""));
    SettingsSchema* revived = SettingsSchema::qvGetRecordWithMoc(moc(), SettingsSchema::kUid);
    ASSERT_TRUE(revived);
    EXPECT_EQ(revived->sCurrency(), QStringLiteral("CHF"));
    // A count of one rules out a second record beside the revived one.
    EXPECT_EQ(qvCount(moc(), SettingsSchema::schemaEntityName()), 1);
    EXPECT_FALSE(moc()->hasChanges());
    EXPECT_EQ(section<ZRGeneralSettingsSection>()->currencyLabel()->text(), QStringLiteral("CHF"));
}

TEST_F(LibrarySettingsPageTest, PickersShowTheStoredValueAndStoreEachChoice)
{
    // Each case stores a value, opens a page, compares the shown entry and may then make a choice.
    // In "journal 0" the stored 0 is shown as Month, and picking Month again stores 1. In "journal
    // 5" no entry fits, so nothing is selected and the 5 stays. In "pages 0" the picker shows 3,
    // yet the record keeps its 0, because showing a default doesn't store it.
    const struct {
        const char* name;
        const char* attribute;
        QVariant stored;
        std::function<QComboBox*(LibrarySettingsViewController*)> picker;
        QString shown; ///< empty: no entry selected
        QString chosen; ///< empty: no choice made
        QVariant kept; ///< the attribute after the choice
        bool savedAtOnce;
    } cases[] = {
        { "journal 0", "sJournalViewPerYear", 0,
            [](auto* p) { return p->template section<ZRGeneralSettingsSection>()->journalPicker(); }, "Month", "Month",
            1, true },
        { "journal 5", "sJournalViewPerYear", 5,
            [](auto* p) { return p->template section<ZRGeneralSettingsSection>()->journalPicker(); }, "", "", 5, true },
        { "journal weeks", "sJournalViewPerYear", 1,
            [](auto* p) { return p->template section<ZRGeneralSettingsSection>()->journalPicker(); }, "Month",
            "s.journalPerWeek", 52, true },
        { "day 31", "sFinancialYearDay", 0,
            [](auto* p) { return p->template section<ZRGeneralSettingsSection>()->financialYearDayPicker(); }, "1",
            "31", 31, true },
        { "month 2", "sFinancialYearMonth", 0,
            [](auto* p) { return p->template section<ZRGeneralSettingsSection>()->financialYearMonthPicker(); }, "1",
            "2", 2, true },
        { "pages 0", "sFeaturePages", 0,
            [](auto* p) { return p->template section<ZRFeaturesSettingsSection>()->pagesPicker(); }, "3", "", 0, true },
        { "pages 7", "sFeaturePages", 7,
            [](auto* p) { return p->template section<ZRFeaturesSettingsSection>()->pagesPicker(); }, "", "5", 5, true },
        { "month first", "sFeatureDateFormatMDY", true,
            [](auto* p) { return p->template section<ZRFeaturesSettingsSection>()->dateOrderPicker(); },
            "s.featureDateFormatMDYOption", "s.featureDateFormatDMYOption", false, false },
        { "day first", "sFeatureDateFormatMDY", false,
            [](auto* p) { return p->template section<ZRFeaturesSettingsSection>()->dateOrderPicker(); },
            "s.featureDateFormatDMYOption", "s.featureDateFormatMDYOption", true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString attribute = QString::fromLatin1(c.attribute);
        shared->setValue(attribute, c.stored);
        // The day and the month are chosen independently: nothing checks the combination.
        shared->setSFinancialYearMonth(attribute == QLatin1String("sFinancialYearDay") ? 2 : 0);
        // Saved before the page opens, so unsaved changes found later can come only from the page
        // or from the choice.
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
        QComboBox* picker = c.picker(makePage());
        ASSERT_TRUE(picker);
        // An index of -1 means that no entry is selected, which the table writes as an empty text.
        EXPECT_EQ(picker->currentIndex() < 0 ? QString() : picker->currentText(), c.shown);
        if (!c.chosen.isEmpty())
            choose(picker, c.chosen);
        EXPECT_EQ(shared->value(attribute), c.kept);
        // Changes may remain only when a choice was made in a picker that doesn't save at once.
        // Without a choice there must be none, so opening the page by itself changes nothing.
        EXPECT_EQ(!moc()->hasChanges(), c.savedAtOnce || c.chosen.isEmpty());
        // Day 31 was chosen while the month was 2, and the month must still be 2 afterwards.
        if (attribute == QLatin1String("sFinancialYearDay")) {
            EXPECT_EQ(shared->sFinancialYearMonth(), 2);
        }
    }
}

TEST_F(LibrarySettingsPageTest, TheNineSwitchesEachSetTheirOwnAttributeWithoutSaving)
{
    const std::pair<const char*, const char*> rows[] = { { "Reference", "sShowReference" }, { "Title", "sShowTitle" },
        { "Tax", "sShowTax" }, { "Contact", "sShowContact" }, { "Category", "sShowCategory" }, { "Tags", "sShowTag" },
        { "Notes", "sShowNotes" }, { "Payment", "sShowPayment" }, { "Banking", "sShowBank" } };
    // The local variable has the same name as the fixture's method and hides it from here on, so
    // the call needs `this->`.
    auto* section = this->section<ZRPropertiesSettingsSection>();
    for (const auto& [label, attribute] : rows) {
        SCOPED_TRACE(label);
        QCheckBox* box = section->switchFor(QString::fromLatin1(label));
        ASSERT_TRUE(box);
        const bool before = shared->flagValue(QString::fromLatin1(attribute));
        EXPECT_EQ(box->isChecked(), before);
        // The click goes near the left edge, onto the box itself, because the middle of a wide
        // check box can lie beyond its label, where a click does nothing.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        EXPECT_EQ(shared->flagValue(QString::fromLatin1(attribute)), !before);
        EXPECT_TRUE(moc()->hasChanges()) << "set, not saved";
        // Saving here clears the changes, so the check in the next pass is about that pass's own
        // click.
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
        // After every click all nine switches are compared with their attributes, so one that is
        // tied to another's attribute is found as well.
        for (const auto& [other, otherAttribute] : rows) {
            EXPECT_EQ(section->switchFor(QString::fromLatin1(other))->isChecked(),
                shared->flagValue(QString::fromLatin1(otherAttribute)))
                << other;
        }
    }
}

TEST_F(LibrarySettingsPageTest, SepaTextsAreStoredAsTypedAndAClearedOneIsEmptyNotMissing)
{
    auto* sepa = section<ZRSepaSettingsSection>();
    // Nothing is stored yet: the fields are empty and show their placeholders.
    for (QLineEdit* field : { sepa->nameField(), sepa->ibanField(), sepa->bicField() }) {
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_FALSE(field->placeholderText().isEmpty());
    }
    // Lower case, the groups of four and the trailing space of the name must reach the record
    // unchanged; nothing is normalised while typing.
    type(sepa->ibanField(), QStringLiteral("de89 3704 0044 0532 0130 00"));
    type(sepa->nameField(), QStringLiteral("Jo Miller "));
    EXPECT_EQ(shared->sSepaDebitorIBAN(), QStringLiteral("de89 3704 0044 0532 0130 00"));
    EXPECT_EQ(shared->sSepaDebitorName(), QStringLiteral("Jo Miller "));
    type(sepa->nameField(), QString());
    EXPECT_TRUE(shared->sSepaDebitorName().isEmpty());
    // A null QString also counts as empty, so isNull() is needed to tell a cleared text from one
    // that was never set.
    EXPECT_FALSE(shared->sSepaDebitorName().isNull()) << "an emptied field stores empty text";
    EXPECT_TRUE(shared->sSepaDebitorBIC().isNull()) << "an untouched field stays missing";
}

TEST_F(LibrarySettingsPageTest, AccessorPickersSaveAtOnceAndEveryChangeReachesTheTransactionFiles)
{
    auto* general = section<ZRGeneralSettingsSection>();
    // This choice comes first and is checked alone, because the edits after it leave unsaved
    // changes that would hide whether it was saved.
    choose(general->journalPicker(), QStringLiteral("Quarter"));
    EXPECT_FALSE(moc()->hasChanges());
    QCheckBox* tags = section<ZRPropertiesSettingsSection>()->switchFor(QStringLiteral("Tags"));
    QTest::mouseClick(tags, Qt::LeftButton, {}, QPoint(4, tags->height() / 2));
    type(section<ZRSepaSettingsSection>()->ibanField(), QStringLiteral("DE89370400440532013000"));
    choose(section<ZRFeaturesSettingsSection>()->dateOrderPicker(), QStringLiteral("s.featureDateFormatDMYOption"));
    EXPECT_TRUE(moc()->hasChanges()) << "switches, texts and the date order wait for the library's save";
    // Writes the three pending edits; the journal choice was already saved on its own.
    library.open.library.saveDocument();
    EXPECT_FALSE(moc()->hasChanges());
    // Each attribute is polled for, as the transaction files may be written after the save has
    // returned.
    for (const char* attribute : { "sJournalViewPerYear", "sShowTag", "sSepaDebitorIBAN", "sFeatureDateFormatMDY" })
        EXPECT_TRUE(waitUntil([&] { return library.recorded(QString::fromLatin1(attribute)); }, 30000)) << attribute;
}

TEST_F(LibrarySettingsPageTest, AChangeFromAnotherMachineShowsOnThePageThatIsOpen)
{
    makePage();
    auto* general = section<ZRGeneralSettingsSection>();
    auto* sepa = section<ZRSepaSettingsSection>();
    // Taken before the change, so the wait below can tell a new showing from the first one.
    const int shown = page->showCount();
    {
        // The edit is made in a private child context and marked as remote, then saved into the
        // parent that the page uses. The block ends the remote scope first and then the child, so
        // what follows runs as local work again.
        auto child = qvPrivateMOC(moc());
        RemoteOriginScope remote(*child);
        auto* theirs = SettingsSchema::qvGetRecordWithMoc(child.get(), SettingsSchema::kUid);
        ASSERT_TRUE(theirs);
        theirs->setSCurrency(QStringLiteral("CHF"));
        theirs->setSShowNotes(false);
        theirs->setSSepaDebitorName(QStringLiteral("Kim Weber"));
        // The page shows a 6 as "Semester", which is checked below.
        theirs->setSJournalViewPerYear(6);
        child->qvSaveToParent();
    }
    ASSERT_TRUE(waitUntil([&] { return page->showCount() > shown; }));
    EXPECT_EQ(general->currencyLabel()->text(), QStringLiteral("CHF"));
    EXPECT_EQ(general->journalPicker()->currentText(), QStringLiteral("Semester"));
    EXPECT_FALSE(section<ZRPropertiesSettingsSection>()->switchFor(QStringLiteral("Notes"))->isChecked());
    EXPECT_EQ(sepa->nameField()->text(), QStringLiteral("Kim Weber"));
    EXPECT_EQ(page->section<ZRGeneralSettingsSection>(), general) << "the same widgets, shown again";
}

TEST_F(LibrarySettingsPageTest, ShowingValuesAgainKeepsTheWatchedFolderListAndItsSelection)
{
    QTemporaryDir folders;
    // The two folders are only paths inside the temporary directory and are never created, so the
    // list has to show its sources whether or not they exist on disk. Both carry this device's id.
    for (const char* name : { "Inbox", "Scans" }) {
        auto* source = SourceSchema::qvCreateRecordWithMoc(moc(), QString(), QString::fromLatin1(name));
        source->setFolderPath(folders.filePath(QString::fromLatin1(name)));
        source->setDid(qvDeviceId(moc()));
    }
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    // The page is really shown here, so the editor has its laid-out height when it is measured.
    makePage()->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page->view()));
    auto* section = page->section<ZRObservedFoldersSettingsSection>();
    auto* pane = qobject_cast<ZRSettingsTrackedFolders*>(section->foldersController());
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->view()->height(), 200);
    ASSERT_EQ(pane->tableView()->rowCount(), 2);
    pane->tableView()->selectRow(1);
    // The uid is remembered rather than the row, since it still names the same source if the rows
    // change places.
    const QString selected = pane->shownSources().value(1)->uid();

    const int shown = page->showCount();
    // Flipping an unrelated switch is enough to have the values shown again; the folder editor
    // must not be rebuilt because of it.
    shared->setSShowNotes(!shared->sShowNotes());
    ASSERT_TRUE(waitUntil([&] { return page->showCount() > shown; }));
    EXPECT_EQ(section->foldersController(), pane) << "the same editor";
    ASSERT_EQ(pane->tableView()->rowCount(), 2);
    const QModelIndexList rows = pane->tableView()->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(pane->shownSources().value(rows.front().row())->uid(), selected);
}

TEST_F(LibrarySettingsPageTest, AClosedLibraryLeavesOnlyTheTitle)
{
    // The page outlives the library's closing here, so it must drop its sections by itself;
    // TearDown deletes it later.
    makePage();
    library.open.library.close();
    EXPECT_TRUE(page->sectionBoxes().empty());
    EXPECT_TRUE(page->view()->findChild<QLabel*>(QStringLiteral("librarySettingsTitle")));
}

// Covers the page as part of a window, using the sidebar controller of the shared fixture instead
// of a page made by hand.
class LibrarySettingsWindowTest : public SidebarActionsFixture { };

TEST_F(LibrarySettingsWindowTest, TheActionShowsAFreshPageEachTimeAndTheSidebarBringsTheListBack)
{
    // An ASSERT inside a helper leaves only the helper, so the macro is needed to stop the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(show());
    ZRTreeDestination* destination = controller->treeDestination();
    ASSERT_TRUE(waitUntil([&] { return destination->destinationViewController() != nullptr; }));
    // Kept for comparison: leaving the settings must bring back this very controller, not a new
    // list.
    ZRViewController* documents = destination->destinationViewController();

    controller->doShowLibrarySettings();
    ASSERT_TRUE(controller->isLibrarySettingsActive());
    // A QPointer becomes null when its object is destroyed, which is how the release is observed
    // further down.
    QPointer<ZRViewController> first = destination->destinationViewController();
    EXPECT_TRUE(first->view()->isVisible());

    // The action is a toggle: called while the page is open, it closes it.
    controller->doShowLibrarySettings();
    EXPECT_FALSE(controller->isLibrarySettingsActive());
    EXPECT_EQ(destination->destinationViewController(), documents);
    // An object given to deleteLater() stays until its deferred delete event is delivered, so
    // these events are sent here before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the page is released";

    controller->librarySettingsButton()->click();
    ASSERT_TRUE(controller->isLibrarySettingsActive());
    auto* third = qobject_cast<LibrarySettingsViewController*>(destination->destinationViewController());
    ASSERT_TRUE(third);

    // A click on the selected row changes no selection and still brings the list back.
    QTreeView* outline = controller->treeView();
    const QModelIndex selected = outline->selectionModel()->currentIndex();
    ASSERT_TRUE(selected.isValid());
    // visualRect() is in viewport coordinates, so the click is sent to the viewport and not to the
    // tree view.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(selected).center());
    EXPECT_FALSE(controller->isLibrarySettingsActive());
    EXPECT_EQ(destination->destinationViewController(), documents);

    // Choosing another row does too.
    controller->doShowLibrarySettings();
    ASSERT_TRUE(controller->isLibrarySettingsActive());
    const QModelIndex other = row(QStringLiteral("filter/recent"));
    ASSERT_TRUE(other.isValid());
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(other).center());
    EXPECT_FALSE(controller->isLibrarySettingsActive());
}

TEST_F(LibrarySettingsWindowTest, TheMenuItemAndTheSepaSetUpAlertOpenThePage)
{
    // The receipt has an IBAN, a currency and an amount, and the payer's name is set; the payer's
    // own IBAN is the one left empty, so the payment asks for the settings.
    auto* receipt = DocumentSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("receipt"), QStringLiteral("Receipt"));
    receipt->setIban(QStringLiteral("DE89370400440532013000"));
    receipt->setCurrencyCode(QStringLiteral("EUR"));
    receipt->setGross(Decimal::fromString(u"119.00"));
    shared->setSSepaDebitorName(QStringLiteral("Erika Mustermann"));
    shared->setSSepaDebitorIBAN(QString());
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    // Selects SEPA as the way to pay for this test; the key is removed at the end because the
    // setting would outlast it.
    QSettings().setValue(ZRInfoBank::payAppKey(), QStringLiteral("sepa"));
    std::unique_ptr<ZRViewController> bank(
        zrStandardInspectorPanels()->makePanel(QStringLiteral("ZRInfoBank"), &library.open.library));
    ZRLibraryWindow window;
    window.mainView()->setViewController(controller);
    // Shown, not activated: a virtual display without a window manager never activates it.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(waitUntil([&] { return controller->hasAppeared(); }));

    QAction* item = nullptr;
    // The item is found by object name among the window's actions, so the test doesn't depend on
    // its menu or its text.
    for (QAction* a : window.targetActions())
        if (a->objectName() == QLatin1String("doShowLibrarySettings"))
            item = a;
    ASSERT_TRUE(item);
    item->trigger();
    EXPECT_TRUE(controller->isLibrarySettingsActive());
    // Triggering it again closes the page, which also lets the alert start from a closed one.
    item->trigger();
    EXPECT_FALSE(controller->isLibrarySettingsActive());

    auto* panel = dynamic_cast<ZRInfoBank*>(bank.get());
    ASSERT_TRUE(panel);
    panel->setRepresentedObject(zrDocumentVariant(receipt));
    // The panel is put into the window that holds the controller, and it is this controller that
    // must show the page after the alert.
    panel->view()->setParent(window.centralWidget());
    panel->view()->show();
    {
        // The answer is prepared before the payment starts and kept until doPayment() has
        // returned.
        const auto answer = answerNextMessageBoxPressing(QStringLiteral("Open settings"));
        panel->doPayment();
    }
    EXPECT_TRUE(waitUntil([&] { return controller->isLibrarySettingsActive(); }));
    EXPECT_FALSE(panel->saveDialog()) << "no file";
    // Lets go of the receipt before the panel and the library are torn down.
    panel->setRepresentedObject(QVariant());
    QSettings().remove(ZRInfoBank::payAppKey());
}

TEST_F(LibrarySettingsWindowTest, ScreenshotsOfThePageWideAndNarrow)
{
    // The pictures show the page's texts, not its keys; the table goes again for the other tests.
    ASSERT_TRUE(zrLoadStringTable());
    struct Unload {
        // A destructor does this, so the table is also unloaded when an ASSERT ends the test
        // early.
        ~Unload() { lcClearStrings(); }
    } unload;
    shared->setSCurrency(QStringLiteral("EUR"));
    shared->setSSepaDebitorName(QStringLiteral("Jo Miller"));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    ASSERT_NO_FATAL_FAILURE(show());
    controller->doShowLibrarySettings();
    auto* page
        = qobject_cast<LibrarySettingsViewController*>(controller->treeDestination()->destinationViewController());
    ASSERT_TRUE(page);
    QWidget* window = controller->view();
    for (const auto& [width, name] :
        { std::pair { 1280, "library_settings_wide.png" }, std::pair { 800, "library_settings_narrow.png" } }) {
        SCOPED_TRACE(name);
        window->resize(width, 860);
        ASSERT_TRUE(waitUntil([&] { return page->scrollArea()->viewport()->width() > 0; }));
        // Lets the pending resize and layout events run, so the sizes below belong to the new
        // width.
        QCoreApplication::processEvents();
        QWidget* column = page->column();
        const QWidget* viewport = page->scrollArea()->viewport();
        EXPECT_LE(column->width(), 600);
        // The column's left edge is measured within the viewport and the right margin is what
        // remains: with a viewport of 1000 and a column of 600 starting at 200, both margins are
        // 200. Two pixels of difference are allowed for rounding.
        const int left = column->mapTo(viewport, QPoint(0, 0)).x();
        const int right = viewport->width() - left - column->width();
        EXPECT_LE(std::abs(left - right), 2) << "centred";
        // The branch goes by the viewport's measured width, because the window's width also
        // includes what lies beside the page. At 700 or less the column must already be narrower
        // than its limit of 600.
        if (viewport->width() > 700) {
            EXPECT_EQ(column->width(), 600) << "the column takes its full width where there is room";
        } else {
            EXPECT_LT(column->width(), 600) << "a narrow window narrows it";
        }
        EXPECT_GT(page->scrollArea()->verticalScrollBar()->maximum(), 0) << "the form scrolls";
        ASSERT_NO_FATAL_FAILURE(keepTestPicture(window->grab().toImage(), QString::fromLatin1(name)));
    }
    // Token fields take the height of their wrapped content after a resize: the column follows.
    EXPECT_TRUE(waitUntil([&] { return page->column()->height() >= page->column()->sizeHint().height(); }));
    // Grabbing the column instead of the window puts the whole form into the picture, including
    // what is scrolled out of view.
    ASSERT_NO_FATAL_FAILURE(
        keepTestPicture(page->column()->grab().toImage(), QStringLiteral("library_settings_all.png")));
}

} // namespace
