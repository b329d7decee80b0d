// The read round's bounds: files over the size or record limit, damaged files, long texts, each file
// read once per round, and long rounds committed in chunks that an interrupted round resumes from.
#include "log_capture.h"
#include "model/tax_details.h"
#include "sync_machine.h"

#include <algorithm>
#include <atomic>

namespace {

using SyncReadRoundTest = SyncSimulationTest;

JsonValue documentRecord(const QString& uid, qint64 version, const QString& title)
{
    return JsonValue(JsonObject { { QStringLiteral("_id"), JsonValue(uid) },
        { QStringLiteral("_type"), JsonValue("doc") }, { QStringLiteral("_v"), JsonValue(version) },
        { QStringLiteral("title"), JsonValue(title) }, { QStringLiteral("created"), JsonValue(qint64(1700000000)) } });
}

/// Another machine's folder of transaction files in the package.
struct Writer {
    Writer(const SharedPackage& package, char first)
        : clientId(clientIdStartingWith(first))
        , folder(package.path + QStringLiteral("/transactions/") + clientId)
    {
    }
    QString path(qint64 index) const { return syncTransactionPath(folder, index, QStringLiteral(".dat")); }
    /// Writes (or replaces) the file of `index` with these bytes.
    void writeBytes(qint64 index, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path(index)).absolutePath());
        QFile file(path(index));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    void write(qint64 index, const std::vector<JsonValue>& records) const
    {
        writeBytes(index, writeTransaction(records, 1700000000 + index));
    }
    QString clientId;
    QString folder;
};

/// A correct transaction file around `payload` (record lines joined by line feeds).
QByteArray transactionAround(const QByteArray& payload)
{
    return "{\"c\":\"" + syncTransactionChecksum(payload).toLatin1() + "\",\"s\":" + QByteArray::number(payload.size())
        + ",\"t\":1700000000,\"v\":1}\n" + payload;
}

enum class Fault { tooLarge, tooManyRecords, damaged };

/// A file that the reader refuses for `fault`.
QByteArray faultyFile(Fault fault)
{
    switch (fault) {
    case Fault::tooLarge: {
        // A correct file one byte over the limit: one document with a very long note. The header
        // has the same length for every payload size with as many digits as the limit.
        const QByteArray start = R"({"_id":"big","_type":"doc","_v":1,"notes":")";
        const QByteArray end = "\"}";
        const qint64 emptyHeader = transactionAround(QByteArray()).indexOf('\n'); // "s":0
        const qint64 digits = QByteArray::number(kSyncTransactionMaxFileBytes).size();
        const qint64 payloadSize = kSyncTransactionMaxFileBytes + 1 - (emptyHeader - 1 + digits) - 1;
        QByteArray payload = start;
        payload += QByteArray(payloadSize - start.size() - end.size(), 'n');
        payload += end;
        QByteArray file = transactionAround(payload);
        EXPECT_EQ(file.size(), kSyncTransactionMaxFileBytes + 1);
        return file;
    }
    case Fault::tooManyRecords: {
        QByteArray payload;
        payload.reserve(3 * (kSyncTransactionMaxRecords + 1));
        for (qsizetype i = 0; i <= kSyncTransactionMaxRecords; ++i) {
            if (i > 0)
                payload += '\n';
            payload += "{}";
        }
        return transactionAround(payload);
    }
    case Fault::damaged: {
        QByteArray file = writeTransaction({ documentRecord(QStringLiteral("x"), 1, QStringLiteral("x")) }, 1);
        file[file.size() - 3] = 'Y';
        return file;
    }
    }
    return {};
}

} // namespace

