/*
 * Drives an import module through files, folders, JSON records and sessions, then checks the
 * queue, the store and the messages shown to the user. A test that checks queue order calls
 * importFiles and reads the queue while it is still suspended, so nothing has run yet. A test that
 * needs results calls kickOffImports and waits for a callback, a notice or a progress value.
 * ZRImportSession carries the batch state between these steps: its date, import count, error
 * messages, and a sourceID when the batch comes from a watched folder. Table-driven tests build a
 * new library per case, so queued work and alerts do not leak from one case to the next.
 */
#include "event_wait.h"
#include "foundation/concurrency.h"
#include "foundation/notification_center.h"
#include "hostile_pdfs.h"
#include "import/import_json_record.h"
#include "import_module_fixture.h"
#include "model/document_assets.h"
#include "receipt_pdf.h"
#include "store/undo_manager.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <thread>

TEST(ImportModule, QueuesPdfPathsFirstThenTheRestLastFirstThenTheCompletion)
{
    QTemporaryDir dir;
    // The .jpg files hold the same PDF header as the others, yet are expected among the non-PDFs,
    // so the order must follow the file name and not the content.
    for (const char* name : { "a.pdf", "b.jpg", "c.pdf", "d.jpg" })
        writeFile(dir.filePath(name), "%PDF-1.4\n");
    writeFile(QDir::homePath() + "/home.pdf", "%PDF-1.4\n");
    const QString d = dir.path() + "/";
    struct Case {
        const char* name;
        QVariantList items;
        QStringList expected;
    };
    // With the paths a.pdf, b.jpg, c.pdf, d.jpg, the PDFs keep their order (a, c) and the rest is
    // reversed (d, b); "other" is the completion. The same kind of list given as URLs is just
    // reversed: a.pdf, b.jpg becomes b.jpg, a.pdf. A repeated path is queued once, and a batch
    // without an existing file does not even get a completion.
    const Case cases[] = {
        { "paths", paths({ d + "a.pdf", d + "b.jpg", d + "c.pdf", d + "d.jpg" }),
            { "a.pdf", "c.pdf", "d.jpg", "b.jpg", "other" } },
        { "URLs are not moved", { QUrl::fromLocalFile(d + "a.pdf"), QUrl::fromLocalFile(d + "b.jpg") },
            { "b.jpg", "a.pdf", "other" } },
        { "tilde", paths({ d + "b.jpg", "~/home.pdf" }), { "home.pdf", "b.jpg", "other" } },
        { "same file twice", paths({ d + "a.pdf", d + "a.pdf" }), { "a.pdf", "other" } },
        { "missing file", paths({ d + "missing.pdf" }), {} },
    };
    for (const Case& c : cases) {
        ImportLibrary library;
        library.module().importFiles(c.items, nullptr, {});
        // The queue has to stay suspended until kickOffImports; otherwise operations could start
        // and leave the queue before the order below is read.
        EXPECT_TRUE(library.module().importQueue()->isSuspended()) << c.name;
        EXPECT_EQ(library.queued(), c.expected) << c.name;
    }
    ImportLibrary library;
    library.module().importFiles(paths({ "~/home.pdf" }), nullptr, {});
    const auto operations = library.module().importQueue()->operations();
    ASSERT_FALSE(operations.empty());
    // The reference form of dynamic_cast throws when the front operation is of another type, so
    // this also checks that the item precedes the completion. The tilde must already be expanded
    // in the stored URL.
    EXPECT_EQ(
        dynamic_cast<ZRImportOperation&>(*operations.front()).url, QUrl::fromLocalFile(QDir::homePath() + "/home.pdf"));
    // Every item is a dependency of the completion, which comes last.
    EXPECT_EQ(operations.back()->dependencies().size(), 1u);
}

