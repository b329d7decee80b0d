// The object store on a library of realistic size: 100,000 documents (1 KB of content each, 2 %
// soft-deleted), 2,000 contacts, 200 categories and 300 tags, generated once into a temporary
// folder by a child process. Measures: opening the store and fetching the list attributes of
// every live document (time and peak memory, in a fresh process); a count by a three-clause
// predicate; looking up one live document by uid (every lookup must find it: only hits are
// counted); finding a contact by title ignoring case and diacritics; inserting 1,000 documents in
// a child context and saving; changing one attribute and saving. All but the last two run beside a
// plain program over the SQLite C API doing the same on the same file (with the folded-title and
// covering indexes the store made), and print both figures and their ratio.
#include <benchmark/benchmark.h>

#include "plain_rows.h"
#include "plain_store_functions.h"
#include "ratio_reporter.h"
#include "store_library.h"

#include "foundation/log.h"
#include "model/context_helpers.h"
#include "model/schema.h"
#include "store/store_value.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

double rssMegabytes(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// Shared by the lookups and edits: the library's main context, opened once.
ObjectContext* mainContext()
{
    static std::unique_ptr<ObjectContext> moc
        = QuorvelManagedObjectModel::shared().createManagedObjectContext(QUrl::fromLocalFile(library().path));
    return moc.get();
}

const QStringList kListAttributes = { "title", "date", "gross", "amount", "tax", "currencyCode", "contact", "category",
    "tagsJson", "star", "confirmed", "credit", "archived", "deleted_", "doctype", "paymentDate", "statusCode", "uid" };

// Opening and fetching run in a fresh process each, so that the peak memory is that of the work
// alone (this process already holds the library's uids and the shared context). The child prints
// its time (from before the open to the last row kept) and its peak resident memory.
struct ChildFigures {
    double ms = -1;
    double peakMegabytes = -1;
    qint64 rows = -1;
};

ChildFigures runChild(const char* mode)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    const QByteArray path = QFile::encodeName(library().path);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl("/proc/self/exe", "bench_store", mode, path.constData(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    close(out[1]);
    QByteArray text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, qsizetype(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ChildFigures figures;
    const QList<QByteArray> parts = text.trimmed().split(' ');
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && parts.size() == 3) {
        figures.ms = parts[0].toDouble();
        figures.peakMegabytes = parts[1].toDouble();
        figures.rows = parts[2].toLongLong();
    }
    return figures;
}

void reportChildren(benchmark::State& state, const char* mode)
{
    library();
    ChildFigures last;
    std::vector<double> peaks;
    for (auto _ : state) {
        last = runChild(mode);
        if (last.ms < 0) {
            state.SkipWithError("the measuring process failed");
            break;
        }
        state.SetIterationTime(last.ms / 1000.0);
        peaks.push_back(last.peakMegabytes);
    }
    if (peaks.empty())
        return;
    std::sort(peaks.begin(), peaks.end());
    state.counters["documents"] = double(last.rows);
    state.counters["peak_rss_MB"] = peaks[peaks.size() / 2];
}

void BM_OpenAndFetchListAttributes(benchmark::State& state)
{
    reportChildren(state, "--open-and-fetch-store");
    state.counters["generate_s"] = library().generateSeconds;
}
BENCHMARK(BM_OpenAndFetchListAttributes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The plain program: opens the file, runs the same query (the same columns of the live documents
// in key order) and keeps every row's values, integers and reals as such, texts and blobs as byte
// strings.
void BM_OpenAndFetchListAttributesPlain(benchmark::State& state) { reportChildren(state, "--open-and-fetch-plain"); }
BENCHMARK(BM_OpenAndFetchListAttributesPlain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The plain program: its own connection, prepared statements, the decimal order and the folding.
class Plain {
public:
    Plain()
    {
        if (sqlite3_open_v2(QFile::encodeName(library().path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr)
            != SQLITE_OK)
            std::abort();
        registerStoreFunctions(m_db);
        m_count = prepare("SELECT count(*) FROM \"DocumentSchema\" WHERE \"deleted_\" IS NOT 1 AND \"date\" "
                          "BETWEEN ?1 AND ?2 AND \"gross\" > '100' COLLATE QVDEC");
        m_contact = prepare("SELECT * FROM \"ContactSchema\" WHERE qv_fold(3, \"title\") = ?1 AND \"deleted_\" IS "
                            "NOT 1 LIMIT 1");
    }
    ~Plain()
    {
        sqlite3_finalize(m_count);
        sqlite3_finalize(m_contact);
        sqlite3_close_v2(m_db);
    }
    qint64 count(qint64 fromMs, qint64 toMs)
    {
        sqlite3_bind_int64(m_count, 1, fromMs);
        sqlite3_bind_int64(m_count, 2, toMs);
        const qint64 n = sqlite3_step(m_count) == SQLITE_ROW ? sqlite3_column_int64(m_count, 0) : -1;
        sqlite3_reset(m_count);
        return n;
    }
    bool contact(const QString& title)
    {
        const QByteArray folded = storevalue::fold(title, storevalue::FoldCase | storevalue::FoldDiacritics).toUtf8();
        sqlite3_bind_text(m_contact, 1, folded.constData(), int(folded.size()), SQLITE_STATIC);
        bool found = false;
        if (sqlite3_step(m_contact) == SQLITE_ROW) {
            // The row is read, as the store reads it.
            for (int i = 0, n = sqlite3_column_count(m_contact); i < n; ++i)
                benchmark::DoNotOptimize(sqlite3_column_text(m_contact, i));
            found = true;
        }
        sqlite3_reset(m_contact);
        return found;
    }

private:
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            std::abort();
        return st;
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_count = nullptr;
    sqlite3_stmt* m_contact = nullptr;
};

Plain& plain()
{
    static Plain p;
    return p;
}

// Times one store call and one plain call per iteration and reports both (mean, ms) and the ratio.
struct SideBySide {
    double store = 0;
    double plain = 0;
    template <typename F> static double time(F&& f)
    {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    void report(benchmark::State& state) const
    {
        const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["store_ms"] = store / n;
        state.counters["plain_ms"] = plain / n;
        state.counters["ratio"] = plain > 0 ? store / plain : 0;
    }
};

void BM_CountByThreeClausePredicate(benchmark::State& state)
{
    ObjectContext* moc = mainContext();
    const QDateTime from = QDateTime::fromSecsSinceEpoch(1483228800, Qt::UTC); // 2017
    const QDateTime to = QDateTime::fromSecsSinceEpoch(1514764799, Qt::UTC);
    const Predicate p = Predicate::notEqual("deleted_", true) && Predicate::between("date", from, to)
        && Predicate::compare("gross", Predicate::Op::Greater, QStringLiteral("100"));
    qint64 n = 0, m = 0;
    SideBySide times;
    for (auto _ : state) {
        times.store += SideBySide::time([&] { n = qvCount(moc, DocumentSchema::schemaEntityName(), p); });
        times.plain += SideBySide::time([&] { m = plain().count(from.toMSecsSinceEpoch(), to.toMSecsSinceEpoch()); });
    }
    if (n != m)
        state.SkipWithError("the store and the plain program count differently");
    state.counters["count"] = double(n);
    times.report(state);
}
BENCHMARK(BM_CountByThreeClausePredicate)->Unit(benchmark::kMillisecond);

void BM_FetchOneByUid(benchmark::State& state)
{
    ObjectContext* moc = mainContext();
    const QStringList& uids = library().documentUids;
    qint64 i = 0;
    qint64 hits = 0;
    for (auto _ : state) {
        const QString& uid = uids[qsizetype((i++ * 7919) % uids.size())];
        BaseSchema* found = BaseSchema::qvGetRecordWithMoc(moc, uid);
        benchmark::DoNotOptimize(found);
        if (!found) {
            // A miss is cheaper than a hit and would flatter the figure.
            state.SkipWithError("a live document was not found by its uid");
            break;
        }
        ++hits;
    }
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_FetchOneByUid)->Unit(benchmark::kMillisecond);

// The same lookup as a plain program over the SQLite C API on the same file: one prepared
// statement per entity table asking for the live record with the uid and the same columns, run in
// one read transaction that stops at the first table with a hit; every column is read out.
void BM_FetchOneByUidPlain(benchmark::State& state)
{
    library();
    const StoreModel& model = mainContext()->model();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(library().path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK) {
        state.SkipWithError("the library file could not be opened");
        sqlite3_close_v2(db);
        return;
    }
    std::vector<sqlite3_stmt*> statements;
    for (const EntityDescription* e : model.entity(BaseSchema::schemaEntityName())->concreteEntities()) {
        QStringList cols { QStringLiteral("pk") };
        for (const AttributeDescription& a : e->attributes())
            if (!a.separate)
                cols.append(QLatin1Char('"') + a.name + QLatin1Char('"'));
        const QByteArray sql
            = QStringLiteral("SELECT %1 FROM \"%2\" WHERE \"uid\" = ?1 AND \"deleted_\" IS NOT 1 LIMIT 1")
                  .arg(cols.join(QStringLiteral(", ")), e->name())
                  .toUtf8();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v3(db, sql.constData(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
            state.SkipWithError("a lookup statement could not be prepared");
            break;
        }
        statements.push_back(st);
    }
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    const QStringList& uids = library().documentUids;
    std::vector<QByteArray> utf8;
    utf8.reserve(size_t(uids.size()));
    for (const QString& uid : uids)
        utf8.push_back(uid.toUtf8());
    qint64 i = 0;
    qint64 hits = 0;
    std::vector<std::string> values;
    for (auto _ : state) {
        const QByteArray& uid = utf8[size_t((i++ * 7919) % uids.size())];
        bool found = false;
        sqlite3_step(begin);
        sqlite3_reset(begin);
        for (sqlite3_stmt* st : statements) {
            sqlite3_bind_text(st, 1, uid.constData(), int(uid.size()), SQLITE_STATIC);
            if (sqlite3_step(st) == SQLITE_ROW) {
                found = true;
                const int n = sqlite3_column_count(st);
                values.assign(size_t(n), std::string());
                for (int k = 0; k < n; ++k) {
                    switch (sqlite3_column_type(st, k)) {
                    case SQLITE_INTEGER:
                        benchmark::DoNotOptimize(sqlite3_column_int64(st, k));
                        break;
                    case SQLITE_FLOAT:
                        benchmark::DoNotOptimize(sqlite3_column_double(st, k));
                        break;
                    case SQLITE_NULL:
                        break;
                    default: {
                        const void* bytes = sqlite3_column_blob(st, k);
                        if (bytes)
                            values[size_t(k)].assign(
                                static_cast<const char*>(bytes), size_t(sqlite3_column_bytes(st, k)));
                    }
                    }
                }
            }
            sqlite3_reset(st);
            if (found)
                break;
        }
        sqlite3_step(commit);
        sqlite3_reset(commit);
        benchmark::DoNotOptimize(values);
        if (!found) {
            state.SkipWithError("a live document was not found by its uid");
            break;
        }
        ++hits;
    }
    state.counters["hits"] = double(hits);
    for (sqlite3_stmt* st : statements)
        sqlite3_finalize(st);
    sqlite3_finalize(begin);
    sqlite3_finalize(commit);
    sqlite3_close_v2(db);
}
BENCHMARK(BM_FetchOneByUidPlain)->Unit(benchmark::kMillisecond);

void BM_FindContactByTitleCaseDiacriticInsensitive(benchmark::State& state)
{
    ObjectContext* moc = mainContext();
    int i = 0;
    SideBySide times;
    for (auto _ : state) {
        const QString title = library().contactTitles[(i++ * 31) % kContacts].toUpper().replace(
            QStringLiteral("É"), QStringLiteral("E"));
        ContactSchema* c = nullptr;
        bool found = false;
        times.store += SideBySide::time([&] { c = ContactSchema::qvGetRecordWithMocTitle(moc, title); });
        times.plain += SideBySide::time([&] { found = plain().contact(title); });
        if (!c || !found)
            state.SkipWithError("contact not found");
    }
    times.report(state);
}
BENCHMARK(BM_FindContactByTitleCaseDiacriticInsensitive)->Unit(benchmark::kMillisecond);

void BM_InsertThousandInChildAndSave(benchmark::State& state)
{
    ObjectContext* moc = mainContext();
    QRandomGenerator rng(7);
    const QStringList one { QStringLiteral("x") };
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1420070400, Qt::UTC);
    for (auto _ : state) {
        auto child = qvPrivateMOC(moc);
        for (int i = 0; i < 1000; ++i)
            Library::fill(DocumentSchema::qvCreateRecordWithMoc(child.get()), rng, start, one, one, one);
        child->qvSaveToParent();
    }
}
BENCHMARK(BM_InsertThousandInChildAndSave)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ChangeOneAttributeAndSave(benchmark::State& state)
{
    ObjectContext* moc = mainContext();
    DocumentSchema* d = DocumentSchema::qvGetRecordWithMoc(
        moc, library().documentUids[std::min<qsizetype>(12345, library().documentUids.size() - 1)]);
    if (!d) {
        state.SkipWithError("the document to change was not found");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        d->setReference(QStringLiteral("ref %1").arg(i++));
        if (!qvSaveAndHandleError(moc))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_ChangeOneAttributeAndSave)->Unit(benchmark::kMillisecond);

// The measuring processes of the open-and-fetch figures (see runChild).
int openAndFetchStore(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    auto moc = QuorvelManagedObjectModel::shared().createManagedObjectContext(QUrl::fromLocalFile(path));
    if (!moc)
        return 1;
    FetchRequest request(DocumentSchema::schemaEntityName(), Predicate::notEqual("deleted_", true));
    request.propertiesToFetch = kListAttributes;
    const auto documents = qvFetchRequest(moc.get(), request);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!documents)
        return 1;
    std::printf("%.3f %.1f %lld\n", ms, rssMegabytes("VmHWM:"), static_cast<long long>(documents->size()));
    return 0;
}

int openAndFetchPlain(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    QStringList cols { QStringLiteral("pk") };
    for (const QString& name : kListAttributes)
        cols.append(QLatin1Char('"') + name + QLatin1Char('"'));
    const QByteArray sql = QStringLiteral("SELECT %1 FROM \"DocumentSchema\" WHERE \"deleted_\" IS NOT 1 ORDER BY pk")
                               .arg(cols.join(QStringLiteral(", ")))
                               .toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return 1;
    PlainRows rows;
    keepRows(st, rows);
    sqlite3_finalize(st);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%.3f %.1f %lld\n", ms, rssMegabytes("VmHWM:"), static_cast<long long>(rows.size()));
    benchmark::DoNotOptimize(rows);
    sqlite3_close_v2(db);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3
        && (qstrcmp(argv[1], "--open-and-fetch-store") == 0 || qstrcmp(argv[1], "--open-and-fetch-plain") == 0)) {
        ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
        QCoreApplication app(argc, argv);
        const QString path = QFile::decodeName(argv[2]);
        return qstrcmp(argv[1], "--open-and-fetch-store") == 0 ? openAndFetchStore(path) : openAndFetchPlain(path);
    }
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    library(); // before any thread exists, as it forks
    QCoreApplication app(argc, argv);
    return runRatioBenchmarks(argc, argv, [&](RatioReporter& reporter) {
        reporter.printRatio("BM_FetchOneByUid", "BM_FetchOneByUid", "store", "BM_FetchOneByUidPlain", "plain");
        reporter.printRatio("BM_OpenAndFetchListAttributes", "BM_OpenAndFetchListAttributes", "store",
            "BM_OpenAndFetchListAttributesPlain", "plain");
    });
}
