// The document list over a library of realistic size (the store benchmarks' 100,000 documents) and
// a records file saved one record at a time. Each figure is printed beside its floor in the same run:
//  - reading the first 25,000 rows page by page (what scrolling down does) by the sort keys, beside
//    one fetch of those rows through the same store, and beside the pages read by skipping rows
//    (the OFFSET form, whose cost grows with the square of the rows read);
//  - jumping to the last row of a freshly filled list, beside one fetch of that page by OFFSET;
//  - the share button's check and the outputs' documents with nothing selected, beside one fetch;
//  - 20,000 records saved one per save into a library whose list is shown, beside the same saves
//    with no list (the list must cost next to nothing however many saves arrive).
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"
#include "store_library.h"

#include "browse/document_list_array_controller.h"
#include "browse/document_list_predicate.h"
#include "foundation/log.h"
#include "model/context_helpers.h"
#include "model/schema.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

std::shared_ptr<ObjectContext> openLibrary()
{
    auto moc = QuorvelManagedObjectModel::shared().createManagedObjectContext(QUrl::fromLocalFile(library().path));
    if (!moc)
        std::abort();
    moc->setUndoManager(nullptr);
    return moc;
}

constexpr int kSpan = 25000;

const QList<SortDescriptor> kByDate { { QStringLiteral("date"), false } };

FetchRequest listRequest()
{
    FetchRequest r(DocumentSchema::schemaEntityName(), zrNotDeletedPredicate());
    r.sortDescriptors = { kByDate.first(), { QStringLiteral("uid"), true } };
    return r;
}

// Each iteration reads into a context of its own, so that no object is already made.
template <class Work> void inFreshContexts(benchmark::State& state, Work work)
{
    library();
    for (auto _ : state) {
        state.PauseTiming();
        auto moc = openLibrary();
        state.ResumeTiming();
        work(state, moc.get());
        state.PauseTiming();
        moc.reset();
        state.ResumeTiming();
    }
}