TEST(ImportModule, ExpandsAFolderWithoutHiddenFilesOrFolderLinks)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString folder = dir.path() + "/Scans";
    writeFile(folder + "/a.pdf");
    writeFile(folder + "/b.jpg");
    writeFile(folder + "/.hidden.pdf");
    writeFile(folder + "/.cache/c.pdf");
    writeFile(folder + "/sub/d.png");
    writeFile(outside.path() + "/e.pdf");
    // The target lies outside the dropped folder and holds e.pdf, so following this link would add
    // a fifth entry to the expected list.
    ASSERT_TRUE(QFile::link(outside.path(), folder + "/elsewhere"));
    // This link points back to its own ancestor. A walk that followed it would meet the same files
    // again at every turn.
    ASSERT_TRUE(QFile::link(folder, folder + "/sub/loop"));
    QString deep = folder + "/sub";
    // "sub" is already one level below the dropped folder, so adding kMaxFolderDepth more levels
    // puts too-deep.pdf one level past the limit.
    for (int level = 0; level < ZRImportModule::kMaxFolderDepth; ++level)
        deep += "/z";
    writeFile(deep + "/too-deep.pdf");

    ImportLibrary library;
    library.module().importFiles(paths({ folder }), nullptr, {});
    // Found files are URLs: the listing's order reversed, PDFs among them.
    EXPECT_EQ(library.queued(), QStringList({ "d.png", "b.jpg", "a.pdf", "other" }));
}

TEST(ImportModule, JsonListGivesOneRecordOperationPerRecordAllBeforeTheCompletion)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("records.json"), R"([{"title":"A"},{"title":"B"},{"title":"C"}])");
    writeFile(dir.filePath("broken.json"), "[{");
    struct Case {
        const char* name;
        bool watched;
        QString file;
        QStringList expected;
    };
    // Three records give three operations plus the completion, hence four "other" entries. A JSON
    // file that is skipped or does not parse still leaves the completion queued, unlike a missing
    // file, which queues nothing at all.
    const Case cases[] = {
        { "manual list of three", false, "records.json", { "other", "other", "other", "other" } },
        { "watched folder skips JSON", true, "records.json", { "other" } },
        { "text that does not parse", false, "broken.json", { "other" } },
    };
    for (const Case& c : cases) {
        ImportLibrary library;
        auto session = std::make_shared<ZRImportSession>();
        // Having a sourceID at all is what marks a batch as watched here; a default ObjectId that
        // matches no source is enough.
        if (c.watched)
            session->sourceID = ObjectId();
        library.module().importFiles(paths({ dir.filePath(c.file) }), session, {});
        EXPECT_EQ(library.queued(), c.expected) << c.name;
        const auto operations = library.module().importQueue()->operations();
        ASSERT_FALSE(operations.empty()) << c.name;
        // The completion waits for all the other operations: three dependencies when four are
        // queued, none when it is alone.
        EXPECT_EQ(operations.back()->dependencies().size(), operations.size() - 1) << c.name;
        EXPECT_FALSE(session->completionOperation) << c.name;
    }
}

