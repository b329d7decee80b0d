/*
 * Checks the document list from its predicate up to its controller, against a real managed object
 * context. A node, a search text and a filter bar make one predicate; the paged model lists the
 * documents that match it, the array controller keeps the selection and picks the pane, and the
 * list controller ties these to notices and settings. Saves and search notices only mark a refill
 * as due: it runs in a later turn of the event loop, or earlier when a reader needs the rows. That
 * is why some checks wait and others count refills.
 */
#include "browse_fixture.h"
#include "event_wait.h"

#include "browse/document_list_controller.h"
#include "browse/document_list_predicate.h"
#include "decimal_text.h"
#include "foundation/constants.h"
#include "library/library_modules.h"
#include "library/quorvel_library.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QScopeGuard>
#include <QSettings>

namespace {

// Builds a tree node by hand. Two calls with the same uid and predicate give separate objects that
// count as equal, which the tests of choosing a node again depend on.
ZRTreeNodePtr node(const QString& uid, const std::optional<Predicate>& predicate)
{
    auto n = ZRTreeObject::nodeWithTitle(uid);
    n->setUid(uid);
    n->setPredicate(predicate);
    return n;
}

// A filter bar whose predicate the test sets directly. Assigning it tells nobody, so a test must
// call predicateDidChange or post a notice before the list takes it up. The last node shown is
// kept so that a test can compare it.
class FixedFilter : public ZRDocumentListFilter {
public:
    std::optional<Predicate> filterPredicate() const override { return predicate; }
    void showNode(const ZRTreeNodePtr& n) override { shown = n; }
    std::optional<Predicate> predicate;
    ZRTreeNodePtr shown;
};

// The window's search field: setting the text posts the notice as the window does.
class SearchHost : public ZRDocumentListHost {
public:
    QString searchString() const override { return text; }
    void setSearchString(const QString& t) override
    {
        // The text is stored before the notice goes out, so an observer that asks searchString()
        // while handling it reads the new text.
        text = t;
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_didChangeSearchString(), t);
    }
    // Stands for modifier keys held down while a node is chosen, which keeps the search text from
    // being cleared.
    bool modifierKeysHeld() const override { return modifiers; }
    QString text;
    bool modifiers = false;
};

