// Jobs that read through a private child of a library's context must be over before that context
// goes, and before their owner turns to another context.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class ObjectContext;
class QVOperationQueue;

/// Makes `moc` the context `watched` names for the jobs of `queue` that `owner` runs: a context
/// watched before has its jobs cancelled and waited for, and so has `moc` when it is about to be
/// destroyed, after which `gone` runs (on the thread that destroys it).
void zrWatchContextForJobs(QObject* owner, QPointer<ObjectContext>& watched, ObjectContext* moc,
    QVOperationQueue& queue, std::function<void()> gone = {});