TEST(ImportModule, JsonRecordOfAKnownUidFollowsTheStoreRule)
{
    struct Case {
        const char* name;
        const char* existing; // "", "live", "deleted", "tag"
        ZRJSONRecordOutcome outcome;
        qint64 documents;
        bool keepsUid;
    };
    // The record's uid decides the outcome. A live document is left as it is, a deleted one is
    // brought back under its uid, and a uid held by a tag forces the new document to take a
    // different one. The document count is 1 in each case, so reviving must not create a second
    // document beside the deleted one.
    const Case cases[] = {
        { "new uid", "", ZRJSONRecordOutcome::imported, 1, true },
        { "live document", "live", ZRJSONRecordOutcome::present, 1, true },
        { "deleted document", "deleted", ZRJSONRecordOutcome::revived, 1, true },
        { "uid of a tag", "tag", ZRJSONRecordOutcome::renamed, 1, false },
    };
    for (const Case& c : cases) {
        ImportLibrary library;
        ObjectContext* moc = library.open.library.moc();
        const QString existing = QString::fromLatin1(c.existing);
        if (existing == "live" || existing == "deleted") {
            DocumentSchema* document = qvMakeDocumentSchemaWithMOC(moc);
            document->setUid("rec-1");
            document->setTitle("Before");
            if (existing == "deleted")
                document->setQvIsDeleted(true);
        } else if (existing == "tag") {
            TagSchema::qvCreateRecordWithMoc(moc, "rec-1", "Tax");
        }
        ASSERT_TRUE(qvSaveAndHandleError(moc));
        auto session = std::make_shared<ZRImportSession>();
        const JsonObject record = JsonValue::parse(QByteArrayView(R"({"id":"rec-1","title":"Rent"})"))->toObject();

        EXPECT_EQ(importJSONRecord(&library.open.library, record, session), c.outcome) << c.name;
        EXPECT_EQ(library.open.documentCount(), c.documents) << c.name;
        DocumentSchema* live = DocumentSchema::qvGetRecordWithMoc(moc, "rec-1");
        if (c.keepsUid) {
            ASSERT_NE(live, nullptr) << c.name;
            // "Before" surviving shows that the record is not applied to a live document, while a
            // revived document does take the title from the record.
            EXPECT_EQ(live->title(), existing == "live" ? "Before" : "Rent") << c.name;
        } else {
            EXPECT_EQ(live, nullptr) << c.name;
            // The new uid is not known in advance, so the document is found by fetching them all
            // and requiring exactly one.
            const auto documents = qvFetch(moc, DocumentSchema::schemaEntityName());
            ASSERT_EQ(documents->size(), 1) << c.name;
            auto* made = dynamic_cast<DocumentSchema*>(documents->front());
            EXPECT_EQ(made->title(), "Rent") << c.name;
            // The session's date is stamped on the document, which links it to its batch.
            EXPECT_EQ(made->importGroupDate(), session->date()) << c.name;
        }
    }
}

TEST(ImportModule, ManualBatchWithFailuresShowsOneAlertOfAtMostTenMessages)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("note.txt"), "plain text");
    struct Case {
        int failures;
        bool watched;
        int alerts;
        int lines;
    };
    // The limit of ten applies to the message lines and not to the count in the title: 12 failures
    // give "12 entries failed to import." above 10 lines. A watched batch stays silent even with
    // three failures.
    for (const Case& c :
        { Case { 1, false, 1, 1 }, Case { 3, false, 1, 3 }, Case { 12, false, 1, 10 }, Case { 3, true, 0, 0 } }) {
        ImportLibrary library;
        auto session = std::make_shared<ZRImportSession>();
        session->isManualMode = !c.watched;
        if (c.watched)
            session->sourceID = ObjectId();
        // The failures are put into the session by hand, so their number does not depend on a real
        // import going wrong. The text file is there to get a batch queued, since without one the
        // completion would not run; it adds no failure of its own.
        for (int i = 0; i < c.failures; ++i)
            session->addErrorMessage(QStringLiteral("item %1 failed").arg(i + 1));
        bool completed = false;
        library.module().importFiles(paths({ dir.filePath("note.txt") }), session, [&] { completed = true; });
        library.module().kickOffImports();
        ASSERT_TRUE(waitUntil([&] { return completed; })) << c.failures;
        ASSERT_EQ(library.alerts.size(), c.alerts) << c.failures;
        if (c.alerts == 0)
            continue;
        EXPECT_EQ(library.alerts.front().first,
            c.failures == 1 ? QStringLiteral("1 entry failed to import.")
                            : QStringLiteral("%1 entries failed to import.").arg(c.failures));
        const QStringList lines = library.alerts.front().second.split('\n');
        EXPECT_EQ(lines.size(), c.lines);
        // The first message is on top, so a cut list keeps the earliest failures.
        EXPECT_EQ(lines.front(), "item 1 failed");
    }
}

TEST(ImportModule, NothingToImportCallsNoCompletion)
{
    ImportLibrary library;
    bool completed = false;
    library.module().importFiles(paths({ "/nonexistent/file.pdf" }), nullptr, [&] { completed = true; });
    library.module().kickOffImports();
    // There is no event to wait for when nothing should happen. Draining twice also gives work
    // that was queued during the first drain a chance to run.
    ImportLibrary::drainMainQueue();
    ImportLibrary::drainMainQueue();
    EXPECT_FALSE(completed);
    EXPECT_EQ(library.module().importOperationCount(), 0);
}

