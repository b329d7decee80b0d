/*
 * Ties a job queue to the context its jobs read: turning to another context, or the end of the
 * watched one, first cancels and drains the queue.
 */
#include "browse/context_jobs.h"

#include "foundation/operation_queue.h"
#include "store/object_context.h"

void zrWatchContextForJobs(QObject* owner, QPointer<ObjectContext>& watched, ObjectContext* moc,
    QVOperationQueue& queue, std::function<void()> gone)
{
    if (!moc || watched == moc)
        return;
    if (watched) {
        // A job over the other context may not outlive it unwatched.
        queue.cancelAllOperations();
        queue.waitUntilAllOperationsAreFinished();
        // Otherwise the old context's end would still cancel jobs that by then read the new one.
        QObject::disconnect(watched, nullptr, owner, nullptr);
    }
    watched = moc;
    QObject::connect(moc, &ObjectContext::willBeDestroyed, owner, [&queue, gone = std::move(gone)] {
        queue.cancelAllOperations();
        queue.waitUntilAllOperationsAreFinished();
        if (gone)
            gone();
    });
}
