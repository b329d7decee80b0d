/*
 * Turns a query into a list of document ids, at once when the query already holds them and
 * otherwise through a job on a queue that runs one at a time. read() cancels what came before,
 * takes a new generation number and queues the job. The job fetches in its own child context and
 * posts the result to the reader's thread, where it counts only if its generation is still
 * current. cancel() and the end of the watched context raise the number too, so results already
 * posted go stale.
 */
#include "browse/current_documents_reader.h"

#include "browse/context_jobs.h"
#include "foundation/log.h"
#include "foundation/operation_queue.h"
#include "model/context_helpers.h"

std::optional<ZRCurrentDocuments> zrReadCurrentDocuments(
    ObjectContext* moc, const ZRCurrentDocumentsQuery& query, const std::function<bool()>& cancelled)
{
    if (query.ids)
        return ZRCurrentDocuments { *query.ids };
    if (!moc)
        return std::nullopt;
    FetchRequest request = query.request;
    // Each row then holds just the id, which is why the loop below takes row.front().
    request.propertiesToFetch = { FetchRequest::objectIdProperty() };
    StoreError error;
    const auto rows = moc->fetchValues(request, &error);
    if (!rows) {
        log().warn(QStringLiteral("The listed documents could not be read: ") + error.description());
        return std::nullopt;
    }
    if (cancelled && cancelled())
        return std::nullopt;
    ZRCurrentDocuments documents;
    documents.ids.reserve(qsizetype(rows->size()));
    for (const QVariantList& row : *rows)
        if (!row.isEmpty())
            documents.ids.append(row.front().value<ObjectId>());
    return documents;
}

ZRCurrentDocumentsReader::ZRCurrentDocumentsReader(QObject* parent)
    : QObject(parent)
    , m_queue(std::make_unique<QVOperationQueue>(QString()))
{
    m_queue->setMaxConcurrentOperationCount(1);
    m_queue->resume();
}

ZRCurrentDocumentsReader::~ZRCurrentDocumentsReader()
{
    // A finished job posts to this object: none may outlive it.
    m_queue->cancelAllOperations();
    m_queue->waitUntilAllOperationsAreFinished();
}

void ZRCurrentDocumentsReader::read(
    ObjectContext* moc, ZRCurrentDocumentsQuery query, std::function<void(const ZRCurrentDocuments&)> done)
{
    cancel();
    const int generation = ++m_generation;
    if (query.ids || !moc) {
        if (const auto documents = zrReadCurrentDocuments(moc, query))
            done(*documents);
        return;
    }
    watch(moc);
    setReading(generation);
    QPointer<ZRCurrentDocumentsReader> receiver(this);
    // The job asks its own operation whether it was cancelled, but is built before that operation
    // exists. It gets an empty weak pointer, filled before the job is queued; a strong one would
    // make the operation own itself and never be freed.
    auto self = std::make_shared<std::weak_ptr<QVOperation>>();
    auto operation = std::make_shared<QVBlockOperation>(
        [self, receiver, moc, generation, query = std::move(query), done = std::move(done)] {
            auto cancelled = [self] {
                const std::shared_ptr<QVOperation> op = self->lock();
                return !op || op->isCancelled();
            };
            std::optional<ZRCurrentDocuments> documents;
            if (!cancelled()) {
                const std::unique_ptr<ZRPrivateManagedObjectContext> child = qvPrivateMOC(moc);
                documents = zrReadCurrentDocuments(child.get(), query, cancelled);
            }
            // The reader waits for its jobs before it goes, so it is alive here.
            QMetaObject::invokeMethod(
                receiver.data(),
                [receiver, generation, documents = std::move(documents), done] {
                    if (!receiver || receiver->m_generation != generation)
                        return;
                    // Comes before done, so that a new read started inside done does not have its
                    // reading state cleared afterwards.
                    receiver->setReading(0);
                    if (documents)
                        done(*documents);
                },
                Qt::QueuedConnection);
        });
    *self = operation;
    m_queue->addOperation(operation);
}

void ZRCurrentDocumentsReader::cancel()
{
    m_queue->cancelAllOperations();
    ++m_generation;
    setReading(0);
}

void ZRCurrentDocumentsReader::waitUntilIdle() const { m_queue->waitUntilAllOperationsAreFinished(); }

void ZRCurrentDocumentsReader::setReading(int generation)
{
    // Compares the state, not the number: going from generation 3 to 0 emits the signal, going
    // from 0 to 0 does not.
    const bool was = isReading();
    m_reading = generation;
    if (was != isReading())
        Q_EMIT readingChanged(isReading());
}

void ZRCurrentDocumentsReader::watch(ObjectContext* moc)
{
    zrWatchContextForJobs(this, m_watched, moc, *m_queue, [this] {
        // The jobs have ended by now, but one may have left a result in the event queue; the new
        // number makes it stale.
        ++m_generation;
        setReading(0);
    });
}