TEST(ImportModule, DefaultCompletionPostsTheNoticeWhenAskedEvenForNothingImported)
{
    ImportLibrary library;
    auto session = std::make_shared<ZRImportSession>();
    session->userNotify = true;
    // The completion is queued directly, without importFiles, because a batch with no items would
    // not queue one. The session's import count is still zero, so the notice has no document to
    // point to and its userInfo stays empty.
    library.module().importQueue()->addOperation(library.module().defaultCompletionOperation(session));
    library.module().kickOffImports();
    ASSERT_TRUE(waitUntil([&] { return !library.notices.delivered.empty(); }));
    EXPECT_EQ(library.notices.delivered.front().title, "0 receipts imported");
    EXPECT_TRUE(library.notices.delivered.front().userInfo.isEmpty());
}

TEST(ImportModule, BatchNoticeNamesItsOneDocumentOrCountsThem)
{
    struct Case {
        int documents;
        QString title;
    };
    for (const Case& c : { Case { 1, "Rent March" }, Case { 2, "2 receipts imported" } }) {
        ImportLibrary library;
        ObjectContext* moc = library.open.library.moc();
        auto session = std::make_shared<ZRImportSession>();
        QString firstUid;
        for (int i = 0; i < c.documents; ++i) {
            DocumentSchema* document = qvMakeDocumentSchemaWithMOC(moc);
            document->setTitle("Rent March");
            // The test leaves the store as an import would: documents carry the session's date,
            // and the session's count is raised separately. Both have to agree with the number of
            // documents made.
            document->setImportGroupDate(session->date());
            if (firstUid.isEmpty())
                firstUid = document->uid();
            session->incrementImportCount();
        }
        ASSERT_TRUE(qvSaveAndHandleError(moc));
        const ZimUserNotification notice = library.module().batchNotification(*session);
        EXPECT_EQ(notice.title, c.title) << c.documents;
        // A notice for several documents also carries a uid, but which document it belongs to is
        // left open; it is pinned down just for a single document.
        EXPECT_FALSE(notice.userInfo.value("uid").toString().isEmpty()) << c.documents;
        if (c.documents == 1) {
            EXPECT_EQ(notice.userInfo.value("uid").toString(), firstUid);
            EXPECT_TRUE(notice.subtitle.contains(": ")) << notice.subtitle.toStdString();
        }
        EXPECT_TRUE(notice.informativeText.isEmpty()) << "no source";
    }
}

TEST(ImportModule, BatchNoticeShowsThePageOfACheapPdfOnly)
{
    // The notice is made on the main thread: a PDF that could hold poppler for long is not drawn.
    const struct {
        const char* what;
        QByteArray pdf;
        bool shown;
    } cases[] = {
        { "a text PDF", receiptPdf({ QStringLiteral("Rent March 450.00 EUR") }), true },
        { "a page of 1 MiB of content", hostilePdf({ { 0, 0, false, 1 } }), false },
    };
    // Both documents are set up alike except for their PDF, so a difference in the notice's image
    // can come only from the PDF itself.
    for (const auto& c : cases) {
        ImportLibrary library;
        ObjectContext* moc = library.open.library.moc();
        auto session = std::make_shared<ZRImportSession>();
        DocumentSchema* document = qvMakeDocumentSchemaWithMOC(moc);
        document->setTitle("Rent March");
        document->setImportGroupDate(session->date());
        qvAssetSetObjCWithData(*document, c.pdf, std::nullopt, QStringLiteral("application/pdf"));
        session->incrementImportCount();
        ASSERT_TRUE(qvSaveAndHandleError(moc)) << c.what;
        // The asset's file is written off the main thread, as after an import.
        ASSERT_TRUE(waitUntil([&] { return qvAssetData(*document).has_value(); })) << c.what;
        const ZimUserNotification notice = library.module().batchNotification(*session);
        EXPECT_EQ(!notice.contentImage.isNull(), c.shown) << c.what;
    }
}

