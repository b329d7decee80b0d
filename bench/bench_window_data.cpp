// What the library window reads for its sidebar journal, its list cells and its outputs, over the
// store benchmarks' library (100,000 documents, 2,000 contacts, 200 categories). Each figure is
// printed beside a plain SQLite program doing the same work in the same run, and beside the way
// the window read it before where that differs:
//  - the journal's years: the sidebar's build from the dates alone, beside one grouped query of
//    the distinct years, and beside the former fetch of a document object per dated row;
//  - the contact and category titles of a page of 128 rows: read for the page as the list does
//    and then looked up for each row, beside one plain query per entity for the page's uids, and
//    beside the former lookup of each row's records;
//  - the ids of every listed document for export and report, read in a child context, beside one
//    plain query of the ids in the list's order;
//  - the objects of every listed document from one fetch on the GUI thread, as the Report button
//    hands them over, and those of the ids looked up at once, as the export's run makes them: each
//    beside the plain ids query and beside a plain program that reads and keeps the same columns
//    of the same rows (what making the objects must read).
#include <benchmark/benchmark.h>

#include "plain_rows.h"
#include "ratio_reporter.h"
#include "store_library.h"

#include "browse/current_documents_reader.h"
#include "browse/document_list_array_controller.h"
#include "browse/document_list_predicate.h"
#include "browse/linked_titles.h"
#include "browse/period_predicates.h"
#include "browse/tree_factory.h"
#include "foundation/log.h"
#include "model/context_helpers.h"
#include "model/date_period_names.h"
#include "model/document_links.h"
#include "model/schema.h"
#include "zimkit/date.h"

#include <QCoreApplication>
#include <QLocale>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

std::unique_ptr<ObjectContext> openLibrary()
{
    auto moc = QuorvelManagedObjectModel::shared().createManagedObjectContext(QUrl::fromLocalFile(library().path));
    if (!moc)
        std::abort();
    moc->setUndoManager(nullptr);
    return moc;
}

// Each iteration reads in a main context of its own, so nothing is held before it; `prepare` runs
// untimed in it first.
template <class Prepare, class Work> void inFreshContexts(benchmark::State& state, Prepare prepare, Work work)
{
    library();
    for (auto _ : state) {
        state.PauseTiming();
        auto moc = openLibrary();
        prepare(moc.get());
        const qint64 requests = moc->store()->fileRequestCount();
        const qint64 held = moc->store()->heldObjectCount();
        state.ResumeTiming();
        work(moc.get());
        state.PauseTiming();
        state.counters["file_requests"] = double(moc->store()->fileRequestCount() - requests);
        state.counters["objects_made"] = double(moc->store()->heldObjectCount() - held);
        moc.reset();
        state.ResumeTiming();
    }
}
template <class Work> void inFreshContexts(benchmark::State& state, Work work)
{
    // The file is opened before the timing, as the plain program's is.
    inFreshContexts(
        state, [](ObjectContext* moc) { moc->count(FetchRequest(DocumentSchema::schemaEntityName())); }, work);
}

