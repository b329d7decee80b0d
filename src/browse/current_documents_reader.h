// Which documents the dashboard's export acts on, read off the GUI thread: the
// list hands over its query (the selection's ids, or its fetch) and a job reads the ids of the
// fetch in a private child context of its own, without making objects, so a click over a long
// list does not hold the window. One read at a time; a new one cancels the one before.
#pragma once

#include "browse/document_list_array_controller.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QVOperationQueue;

/// Which documents, in order.
struct ZRCurrentDocuments {
    QList<ObjectId> ids;
};

/// The documents `query` answers, in its order, read in `moc` (a context of the calling thread);
/// none when the read failed (logged) or `cancelled` (may be empty) said so.
std::optional<ZRCurrentDocuments> zrReadCurrentDocuments(
    ObjectContext* moc, const ZRCurrentDocumentsQuery& query, const std::function<bool()>& cancelled = {});

class ZRCurrentDocumentsReader : public QObject {
    Q_OBJECT
public:
    explicit ZRCurrentDocumentsReader(QObject* parent = nullptr);
    /// Cancels the read and waits for a running job to end.
    ~ZRCurrentDocumentsReader() override;

    /// Reads the documents of `query` in a child context of `moc` (a main context of this object's
    /// thread) and hands them to `done` on this thread; a query of ids is handed on at once.
    /// `done` is not called for a read that was cancelled, failed, or whose context went.
    void read(ObjectContext* moc, ZRCurrentDocumentsQuery query, std::function<void(const ZRCurrentDocuments&)> done);
    void cancel();
    /// Whether a read runs (between read() and its result, or its end without one).
    bool isReading() const { return m_reading != 0; }
    /// Blocks until no job runs (tests, shutdown).
    void waitUntilIdle() const;

Q_SIGNALS:
    /// isReading() changed.
    void readingChanged(bool reading);

private:
    void setReading(int generation);
    void watch(ObjectContext* moc);

    std::unique_ptr<QVOperationQueue> m_queue;
    QPointer<ObjectContext> m_watched;
    int m_generation = 0;
    int m_reading = 0; ///< the generation of the running read; 0 when none
};