TEST(ImportModule, OffersToTrackADroppedFolderOnlyWhenItIsNew)
{
    QTemporaryDir dir;
    // The offered folder is compared as a string further down, so the path is normalised first to
    // rule out a mismatch from redundant separators.
    const QString folder = QDir::cleanPath(dir.path() + "/Inbox");
    writeFile(folder + "/a.pdf");
    struct Case {
        const char* name;
        bool knownSource;
        bool reminderOff;
        bool watched;
        bool neverAskAgain;
        int offers;
    };
    const Case cases[] = {
        { "new folder", false, false, false, true, 1 },
        { "known source", true, false, false, false, 0 },
        { "reminder off", false, true, false, false, 0 },
        { "watched batch", false, false, true, false, 0 },
    };
    for (const Case& c : cases) {
        // The setting is stored outside the library and outlives it. The first case turns it on by
        // answering "never ask again", so it has to be written anew for each case, or the later
        // ones would get no offer for the wrong reason.
        QSettings().setValue("ObservedFolderReminderOff", c.reminderOff);
        ImportLibrary library;
        library.answer = { false, c.neverAskAgain };
        if (c.knownSource) {
            auto* source = SourceSchema::qvCreateRecordWithMoc(library.open.library.moc());
            source->setFolderPath(folder);
            // Even a deleted source counts as known: a folder the user once tracked and then
            // removed is not offered again.
            source->setQvIsDeleted(true);
            ASSERT_TRUE(qvSaveAndHandleError(library.open.library.moc()));
        }
        auto session = std::make_shared<ZRImportSession>();
        if (c.watched)
            session->sourceID = ObjectId();
        library.module().importFiles(paths({ folder }), session, {});
        // Offers are made from the main queue. Without this drain the cases that expect no offer
        // would pass without having tested anything.
        ImportLibrary::drainMainQueue();
        EXPECT_EQ(library.offeredFolders.size(), c.offers) << c.name;
        if (c.offers == 1) {
            EXPECT_EQ(library.offeredFolders.front(), folder);
            EXPECT_TRUE(QSettings().value("ObservedFolderReminderOff").toBool()) << "never ask again";
        }
    }
    // Removes the stored value so that later tests start from the default.
    QSettings().remove("ObservedFolderReminderOff");
}

TEST(ImportModule, ProgressGrowsWhileOperationsRemainAndEndsAtZeroWithTheLongGroupClosed)
{
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 6; ++i) {
        files.append(dir.filePath(QStringLiteral("note%1.txt").arg(i)));
        writeFile(files.back());
    }
    ImportLibrary library;
    std::vector<std::pair<qint64, qint64>> progress;
    // The token is declared after the vector its callback writes to, so it is destroyed first.
    QVObserverToken token = QVNotificationCenter::defaultCenter().addObserver(
        "NOTIFICATION_shouldUpdateProgressUI", [&](const QVNotification& notification) {
            const QVariantMap values = notification.object.toMap();
            progress.emplace_back(values.value("max").toLongLong(), values.value("value").toLongLong());
        });
    library.module().configure();
    bool completed = false;
    library.module().importFiles(paths(files), nullptr, [&] { completed = true; });
    library.module().kickOffImports();
    // Both conditions are needed, because the completion callback and the closing progress post
    // are separate events and the last post may come later.
    ASSERT_TRUE(waitUntil([&] { return completed && !progress.empty() && progress.back().first == 0; }));

    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back(), std::make_pair(qint64(0), qint64(0)));
    qint64 highest = 0;
    // The last entry is the closing (0, 0) pair and is left out. Before it, the maximum may grow
    // but not shrink as operations finish, and the value stays below it while work remains.
    for (std::size_t i = 0; i + 1 < progress.size(); ++i) {
        EXPECT_GE(progress[i].first, highest) << i;
        highest = std::max(highest, progress[i].first);
        EXPECT_LT(progress[i].second, progress[i].first) << i;
    }
    EXPECT_EQ(highest, 8) << "the set-up, six items and the completion";
    EXPECT_EQ(library.module().progressMax(), 0);
    EXPECT_EQ(library.module().progressValue(), 0);
    EXPECT_FALSE(library.open.library.moc()->undoManager()->groupActive());
    EXPECT_GE(library.module().importQueue()->maxConcurrentOperationCount(), 8) << "raised by the set-up";
}

