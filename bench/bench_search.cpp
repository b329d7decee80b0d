// The search of the document list on the store benchmark's library: a search text of a free-text
// word, an amount comparison and a tag, ANDed with a date range (a year of the period filter) and
// the list's "(deleted_ <> TRUE)", as the list composes them. Measures translating the text alone,
// and translating and counting the matching documents; the count runs beside a plain program
// that sends the same query to SQLite in one statement (the word, which nearly every document
// holds, looked for in the store's full-text table's values of the rows the other terms leave, the
// amounts and dates as plain comparisons, the tag looked up in the store's table of the documents'
// tags) after looking up the linked titles in their full-text tables, and the two figures and
// their ratio are printed. The
// list model is refilled to its first painted rows (the count and the first page, newest first)
// for that search and for every live document, beside the plain program's count and first page of
// the same query; and for a word alone that no document holds and a phrase that a few hold.
#include <benchmark/benchmark.h>

#include "plain_store_functions.h"
#include "ratio_reporter.h"
#include "store_library.h"

#include "browse/data_search_predicate.h"
#include "browse/document_list_model.h"
#include "browse/document_list_predicate.h"
#include "browse/period_predicates.h"
#include "foundation/log.h"
#include "store/store_value.h"
#include "zimkit/date.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

const QString kSearch = QStringLiteral("hotel >100 t:\"Tag 42\"");
const char* const kWord = "hotel";
const char* const kWordQuery = "\"hotel\"";
const char* const kTag = "tag 42";
const char* const kTagUpper = "tag 43"; // the folded titles that begin with kTag lie below it
constexpr int kYear = 2017;

ObjectContext* mainContext()
{
    static std::unique_ptr<ObjectContext> moc
        = QuorvelManagedObjectModel::shared().createManagedObjectContext(QUrl::fromLocalFile(library().path));
    return moc.get();
}

// Searches of one word alone, as the list composes them: one the documents never hold, and a
// title's phrase that a few of them hold (the word's full-text query).
struct WordSearch {
    const char* text;
    const char* query;
};
const WordSearch kWords[] = {
    { "zebra", "\"zebra\"" },
    { "\"invoice 4242\"", "\"invoice 4242\"" },
};

Predicate wordPredicate(int word)
{
    const std::optional<Predicate> search
        = ZRDataSearchPredicate(mainContext()).predicateFromSearchString(QString::fromUtf8(kWords[word].text));
    return Predicate::all({ search.value_or(Predicate()), Predicate::notEqual(QStringLiteral("deleted_"), true) });
}

Predicate listPredicate()
{
    const std::optional<Predicate> search = ZRDataSearchPredicate(mainContext()).predicateFromSearchString(kSearch);
    return Predicate::all({ search.value_or(Predicate()), predicateWithYear(kYear, false),
        Predicate::notEqual(QStringLiteral("deleted_"), true) });
}

