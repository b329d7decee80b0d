// The documents the dashboard's export takes are read off the GUI thread, and come out as the list
// shows them.
#include "browse_fixture.h"
#include "event_wait.h"

#include "browse/current_documents_reader.h"
#include "browse/document_list_array_controller.h"

#include <QSignalSpy>

namespace {

// Shares one set of records between the tests and turns both documents and object ids into uids,
// so the reader's result can be compared with the list's, order included.
class CurrentDocumentsTest : public BrowseTest {
protected:
    // Many documents on the same day, one in the trash.
    void makeDocuments()
    {
        // The days repeat every 50 documents, so 46 of them share a date. Sorting by date alone
        // leaves ties, and the comparison also covers how those come out.
        for (int i = 0; i < 2300; ++i)
            document(QStringLiteral("d%1").arg(i, 4, 10, QLatin1Char('0')), at(2024, 1, 1).addDays(i % 50));
        document(QStringLiteral("trashed"), at(2024, 3, 1))->setQvIsDeleted(true);
        save();
    }
    static QStringList uidsOf(const QList<DocumentSchema*>& documents)
    {
        QStringList uids;
        for (const DocumentSchema* d : documents)
            uids.append(d->uid());
        return uids;
    }
    // An id that yields no document is skipped, so it shows up as a shorter list in the
    // comparison.
    QStringList uidsOf(const QList<ObjectId>& ids)
    {
        QStringList uids;
        for (const ObjectId& id : ids)
            if (auto* d = dynamic_cast<DocumentSchema*>(moc->existingObject(id)))
                uids.append(d->uid());
        return uids;
    }
};

TEST_F(CurrentDocumentsTest, TheWholeListIsReadOffThisThreadInItsOrder)
{
    makeDocuments();
    ZRDocumentListArrayController list(moc.get());
    list.setSortDescriptors({ { QStringLiteral("date"), false } });
    const QStringList listed = uidsOf(list.model()->allDocuments());
    ASSERT_EQ(listed.size(), 2300);
    // Taken after allDocuments(), so a read made by that call is already counted and a later
    // difference comes from the reader.
    const int wholeReads = list.model()->wholeListFetchCount();

    ZRCurrentDocumentsReader reader;
    QSignalSpy reading(&reader, &ZRCurrentDocumentsReader::readingChanged);
    std::optional<ZRCurrentDocuments> read;
    reader.read(moc.get(), list.currentDocumentsQuery(), [&](const ZRCurrentDocuments& d) { read = d; });
    EXPECT_TRUE(reader.isReading());
    ASSERT_TRUE(waitUntil([&] { return read.has_value(); }));
    EXPECT_FALSE(reader.isReading());
    // One signal for the start and one for the end.
    EXPECT_EQ(reading.size(), 2);
    EXPECT_EQ(list.model()->wholeListFetchCount(), wholeReads) << "the list was read on this thread";
    EXPECT_EQ(uidsOf(read->ids), listed);
}

TEST_F(CurrentDocumentsTest, ASelectionIsHandedOnAtOnceAndANewReadReplacesTheRunningOne)
{
    makeDocuments();
    ZRDocumentListArrayController list(moc.get());
    list.setSortDescriptors({ { QStringLiteral("date"), false } });
    ASSERT_GT(list.model()->rowCount(), 3);
    list.setSelectionIndexes({ 3, 1 });
    const QList<DocumentSchema*> selected = list.currentDocuments();

    ZRCurrentDocumentsReader reader;
    QList<QStringList> handed;
    auto keep = [&](const ZRCurrentDocuments& d) { handed.append(uidsOf(d.ids)); };
    reader.read(moc.get(), list.currentDocumentsQuery(), keep);
    EXPECT_FALSE(reader.isReading());
    ASSERT_EQ(handed.size(), 1) << "a selection needs no read";
    EXPECT_EQ(handed[0], uidsOf(selected));

    // With nothing selected, the query stands for the whole list again.
    list.setSelectionIndexes({});
    reader.read(moc.get(), list.currentDocumentsQuery(), keep);
    reader.read(moc.get(), list.currentDocumentsQuery(), keep);
    ASSERT_TRUE(waitUntil([&] { return !reader.isReading(); }));
    // A result of the replaced read could still be queued. Waiting for idle and then running the
    // event loop lets it arrive, which would make three entries instead of two: the selection and
    // the second read.
    reader.waitUntilIdle();
    QCoreApplication::processEvents();
    ASSERT_EQ(handed.size(), 2) << "the first of two reads was not replaced";
    EXPECT_EQ(handed[1], uidsOf(list.model()->allDocuments()));
}

} // namespace