TEST(ImportModule, TheEndOfProgressIsPostedOnceWhenTheQueueReportsZeroAgain)
{
    ImportLibrary library;
    int notices = 0;
    QVObserverToken token = QVNotificationCenter::defaultCenter().addObserver(
        "NOTIFICATION_shouldUpdateProgressUI", [&](const QVNotification&) { ++notices; });
    // The counts are passed in directly with no operations queued. Going to 2 posts once and
    // falling to 0 posts once more, which makes two notices.
    library.module().updateOperationCount(2);
    library.module().updateOperationCount(0);
    EXPECT_EQ(notices, 2);
    // The queue may report its empty state more than once; the progress row ends once.
    library.module().updateOperationCount(0);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(library.module().progressMax(), 0);
    EXPECT_FALSE(library.open.library.moc()->undoManager()->groupActive());
}

TEST(ImportModule, StopAllCancelsTheQueueAndReportsOnceEverythingEnded)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.pdf"), "%PDF-1.4\n");
    ImportLibrary library;
    library.module().importFiles(paths({ dir.filePath("a.pdf") }), nullptr, {});
    // Atomic, so the callback may set it from another thread while this one polls.
    std::atomic_bool stopped { false };
    // The queue was never started, so cancelling has to finish the waiting import and its
    // completion even while the queue is suspended.
    EXPECT_TRUE(library.module().stopAllWithCompletionBlock([&] { stopped = true; }));
    ASSERT_TRUE(waitUntil([&] { return stopped.load(); }));
    EXPECT_EQ(library.module().importOperationCount(), 0);
}

TEST(ImportModule, EntriesWithoutALibraryQueueNothing)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.pdf"), "%PDF-1.4\n");
    // This module has no library attached. The file exists, so the missing library is the one
    // reason for the queue to stay empty.
    ZRImportModule module;
    module.importFiles(paths({ dir.filePath("a.pdf") }), nullptr, {});
    module.addImportFromURL(QUrl::fromLocalFile(dir.filePath("a.pdf")), nullptr);
    module.addImportWithData("%PDF", "com.adobe.pdf", nullptr);
    EXPECT_FALSE(module.analyzePosition(ObjectId()));
    EXPECT_EQ(module.importOperationCount(), 0);
}

TEST(ImportModule, TheSetUpRunsFirstAndIsNoImportForTheCloseGuard)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.pdf"), "%PDF-1.4\n");
    ImportLibrary library;
    library.module().configure();
    EXPECT_EQ(library.module().importQueue()->operationCount(), 1);
    EXPECT_EQ(library.module().importOperationCount(), 0);
    library.module().importFiles(paths({ dir.filePath("a.pdf") }), nullptr, {});
    EXPECT_EQ(library.queued(), QStringList({ "other", "a.pdf", "other" }));
    // The queue holds three operations, but the set-up is not counted: just the file and its
    // completion are. Closing a library is therefore not held up by a set-up that has yet to run.
    EXPECT_EQ(library.module().importOperationCount(), 2);
}