TEST_F(SyncReadRoundTest, ARefusedOrDamagedFileStopsItsClientIsShownAndIsNotReadAgainUntilItChanges)
{
    struct Case {
        Fault fault;
        SyncTransactionError error;
        int readsOfTheFile; ///< a file over the size limit is refused before its bytes are read
    };
    const Case cases[] = {
        { Fault::tooLarge, SyncTransactionError::tooLarge, 0 },
        { Fault::tooManyRecords, SyncTransactionError::tooManyRecords, 1 },
        { Fault::damaged, SyncTransactionError::invalidChecksum, 1 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(int(row.fault));
        SharedPackage shared;
        Machine b(shared, clientIdStartingWith('b'));
        const Writer w(shared, 'w');
        w.write(0, { documentRecord(QStringLiteral("before"), 1, QStringLiteral("before")) });
        const QByteArray faulty = faultyFile(row.fault);
        w.writeBytes(1, faulty);
        w.write(2, { documentRecord(QStringLiteral("after"), 1, QStringLiteral("after")) });
        int problemsChanged = 0;
        QObject::connect(b.engine, &SyncEngine::readProblemsChanged, [&problemsChanged] { ++problemsChanged; });

        LogCapture logs;
        int reads = b.engine->fileAccess().readCount();
        b.sync();
        EXPECT_EQ(b.engine->fileAccess().readCount() - reads, 1 + row.readsOfTheFile);
        EXPECT_TRUE(b.document(QStringLiteral("before")));
        EXPECT_FALSE(b.document(QStringLiteral("after")));
        EXPECT_EQ(b.engine->status().remoteClientIndex.value(w.clientId), 1);
        // The machine reaches the package through a link of its own: the path ends the same.
        const QStringList errors = logs.startingWith(QStringLiteral("Error reading file: "));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.front().contains(w.clientId + QStringLiteral("/1/1.dat ")));
        EXPECT_TRUE(errors.front().contains(QString::number(faulty.size()))) << qPrintable(errors.front());
        const QList<SyncReadProblem> problems = b.engine->readProblems();
        ASSERT_EQ(problems.size(), 1);
        EXPECT_EQ(problems.front().clientId, w.clientId);
        EXPECT_EQ(problems.front().index, 1);
        EXPECT_EQ(problems.front().error, row.error);
        EXPECT_EQ(problems.front().size, faulty.size());
        EXPECT_TRUE(waitUntil([&] { return problemsChanged == 1; }));

        // Unchanged, it is not read again, and nothing is logged again.
        logs.clear();
        reads = b.engine->fileAccess().readCount();
        b.sync();
        EXPECT_EQ(b.engine->fileAccess().readCount() - reads, 0);
        EXPECT_FALSE(logs.contains(QStringLiteral("Error reading file: ")));
        EXPECT_EQ(b.engine->readProblems().size(), 1);

        // A correct copy arrives: the client goes on, and the problem is gone.
        w.write(1, { documentRecord(QStringLiteral("fixed"), 1, QStringLiteral("fixed")) });
        b.sync();
        EXPECT_TRUE(b.document(QStringLiteral("fixed")));
        EXPECT_TRUE(b.document(QStringLiteral("after")));
        EXPECT_EQ(b.engine->status().remoteClientIndex.value(w.clientId), 3);
        EXPECT_TRUE(b.engine->readProblems().isEmpty());
        EXPECT_TRUE(waitUntil([&] { return problemsChanged == 2; }));
    }
}

TEST_F(SyncReadRoundTest, ATextMemberOverOneMebibyteIsDroppedWithALogLine)
{
    struct Case {
        const char* uid;
        QString notes;
        bool kept;
    };
    const Case cases[] = {
        { "at-limit", QString(kSyncRecordMaxTextBytes, u'a'), true },
        { "over-limit", QString(kSyncRecordMaxTextBytes + 1, u'a'), false },
        // Counted in UTF-8 bytes, not in characters.
        { "over-in-bytes", QString(kSyncRecordMaxTextBytes / 2 + 1, QChar(0xe4)), false },
    };
    Machine b(package, clientIdStartingWith('b'));
    const Writer w(package, 'w');
    std::vector<JsonValue> records;
    for (const Case& row : cases) {
        JsonValue record = documentRecord(QLatin1String(row.uid), 1, QStringLiteral("title kept"));
        record.asObject().insert(QStringLiteral("notes"), JsonValue(row.notes));
        records.push_back(std::move(record));
    }
    w.write(0, records);
    LogCapture logs;
    b.sync();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.uid);
        DocumentSchema* doc = b.document(QLatin1String(row.uid));
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->title(), QStringLiteral("title kept"));
        EXPECT_EQ(doc->notes().size(), row.kept ? row.notes.size() : 0);
        EXPECT_EQ(
            logs.contains(QStringLiteral("Dropped DocumentSchema.notes of ") + QLatin1String(row.uid)), !row.kept);
    }
    for (const QString& message : logs.messages())
        EXPECT_LT(message.size(), 1000);
}

