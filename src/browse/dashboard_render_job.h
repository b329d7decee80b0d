// The dashboard's computation off the GUI thread: one job at a time on its own queue, each new
// request cancelling the queued ones. A job turns the plain input into the JSON text and hands it
// back to the renderer's thread by a queued call, unless it was cancelled or the text equals the
// one handed back last (which a cleared memory makes it hand back again).
#pragma once

#include "browse/dashboard_list_input.h"
#include "browse/dashboard_values.h"

#include <QMutex>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QVOperationQueue;

class ZRDashboardRenderer : public QObject {
    Q_OBJECT
public:
    explicit ZRDashboardRenderer(QObject* parent = nullptr);
    /// Cancels the jobs and waits for a running one to end.
    ~ZRDashboardRenderer() override;

    /// Cancels the queued jobs and queues one for `input`. Call on the renderer's thread.
    void render(ZRDashboardInput input);
    /// The same for the documents of `query`, which the job reads (see zrReadDashboardDocuments)
    /// in a private child context of `moc` of its own, into `input`'s documents and tags; the
    /// context and what it read are let go before the result is handed back. `moc` is a main
    /// context of the renderer's thread: its going waits for a running job.
    void render(ObjectContext* moc, ZRCurrentDocumentsQuery query, ZRDashboardInput input);
    void cancelAll();
    /// Forgets the last text, so the next result is handed back even when it is the same.
    void clearPrevious();
    /// The text handed back last; null after clearPrevious. Any thread.
    QString previousJSON() const;
    /// Blocks until no job runs (tests, shutdown).
    void waitUntilIdle() const;

    /// The JSON text of a whole dashboard object, as handed to the view.
    static QString jsonText(const JsonObject& object);

Q_SIGNALS:
    /// A new result, on the renderer's thread.
    void jsonReady(const QString& json);

private:
    /// Fills a copy of the input's settings with what the job reads; false: no result.
    using Fill = std::function<bool(ZRDashboardInput&, const std::function<bool()>& cancelled)>;
    void enqueue(std::shared_ptr<const ZRDashboardInput> input, Fill fill);
    void watch(ObjectContext* moc);

    struct Memory {
        mutable QMutex mutex;
        QString previous;
    };
    std::shared_ptr<Memory> m_memory = std::make_shared<Memory>();
    std::unique_ptr<QVOperationQueue> m_queue;
    QPointer<ObjectContext> m_watched; ///< the context whose going waits for the jobs
};