TEST(ImportModule, AWatchedFolderHandsItsVisibleFilesToTheImportAsOneBatchOfItsSource)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Scanner";
    writeFile(folder + "/scan1.pdf", "%PDF-1.4\n");
    writeFile(folder + "/.scan2.pdf.part", "%PDF-1.4\n");
    ImportLibrary library;
    auto* sources = dynamic_cast<ZRImportSources*>(library.open.library.sources());
    ASSERT_NE(sources, nullptr);
    SourceSchema* source = sources->addTrackedFolder(folder);
    ASSERT_NE(source, nullptr);
    // The found files are handed over through the main queue, so they reach the import queue
    // during this drain and not inside addTrackedFolder.
    ImportLibrary::drainMainQueue();

    EXPECT_EQ(library.queued(), QStringList({ "scan1.pdf", "other" }));
    const auto operations = library.module().importQueue()->operations();
    const auto& import = dynamic_cast<ZRImportOperation&>(*operations.front());
    ASSERT_TRUE(import.importSession);
    EXPECT_EQ(import.importSession->sourceID, source->objectId());
    EXPECT_TRUE(library.offeredFolders.isEmpty()) << "a watched folder is not offered again";
    // Watching ends here, before the library and the temporary folder are destroyed.
    sources->stopAll();
}

TEST(ImportModule, AFileStillBeingWrittenIsLeftOutOfAFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Downloads";
    writeFile(folder + "/done.pdf", "%PDF-1.4\n");
    QFile writing(folder + "/writing.pdf");
    ASSERT_TRUE(writing.open(QIODevice::WriteOnly));
    writing.write("%PDF-1.4\n");
    // Flushing puts the bytes on disk, so the file is not left out merely for being empty. The
    // handle stays open until the test ends, which keeps the file "being written" during the
    // import.
    writing.flush();
    bool known = false;
    // Just the flag matters here: it tells whether the check can give an answer on this file
    // system.
    ZRImportSources::isClosed(writing.fileName(), &known);
    if (!known)
        GTEST_SKIP() << "this file system cannot tell whether a file is open for writing";
    ImportLibrary library;
    library.module().importFiles(paths({ folder }), nullptr, {});
    EXPECT_EQ(library.queued(), QStringList({ "done.pdf", "other" }));
}

TEST(ImportModule, TheSetUpRunsEvenWhenTheQueueHasLetGoOfItsOperation)
{
    ImportLibrary library;
    library.module().configure();
    ASSERT_EQ(library.module().importQueue()->operationCount(), 1);
    // A weak pointer lets the test see when the operation is destroyed without keeping it alive
    // itself.
    const std::weak_ptr<QVOperation> setUp = library.module().importQueue()->operations().front();
    library.module().kickOffImports();
    // The queue resumes on the main thread; the set-up's own step is queued there from its worker.
    ASSERT_TRUE(waitUntil([&] { return !library.module().importQueue()->isSuspended(); }));
    // The main thread does nothing until the worker has finished the operation and let go of it
    // (the set-up's main-thread step keeps it, so that may not happen: then the bound ends the wait).
    QDeadlineTimer deadline(3000);
    // This loop must not process main-thread events; a waitUntil here could run the set-up's
    // queued step before the operation is gone, and the situation under test would not arise.
    while (!setUp.expired() && !deadline.hasExpired())
        std::this_thread::yield();
    ASSERT_EQ(library.module().importQueue()->operationCount(), 0);
    // Events are processed again from here, so the queued step can run. The raised limit shows
    // that it did its work although the queue no longer holds the operation.
    EXPECT_TRUE(waitUntil([&] { return library.module().importQueue()->maxConcurrentOperationCount() >= 8; }));
}

TEST(ImportModule, ImportsRunOnLowPriorityThreads)
{
    ImportLibrary library;
    std::atomic_bool ran { false };
    std::atomic<int> nice { 0 };
    std::atomic<int> priority { -1 };
    library.module().importQueue()->addOperation([&] {
        nice = qvCurrentThreadNiceValue();
        priority = int(QThread::currentThread()->priority());
        // Set last, so that once the waiting thread sees it, both measured values are already
        // stored.
        ran = true;
    });
    library.module().kickOffImports();
    ASSERT_TRUE(waitUntil([&] { return ran.load(); }));
    // A higher nice value means a lower priority. A process that already runs above the background
    // value passes its own on to its threads, so the larger of the two is the lower bound.
    EXPECT_GE(nice.load(), std::max(kBackgroundNiceValue, qvCurrentThreadNiceValue()));
    EXPECT_EQ(priority.load(), int(QThread::LowPriority));
}