// The plain program's connection to the same file.
struct Plain {
    sqlite3* db = nullptr;
    Plain()
    {
        if (sqlite3_open_v2(QFile::encodeName(library().path).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
            != SQLITE_OK)
            std::abort();
    }
    ~Plain() { sqlite3_close_v2(db); }
    // The page cache the store's connections have, for a plain program reading as much as they do.
    void useStoreCache() const
    {
        if (sqlite3_exec(db, "PRAGMA cache_size=-131072", nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
    }
    sqlite3_stmt* prepare(const std::string& sql) const
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            std::abort();
        return st;
    }
    // Runs the query with the texts bound in order; answers the rows.
    int run(const std::string& sql, const QStringList& texts = {}) const
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            std::abort();
        for (int i = 0; i < texts.size(); ++i) {
            const QByteArray utf8 = texts[i].toUtf8();
            sqlite3_bind_text(st, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
        return rows;
    }
};

// The key and the columns of the document attributes the store reads: all of them for a lookup by
// id, those but the long ones kept beside the table (the content) for a fetch.
std::string documentColumns(bool withSeparate)
{
    const EntityDescription* e
        = QuorvelManagedObjectModel::shared().model()->entity(DocumentSchema::schemaEntityName());
    QStringList cols { QStringLiteral("pk") };
    for (int i = 0; i < int(e->attributes().size()); ++i)
        if (withSeparate || !e->attribute(i).separate)
            cols.append(e->sqlColumn(i));
    return cols.join(QStringLiteral(", ")).toStdString();
}

const char* kLive = "\"deleted_\" IS NOT 1 AND \"archived\" IS NOT 1";

// ---- the journal's years ------------------------------------------------------------------------

void BM_JournalYears(benchmark::State& state)
{
    inFreshContexts(state, [&](ObjectContext* moc) {
        ZRTreeFactory factory;
        factory.setContext(moc);
        factory.setDatePeriodNames(zrDatePeriodNames(QLocale(QLocale::English, QLocale::UnitedStates)));
        factory.addJournal();
        state.counters["years"] = double(factory.nodes().front()->children().size());
    });
}
BENCHMARK(BM_JournalYears)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_JournalYearsByObjects(benchmark::State& state)
{
    inFreshContexts(state, [](ObjectContext* moc) {
        FetchRequest r(DocumentSchema::schemaEntityName(),
            andPredicate(ZRTreeFactory::activePredicate(), Predicate::notEqual(QStringLiteral("date"), QVariant())));
        r.propertiesToFetch = { QStringLiteral("date") };
        std::set<int> years;
        for (ManagedObject* o : moc->fetch(r).value_or(QList<ManagedObject*>()))
            years.insert(zrFinancialYear(dayNumberYMD(o->value(QStringLiteral("date")).toDateTime()), 101));
        benchmark::DoNotOptimize(years);
    });
}
BENCHMARK(BM_JournalYearsByObjects)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_JournalYearsPlain(benchmark::State& state)
{
    library();
    const Plain plain;
    const std::string sql
        = std::string("SELECT DISTINCT strftime('%Y', \"date\" / 1000, 'unixepoch', 'localtime') FROM "
                      "\"DocumentSchema\" WHERE ")
        + kLive + " AND \"date\" IS NOT NULL";
    for (auto _ : state)
        state.counters["years"] = plain.run(sql);
}
BENCHMARK(BM_JournalYearsPlain)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- the titles of a page of rows -------------------------------------------------------------

constexpr int kPage = 128;

QList<DocumentSchema*> firstPage(ObjectContext* moc)
{
    FetchRequest r(DocumentSchema::schemaEntityName(), zrNotDeletedPredicate());
    r.sortDescriptors = { { QStringLiteral("date"), false }, { QStringLiteral("uid"), true } };
    r.fetchLimit = kPage;
    QList<DocumentSchema*> page;
    for (ManagedObject* o : moc->fetch(r).value_or(QList<ManagedObject*>()))
        page.append(static_cast<DocumentSchema*>(o));
    return page;
}

void BM_PageTitles(benchmark::State& state)
{
    QList<DocumentSchema*> page;
    inFreshContexts(
        state, [&](ObjectContext* moc) { page = firstPage(moc); },
        [&](ObjectContext* moc) {
            // As the list reads a page: the page's titles in one read per entity, then each row's.
            QStringList contacts, categories;
            for (const DocumentSchema* d : std::as_const(page)) {
                contacts.append(d->contact());
                categories.append(d->category());
            }
            ZRLinkedTitles::of(moc)->prefetch(contacts, categories);
            for (const DocumentSchema* d : std::as_const(page)) {
                benchmark::DoNotOptimize(zrListContactTitle(*d));
                benchmark::DoNotOptimize(zrListCategoryTitle(*d));
            }
        });
}
BENCHMARK(BM_PageTitles)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PageTitlesPerRow(benchmark::State& state)
{
    QList<DocumentSchema*> page;
    inFreshContexts(
        state, [&](ObjectContext* moc) { page = firstPage(moc); },
        [&](ObjectContext*) {
            for (const DocumentSchema* d : std::as_const(page)) {
                benchmark::DoNotOptimize(qvContactTitle(*d));
                benchmark::DoNotOptimize(qvCategoryTitle(*d));
            }
        });
}
BENCHMARK(BM_PageTitlesPerRow)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PageTitlesPlain(benchmark::State& state)
{
    library();
    QStringList contacts, categories;
    {
        auto moc = openLibrary();
        for (const DocumentSchema* d : firstPage(moc.get())) {
            contacts.append(d->contact());
            categories.append(d->category());
        }
    }
    const Plain plain;
    const auto in = [](const char* table, qsizetype n) {
        std::string sql = std::string("SELECT \"title\" FROM \"") + table + "\" WHERE \"uid\" IN (";
        for (qsizetype i = 0; i < n; ++i)
            sql += i ? ",?" : "?";
        return sql + ")";
    };
    const std::string contactSql = in("ContactSchema", contacts.size());
    const std::string categorySql = in("CategorySchema", categories.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(plain.run(contactSql, contacts));
        benchmark::DoNotOptimize(plain.run(categorySql, categories));
    }
}
BENCHMARK(BM_PageTitlesPlain)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- the outputs' documents -------------------------------------------------------------------

const QList<SortDescriptor> kByDate { { QStringLiteral("date"), false } };

void BM_OutputIds(benchmark::State& state)
{
    inFreshContexts(state, [&](ObjectContext* moc) {
        ZRDocumentListArrayController array(moc);
        array.setSortDescriptors(kByDate);
        const ZRCurrentDocumentsQuery query = array.currentDocumentsQuery();
        const auto child = qvPrivateMOC(moc);
        state.counters["documents"]
            = double(zrReadCurrentDocuments(child.get(), query).value_or(ZRCurrentDocuments()).ids.size());
    });
}
BENCHMARK(BM_OutputIds)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OutputDocumentsOnTheGuiThread(benchmark::State& state)
{
    inFreshContexts(state, [&](ObjectContext* moc) {
        ZRDocumentListArrayController array(moc);
        array.setSortDescriptors(kByDate);
        state.counters["documents"] = double(array.currentDocuments().size());
    });
}
BENCHMARK(BM_OutputDocumentsOnTheGuiThread)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the export's run does with the ids when it starts, on the GUI thread: one lookup per id as
// it did, and many ids at once as it does now.
template <class Make> void objectsOfTheList(benchmark::State& state, Make make)
{
    ZRCurrentDocuments read;
    inFreshContexts(
        state,
        [&](ObjectContext* moc) {
            ZRDocumentListArrayController array(moc);
            array.setSortDescriptors(kByDate);
            const auto child = qvPrivateMOC(moc);
            read = zrReadCurrentDocuments(child.get(), array.currentDocumentsQuery()).value_or(ZRCurrentDocuments());
        },
        [&](ObjectContext* moc) { state.counters["documents"] = double(make(moc, read)); });
}

void BM_OutputObjectsById(benchmark::State& state)
{
    objectsOfTheList(state, [](ObjectContext* moc, const ZRCurrentDocuments& read) {
        qsizetype found = 0;
        for (const ObjectId& id : read.ids)
            found += moc->existingObject(id) ? 1 : 0;
        return found;
    });
}
BENCHMARK(BM_OutputObjectsById)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same ids through the lookup of many at once, as the export's run now makes its objects.
void BM_OutputObjectsByIds(benchmark::State& state)
{
    objectsOfTheList(state,
        [](ObjectContext* moc, const ZRCurrentDocuments& read) { return moc->existingObjects(read.ids).size(); });
}
BENCHMARK(BM_OutputObjectsByIds)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OutputIdsPlain(benchmark::State& state)
{
    library();
    const Plain plain;
    const std::string sql
        = "SELECT \"pk\" FROM \"DocumentSchema\" WHERE \"deleted_\" IS NOT 1 ORDER BY \"date\" DESC, \"uid\"";
    for (auto _ : state)
        state.counters["documents"] = plain.run(sql);
}
BENCHMARK(BM_OutputIdsPlain)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each iteration reads through a connection of its own, opened and prepared before the timing, so
// that it starts without cached pages, as the store's fresh context does; the rows it kept go
// after the timing, as the objects do.
template <class Work> void inFreshConnections(benchmark::State& state, const std::string& sql, Work work)
{
    library();
    for (auto _ : state) {
        state.PauseTiming();
        auto plain = std::make_unique<Plain>();
        plain->useStoreCache();
        sqlite3_stmt* st = plain->prepare(sql);
        PlainRows rows;
        state.ResumeTiming();
        work(st, rows);
        state.PauseTiming();
        state.counters["documents"] = double(rows.size());
        rows = {};
        sqlite3_finalize(st);
        plain.reset();
        state.ResumeTiming();
    }
}

// What the fetch of the listed documents reads, as a plain program reads it: the same columns of
// the same rows in the same order, kept.
void BM_OutputRowsPlain(benchmark::State& state)
{
    const std::string sql = "SELECT " + documentColumns(false)
        + " FROM \"DocumentSchema\" WHERE \"deleted_\" IS NOT 1 ORDER BY \"date\" DESC, \"uid\", pk";
    inFreshConnections(state, sql, [](sqlite3_stmt* st, PlainRows& rows) { keepRows(st, rows); });
}
BENCHMARK(BM_OutputRowsPlain)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the lookup of the ids reads, as a plain program reads it: every column of the rows of the
// same ids, in key order a few thousand keys per statement, kept.
void BM_OutputRowsByIdsPlain(benchmark::State& state)
{
    library();
    QList<qint64> keys;
    {
        auto moc = openLibrary();
        ZRDocumentListArrayController array(moc.get());
        array.setSortDescriptors(kByDate);
        const auto child = qvPrivateMOC(moc.get());
        for (const ObjectId& id :
            zrReadCurrentDocuments(child.get(), array.currentDocumentsQuery()).value_or(ZRCurrentDocuments()).ids)
            keys.append(id.key);
    }
    const std::string sql
        = "SELECT " + documentColumns(true) + " FROM \"DocumentSchema\" WHERE pk IN (SELECT value FROM json_each(?))";
    inFreshConnections(state, sql, [&keys](sqlite3_stmt* st, PlainRows& rows) {
        std::vector<qint64> sorted(keys.begin(), keys.end());
        std::sort(sorted.begin(), sorted.end());
        rows.reserve(sorted.size());
        constexpr size_t kChunk = 5000;
        for (size_t at = 0; at < sorted.size(); at += kChunk) {
            std::string list = "[";
            for (size_t k = at; k < std::min(sorted.size(), at + kChunk); ++k) {
                if (k > at)
                    list += ',';
                list += std::to_string(sorted[k]);
            }
            list += ']';
            sqlite3_bind_text(st, 1, list.data(), int(list.size()), SQLITE_STATIC);
            keepRows(st, rows);
            sqlite3_reset(st);
        }
    });
}
BENCHMARK(BM_OutputRowsByIdsPlain)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    library(); // before any thread exists, as it forks
    QCoreApplication app(argc, argv);
    return runRatioBenchmarks(argc, argv, [&](RatioReporter& reporter) {
        reporter.printRatio("journal years", "BM_JournalYears", "sidebar", "BM_JournalYearsPlain", "grouped query");
        reporter.printRatio("journal years, former way", "BM_JournalYearsByObjects", "objects", "BM_JournalYearsPlain",
            "grouped query");
        reporter.printRatio("titles of a page", "BM_PageTitles", "cache", "BM_PageTitlesPlain", "query per entity");
        reporter.printRatio(
            "titles of a page, former way", "BM_PageTitlesPerRow", "per row", "BM_PageTitlesPlain", "query per entity");
        reporter.printRatio(
            "outputs' documents", "BM_OutputIds", "ids off the GUI thread", "BM_OutputIdsPlain", "plain ids query");
        reporter.printRatio("outputs' documents, one fetch on the GUI thread", "BM_OutputDocumentsOnTheGuiThread",
            "objects", "BM_OutputIdsPlain", "plain ids query");
        reporter.printRatio("outputs' documents, one fetch on the GUI thread", "BM_OutputDocumentsOnTheGuiThread",
            "objects", "BM_OutputRowsPlain", "plain query of the same rows");
        reporter.printRatio("outputs' objects, one lookup per id", "BM_OutputObjectsById", "by id", "BM_OutputIdsPlain",
            "plain ids query");
        reporter.printRatio("outputs' objects, one lookup per id", "BM_OutputObjectsById", "by id",
            "BM_OutputRowsByIdsPlain", "plain query of the same rows");
        reporter.printRatio("outputs' objects, many ids at once", "BM_OutputObjectsByIds", "by ids",
            "BM_OutputIdsPlain", "plain ids query");
        reporter.printRatio("outputs' objects, many ids at once", "BM_OutputObjectsByIds", "by ids",
            "BM_OutputRowsByIdsPlain", "plain query of the same rows");
    });
}