// The same query over the SQLite C API, with the store's folding function and decimal order.
class Plain {
public:
    Plain()
    {
        if (sqlite3_open_v2(QFile::encodeName(library().path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr)
            != SQLITE_OK)
            std::abort();
        registerStoreFunctions(m_db);
        // The store's connections keep this much of the file in their page cache.
        sqlite3_exec(m_db, "PRAGMA cache_size=-131072", nullptr, nullptr, nullptr);
        // The document's own texts through a MATCH of the full-text table, which holds them
        // folded; the amounts and the period as plain comparisons. The linked titles are looked up
        // first, as the store does, in the same timing, through the full-text tables the store
        // keeps of them: the benchmark's words are in none of them (checked), so the statements
        // leave them out. The tag term's prefix (a number in it, "Tag 42", also makes it an
        // amount) is a range of the folded-title index, and the documents that carry those tags
        // are read from the store's table of the documents' tags by its index, never by reading
        // the documents' flag maps.
        m_titles = { prepare(titleLookup("CategorySchema")), prepare(titleLookup("ContactSchema")),
            prepare(titleLookup("TagSchema")) };
        const std::string with = R"(WITH tagged(pk) AS MATERIALIZED (SELECT pk FROM "DocumentSchema_tagsJson_members"
                                         WHERE member IN (SELECT "uid" FROM "TagSchema"
                                             WHERE qv_fold(3, "title") >= ?2 AND qv_fold(3, "title") < ?5
                                             AND "deleted_" IS NOT 1)) )";
        // The word is in nearly every document while the other terms leave a few dozen: it is looked
        // for in the folded values the full-text table holds for those rows, the best plain form
        // for it (a MATCH would read the word's whole list of rows).
        const std::string where = R"(
            ((d."gross" IS NOT NULL AND d."gross" <> '0' COLLATE QVDEC AND d."gross" > '100' COLLATE QVDEC)
                 OR (d."amount" IS NOT NULL AND d."amount" <> '0' COLLATE QVDEC AND d."amount" > '100' COLLATE QVDEC))
            AND ((d."gross" IS NOT NULL AND d."gross" <> '0' COLLATE QVDEC AND d."gross" = '42' COLLATE QVDEC)
                 OR (d."amount" IS NOT NULL AND d."amount" <> '0' COLLATE QVDEC AND d."amount" = '42' COLLATE QVDEC)
                 OR d.pk IN tagged)
            AND d."date" >= ?3 AND d."date" < ?4 AND d."deleted_" IS NOT 1
            AND EXISTS (SELECT 1 FROM "DocumentSchema_text" AS t WHERE t.rowid = d.pk
                        AND (instr(t."content", ?1) > 0 OR instr(t."notes", ?1) > 0 OR instr(t."title", ?1) > 0
                             OR instr(t."name", ?1) > 0 OR instr(t."currencyCode", ?1) > 0)))";
        const std::string from = R"( FROM "DocumentSchema" AS d WHERE )";
        m_count = prepare(with + "SELECT count(*)" + from + where);
        // The list's first page: the main table's columns of the newest rows (the content is in
        // the side table, which the list never shows).
        m_page = prepare(with + "SELECT d.*" + from + where + R"( ORDER BY d."date" DESC, d.pk LIMIT ?6)");
        const std::string word = R"(
            d.pk IN (SELECT rowid FROM "DocumentSchema_text" WHERE "DocumentSchema_text" MATCH ?1)
            AND d."deleted_" IS NOT 1)";
        m_wordCount = prepare("SELECT count(*)" + from + word);
        m_wordPage = prepare("SELECT d.*" + from + word + R"( ORDER BY d."date" DESC, d.pk LIMIT ?2)");
        m_allCount = prepare(R"(SELECT count(*) FROM "DocumentSchema" WHERE "deleted_" IS NOT 1)");
        m_allPage
            = prepare(R"(SELECT * FROM "DocumentSchema" WHERE "deleted_" IS NOT 1 ORDER BY "date" DESC, pk LIMIT ?1)");
    }
    ~Plain()
    {
        for (sqlite3_stmt* st : { m_count, m_page, m_wordCount, m_wordPage, m_allCount, m_allPage })
            sqlite3_finalize(st);
        for (sqlite3_stmt* st : m_titles)
            sqlite3_finalize(st);
        sqlite3_close_v2(m_db);
    }
    sqlite3_stmt* prepare(const std::string& sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "bench_search: %s\n", sqlite3_errmsg(m_db));
            std::abort();
        }
        return st;
    }
    static std::string titleLookup(const char* table)
    {
        const std::string t = table;
        return R"(SELECT "uid" FROM ")" + t + R"(" WHERE pk IN (SELECT rowid FROM ")" + t + R"(_text" WHERE ")" + t
            + R"(_text" MATCH ?1) AND "deleted_" IS NOT 1)";
    }
    /// The linked titles that hold the word (its full-text query); the benchmark's words are in none.
    void lookUpTitles(const char* query)
    {
        for (sqlite3_stmt* st : m_titles) {
            sqlite3_bind_text(st, 1, query, -1, SQLITE_STATIC);
            const bool found = sqlite3_step(st) == SQLITE_ROW;
            sqlite3_reset(st);
            if (found) {
                std::fprintf(stderr, "bench_search: a linked title holds %s\n", query);
                std::abort();
            }
        }
    }
    void bindSearch(sqlite3_stmt* st)
    {
        sqlite3_bind_text(st, 1, kWord, -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, kTag, -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 5, kTagUpper, -1, SQLITE_STATIC);
        sqlite3_bind_int64(st, 3, dateWithStartOfYear(kYear).toMSecsSinceEpoch());
        sqlite3_bind_int64(st, 4, dateWithStartOfYear(kYear + 1).toMSecsSinceEpoch());
    }
    /// Reads every column of the first `rows` rows (what a list shows first), then counts unless
    /// that page was short, as the list model does.
    qint64 refill(bool search, int rows)
    {
        sqlite3_stmt* counter = search ? m_count : m_allCount;
        sqlite3_stmt* page = search ? m_page : m_allPage;
        if (search) {
            lookUpTitles(kWordQuery);
            bindSearch(counter);
            bindSearch(page);
        }
        sqlite3_bind_int(page, search ? 6 : 1, rows);
        qint64 bytes = 0;
        qint64 read = 0;
        while (sqlite3_step(page) == SQLITE_ROW) {
            ++read;
            for (int c = 0; c < sqlite3_column_count(page); ++c)
                bytes += sqlite3_column_type(page, c) == SQLITE_TEXT ? sqlite3_column_bytes(page, c) : 8;
        }
        sqlite3_reset(page);
        benchmark::DoNotOptimize(bytes);
        if (read < rows)
            return read;
        const qint64 n = sqlite3_step(counter) == SQLITE_ROW ? sqlite3_column_int64(counter, 0) : -1;
        sqlite3_reset(counter);
        return n;
    }
    /// The first page of the word's search, then its count unless that page was short.
    qint64 refillWord(int word, int rows)
    {
        lookUpTitles(kWords[word].query);
        for (sqlite3_stmt* st : { m_wordCount, m_wordPage })
            sqlite3_bind_text(st, 1, kWords[word].query, -1, SQLITE_STATIC);
        sqlite3_bind_int(m_wordPage, 2, rows);
        qint64 read = 0;
        qint64 bytes = 0;
        while (sqlite3_step(m_wordPage) == SQLITE_ROW) {
            ++read;
            for (int c = 0; c < sqlite3_column_count(m_wordPage); ++c)
                bytes += sqlite3_column_type(m_wordPage, c) == SQLITE_TEXT ? sqlite3_column_bytes(m_wordPage, c) : 8;
        }
        sqlite3_reset(m_wordPage);
        benchmark::DoNotOptimize(bytes);
        if (read < rows)
            return read;
        const qint64 n = sqlite3_step(m_wordCount) == SQLITE_ROW ? sqlite3_column_int64(m_wordCount, 0) : -1;
        sqlite3_reset(m_wordCount);
        return n;
    }
    qint64 count()
    {
        lookUpTitles(kWordQuery);
        bindSearch(m_count);
        const qint64 n = sqlite3_step(m_count) == SQLITE_ROW ? sqlite3_column_int64(m_count, 0) : -1;
        sqlite3_reset(m_count);
        return n;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_count = nullptr;
    sqlite3_stmt* m_page = nullptr;
    sqlite3_stmt* m_wordCount = nullptr;
    sqlite3_stmt* m_wordPage = nullptr;
    sqlite3_stmt* m_allCount = nullptr;
    sqlite3_stmt* m_allPage = nullptr;
    std::vector<sqlite3_stmt*> m_titles;
};

