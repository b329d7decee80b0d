/*
 * Computes the dashboard's JSON text on a queue that runs one job at a time. Both render() forms
 * end in enqueue(), which cancels the earlier jobs and queues a new one; the form with a context
 * adds a fill step that first reads documents and tags through a private child context. The job
 * computes the values, compares their text with the last one and, if it differs, posts it to the
 * renderer's thread, where jsonReady is emitted. The last text sits behind a mutex, since jobs
 * write it while other threads may read or clear it.
 */
#include "browse/dashboard_render_job.h"

#include "browse/context_jobs.h"
#include "foundation/log.h"
#include "foundation/operation_queue.h"
#include "model/context_helpers.h"

#include <QPointer>
#include <QScopeGuard>

#include <malloc.h>

ZRDashboardRenderer::ZRDashboardRenderer(QObject* parent)
    : QObject(parent)
    , m_queue(std::make_unique<QVOperationQueue>(QString()))
{
    m_queue->setMaxConcurrentOperationCount(1);
    m_queue->resume();
}

ZRDashboardRenderer::~ZRDashboardRenderer()
{
    // No job may outlive the renderer: a finished job posts to it.
    m_queue->cancelAllOperations();
    m_queue->waitUntilAllOperationsAreFinished();
}

QString ZRDashboardRenderer::jsonText(const JsonObject& object)
{
    // Sorted keys give equal objects equal text, which the comparison with the previous text
    // relies on.
    return QString::fromUtf8(JsonValue(object).toJson(JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes));
}

void ZRDashboardRenderer::render(ZRDashboardInput input)
{
    enqueue(std::make_shared<const ZRDashboardInput>(std::move(input)), {});
}

void ZRDashboardRenderer::render(ObjectContext* moc, ZRCurrentDocumentsQuery query, ZRDashboardInput input)
{
    // Comes before enqueue(), because turning to another context cancels and drains the queue and
    // would take the new job with it.
    watch(moc);
    enqueue(std::make_shared<const ZRDashboardInput>(std::move(input)),
        [moc, query = std::move(query)](ZRDashboardInput& filled, const std::function<bool()>& cancelled) {
            const std::unique_ptr<ZRPrivateManagedObjectContext> child = qvPrivateMOC(moc);
            return zrReadDashboardDocuments(child.get(), query, filled, cancelled);
        });
}

void ZRDashboardRenderer::watch(ObjectContext* moc) { zrWatchContextForJobs(this, m_watched, moc, *m_queue); }

void ZRDashboardRenderer::enqueue(std::shared_ptr<const ZRDashboardInput> held, Fill fill)
{
    m_queue->cancelAllOperations();
    auto self = std::make_shared<std::weak_ptr<QVOperation>>();
    std::shared_ptr<Memory> memory = m_memory;
    QPointer<ZRDashboardRenderer> receiver(this);
    auto operation = std::make_shared<QVBlockOperation>([self, memory, receiver, held, fill] {
        auto cancelled = [self] {
            const std::shared_ptr<QVOperation> op = self->lock();
            return !op || op->isCancelled();
        };
        // Stays empty for plain input, which is then read in place without a copy. Declared before
        // the guard below, so that it still exists when the guard empties it on the way out.
        std::optional<ZRDashboardInput> filled;
        // What the job read goes with it; glibc keeps that memory in this thread's arena unless
        // it is handed back.
        const auto trim = qScopeGuard([&filled] {
            if (filled) {
                filled.reset();
                malloc_trim(0);
            }
        });
        if (fill) {
            filled = *held;
            if (!fill(*filled, cancelled))
                return;
        }
        const ZRDashboardInput& input = filled ? *filled : *held;
        const std::optional<JsonObject> object = ZRDashboardValues(input, cancelled).calculateValuesWithTitle();
        // A cancelled job has to leave before it stores its text. Otherwise the next job, arriving
        // at the same text, would take it for one already handed back and stay silent.
        if (!object || cancelled())
            return;
        const QString text = jsonText(*object);
        {
            QMutexLocker locker(&memory->mutex);
            if (text == memory->previous)
                return;
            memory->previous = text;
        }
        log().trace(QStringLiteral("dashboard: %1 documents, %2 bytes").arg(input.documents.size()).arg(text.size()));
        // The renderer waits for its jobs before it goes, so it is alive here.
        QMetaObject::invokeMethod(
            receiver.data(),
            [receiver, text] {
                if (receiver)
                    Q_EMIT receiver->jsonReady(text);
            },
            Qt::QueuedConnection);
    });
    *self = operation;
    m_queue->addOperation(operation);
}

void ZRDashboardRenderer::cancelAll() { m_queue->cancelAllOperations(); }

void ZRDashboardRenderer::clearPrevious()
{
    QMutexLocker locker(&m_memory->mutex);
    m_memory->previous = QString();
}

QString ZRDashboardRenderer::previousJSON() const
{
    QMutexLocker locker(&m_memory->mutex);
    return m_memory->previous;
}

void ZRDashboardRenderer::waitUntilIdle() const { m_queue->waitUntilAllOperationsAreFinished(); }