TEST(DocumentListPredicate, ComposesNodeSearchFilterAndLiveInThatOrder)
{
    // The parts are compared as strings, because the order in which they are joined is what
    // matters here; a part that is absent must leave no stray AND behind.
    const Predicate nodePart = Predicate::equal(QStringLiteral("star"), true);
    const Predicate searchPart = Predicate::equal(QStringLiteral("title"), QStringLiteral("x"));
    const Predicate filterPart = Predicate::equal(QStringLiteral("credit"), true);
    const QString live = zrNotDeletedPredicate().toString();
    struct Case {
        std::optional<Predicate> node, search, filter;
        QString expected;
    } cases[] = {
        { {}, {}, {}, live },
        { Predicate(), {}, {}, live }, // an empty node predicate adds nothing
        { nodePart, {}, {}, nodePart.toString() + " AND " + live },
        { {}, searchPart, {}, searchPart.toString() + " AND " + live },
        { {}, {}, filterPart, filterPart.toString() + " AND " + live },
        { nodePart, searchPart, filterPart,
            QStringList { nodePart.toString(), searchPart.toString(), filterPart.toString(), live }.join(" AND ") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(zrDocumentListPredicate(c.node, c.search, c.filter).toString(), c.expected);
    // Alone, the fixed part is the predicate itself, not a compound of one.
    EXPECT_EQ(zrDocumentListPredicate({}, {}, {}), zrNotDeletedPredicate());
}

TEST(DocumentListPane, FollowsTheSelectedAndListedCounts)
{
    // The selection decides first: exactly one selected document shows its detail. Any other
    // number falls back to the dashboard, unless the list has no rows at all, which gives the
    // placeholder.
    struct Case {
        int selected, listed;
        ZRListPane pane;
    } cases[] = {
        { 0, 0, ZRListPane::Placeholder },
        { 0, 5, ZRListPane::Dashboard },
        { 1, 5, ZRListPane::Detail },
        { 2, 5, ZRListPane::Dashboard },
    };
    for (const Case& c : cases)
        EXPECT_EQ(zrListPaneFor(c.selected, c.listed), c.pane) << c.selected << " of " << c.listed;
}

// Adds sorted test documents to the browse fixture and clears the stored sort order. The settings
// outlive a single test, so an order left by one test would otherwise change the rows another one
// expects.
class DocumentListTest : public BrowseTest {
protected:
    void SetUp() override
    {
        BrowseTest::SetUp();
        QSettings().remove(ZRDocumentListController::sortByFieldKey());
        QSettings().remove(ZRDocumentListController::sortAscendingKey());
    }
    // Documents "d000" … dated one day apart, the first the newest.
    void makeDocuments(int n)
    {
        // Dates fall as the number rises, so sorting by date descending gives the order of the
        // uids. With n = 4, d000 is dated 5 January 2024 and d003 2 January. The three digits keep
        // the order of the text equal to that of the numbers.
        for (int i = 0; i < n; ++i) {
            DocumentSchema* d
                = document(QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0')), at(2024, 1, 1).addDays(n - i));
            d->setTitle(d->uid());
            d->setGross(dec("10"));
            d->setConfirmed(true);
        }
        // One save for the whole set, after the last document is filled in.
        save();
    }
    static QStringList uids(const QList<DocumentSchema*>& docs)
    {
        QStringList out;
        for (DocumentSchema* d : docs)
            out.append(d->uid());
        return out;
    }
    // Reads the complete list, so it is unsuited to checks of how many pages have been fetched.
    QStringList listed(ZRDocumentListModel* model) { return uids(model->allDocuments()); }
};

TEST_F(DocumentListTest, ThePagedModelListsEveryRowInOrderAndFollowsSaves)
{
    // Two full pages and a third with 17 rows, so that both a page in the middle and an incomplete
    // last page exist.
    const int n = ZRDocumentListModel::kPageSize * 2 + 17;
    makeDocuments(n);
    ZRDocumentListModel model(moc.get());
    // Watches the model's signals and indexes during the whole test and aborts on the first breach
    // of the item model rules. It must exist before the first change to see them all.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setSortDescriptors({ { QStringLiteral("date"), false } });
    ASSERT_EQ(model.rowCount(), n);
    EXPECT_EQ(model.documentAt(0)->uid(), QStringLiteral("d000"));
    EXPECT_EQ(model.fetchedPageCount(), 1) << "a refill holds the first page";
    // The last row lies on the third page. Fetching it must skip the second page, so the count
    // checked next is 2 and not 3.
    EXPECT_EQ(model.documentAt(n - 1)->uid(), QStringLiteral("d%1").arg(n - 1, 3, 10, QLatin1Char('0')));
    EXPECT_EQ(model.fetchedPageCount(), 2) << "only the pages asked for";
    // Rows run from 0 to n - 1; n is the first one past the end and yields null instead of a
    // document.
    EXPECT_EQ(model.documentAt(n), nullptr);

    // The row of a document on a page not fetched yet, among rows of equal date too.
    DocumentSchema* middle = model.documentAt(ZRDocumentListModel::kPageSize + 3);
    // Drops the fetched pages, so the row of the document has to be worked out without its page
    // being held.
    model.refill();
    EXPECT_EQ(model.rowOf(middle), ZRDocumentListModel::kPageSize + 3);
    // The twin shares its date with the row at kPageSize + 3. The sort does not say which of two
    // equal dates comes first, so either of the two rows is accepted, but rowOf and documentAt
    // must agree on it.
    DocumentSchema* twin = document(QStringLiteral("twin"), middle->date());
    save();
    const int twinRow = model.rowOf(twin);
    EXPECT_TRUE(twinRow == ZRDocumentListModel::kPageSize + 3 || twinRow == ZRDocumentListModel::kPageSize + 4);
    EXPECT_EQ(model.documentAt(twinRow), twin);

    // A save adds and removes rows.
    ASSERT_EQ(model.rowCount(), n + 1);
    // One document is added and one is marked as deleted, so the count stays at n + 1 and the
    // contents have to be checked too. The date in 2030 puts the new one in row 0.
    document(QStringLiteral("newest"), at(2030, 1, 1));
    const QString gone = model.documentAt(5)->uid();
    model.documentAt(5)->setDeleted_(true);
    save();
    EXPECT_TRUE(waitUntil([&] { return model.rowCount() == n + 1; }));
    EXPECT_EQ(model.documentAt(0)->uid(), QStringLiteral("newest"));
    const QStringList all = listed(&model);
    EXPECT_EQ(all.size(), n + 1);
    EXPECT_FALSE(all.contains(gone));
    DocumentSchema* seventh = model.documentAt(7);
    model.refill();
    EXPECT_EQ(model.rowOf(seventh), 7);

    // A predicate that the documents cannot be tested with lists every live document.
    model.setPredicate(Predicate::equal(QStringLiteral("noSuchKey"), 1));
    EXPECT_EQ(model.rowCount(), n + 1);
}

TEST_F(DocumentListTest, FindsTheRowOfEveryDocumentInEveryOrder)
{
    // Pages of few rows each, with ties and absent values in every key.
    const char* grosses[] = { "10", nullptr, "2.5", "10", "-3", nullptr, "10.00", "7" };
    // The two arrays hold repeated and null entries on purpose. "10" and "10.00" are the same
    // amount written differently, so they tie when compared as numbers.
    const char* currencies[] = { "EUR", "CHF", nullptr, "EUR", "USD", "EUR", nullptr, "CHF" };
    const int n = ZRDocumentListModel::kPageSize * 2 + 40;
    // Dates repeat after 9 documents, which leaves many rows with the same date on different
    // pages.
    for (int i = 0; i < n; ++i) {
        DocumentSchema* d
            = document(QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')), at(2024, 1, 1).addDays(i % 9));
        if (const char* g = grosses[i % 8])
            d->setGross(dec(g));
        // Dividing by 3 first keeps the currency from moving in step with the amount. Document 6,
        // for example, takes amount entry 6 ("10.00") and currency entry 2, which is absent.
        if (const char* c = currencies[(i / 3) % 8])
            d->setCurrencyCode(QString::fromLatin1(c));
        // Four documents in five have no payment date, so the absent values alone run over more
        // than one page.
        if (i % 5 == 0)
            d->setPaymentDate(at(2024, 2, 1).addDays(i % 4));
    }
    save();
    ZRDocumentListModel model(moc.get());
    for (const QString key : { "date", "gross", "currencyCode", "paymentDate" }) {
        for (bool ascending : { true, false }) {
            model.setSortDescriptors({ { key, ascending } });
            // The model's own order is the reference: rowOf must give back the position at which
            // the complete list has the document. Ties and absent values therefore have to be
            // ranked by the same rule in both.
            const QList<DocumentSchema*> all = model.allDocuments();
            ASSERT_EQ(all.size(), n);
            // The probes take the first rows, both sides of the border between the first and
            // second page, a row on the third page and the very last row.
            for (int probe : { 0, 1, ZRDocumentListModel::kPageSize - 1, ZRDocumentListModel::kPageSize,
                     ZRDocumentListModel::kPageSize * 2 + 5, n - 1 }) {
                model.refill(); // only the first page is held: the others are found by counting
                EXPECT_EQ(model.rowOf(all[probe]), probe)
                    << key.toStdString() << (ascending ? " up " : " down ") << probe;
            }
        }
    }
}

TEST_F(DocumentListTest, SortsByContactTitleInMemory)
{
    // Titles sort as the user's language does (the C locale of the test would compare code points).
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Restores the default locale on any way out, including a failed ASSERT, which returns from
    // the test early. Other tests would otherwise sort by German rules.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    record<ContactSchema>(QStringLiteral("cz"), QStringLiteral("Zeta"));
    record<ContactSchema>(QStringLiteral("ca"), QStringLiteral("Ärzte"));
    record<ContactSchema>(QStringLiteral("cb"), QStringLiteral("Bäcker"));
    // A document refers to its contact by uid, so its title has to be looked up in another record.
    // The uids of the documents match the expected order of the titles.
    document(QStringLiteral("z"))->setContact(QStringLiteral("cz"));
    document(QStringLiteral("a"))->setContact(QStringLiteral("ca"));
    document(QStringLiteral("b"))->setContact(QStringLiteral("cb"));
    // Has no contact and so no title; ascending order puts it first.
    document(QStringLiteral("none"));
    save();
    ZRDocumentListModel model(moc.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Both spellings of the key lead to the contact's title, and both have to choose sorting in
    // memory and give the same order.
    for (const QString& key : { QStringLiteral("qvContactTitle"), QStringLiteral("qvContact.title") }) {
        model.setSortDescriptors({ { key, true } });
        EXPECT_TRUE(model.sortsInMemory());
        EXPECT_EQ(listed(&model), QStringList({ "none", "a", "b", "z" })) << key.toStdString();
        EXPECT_EQ(model.rowOf(model.documentAt(2)), 2);
    }
    // Renaming a contact reorders.
    auto contacts = qvFetch(
        moc.get(), QStringLiteral("ContactSchema"), Predicate::equal(QStringLiteral("uid"), QStringLiteral("cz")));
    // Stops here if the fetch failed or did not find exactly one contact, since first() below
    // needs an element.
    ASSERT_TRUE(contacts && contacts->size() == 1);
    // "Zeta" becomes "Aaron", which sorts before "Ärzte". Document z moves from the end to just
    // behind the one without a title, although no document was changed itself.
    contacts->first()->setValue(QStringLiteral("title"), QStringLiteral("Aaron"));
    save();
    EXPECT_TRUE(waitUntil([&] { return listed(&model) == QStringList({ "none", "z", "a", "b" }); }));
}

TEST_F(DocumentListTest, TheSelectionDecidesThePaneAndSurvivesARefill)
{
    makeDocuments(4);
    ZRDocumentListArrayController array(moc.get());
    // Collects each announced decision with the uid of its document, or an empty string when there
    // is none. The last entry shows what a view connected to the signal was told.
    QList<std::pair<ZRListPane, QString>> decisions;
    QObject::connect(&array, &ZRDocumentListArrayController::paneDecided, [&](ZRListPane pane, DocumentSchema* d, int) {
        decisions.append({ pane, d ? d->uid() : QString() });
    });
    array.setSortDescriptors({ { QStringLiteral("date"), false } });
    array.setFilterPredicate(zrNotDeletedPredicate());
    EXPECT_EQ(array.pane(), ZRListPane::Dashboard);
    array.setSelectionIndexes({ 1 });
    EXPECT_EQ(decisions.last(), std::make_pair(ZRListPane::Detail, QStringLiteral("d001")));
    array.setSelectionIndexes({ 1, 2 });
    EXPECT_EQ(array.pane(), ZRListPane::Dashboard);
    // Two selected documents leave no single one to show, so the detail document is null while
    // currentDocuments returns both.
    EXPECT_EQ(array.detailDocument(), nullptr);
    EXPECT_EQ(uids(array.currentDocuments()), QStringList({ "d001", "d002" }));
    array.setSelectionIndexes({});
    EXPECT_EQ(array.pane(), ZRListPane::Dashboard);
    // With nothing selected, the current documents are the whole list, here 4.
    EXPECT_EQ(uids(array.currentDocuments()).size(), 4);

    // A new document above the selected one moves its row; the selection stays on the document.
    array.setSelectionIndexes({ 2 });
    // The new document takes row 0, so d002 moves from row 2 to row 3. The selection has to follow
    // the document and not the row number.
    document(QStringLiteral("top"), at(2030, 1, 1));
    save();
    EXPECT_EQ(uids(array.selectedObjects()), QStringList({ "d002" }));
    EXPECT_EQ(array.selectionIndexes(), QList<int>({ 3 }));
    EXPECT_EQ(array.pane(), ZRListPane::Detail);

    // Deleting the selected one empties the selection; a list without rows shows the placeholder.
    array.selectedObjects().first()->setDeleted_(true);
    save();
    EXPECT_TRUE(array.selectedObjects().isEmpty());
    // Matches no document, which empties the list without deleting anything.
    array.setFilterPredicate(Predicate::constant(false));
    EXPECT_EQ(array.pane(), ZRListPane::Placeholder);

    // A list that selects its first row does so whenever it has rows and nothing is selected.
    array.setSelectFirstEntry(true);
    // Rows come back while nothing is selected, which is the situation in which the first row is
    // chosen and the detail pane follows.
    array.setFilterPredicate(zrNotDeletedPredicate());
    EXPECT_EQ(array.selectionIndexes(), QList<int>({ 0 }));
    EXPECT_EQ(array.pane(), ZRListPane::Detail);
}

// The array controller must outlive the context here. Its document pointers die with the context,
// so the rows and the selection have to be empty afterwards and the pane must fall back to the
// placeholder.
TEST_F(DocumentListTest, ALibraryClosingUnderASelectionEmptiesTheList)
{
    makeDocuments(3);
    auto array = std::make_unique<ZRDocumentListArrayController>(moc.get());
    array->rearrangeObjects();
    array->setSelectionIndexes({ 1 });
    ASSERT_EQ(array->pane(), ZRListPane::Detail);
    moc.reset(); // the library's context goes while the list still shows its documents
    EXPECT_EQ(array->model()->rowCount(), 0);
    EXPECT_TRUE(array->selectedObjects().isEmpty());
    EXPECT_EQ(array->pane(), ZRListPane::Placeholder);
}

// Adds a list controller wired to a search field and a filter bar that the test can set. Six
// documents are ready: d000 to d002 are starred and d004 is archived. No node is shown yet, so a
// test starts by choosing one.
class DocumentListControllerTest : public DocumentListTest {
protected:
    void SetUp() override
    {
        DocumentListTest::SetUp();
        makeDocuments(6);
        // d000 … d002 starred, d004 archived.
        for (DocumentSchema* d : docs(Predicate::in(QStringLiteral("uid"), { "d000", "d001", "d002" })))
            d->setStar(true);
        docs(Predicate::equal(QStringLiteral("uid"), QStringLiteral("d004"))).first()->setArchived(true);
        save();
        // Host and filter are attached before a node is shown, so the first refill already takes
        // both into account.
        list = std::make_unique<ZRDocumentListController>(moc.get(), &state, true);
        list->setHost(&host);
        list->setFilter(&filter);
    }
    // Fetches from the context directly, past the list and its predicate. A failed fetch gives an
    // empty list, so a caller that takes first() relies on the document being there.
    QList<DocumentSchema*> docs(const Predicate& p)
    {
        auto found = qvFetch(moc.get(), QStringLiteral("DocumentSchema"), p);
        QList<DocumentSchema*> docs;
        if (!found)
            return docs;
        for (ManagedObject* o : *found)
            docs.append(static_cast<DocumentSchema*>(o));
        return docs;
    }
    ZRDocumentListArrayController* array() { return list->arrayController(); }

    // The list controller is given the addresses of these three objects. Members are destroyed in
    // reverse order, so it must stay declared after them to go first.
    ZRState state;
    SearchHost host;
    FixedFilter filter;
    std::unique_ptr<ZRDocumentListController> list;
};

TEST_F(DocumentListControllerTest, ShowingNodesResetsWhatTheyShould)
{
    const Predicate starred = Predicate::equal(QStringLiteral("star"), true);
    auto stars = node(QStringLiteral("filter/starred"), starred);
    list->setRepresentedObject(stars);
    // Showing a node also records its uid in the shared state and passes the node on to the filter
    // bar.
    EXPECT_EQ(state.currentTreeNodeUid(), QStringLiteral("filter/starred"));
    EXPECT_EQ(filter.shown, stars);
    EXPECT_EQ(array()->model()->rowCount(), 3);
    // With no search text and no filter set, only the node's part and the fixed part remain.
    EXPECT_EQ(list->predicate().toString(), Predicate::all({ starred, zrNotDeletedPredicate() }).toString());

    // Search and selection stay when an equal node is chosen again.
    host.setSearchString(QStringLiteral("d00"));
    array()->setSelectionIndexes({ 1 });
    // This is a new object with the same uid and predicate, so the comparison must look at the
    // contents. Comparing pointers would clear the search.
    list->setRepresentedObject(node(QStringLiteral("filter/starred"), starred));
    EXPECT_EQ(host.text, QStringLiteral("d00"));
    EXPECT_EQ(array()->selectionIndexes(), QList<int>({ 1 }));

    // The same uid with another predicate is shown anew: the search goes, the selection stays.
    list->setRepresentedObject(
        node(QStringLiteral("filter/starred"), Predicate::equal(QStringLiteral("credit"), true)));
    EXPECT_EQ(host.text, QString());
    EXPECT_EQ(array()->model()->rowCount(), 0);

    // Another node: search cleared unless a modifier is held, selection emptied.
    list->setRepresentedObject(node(QStringLiteral("all"), std::nullopt));
    host.setSearchString(QStringLiteral("d00"));
    array()->setSelectionIndexes({ 2 });
    ASSERT_EQ(array()->selectionIndexes(), QList<int>({ 2 }));
    // Held modifiers save the search text only; the selection is emptied as for any other node.
    host.modifiers = true;
    list->setRepresentedObject(stars);
    EXPECT_EQ(host.text, QStringLiteral("d00"));
    EXPECT_TRUE(array()->selectionIndexes().isEmpty());
    host.modifiers = false;

    // The inbox and recent imports select their first row instead.
    list->setRepresentedObject(node(QStringLiteral("filter/recent"), std::nullopt));
    EXPECT_EQ(host.text, QString());
    EXPECT_EQ(array()->selectionIndexes(), QList<int>({ 0 }));
    EXPECT_EQ(array()->pane(), ZRListPane::Detail);

    // The search notice and the filter bar narrow the list.
    host.setSearchString(QStringLiteral("d001"));
    EXPECT_EQ(uids(array()->model()->allDocuments()), QStringList({ "d001" }));
    host.setSearchString(QString());
    // Setting the field alone changes nothing in the list; the call after it makes the controller
    // read the filter again.
    filter.predicate = Predicate::equal(QStringLiteral("uid"), QStringLiteral("d003"));
    list->predicateDidChange();
    EXPECT_EQ(uids(array()->model()->allDocuments()), QStringList({ "d003" }));
}

TEST_F(DocumentListControllerTest, KeysTypedInOneTurnRefillTheListOnceWithTheLastText)
{
    list->setRepresentedObject(node(QStringLiteral("all"), std::nullopt));
    ZRDocumentListModel* model = array()->model();
    ASSERT_EQ(model->rowCount(), 6);
    // The counter may already have grown during setup, so the checks below use the difference.
    const int before = model->refillCount();
    // Keys that arrive together (typed while the list was busy, or sent at once) are one turn.
    for (const char* text : { "d", "d0", "d00", "d001" })
        host.setSearchString(QString::fromLatin1(text));
    // Four notices have arrived, yet the list has only been marked as due. Refilling for each key
    // would read the rows four times, three of them for texts already replaced.
    EXPECT_EQ(model->refillCount(), before) << "nothing read yet";
    EXPECT_TRUE(model->isRefillDue());
    EXPECT_TRUE(waitUntil([&] { return !model->isRefillDue(); }));
    // One refill serves all four texts, and it uses "d001", the last one.
    EXPECT_EQ(model->refillCount(), before + 1);
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->shownDocumentAt(0)->uid(), QStringLiteral("d001"));

    // A reader in the same turn gets the rows of the text typed last, and a selection by row is
    // made in those rows.
    host.setSearchString(QStringLiteral("d00"));
    // The rows still held are those of "d001", a single row, in which row 2 does not exist. The
    // due refill must run first; then row 2 is d002.
    array()->setSelectionIndexes({ 2 });
    EXPECT_EQ(uids(array()->selectedObjects()), QStringList({ "d002" }));
    // The early refill replaces the one that was due, so this text costs one refill and not two.
    EXPECT_EQ(model->refillCount(), before + 2);
}

TEST_F(DocumentListControllerTest, SortOrderComesFromAndGoesToTheSettings)
{
    // SetUp removed the stored values, so these are the defaults: by date, newest first.
    EXPECT_EQ(list->sortByField(), QStringLiteral("date"));
    EXPECT_FALSE(list->sortAscending());
    list->setRepresentedObject(node(QStringLiteral("all"), std::nullopt));
    EXPECT_EQ(array()->model()->documentAt(0)->uid(), QStringLiteral("d000"));
    // Changes the direction and keeps the field: the oldest document, d005, comes first.
    list->doSort(ZRDocumentListController::SortAction::Ascending);
    EXPECT_EQ(array()->model()->documentAt(0)->uid(), QStringLiteral("d005"));
    // Changes the field and keeps the direction, so the ascending order chosen before must still
    // be stored.
    list->doSort(ZRDocumentListController::SortAction::Provider);
    EXPECT_EQ(
        QSettings().value(ZRDocumentListController::sortByFieldKey()).toString(), QStringLiteral("qvContactTitle"));
    EXPECT_TRUE(QSettings().value(ZRDocumentListController::sortAscendingKey()).toBool());

    using A = ZRDocumentListController::SortAction;
    QSettings().setValue(ZRDocumentListController::sortByFieldKey(), QStringLiteral("qvCategory.title"));
    // A second controller shows that the order is read from the settings on construction. It takes
    // the category key written directly above and the ascending direction left by the first
    // controller.
    ZRDocumentListController again(moc.get(), nullptr, true);
    EXPECT_TRUE(again.isSortActionOn(A::Category));
    EXPECT_TRUE(again.isSortActionOn(A::Ascending));
    EXPECT_FALSE(again.isSortActionOn(A::Descending));
    EXPECT_FALSE(again.isSortActionOn(A::Date));
    // The column table keeps no order of its own.
    QSettings().setValue(ZRDocumentListController::sortByFieldKey(), QStringLiteral("gross"));
    // The last argument is false for the table, so its model starts without sort descriptors even
    // though the settings name "gross".
    ZRDocumentListController table(moc.get(), nullptr, false);
    EXPECT_TRUE(table.arrayController()->model()->sortDescriptors().isEmpty());
}

TEST_F(DocumentListControllerTest, SelectingByUidSwitchesToAllOnceThenGivesUp)
{
    QStringList nodeRequests;
    // Plays the part of the sidebar: it records the uid asked for and shows the node "all" at
    // once, from within the notice.
    QVObserverToken sidebar = QVNotificationCenter::defaultCenter().addObserver(
        NOTIFICATION_shouldSelectTreeNode(), [&](const QVNotification& n) {
            nodeRequests.append(n.object.toString());
            list->setRepresentedObject(node(QStringLiteral("all"), std::nullopt));
        });
    // Stays at -1 until a row is to be scrolled into view, since 0 would be a real row.
    int revealed = -1;
    QObject::connect(list.get(), &ZRDocumentListController::revealRow, [&](int row) { revealed = row; });
    list->setRepresentedObject(node(QStringLiteral("filter/starred"), Predicate::equal(QStringLiteral("star"), true)));
    // Takes a QVariant so that an object that is no uid, such as the number 42, can be sent as
    // well.
    auto post = [](const QVariant& uid) {
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectDocumentByUID(), uid);
    };

    post(QStringLiteral("d001")); // listed
    EXPECT_EQ(uids(array()->selectedObjects()), QStringList({ "d001" }));
    EXPECT_EQ(revealed, 1);
    post(QStringLiteral("d004")); // archived: never selected this way
    post(42);
    EXPECT_EQ(uids(array()->selectedObjects()), QStringList({ "d001" }));
    // Neither the archived document nor the number may cause a switch of nodes; both leave the
    // selection on d001.
    EXPECT_TRUE(nodeRequests.isEmpty());

    post(QStringLiteral("d003")); // hidden by the node: shown under all documents
    EXPECT_EQ(nodeRequests, QStringList({ "all" }));
    // The node is switched at once, but the selection may follow in a later turn, so the check
    // waits for it.
    EXPECT_TRUE(waitUntil([&] { return uids(array()->selectedObjects()) == QStringList({ "d003" }); }));

    // Hidden by the filter bar even under all: one switch, then the request ends.
    filter.predicate = Predicate::equal(QStringLiteral("star"), true);
    list->predicateDidChange();
    post(QStringLiteral("d005"));
    // Two rounds of events give a repeated request the chance to show itself. The list of nodes
    // then holds one "all" for d003 and only one more for d005.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(nodeRequests, QStringList({ "all", "all" }));
    // The request for d005 has ended, so it must not get in the way of a later one. d001 is
    // starred and therefore passes the filter.
    post(QStringLiteral("d001"));
    EXPECT_EQ(uids(array()->selectedObjects()), QStringList({ "d001" }));
}

TEST_F(DocumentListControllerTest, RefreshNoticesOfABurstOfSavesRefillTheListOnce)
{
    // Each save of an import is followed by the sync engine's notices to refresh the views and the
    // tree; with the list's predicate unchanged they ask for the same refill the saves do.
    list->setRepresentedObject(node(QStringLiteral("all"), std::nullopt));
    ZRDocumentListModel* model = array()->model();
    const int before = model->refillCount();
    const int saves = 40;
    for (int i = 0; i < saves; ++i) {
        // Each document is one second newer than the one before, so the last, n39, has to end up
        // in row 0.
        document(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')), at(2030, 1, 1).addSecs(i));
        save();
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateView());
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateTree());
    }
    // 40 saves and 80 notices have passed, and the rows have not been read again.
    EXPECT_EQ(model->refillCount(), before) << "no refill within the turn of the saves";
    ASSERT_TRUE(waitUntil([&] { return !model->isRefillDue(); }));
    EXPECT_EQ(model->refillCount(), before + 1);
    // The single refill has to contain the whole burst: 40 new documents and the 6 from setup.
    EXPECT_EQ(model->rowCount(), saves + 6);
    EXPECT_EQ(model->documentAt(0)->uid(), QStringLiteral("n%1").arg(saves - 1));

    // A notice that changes what the list shows (here the filter bar's) still refills at once.
    filter.predicate = Predicate::equal(QStringLiteral("uid"), QStringLiteral("d003"));
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateView());
    EXPECT_EQ(listed(model), QStringList({ "d003" }));
}

TEST_F(DocumentListControllerTest, ImportsOfTheUserMoveTheSelectionOncePerBatch)
{
    list->setRepresentedObject(node(QStringLiteral("all"), std::nullopt));
    // The date identifies a batch: calls that pass the same date belong to one import.
    const QDateTime batch = at(2025, 5, 5, 12);
    for (DocumentSchema* d : docs(Predicate::in(QStringLiteral("uid"), { "d002", "d003" })))
        d->setImportGroupDate(batch);
    save();
    // With the last argument true the selection stays empty. The call must not use up the batch
    // either, since the next one passes the same date and does select.
    list->followImport(QStringLiteral("d002"), batch, true); // a watched folder
    EXPECT_TRUE(array()->selectedObjects().isEmpty());
    list->followImport(QStringLiteral("d002"), batch, false);
    EXPECT_EQ(uids(array()->selectedObjects()), QStringList({ "d002" }));
    list->followImport(QStringLiteral("d003"), batch, false); // same batch: stays
    EXPECT_EQ(uids(array()->selectedObjects()), QStringList({ "d002" }));
    // Another date begins a new batch, so the selection may move once more.
    list->followImport(QStringLiteral("d005"), at(2025, 6, 6), false);
    EXPECT_EQ(uids(array()->selectedObjects()), QStringList({ "d005" }));
}

TEST_F(DocumentListControllerTest, ContextRowsAreTheSelectionTheRowOrNothing)
{
    list->setRepresentedObject(node(QStringLiteral("all"), std::nullopt));
    array()->setSelectionIndexes({ 0, 1 });
    // Row 1 lies in the selection and stands for all of it. Row 3 lies outside and stands for
    // itself. Row -1 is no row and gives nothing, although documents are selected.
    struct Case {
        int row;
        QStringList rows;
    } cases[] = { { 1, { "d000", "d001" } }, { 3, { "d003" } }, { -1, {} } };
    for (const Case& c : cases) {
        EXPECT_EQ(uids(list->openContextMenuAtRow(c.row)), c.rows) << c.row;
        EXPECT_EQ(uids(list->selectedDocs()), c.rows);
        // The chosen action may run after the menu has closed and then asks selectedDocs. The rows
        // of the menu therefore have to last beyond the close; afterwards the list's own selection
        // counts again.
        list->contextMenuDidClose();
        EXPECT_EQ(uids(list->selectedDocs()), c.rows) << "kept until the chosen action ran";
        EXPECT_TRUE(waitUntil([&] { return uids(list->selectedDocs()) == QStringList({ "d000", "d001" }); }));
    }
}

} // namespace