void BM_TranslateSearch(benchmark::State& state)
{
    mainContext();
    for (auto _ : state)
        benchmark::DoNotOptimize(listPredicate());
}
BENCHMARK(BM_TranslateSearch)->Unit(benchmark::kMillisecond);

void BM_SearchAndCount(benchmark::State& state)
{
    ObjectContext* moc = mainContext();
    qint64 n = 0;
    for (auto _ : state)
        n = qvCount(moc, DocumentSchema::schemaEntityName(), listPredicate());
    if (n != Plain().count())
        state.SkipWithError("the store and the plain program count differently");
    state.counters["count"] = double(n);
}
BENCHMARK(BM_SearchAndCount)->Unit(benchmark::kMillisecond);

void BM_SearchAndCountPlain(benchmark::State& state)
{
    library();
    Plain plain;
    qint64 n = 0;
    for (auto _ : state)
        n = plain.count();
    state.counters["count"] = double(n);
}
BENCHMARK(BM_SearchAndCountPlain)->Unit(benchmark::kMillisecond);

// The list model refilled to its first painted rows: the rows counted, then the first page
// fetched and the rows a window shows read, newest first. `search` lists the search above, else
// every live document.
constexpr int kVisibleRows = 20;

void listRefill(benchmark::State& state, bool search)
{
    ObjectContext* moc = mainContext();
    ZRDocumentListModel model(moc);
    model.setSortDescriptors({ { QStringLiteral("date"), false } }, false);
    qint64 n = 0;
    for (auto _ : state) {
        // The search is translated again each time, as the list does on every change of its text.
        model.setPredicate(search ? listPredicate() : zrDocumentListPredicate({}, {}, {}));
        for (int row = 0; row < std::min(kVisibleRows, model.rowCount()); ++row)
            benchmark::DoNotOptimize(model.documentAt(row));
        n = model.rowCount();
    }
    if (n != Plain().refill(search, ZRDocumentListModel::kPageSize))
        state.SkipWithError("the list model and the plain program count differently");
    state.counters["rows"] = double(n);
}