TEST_F(SyncReadRoundTest, EveryFileIsReadOncePerRoundAndLegacyTaxValuesServeLaterFilesAndRounds)
{
    Machine b(package, clientIdStartingWith('b'));
    const Writer w(package, 'w');
    const JsonValue taxValue(JsonObject { { QStringLiteral("_id"), JsonValue("tv1") },
        { QStringLiteral("_type"), JsonValue("taxvalue") }, { QStringLiteral("_v"), JsonValue(qint64(1)) },
        { QStringLiteral("percent"), JsonValue(*JsonValue::fromNumberLiteral(u"19")) },
        { QStringLiteral("amount"), JsonValue(*JsonValue::fromNumberLiteral(u"1.90")) } });
    JsonValue named = documentRecord(QStringLiteral("named"), 1, QStringLiteral("with tax"));
    named.asObject().insert(
        QStringLiteral("taxValues"), JsonValue(JsonObject { { QStringLiteral("tv1"), JsonValue(true) } }));
    w.write(0, { taxValue, documentRecord(QStringLiteral("d0"), 1, QStringLiteral("zero")) });
    w.write(1, { named });
    w.write(2, { documentRecord(QStringLiteral("d2"), 1, QStringLiteral("two")) });

    int reads = b.engine->fileAccess().readCount();
    b.sync();
    EXPECT_EQ(b.engine->fileAccess().readCount() - reads, 3);
    ASSERT_TRUE(b.document(QStringLiteral("named")));
    const ZRTaxDetailsMap lines = zrDecodeTaxDetails(b.document(QStringLiteral("named"))->taxDetailsJson());
    EXPECT_EQ(lines.value(QStringLiteral("19")), *Decimal::fromString(u"1.90"));
    EXPECT_TRUE(b.document(QStringLiteral("d2")));

    // Nothing new: no file is read.
    reads = b.engine->fileAccess().readCount();
    b.sync();
    EXPECT_EQ(b.engine->fileAccess().readCount() - reads, 0);

    // A later round, after the library was opened again, still knows the tax value.
    JsonValue later = documentRecord(QStringLiteral("later"), 1, QStringLiteral("with tax"));
    later.asObject().insert(
        QStringLiteral("taxValues"), JsonValue(JsonObject { { QStringLiteral("tv1"), JsonValue(true) } }));
    w.write(3, { later });
    b.reopen();
    ASSERT_TRUE(b.document(QStringLiteral("later")));
    EXPECT_EQ(zrDecodeTaxDetails(b.document(QStringLiteral("later"))->taxDetailsJson()).value(QStringLiteral("19")),
        *Decimal::fromString(u"1.90"));
}

