/*
 * Checks that a document list read page by page shows the same order as one sorted fetch of
 * everything, and that saves cause few refills. expected() supplies the reference order, and the
 * model is then walked or jumped through and compared by uid. Page and boundary counters and the
 * didRefill signal show how much work was done, so a change that keeps the order but reads more
 * still fails. A refill after a save waits for the event loop unless a row is asked for first,
 * which is why the last two tests turn the loop.
 */
#include "browse_fixture.h"
#include "event_wait.h"

#include "browse/document_list_array_controller.h"
#include "browse/document_list_predicate.h"
#include "decimal_text.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSignalSpy>

namespace {

class DocumentListPagingTest : public BrowseTest {
protected:
    // Rows with ties and absent values in every key: "10" and "10.00" are one value, too.
    void makeDocuments(int n)
    {
        // Rows 0 and 6 get "10" and "10.00", which must compare as equal and fall back to the uid.
        // Null entries leave the field unset, so absent values form ties of their own.
        const char* grosses[] = { "10", nullptr, "2.5", "10", "-3", nullptr, "10.00", "7" };
        const char* currencies[] = { "EUR", "CHF", nullptr, "EUR", "USD", "EUR", nullptr, "CHF" };
        for (int i = 0; i < n; ++i) {
            // The zero padding makes text order match creation order: r0009 comes before r0010,
            // while an unpadded r10 would come before r9. The dates repeat after nine rows, so
            // each date is shared by many documents.
            DocumentSchema* d
                = document(QStringLiteral("r%1").arg(i, 4, 10, QLatin1Char('0')), at(2024, 1, 1).addDays(i % 9));
            if (const char* g = grosses[i % 8])
                d->setGross(dec(g));
            // Currencies come in runs of three: rows 0 to 2 are EUR, 3 to 5 CHF, and 6 to 8 have
            // none.
            if (const char* c = currencies[(i / 3) % 8])
                d->setCurrencyCode(QString::fromLatin1(c));
            if (i % 5 == 0)
                d->setPaymentDate(at(2024, 2, 1).addDays(i % 4));
        }
        save();
    }
    // The order of one fetch of everything, ties by uid.
    QStringList expected(const QString& key, bool ascending)
    {
        FetchRequest r(QStringLiteral("DocumentSchema"), zrNotDeletedPredicate());
        // The uid stays ascending even when the key descends, so a descending list is not the
        // plain mirror of the ascending one. The model gets the key alone and has to add this
        // tie-break itself.
        r.sortDescriptors = { { key, ascending }, { QStringLiteral("uid"), true } };
        QStringList out;
        // A failed fetch leaves the list empty, which the callers notice when they compare sizes.
        if (const auto all = moc->fetch(r))
            for (ManagedObject* o : *all)
                out.append(o->textValue(QStringLiteral("uid")));
        return out;
    }
};

// One model serves all eight pairs of key and direction, so setSortDescriptors must drop the pages
// and the boundary count of the round before.
TEST_F(DocumentListPagingTest, PagesFollowTheSortKeysReadInOrderOrByJumps)
{
    const int page = ZRDocumentListModel::kPageSize;
    const int n = page * 3 + 40;
    makeDocuments(n);
    ZRDocumentListModel model(moc.get());
    for (const QString key : { "date", "gross", "currencyCode", "paymentDate" }) {
        for (bool ascending : { true, false }) {
            const std::string what = key.toStdString() + (ascending ? " up" : " down");
            const QStringList want = expected(key, ascending);
            ASSERT_EQ(want.size(), n);
            model.setSortDescriptors({ { key, ascending } });
            QStringList walked;
            // A missing document adds an empty uid, so it shows up as a difference in the lists
            // instead of a crash.
            for (int row = 0; row < n; ++row)
                walked.append(model.documentAt(row) ? model.documentAt(row)->uid() : QString());
            EXPECT_EQ(walked, want) << what;
            EXPECT_EQ(model.boundaryReadCount(), 0) << what << ": each page starts where the last one ended";

            // Jumps down and back read the page starts once.
            model.refill();
            // The first jump goes to the last row, whose page start is unknown as no earlier page
            // has been read. That one boundary read must serve the later jumps too, including
            // those to the first row of a page and the last row of another.
            for (int row : { n - 1, page * 2 + 5, page + 1, page * 3, page * 2 - 1 })
                EXPECT_EQ(model.documentAt(row) ? model.documentAt(row)->uid() : QString(), want[row])
                    << what << " row " << row;
            EXPECT_EQ(model.boundaryReadCount(), 1) << what;
            model.refill();
            // The reverse lookup must count the rows of the pages before, not just the place
            // within the page.
            for (int row : { page * 3 + 7, page - 1, page * 2 })
                EXPECT_EQ(model.rowOf(model.documentAt(row)), row) << what << " row " << row;
        }
    }
}

// Pages cut by the store's saved values alone would be wrong here, since the store does not know
// the new documents and still has the old amount of r0007. The fetch in expected() uses the same
// context and gives the order to match.
TEST_F(DocumentListPagingTest, UnsavedChangesTakeTheirPlacesInThePages)
{
    const int page = ZRDocumentListModel::kPageSize;
    makeDocuments(page * 2 + 10);
    // Not saved: new documents between the saved ones, one saved document with a new amount.
    for (int i = 0; i < 5; ++i)
        document(QStringLiteral("u%1").arg(i), at(2024, 1, 3).addSecs(i))->setGross(dec(i % 2 ? "10.0" : "2.5"));
    auto moved = qvFetch(
        moc.get(), QStringLiteral("DocumentSchema"), Predicate::equal(QStringLiteral("uid"), QStringLiteral("r0007")));
    ASSERT_TRUE(moved && moved->size() == 1);
    // The saved amount is 7, so under "gross" this row has to leave its saved place. Under "date"
    // it stays where it was.
    static_cast<DocumentSchema*>(moved->first())->setGross(dec("-100"));
    ZRDocumentListModel model(moc.get());
    for (const QString key : { "gross", "date" }) {
        const QStringList want = expected(key, true);
        model.setSortDescriptors({ { key, true } });
        ASSERT_EQ(model.rowCount(), want.size());
        model.refill();
        // Reading from the end first means that the later pages are placed before the earlier ones
        // have been seen.
        for (int row : { int(want.size()) - 1, page + 2, 0 })
            EXPECT_EQ(model.documentAt(row)->uid(), want[row]) << key.toStdString() << " row " << row;
        model.refill();
        QStringList walked;
        for (int row = 0; row < model.rowCount(); ++row)
            walked.append(model.documentAt(row)->uid());
        EXPECT_EQ(walked, want) << key.toStdString();
    }
}

// Without a selection currentDocuments() returns all listed documents, with one just the selected
// rows. Neither may load further pages into the model, although the list spans four.
TEST_F(DocumentListPagingTest, TheShareButtonAndTheOutputsReadNoPages)
{
    const int n = ZRDocumentListModel::kPageSize * 3 + 1;
    makeDocuments(n);
    ZRDocumentListArrayController array(moc.get());
    array.setSortDescriptors({ { QStringLiteral("date"), false } });
    ASSERT_EQ(array.model()->fetchedPageCount(), 1);
    EXPECT_TRUE(array.hasCurrentDocuments());
    const QList<DocumentSchema*> all = array.currentDocuments();
    EXPECT_EQ(all.size(), n);
    EXPECT_EQ(array.model()->fetchedPageCount(), 1) << "every listed document in one fetch, not page by page";
    array.setSelectionIndexes({ 2 });
    // Compares pointers, so both calls must return the same objects, not copies with equal values.
    EXPECT_EQ(array.currentDocuments(), QList<DocumentSchema*>({ all[2] }));

    // Row 2 is still selected when the filter empties the list, and it must not bring a document
    // back.
    array.setFilterPredicate(Predicate::constant(false));
    EXPECT_FALSE(array.hasCurrentDocuments());
    EXPECT_TRUE(array.currentDocuments().isEmpty());
}

TEST_F(DocumentListPagingTest, ABurstOfSavesRefillsTheListOnce)
{
    // A records file of 2,000 records saves each one: the list answers them with one refill.
    makeDocuments(3);
    ZRDocumentListModel model(moc.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setSortDescriptors({ { QStringLiteral("date"), false } });
    // Created after the sort is set, so a refill caused by that is not counted.
    QSignalSpy refills(&model, &ZRDocumentListModel::didRefill);
    const int records = 2000;
    DocumentSchema* last = nullptr;
    for (int i = 0; i < records; ++i) {
        last = document(QStringLiteral("j%1").arg(i, 4, 10, QLatin1Char('0')), at(2025, 1, 1).addSecs(i));
        save();
    }
    EXPECT_EQ(refills.count(), 0) << "no refill within the turn of the saves";
    EXPECT_TRUE(model.isRefillDue());
    ASSERT_TRUE(waitUntil([&] { return !model.isRefillDue(); }));
    EXPECT_EQ(refills.count(), 1);
    EXPECT_EQ(model.rowCount(), records + 3);
    // Newest date first, so the last document saved is at the top.
    EXPECT_EQ(model.documentAt(0), last);

    // Code that asks for a row after a save gets the refill first, and only once.
    DocumentSchema* newest = document(QStringLiteral("newest"), at(2030, 1, 1));
    save();
    EXPECT_EQ(model.rowOf(newest), 0);
    EXPECT_EQ(refills.count(), 2);
    // The refill done for rowOf() also settles the one that was due, so turning the loop adds no
    // third.
    QCoreApplication::processEvents();
    EXPECT_EQ(refills.count(), 2);
}

// The loop turns after each save, so joining the saves of one turn is not enough; the spacing has
// to hold refills back across turns.
TEST_F(DocumentListPagingTest, SavesInTurnsOfTheirOwnAreRefilledAtMostEverySpacing)
{
    // An import's documents arrive one per turn of the event loop.
    makeDocuments(3);
    ZRDocumentListModel model(moc.get());
    model.setSortDescriptors({ { QStringLiteral("date"), false } });
    QSignalSpy refills(&model, &ZRDocumentListModel::didRefill);
    QElapsedTimer clock;
    clock.start();
    const int saves = 60;
    for (int i = 0; i < saves; ++i) {
        document(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), at(2025, 1, 1).addSecs(i));
        save();
        QCoreApplication::processEvents();
    }
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(waitUntil([&] { return !model.isRefillDue(); }));
    // The limit follows the measured time, so a slow machine does not fail the test. A first
    // refill at once plus one per full spacing makes 1 + elapsed / spacing, and one more may come
    // during the wait, after elapsed was read. With 3 spacings elapsed, 5 refills are allowed.
    EXPECT_LE(refills.count(), 2 + elapsed / ZRDocumentListModel::kRefillSpacing.count())
        << saves << " saves in " << elapsed << " ms";
    EXPECT_EQ(model.rowCount(), saves + 3);
}

} // namespace