void BM_ListRefillSearch(benchmark::State& state) { listRefill(state, true); }
BENCHMARK(BM_ListRefillSearch)->Unit(benchmark::kMillisecond);
void BM_ListRefillAll(benchmark::State& state) { listRefill(state, false); }
BENCHMARK(BM_ListRefillAll)->Unit(benchmark::kMillisecond);

void plainRefill(benchmark::State& state, bool search)
{
    library();
    Plain plain;
    qint64 n = 0;
    for (auto _ : state)
        n = plain.refill(search, ZRDocumentListModel::kPageSize);
    state.counters["rows"] = double(n);
}

void BM_ListRefillSearchPlain(benchmark::State& state) { plainRefill(state, true); }
BENCHMARK(BM_ListRefillSearchPlain)->Unit(benchmark::kMillisecond);
void BM_ListRefillAllPlain(benchmark::State& state) { plainRefill(state, false); }
BENCHMARK(BM_ListRefillAllPlain)->Unit(benchmark::kMillisecond);

// The list refilled for one word alone (which of kWords), beside the plain program.
void wordRefill(benchmark::State& state, int word)
{
    ZRDocumentListModel model(mainContext());
    model.setSortDescriptors({ { QStringLiteral("date"), false } }, false);
    qint64 n = 0;
    for (auto _ : state) {
        model.setPredicate(wordPredicate(word));
        for (int row = 0; row < std::min(kVisibleRows, model.rowCount()); ++row)
            benchmark::DoNotOptimize(model.documentAt(row));
        n = model.rowCount();
    }
    if (n != Plain().refillWord(word, ZRDocumentListModel::kPageSize))
        state.SkipWithError("the list model and the plain program count differently");
    state.counters["rows"] = double(n);
}

void plainWordRefill(benchmark::State& state, int word)
{
    library();
    Plain plain;
    qint64 n = 0;
    for (auto _ : state)
        n = plain.refillWord(word, ZRDocumentListModel::kPageSize);
    state.counters["rows"] = double(n);
}

void BM_ListRefillWordNone(benchmark::State& state) { wordRefill(state, 0); }
BENCHMARK(BM_ListRefillWordNone)->Unit(benchmark::kMillisecond);
void BM_ListRefillWordNonePlain(benchmark::State& state) { plainWordRefill(state, 0); }
BENCHMARK(BM_ListRefillWordNonePlain)->Unit(benchmark::kMillisecond);
void BM_ListRefillWordFew(benchmark::State& state) { wordRefill(state, 1); }
BENCHMARK(BM_ListRefillWordFew)->Unit(benchmark::kMillisecond);
void BM_ListRefillWordFewPlain(benchmark::State& state) { plainWordRefill(state, 1); }
BENCHMARK(BM_ListRefillWordFewPlain)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    library(); // before any thread exists, as it forks
    QCoreApplication app(argc, argv);
    return runRatioBenchmarks(argc, argv, [&](RatioReporter& reporter) {
        reporter.printRatio("search and count", "BM_SearchAndCount", "store", "BM_SearchAndCountPlain", "plain");
        reporter.printRatio(
            "search list to its first rows", "BM_ListRefillSearch", "list", "BM_ListRefillSearchPlain", "plain");
        reporter.printRatio("a word no document holds, list to its first rows", "BM_ListRefillWordNone", "list",
            "BM_ListRefillWordNonePlain", "plain");
        reporter.printRatio("a phrase a few documents hold, list to its first rows", "BM_ListRefillWordFew", "list",
            "BM_ListRefillWordFewPlain", "plain");
        reporter.printRatio(
            "all documents to the first rows", "BM_ListRefillAll", "list", "BM_ListRefillAllPlain", "plain");
    });
}