void BM_ListReadEveryPage(benchmark::State& state)
{
    inFreshContexts(state, [](benchmark::State& s, ObjectContext* moc) {
        ZRDocumentListModel model(moc);
        model.setSortDescriptors(kByDate);
        for (int row = 0; row < std::min(kSpan, model.rowCount()); row += ZRDocumentListModel::kPageSize)
            benchmark::DoNotOptimize(model.documentAt(row));
        s.counters["rows"] = model.rowCount();
    });
}
BENCHMARK(BM_ListReadEveryPage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ListReadEveryPageByOffset(benchmark::State& state)
{
    inFreshContexts(state, [](benchmark::State&, ObjectContext* moc) {
        FetchRequest r = listRequest();
        r.fetchLimit = ZRDocumentListModel::kPageSize;
        for (r.fetchOffset = 0; r.fetchOffset < kSpan; r.fetchOffset += ZRDocumentListModel::kPageSize)
            benchmark::DoNotOptimize(moc->fetch(r));
    });
}
BENCHMARK(BM_ListReadEveryPageByOffset)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ListOneFetch(benchmark::State& state)
{
    inFreshContexts(
        state, [](benchmark::State&, ObjectContext* moc) { benchmark::DoNotOptimize(moc->fetch(listRequest())); });
}
BENCHMARK(BM_ListOneFetch)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ListOneFetchOfAll(benchmark::State& state)
{
    inFreshContexts(
        state, [](benchmark::State&, ObjectContext* moc) { benchmark::DoNotOptimize(moc->fetch(listRequest())); });
}
BENCHMARK(BM_ListOneFetchOfAll)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ListJumpToTheEnd(benchmark::State& state)
{
    inFreshContexts(state, [](benchmark::State&, ObjectContext* moc) {
        ZRDocumentListModel model(moc);
        model.setSortDescriptors(kByDate);
        benchmark::DoNotOptimize(model.documentAt(model.rowCount() - 1));
    });
}
BENCHMARK(BM_ListJumpToTheEnd)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ListJumpToTheEndByOffset(benchmark::State& state)
{
    inFreshContexts(state, [](benchmark::State&, ObjectContext* moc) {
        FetchRequest first = listRequest();
        first.fetchLimit = ZRDocumentListModel::kPageSize;
        benchmark::DoNotOptimize(moc->fetch(first));
        const qint64 rows = moc->count(listRequest()).value_or(0);
        FetchRequest last = first;
        last.fetchOffset = int(rows - 1) / ZRDocumentListModel::kPageSize * ZRDocumentListModel::kPageSize;
        benchmark::DoNotOptimize(moc->fetch(last));
    });
}
BENCHMARK(BM_ListJumpToTheEndByOffset)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ListOutputsWithNothingSelected(benchmark::State& state)
{
    inFreshContexts(state, [](benchmark::State&, ObjectContext* moc) {
        ZRDocumentListArrayController array(moc);
        array.setSortDescriptors(kByDate);
        benchmark::DoNotOptimize(array.hasCurrentDocuments());
        benchmark::DoNotOptimize(array.currentDocuments());
    });
}
BENCHMARK(BM_ListOutputsWithNothingSelected)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kRecords = 20000;

// Saves kRecords documents one per save into a new library, as a records file's import does,
// with the list shown or not; the events are handled after every 100 saves, as the window would.
void saveRecords(benchmark::State& state, bool withList)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto moc = QuorvelManagedObjectModel::shared().createManagedObjectContext(
            QUrl::fromLocalFile(dir.filePath(QStringLiteral("records.sqlite"))));
        moc->setUndoManager(nullptr);
        std::unique_ptr<ZRDocumentListArrayController> array;
        if (withList) {
            array = std::make_unique<ZRDocumentListArrayController>(moc.get());
            array->setSortDescriptors(kByDate);
        }
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1420070400, Qt::UTC);
        state.ResumeTiming();
        for (int i = 0; i < kRecords; ++i) {
            auto* d = DocumentSchema::qvCreateRecordWithMoc(moc.get());
            d->setTitle(QStringLiteral("Record %1").arg(i));
            d->setDate(start.addSecs(i));
            if (!qvSaveAndHandleError(moc.get()))
                std::abort();
            if (i % 100 == 99)
                QCoreApplication::processEvents();
        }
        while (array && array->model()->isRefillDue())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (array)
            state.counters["refills"] = array->model()->refillCount();
        state.PauseTiming();
        array.reset();
        moc.reset();
        state.ResumeTiming();
    }
}

void BM_RecordsSavedWithTheListShown(benchmark::State& state) { saveRecords(state, true); }
BENCHMARK(BM_RecordsSavedWithTheListShown)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RecordsSavedWithoutAList(benchmark::State& state) { saveRecords(state, false); }
BENCHMARK(BM_RecordsSavedWithoutAList)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    library(); // before any thread exists, as it forks
    QCoreApplication app(argc, argv);
    return runRatioBenchmarks(argc, argv, [&](RatioReporter& reporter) {
        reporter.printRatio("25,000 rows page by page, by keys", "BM_ListReadEveryPage", "list", "BM_ListOneFetch",
            "one fetch of those rows");
        reporter.printRatio("25,000 rows page by page, by OFFSET", "BM_ListReadEveryPageByOffset", "offset",
            "BM_ListOneFetch", "one fetch of those rows");
        reporter.printRatio("jump to the last row", "BM_ListJumpToTheEnd", "list", "BM_ListJumpToTheEndByOffset",
            "first page + OFFSET");
        reporter.printRatio("outputs, nothing selected", "BM_ListOutputsWithNothingSelected", "list",
            "BM_ListOneFetchOfAll", "one fetch of the whole list");
        reporter.printRatio("20,000 records saved one by one", "BM_RecordsSavedWithTheListShown", "list shown",
            "BM_RecordsSavedWithoutAList", "no list");
    });
}
