#include "zimkit/queue.h"

#include "foundation/log.h"

#include <QCoreApplication>
#include <QMetaObject>

bool ZimQueue::isMain() { return zimQueueIsMain(); }

void ZimQueue::main(std::function<void()> block, bool async)
{
    if (!block)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        // No event loop to hand over to: run here rather than lose the work.
        block();
        return;
    }
    if (async) {
        QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
    } else if (isMain()) {
        block();
    } else {
        QMetaObject::invokeMethod(app, std::move(block), Qt::BlockingQueuedConnection);
    }
}
