// One read round of a library packaged as an operation of its engine's `syncQueue`: a private
// child context of the main context, the round, the save into the main context and the store, and
// for the first operation of a library the end of its start-up on the main thread.
#pragma once

#include <QPointer>
#include <QRunnable>
#include <QString>

#include <functional>

class ObjectContext;
class SyncEngine;
class ZRQuorvelLibrary;

class SyncOperation : public QRunnable {
public:
    /// Takes the library's next operation count (its `opCount`, raised by one). Main thread. The
    /// engine outlives the operation (it waits for its queue before it goes).
    SyncOperation(SyncEngine* engine, std::function<void()> completion);

    /// The body on the queue's thread; then the completion, on the same thread.
    void run() override;

    QString uid() const { return m_uid; }
    qint64 syncReadOperationCount() const { return m_syncReadOperationCount; }

private:
    void performAsyncTask();
    QString tag() const;

    SyncEngine* m_engine;
    QPointer<ZRQuorvelLibrary> m_library;
    ObjectContext* m_moc;
    QString m_uid;
    qint64 m_syncReadOperationCount = 0;
    std::function<void()> m_completion;
};