TEST_F(SyncReadRoundTest, ARoundInterruptedAfterAChunkResumesWhereItStoppedWithoutReapplyingOrLosingAnything)
{
    // Files of half a chunk each: a chunk is two files. Every file but the first edits every
    // document of the file before it, so edits reach records that an earlier chunk committed.
    constexpr int kFiles = 5;
    constexpr int kPerFile = 200;
    for (const bool fresh : { false, true }) {
        SCOPED_TRACE(fresh ? "filling a rebuilt store" : "existing store");
        SharedPackage shared;
        Machine b(shared, clientIdStartingWith('b'));
        const Writer w(shared, 'w');
        for (int file = 0; file < kFiles; ++file) {
            std::vector<JsonValue> records;
            for (int i = 0; i < kPerFile; ++i) {
                if (file > 0) {
                    JsonValue edit = documentRecord(
                        QStringLiteral("d%1-%2").arg(file - 1).arg(i), 2, QStringLiteral("edited in %1").arg(file));
                    records.push_back(std::move(edit));
                }
                records.push_back(documentRecord(
                    QStringLiteral("d%1-%2").arg(file).arg(i), 1, QStringLiteral("new in %1").arg(file)));
            }
            w.write(file, records);
        }

        // The round stops before its second chunk is committed, as if the process had died.
        b.engine->setRoundChunkRecords(2 * kPerFile);
        b.engine->setFreshBuildForTesting(fresh);
        b.engine->setChunkCommitFilter([](int chunk) { return chunk < 2; });
        b.sync();
        b.engine->setChunkCommitFilter({});
        const auto committed = JsonValue::parse(
            QByteArrayView(b.moc()->storedMetadata(syncRemoteClientIndexMetadataKey()).value_or(QString()).toUtf8()));
        ASSERT_TRUE(committed);
        EXPECT_EQ((*committed)[w.clientId].toInt64(), 2);
        b.engine->removeObservers();

        LogCapture logs;
        b.reopen();
        const QString processed = QStringLiteral("#sync #read 🐜 Processed successfully cid=") + w.clientId;
        for (int file = 0; file < kFiles; ++file) {
            EXPECT_EQ(logs.count(processed + QStringLiteral(" index=%1 ").arg(file)), file < 2 ? 0 : 1)
                << "file " << file;
        }
        EXPECT_EQ(b.engine->status().remoteClientIndex.value(w.clientId), kFiles);
        for (const QString& uid : { QStringLiteral("d0-0"), QStringLiteral("d1-7"), QStringLiteral("d4-9") })
            EXPECT_EQ(b.countOf(uid), 1) << qPrintable(uid);
        EXPECT_EQ(b.document(QStringLiteral("d1-7"))->title(), QStringLiteral("edited in 2"));

        // A machine that reads everything in one round holds the same.
        Machine reference(shared, clientIdStartingWith('r'));
        EXPECT_TRUE(b.dump() == reference.dump());
    }
}

TEST_F(SyncReadRoundTest, AFileOfManyRecordsIsAppliedABatchAtATimeAndAStopInsideItReadsItWholeAgain)
{
    // More records than a batch: the file is applied in parts, a chunk committed after each part.
    constexpr int kRecords = 2 * kSyncRoundBatchRecords + 10;
    SharedPackage shared;
    Machine b(shared, clientIdStartingWith('b'));
    const Writer w(shared, 'w');
    std::vector<JsonValue> records;
    for (int i = 0; i < kRecords; ++i)
        records.push_back(documentRecord(QStringLiteral("d%1").arg(i), 1, QStringLiteral("new %1").arg(i)));
    // An edit of the first document at the end of the file: the record read last wins.
    records.push_back(documentRecord(QStringLiteral("d0"), 2, QStringLiteral("edited")));
    w.write(0, records);

    b.engine->setFreshBuildForTesting(false);
    b.engine->setRoundChunkRecords(kSyncRoundBatchRecords);
    b.engine->setChunkCommitFilter([](int chunk) { return chunk < 2; });
    b.sync();
    b.engine->setChunkCommitFilter({});
    EXPECT_EQ(qvCount(b.moc(), DocumentSchema::schemaEntityName()), kSyncRoundBatchRecords)
        << "the first part was committed alone";
    EXPECT_EQ(b.engine->status().remoteClientIndex.value(w.clientId), 0) << "the file is not read to its end";
    b.engine->removeObservers();

    b.reopen();
    EXPECT_EQ(b.engine->status().remoteClientIndex.value(w.clientId), 1);
    EXPECT_EQ(qvCount(b.moc(), DocumentSchema::schemaEntityName()), kRecords);
    EXPECT_EQ(b.countOf(QStringLiteral("d0")), 1);
    EXPECT_EQ(b.document(QStringLiteral("d0"))->title(), QStringLiteral("edited"));
    EXPECT_EQ(b.document(QStringLiteral("d4009"))->title(), QStringLiteral("new 4009"));

    Machine reference(shared, clientIdStartingWith('r'));
    EXPECT_TRUE(b.dump() == reference.dump());
}

