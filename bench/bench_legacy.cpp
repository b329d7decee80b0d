// Converting an old-format library: 5,000 documents with a 200 KB stored file each, beside a plain
// program that does the same file work (copy each file, checksum the copy) and reads the same rows with
// the SQLite C API.
#include "ratio_reporter.h"

#include "foundation/log.h"
#include "library/asset_url.h"
#include "sync/old_library_migration.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

// Together these make 5,000 x 204,800 = 1,024,000,000 bytes of stored files, the 1,024 MB behind
// the throughput figures. kFileBytes has to stay a multiple of 4, because the files are filled in
// 32-bit words.
constexpr int kDocuments = 5000;
constexpr int kFileBytes = 200 * 1024;

// The old package, made once per process.
struct OldLibrary {
    QTemporaryDir dir;
    // Initialized from dir, so it must stay declared after it.
    QString path = dir.filePath(QStringLiteral("Old Library"));

    OldLibrary()
    {
        QDir().mkpath(path + QStringLiteral("/Documents"));
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(path + QStringLiteral("/Database.sqlite")).constData(), &db);
        // The script ends inside an open transaction: BEGIN is closed only by the COMMIT after the
        // loop, so the 25,000 inserts of the loop share one commit instead of paying for one each.
        // The three rows added here, keys 1 to 3, are the category, sender and tag that every
        // document refers to.
        sqlite3_exec(db,
            "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);"
            "INSERT INTO Z_PRIMARYKEY VALUES (1,'BaseEntity',0,0),(3,'WorkspaceRelatedEntity',1,0),"
            "(4,'DocumentEntity',3,0),(5,'SenderEntity',3,0),(10,'CategoryEntity',3,0),(11,'TagEntity',3,0),"
            "(13,'TaxValueEntity',3,0),(16,'FileEntity',3,0),(18,'FileStorageEntity',3,0);"
            "CREATE TABLE ZBASEENTITY (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZUID VARCHAR, ZTITLE VARCHAR,"
            " ZNOTES VARCHAR, ZARCHIVED INTEGER, ZDATECREATED TIMESTAMP, ZCONTENT VARCHAR, ZGROSS DECIMAL,"
            " ZAMOUNT DECIMAL, ZCURRENCYCODE VARCHAR, ZDATE TIMESTAMP, ZCATEGORY INTEGER, ZSENDER INTEGER,"
            " ZDOCUMENTFILE INTEGER, ZPERCENT DECIMAL, ZDOCUMENT INTEGER, ZSTORAGE INTEGER, ZSIZE INTEGER,"
            " ZUTI VARCHAR, ZEXTENSION VARCHAR);"
            "CREATE TABLE Z_DOCUMENTTAGS (Z_DOCUMENT INTEGER, Z_TAG INTEGER);"
            "CREATE TABLE Z_DOCUMENTBANKS (Z_DOCUMENT INTEGER, Z_BANK INTEGER);"
            "BEGIN;"
            "INSERT INTO ZBASEENTITY (Z_PK, Z_ENT, ZUID, ZTITLE) VALUES (1, 10, 'cat-1', 'Office'), (2, 5, 'snd-1',"
            " 'Acme'), (3, 11, 'tag-1', 'Paid');",
            nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        // The number after each question mark is the index used by the bind calls below, so the
        // column list and those indexes must change together. ZAMOUNT, for example, is 8 for both
        // the document and its tax row.
        sqlite3_prepare_v2(db,
            "INSERT INTO ZBASEENTITY (Z_PK, Z_ENT, ZUID, ZTITLE, ZCONTENT, ZDATECREATED, ZGROSS, ZAMOUNT,"
            " ZCURRENCYCODE, ZDATE, ZCATEGORY, ZSENDER, ZDOCUMENTFILE, ZPERCENT, ZDOCUMENT, ZSTORAGE, ZSIZE, ZUTI,"
            " ZEXTENSION) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, "
            "?19)",
            -1, &insert, nullptr);
        QByteArray bytes(kFileBytes, Qt::Uninitialized);
        for (int i = 0; i < kDocuments; ++i) {
            // Each document takes four consecutive keys: document, file, storage, tax value.
            // Document 0 has 10 to 13, document 1 has 14 to 17 and the last has 20006 to 20009,
            // clear of the shared keys 1 to 3.
            const qint64 doc = 10 + qint64(i) * 4;
            // Starts the next row on the shared statement. It has to be reset before it can be
            // bound again, and since a reset keeps the old bindings, they are cleared too;
            // otherwise a file row would inherit the title and amounts of the document before it.
            // Columns left unbound become NULL, as does an empty uid.
            auto row = [&](qint64 pk, int ent, const QByteArray& uid) {
                sqlite3_reset(insert);
                sqlite3_clear_bindings(insert);
                sqlite3_bind_int64(insert, 1, pk);
                sqlite3_bind_int(insert, 2, ent);
                if (!uid.isEmpty())
                    sqlite3_bind_text(insert, 3, uid.constData(), int(uid.size()), SQLITE_TRANSIENT);
            };
            const QByteArray docUid = "doc-" + QByteArray::number(i);
            row(doc, 4, docUid);
            sqlite3_bind_text(insert, 4, "Invoice", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 5, "Invoice text of a few words", -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 6, 700000000.0 + i * 3600);
            sqlite3_bind_text(insert, 7, "119.00", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 8, "119.00", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 9, "EUR", -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 10, 700000000.0 + i * 3600);
            sqlite3_bind_int(insert, 11, 1);
            sqlite3_bind_int(insert, 12, 2);
            // The document points at its file row and that row at the storage row, both by keys
            // not inserted yet. This works because the tables declare no foreign keys.
            sqlite3_bind_int64(insert, 13, doc + 1);
            sqlite3_step(insert);
            row(doc + 1, 16, {});
            sqlite3_bind_int64(insert, 16, doc + 2);
            sqlite3_step(insert);
            const QByteArray storageUid = "st-" + QByteArray::number(i);
            row(doc + 2, 18, storageUid);
            sqlite3_bind_int(insert, 17, kFileBytes);
            sqlite3_bind_text(insert, 18, "com.adobe.pdf", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 19, "pdf", -1, SQLITE_STATIC);
            sqlite3_step(insert);
            row(doc + 3, 13, {});
            sqlite3_bind_text(insert, 14, "19", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 8, "19.00", -1, SQLITE_STATIC);
            // The tax row links the other way, from itself to its document.
            sqlite3_bind_int64(insert, 15, doc);
            sqlite3_step(insert);
            const QString tag = QStringLiteral("INSERT INTO Z_DOCUMENTTAGS VALUES (%1, 3)").arg(doc);
            sqlite3_exec(db, tag.toUtf8().constData(), nullptr, nullptr, nullptr);

            // Seeding with the index gives the same bytes in every run and a different seed for
            // each document. The 51,200 words overwrite the whole buffer, so reusing it leaves
            // nothing of the previous file.
            QRandomGenerator(quint32(i)).fillRange(reinterpret_cast<quint32*>(bytes.data()), kFileBytes / 4);
            // The file is named after the storage row's uid, st-0 to st-4999; the plain program
            // builds the same names from the index alone.
            QFile file(path + QStringLiteral("/Documents/") + QString::fromLatin1(storageUid));
            if (file.open(QIODevice::WriteOnly))
                file.write(bytes);
        }
        // An unfinalized statement would make sqlite3_close refuse to close the database.
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

// Made on the first call and kept until the process ends, so both benchmarks and their repetitions
// read the same package. They call this ahead of their loops, which keeps the making untimed.
OldLibrary& oldLibrary()
{
    static OldLibrary library;
    return library;
}

void reportThroughput(benchmark::State& state)
{
    // kIsRate divides the total by the timed seconds: one pass of 1,024 MB in 8 s shows as 128.
    state.counters["MB_per_s"] = benchmark::Counter(
        double(kDocuments) * kFileBytes / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ConvertOldLibrary(benchmark::State& state)
{
    OldLibrary& old = oldLibrary();
    for (auto _ : state) {
        QTemporaryDir target;
        const OldLibraryMigrationResult result
            = migrateLibraryToNG(old.path, target.filePath(QStringLiteral("New.quorvel")));
        if (!result.converted)
            state.SkipWithError("conversion failed");
        // Removed by hand while the clock is paused; left to the destructor at the end of the loop
        // body, the deletion would be timed.
        state.PauseTiming();
        target.remove();
        state.ResumeTiming();
    }
    reportThroughput(state);
}
BENCHMARK(BM_ConvertOldLibrary)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

// The same work without the conversion: read the rows, copy each stored file and checksum the copy, on as
// many threads as the conversion uses.
void BM_ConvertOldLibraryPlain(benchmark::State& state)
{
    OldLibrary& old = oldLibrary();
    for (auto _ : state) {
        QTemporaryDir target;
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(old.path + QStringLiteral("/Database.sqlite")).constData(), &db,
            SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM ZBASEENTITY ORDER BY Z_PK", -1, &select, nullptr);
        qint64 cells = 0;
        // Asking for the byte length makes SQLite turn numeric cells into text, so every one of
        // the 21 columns is really read in each of the 20,003 rows.
        while (sqlite3_step(select) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(select); ++c)
                cells += sqlite3_column_bytes(select, c);
        sqlite3_finalize(select);
        sqlite3_close(db);
        benchmark::DoNotOptimize(cells);

        std::atomic<int> next { 0 };
        auto work = [&] {
            // The shared counter hands each index to exactly one thread, and a thread stops at the
            // first number past the end.
            for (int i = next++; i < kDocuments; i = next++) {
                const QString to = target.filePath(QString::number(i));
                QFile::copy(old.path + QStringLiteral("/Documents/st-") + QString::number(i), to);
                benchmark::DoNotOptimize(assetChecksumOfFile(to));
            }
        };
        std::vector<std::thread> pool;
        // Counting starts at 1 because the calling thread works too: 16 hardware threads are
        // clamped to 8, so 7 are started. An unknown count is reported as 0 and clamped to 1,
        // which starts none.
        for (unsigned t = 1; t < std::clamp(std::thread::hardware_concurrency(), 1u, 8u); ++t)
            pool.emplace_back(work);
        work();
        // The threads use next, target and old by reference, so they must have ended before the
        // folder is removed.
        for (std::thread& t : pool)
            t.join();
        state.PauseTiming();
        target.remove();
        state.ResumeTiming();
    }
    reportThroughput(state);
}
BENCHMARK(BM_ConvertOldLibraryPlain)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvelBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_legacy"));
    return runRatioBenchmarks(argc, argv, [&](RatioReporter& reporter) {
        // The benchmarks are looked up by their registered names, so renaming a function means
        // changing these strings as well.
        reporter.printRatio("old library of 5,000 documents x 200 KB converted", "BM_ConvertOldLibrary", "conversion",
            "BM_ConvertOldLibraryPlain", "plain program");
        // The median is in milliseconds, the unit set at registration: 16,000 prints as 16.00 s
        // and 64 MB/s.
        if (const auto ours = reporter.times("BM_ConvertOldLibrary"))
            std::printf("conversion: %.2f s, %.0f MB/s (median; aim under 20 s on 8 cores)\n", ours->median / 1000.0,
                double(kDocuments) * kFileBytes / 1e6 / (ours->median / 1000.0));
    });
}
