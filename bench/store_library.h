// The store benchmarks' library: 100,000 documents (1 KB of content each, 2 % soft-deleted),
// 2,000 contacts, 200 categories and 300 tags, generated once into a temporary folder by a child
// process (call library() before any thread exists, as it forks).
#pragma once

#include "model/context_helpers.h"
#include "model/schema.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Builds one reproducible SQLite library per process and keeps the uids and titles that benchmarks
// look records up by. The first call of library() constructs the shared Library, whose constructor
// forks; the child runs generate(), while the parent waits and then opens the finished file.
// generate() saves contacts, categories and tags first, because fill() links each document to uids
// picked from those lists. The parent learns the child's results only through the file and the
// exit status.
constexpr int kDocuments = 100000;
constexpr int kContacts = 2000;
constexpr int kCategories = 200;
constexpr int kTags = 300;

const QStringList& words()
{
    // The literals join into one string before the split, so each inner one needs its trailing
    // space; without it "date" and "item" would become one word.
    static const QStringList w = QStringLiteral(
        "invoice receipt total amount due net tax vat payment bank transfer customer supplier order number date "
        "item quantity price discount shipping service consulting hardware software licence rent office fuel "
        "travel hotel meal insurance subscription phone internet electricity water maintenance repair")
                                     .split(QLatin1Char(' '));
    return w;
}

QString content(QRandomGenerator& rng)
{
    QString text;
    // The loop can overshoot 1024 by one word and its separator, at most to 1037 characters, so
    // 1100 avoids a reallocation.
    text.reserve(1100);
    while (text.size() < 1024) {
        text += words()[int(rng.bounded(quint32(words().size())))];
        text += rng.bounded(12) == 0 ? QStringLiteral(".\n") : QStringLiteral(" ");
    }
    text.truncate(1024);
    return text;
}

// The generated library. It is written by a child process, so that the memory of writing it
// does not count in the figures of this one; the uids and titles are read back from the file.
struct Library {
    QTemporaryDir dir;
    QString path;
    QStringList documentUids; ///< the live (not soft-deleted) documents
    // Counts soft-deleted documents too, so it can exceed the size of documentUids.
    qint64 documentCount = 0;
    QStringList contactTitles;
    double generateSeconds = 0;

    Library()
    {
        // Set before the fork, so both processes use the same path.
        path = dir.filePath(QStringLiteral("library.sqlite"));
        QElapsedTimer timer;
        timer.start();
        const pid_t pid = fork();
        if (pid == 0) {
            generate();
            // Skips destructors and exit handlers; a normal exit could run the child's copy of the
            // QTemporaryDir destructor and delete the folder the parent is about to read.
            std::_Exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::fprintf(stderr, "bench_store: the generating process failed (%d)\n", status);
        // Covers the fork, the generation and the wait for the child, but not the reading back
        // below.
        generateSeconds = double(timer.elapsed()) / 1000.0;
        auto moc = QuorvelManagedObjectModel::shared().createManagedObjectContext(QUrl::fromLocalFile(path));
        if (!moc)
            std::abort();
        FetchRequest docs(DocumentSchema::schemaEntityName());
        docs.propertiesToFetch = { QStringLiteral("uid"), QStringLiteral("deleted_") };
        const auto documents = moc->fetch(docs);
        const auto contacts = moc->fetch(FetchRequest(ContactSchema::schemaEntityName()));
        // A failed fetch becomes an empty list here, which the count check at the end then
        // reports.
        for (ManagedObject* d : documents.value_or(QList<ManagedObject*>())) {
            ++documentCount;
            if (!d->flagValue(QStringLiteral("deleted_")))
                documentUids.append(d->textValue(QStringLiteral("uid")));
        }
        for (ManagedObject* c : contacts.value_or(QList<ManagedObject*>()))
            contactTitles.append(c->textValue(QStringLiteral("title")));
        if (documentCount != kDocuments || documentUids.isEmpty() || contactTitles.size() != kContacts)
            std::fprintf(stderr, "bench_store: generating the library failed\n");
    }

    void generate()
    {
        QElapsedTimer timer;
        timer.start();
        auto moc = QuorvelManagedObjectModel::shared().createManagedObjectContext(QUrl::fromLocalFile(path));
        moc->setUndoManager(nullptr);
        // The fixed seed repeats the same sequence of draws in every run; adding, removing or
        // reordering a draw in fill() or content() changes all values after it.
        QRandomGenerator rng(42);
        QStringList contactUids, categoryUids, tagUids;
        {
            auto child = qvPrivateMOC(moc.get());
            for (int i = 0; i < kContacts; ++i) {
                const QString title = QStringLiteral("Contact %1 Müller-Café").arg(i);
                auto* c = ContactSchema::qvCreateRecordWithMoc(child.get(), QString(), title);
                c->setIban(QStringLiteral("DE%1").arg(1000000000 + i));
                contactUids.append(c->uid());
            }
            for (int i = 0; i < kCategories; ++i)
                categoryUids.append(
                    CategorySchema::qvCreateRecordWithMoc(child.get(), QString(), QStringLiteral("Category %1").arg(i))
                        ->uid());
            for (int i = 0; i < kTags; ++i)
                tagUids.append(
                    TagSchema::qvCreateRecordWithMoc(child.get(), QString(), QStringLiteral("Tag %1").arg(i))->uid());
            child->qvSaveToParent();
        }
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1420070400, Qt::UTC); // 2015
        // 100000 / 5000 gives 20 batches, each with its own child context. kDocuments must stay a
        // multiple of 5000, or the remainder is not generated and the constructor's count check
        // reports it.
        for (int batch = 0; batch < kDocuments / 5000; ++batch) {
            auto child = qvPrivateMOC(moc.get());
            for (int i = 0; i < 5000; ++i)
                fill(
                    DocumentSchema::qvCreateRecordWithMoc(child.get()), rng, start, contactUids, categoryUids, tagUids);
            child->qvSaveToParent();
        }
    }

