// The search of the document list on the store benchmark's library: a search text of a free-text
// word, an amount comparison and a tag, ANDed with a date range (a year of the period filter) and
// the list's "(deleted_ <> TRUE)", as the list composes them. Measures translating the text alone,
// and translating and counting the matching documents; the count runs beside a plain program
// that sends the same query to SQLite in one statement (the word through the store's full-text
// table, linked titles as subqueries), and the two figures and their ratio are printed.
#include <benchmark/benchmark.h>

#include "plain_store_functions.h"
#include "ratio_reporter.h"
#include "store_library.h"

#include "browse/data_search_predicate.h"
#include "browse/period_predicates.h"
#include "foundation/zim_log.h"
#include "store/store_value.h"
#include "zimkit/zim_date.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <string_view>

namespace {

const QString kSearch = QStringLiteral("hotel >100 t:\"Tag 42\"");
const char* const kWord = "hotel";
const char* const kPhrase = "\"hotel\"";
const char* const kTag = "tag 42";
constexpr int kYear = 2017;

ObjectContext* mainContext()
{
    static std::unique_ptr<ObjectContext> moc
        = QuorvelManagedObjectModel::shared().createManagedObjectContext(QUrl::fromLocalFile(library().path));
    return moc.get();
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
        // The document's own texts are in the full-text table, folded; a number in the tag's
        // value ("Tag 42") also makes the tag term match that amount.
        const char* sql = R"(SELECT count(*) FROM "DocumentSchema" AS d WHERE
            (d.pk IN (SELECT rowid FROM "DocumentSchema_text" WHERE "DocumentSchema_text" MATCH ?5)
             OR d."category" IN (SELECT "uid" FROM "CategorySchema" WHERE instr(qv_fold(3, "title"), ?1) > 0
                                 AND "deleted_" IS NOT 1)
             OR d."contact" IN (SELECT "uid" FROM "ContactSchema" WHERE instr(qv_fold(3, "title"), ?1) > 0
                                AND "deleted_" IS NOT 1)
             OR EXISTS (SELECT 1 FROM json_each(CAST(d."tagsJson" AS TEXT)) AS j WHERE j.value = 1 AND j.key IN
                        (SELECT "uid" FROM "TagSchema" WHERE instr(qv_fold(3, "title"), ?1) > 0 AND "deleted_" IS NOT 1)))
            AND ((d."gross" IS NOT NULL AND d."gross" <> '0' COLLATE QVDEC AND d."gross" > '100' COLLATE QVDEC)
                 OR (d."amount" IS NOT NULL AND d."amount" <> '0' COLLATE QVDEC AND d."amount" > '100' COLLATE QVDEC))
            AND ((d."gross" IS NOT NULL AND d."gross" <> '0' COLLATE QVDEC AND d."gross" = '42' COLLATE QVDEC)
                 OR (d."amount" IS NOT NULL AND d."amount" <> '0' COLLATE QVDEC AND d."amount" = '42' COLLATE QVDEC)
                 OR EXISTS (SELECT 1 FROM json_each(CAST(d."tagsJson" AS TEXT)) AS j WHERE j.value = 1 AND j.key IN
                            (SELECT "uid" FROM "TagSchema" WHERE substr(qv_fold(3, "title"), 1, length(?2)) = ?2
                             AND "deleted_" IS NOT 1)))
            AND d."date" >= ?3 AND d."date" < ?4 AND d."deleted_" IS NOT 1)";
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_count, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "bench_search: %s\n", sqlite3_errmsg(m_db));
            std::abort();
        }
    }
    ~Plain()
    {
        sqlite3_finalize(m_count);
        sqlite3_close_v2(m_db);
    }
    qint64 count()
    {
        sqlite3_bind_text(m_count, 1, kWord, -1, SQLITE_STATIC);
        sqlite3_bind_text(m_count, 5, kPhrase, -1, SQLITE_STATIC);
        sqlite3_bind_text(m_count, 2, kTag, -1, SQLITE_STATIC);
        sqlite3_bind_int64(m_count, 3, dateWithStartOfYear(kYear).toMSecsSinceEpoch());
        sqlite3_bind_int64(m_count, 4, dateWithStartOfYear(kYear + 1).toMSecsSinceEpoch());
        const qint64 n = sqlite3_step(m_count) == SQLITE_ROW ? sqlite3_column_int64(m_count, 0) : -1;
        sqlite3_reset(m_count);
        return n;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_count = nullptr;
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

} // namespace

int main(int argc, char** argv)
{
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    library(); // before any thread exists, as it forks
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("search and count", "BM_SearchAndCount", "store", "BM_SearchAndCountPlain", "plain");
    benchmark::Shutdown();
    return 0;
}
