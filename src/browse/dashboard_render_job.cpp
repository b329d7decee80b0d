#include "browse/dashboard_render_job.h"

#include "foundation/log.h"
#include "foundation/operation_queue.h"

#include <QPointer>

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
    return QString::fromUtf8(JsonValue(object).toJson(JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes));
}

void ZRDashboardRenderer::render(ZRDashboardInput input)
{
    m_queue->cancelAllOperations();
    auto self = std::make_shared<std::weak_ptr<QVOperation>>();
    std::shared_ptr<Memory> memory = m_memory;
    QPointer<ZRDashboardRenderer> receiver(this);
    auto operation = std::make_shared<QVBlockOperation>([self, memory, receiver, input = std::move(input)] {
        auto cancelled = [self] {
            const std::shared_ptr<QVOperation> op = self->lock();
            return !op || op->isCancelled();
        };
        const std::optional<JsonObject> object = ZRDashboardValues(input, cancelled).calculateValuesWithTitle();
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