    static void fill(DocumentSchema* d, QRandomGenerator& rng, const QDateTime& start, const QStringList& contacts,
        const QStringList& categories, const QStringList& tags)
    {
        d->setTitle(QStringLiteral("Invoice %1").arg(rng.bounded(1000000)));
        // Whole days from 0 to 3649 after the start, so dates run from 1 January 2015 to 28
        // December 2024.
        d->setDate(start.addSecs(qint64(rng.bounded(10 * 365)) * 86400));
        // The cents are padded to two digits: draws of 7 and 5 give "7.05", where unpadded text
        // would read "7.5".
        d->setGross(Decimal::fromString(
            QStringLiteral("%1.%2").arg(rng.bounded(5000)).arg(rng.bounded(100), 2, 10, QLatin1Char('0'))));
        d->setTax(Decimal::fromString(
            QStringLiteral("%1.%2").arg(rng.bounded(500)).arg(rng.bounded(100), 2, 10, QLatin1Char('0'))));
        d->setAmount(d->gross());
        d->setCurrencyCode(rng.bounded(10) == 0 ? QStringLiteral("EUR") : QStringLiteral("USD"));
        d->setCredit(rng.bounded(4) == 0);
        d->setStar(rng.bounded(20) == 0);
        d->setConfirmed(rng.bounded(2) == 0);
        d->setContact(contacts[int(rng.bounded(quint32(contacts.size())))]);
        d->setCategory(categories[int(rng.bounded(quint32(categories.size())))]);
        // A JSON object with the tag's uid as its key, so each document carries exactly one tag.
        d->setTagsJson(QStringLiteral("{\"%1\":true}").arg(tags[int(rng.bounded(quint32(tags.size())))]).toUtf8());
        d->setReference(QStringLiteral("R-%1").arg(rng.bounded(100000)));
        d->setAsset(QStringLiteral("asset:///a/%1/file.pdf?t=application/pdf&s=12345&d=x").arg(rng.bounded(100000)));
        d->setStatusCode(0);
        d->setContent(content(rng));
        d->setOcr(true);
        d->setImportGroupDate(start);
        // Drawn per document, so the number deleted is only about 2,000; the constructor therefore
        // checks the exact total but only that some live documents exist.
        if (rng.bounded(50) == 0)
            d->setQvIsDeleted(true);
    }
};

Library& library()
{
    // Constructed on the first call, which is when the fork happens; later calls return the same
    // object, and its temporary folder is removed when statics are destroyed at normal exit.
    static Library lib;
    return lib;
}

} // namespace