TEST_F(SyncReadRoundTest, ALongRoundHoldsAboutOneChunkOfRecordsAsObjectsAndMergesTheSameValues)
{
    // One file of four batches of new documents, then later versions of two documents an earlier
    // round brought and of the first batch's. Each batch is a chunk of its own.
    constexpr int kNew = 4 * kSyncRoundBatchRecords;
    for (const bool onSyncQueue : { false, true }) {
        SCOPED_TRACE(onSyncQueue ? "round on the sync queue" : "round on this thread");
        SharedPackage shared;
        Machine b(shared, clientIdStartingWith('b'));
        const Writer w(shared, 'w');
        w.write(0,
            { documentRecord(QStringLiteral("held"), 1, QStringLiteral("held")),
                documentRecord(QStringLiteral("kept"), 1, QStringLiteral("kept")) });
        b.engine->setFreshBuildForTesting(false);
        b.sync();
        // The document a window shows: its object stays valid and takes what the round brings.
        DocumentSchema* held = b.document(QStringLiteral("held"));
        ASSERT_TRUE(held);
        std::vector<JsonValue> records;
        for (int i = 0; i < kNew; ++i)
            records.push_back(documentRecord(QStringLiteral("n%1").arg(i), 1, QStringLiteral("new %1").arg(i)));
        for (int i = 0; i < kSyncRoundBatchRecords; ++i)
            records.push_back(documentRecord(QStringLiteral("n%1").arg(i), 2, QStringLiteral("n%1 edited").arg(i)));
        for (const QString& uid : { QStringLiteral("held"), QStringLiteral("kept") })
            records.push_back(documentRecord(uid, 2, uid + QStringLiteral(" edited")));
        w.write(1, records);

        b.engine->setRoundChunkRecords(kSyncRoundBatchRecords);
        PersistentStore* store = b.moc()->store();
        std::atomic<qint64> mostHeld { 0 };
        b.engine->setRoundSaveHook([&] { mostHeld = std::max(mostHeld.load(), store->heldObjectCount()); });
        if (onSyncQueue) {
            b.engine->triggerSyncForce();
            ASSERT_TRUE(waitUntil([&] { return b.engine->pendingOperationCount() == 0; }, 120000));
        } else {
            b.sync();
        }
        b.engine->setRoundSaveHook({});
        ASSERT_EQ(b.engine->status().remoteClientIndex.value(w.clientId), 2);
        // The round's objects and the ones its saves and lookups made in the main context go with
        // each chunk.
        // On the sync queue the main context lets go of its part once the main thread has taken
        // the chunk's notices, which may lag a chunk behind.
        EXPECT_LT(mostHeld.load(), (onSyncQueue ? 4 : 3) * kSyncRoundBatchRecords);
        ASSERT_TRUE(waitUntil([&] { return store->heldObjectCount() < 100; })) << store->heldObjectCount();

        EXPECT_EQ(held->title(), QStringLiteral("held edited"));
        EXPECT_EQ(b.document(QStringLiteral("kept"))->title(), QStringLiteral("kept edited"));
        EXPECT_EQ(b.document(QStringLiteral("n5"))->title(), QStringLiteral("n5 edited"));
        EXPECT_EQ(b.document(QStringLiteral("n1999"))->title(), QStringLiteral("n1999 edited"));
        EXPECT_EQ(b.document(QStringLiteral("n7999"))->title(), QStringLiteral("new 7999"));
        EXPECT_EQ(qvCount(b.moc(), DocumentSchema::schemaEntityName()), kNew + 2);
        Machine reference(shared, clientIdStartingWith('r'));
        EXPECT_TRUE(b.dump() == reference.dump());
    }
}
