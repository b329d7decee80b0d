// The dashboard's computation off the GUI thread: one job at a time on its own queue, each new
// request cancelling the queued ones. A job turns the plain input into the JSON text and hands it
// back to the renderer's thread by a queued call, unless it was cancelled or the text equals the
// one handed back last (which a cleared memory makes it hand back again).
#pragma once

#include "browse/dashboard_values.h"

#include <QMutex>
#include <QObject>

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
    struct Memory {
        mutable QMutex mutex;
        QString previous;
    };
    std::shared_ptr<Memory> m_memory = std::make_shared<Memory>();
    std::unique_ptr<QVOperationQueue> m_queue;
};