namespace {

TEST_F(DocumentListControllerTest, WithoutAHostTheSearchIsTheLastTextNoticeNotTheFilterBarsNotice)
{
    // Has no host to ask for the search text, so it must remember the text that came with the last
    // notice.
    ZRDocumentListController hostless(moc.get(), &state, true);
    hostless.setFilter(&filter);
    hostless.setRepresentedObject(node(QStringLiteral("all"), std::nullopt));
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_didChangeSearchString(), QStringLiteral("d001"));
    EXPECT_EQ(uids(hostless.arrayController()->model()->allDocuments()), QStringList({ "d001" }));

    // A filter bar button posts the notice with itself as object: the list refilters and keeps the text.
    QObject button;
    // Documents d000 to d002 are starred. Seeing d001 alone proves that the text "d001" is still
    // applied; had it been dropped, all three would be listed.
    filter.predicate = Predicate::equal(QStringLiteral("star"), true);
    QVNotificationCenter::defaultCenter().post(
        NOTIFICATION_didChangeSearchString(), QVariant::fromValue(static_cast<QObject*>(&button)));
    EXPECT_EQ(uids(hostless.arrayController()->model()->allDocuments()), QStringList({ "d001" }));
    // The opposite filter proves that the button's notice does refilter: d001 is starred, so text
    // and filter together leave nothing.
    filter.predicate = Predicate::equal(QStringLiteral("star"), false);
    QVNotificationCenter::defaultCenter().post(
        NOTIFICATION_didChangeSearchString(), QVariant::fromValue(static_cast<QObject*>(&button)));
    EXPECT_TRUE(hostless.arrayController()->model()->allDocuments().isEmpty());
}

} // namespace
