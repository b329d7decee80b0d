// A scheme task over plain values that keeps the answer it gets, from whatever thread.
#pragma once

#include "import/web_scheme_task.h"

#include <QMutex>
#include <QMutexLocker>

#include <optional>

// The request values are set once in the constructor and read without a lock; the answer state is
// shared between threads and goes through m_mutex. A second answer of the same kind replaces the
// stored value, yet m_answers still rises, so a double answer shows as 2.
class RecordingTask : public WebSchemeTask {
public:
    explicit RecordingTask(
        const QString& url, QByteArray method = QByteArrayLiteral("GET"), std::optional<QByteArray> body = std::nullopt)
        : m_url(url)
        , m_method(std::move(method))
        , m_body(std::move(body))
    {
    }

    QUrl url() const override { return m_url; }
    QByteArray method() const override { return m_method; }
    std::optional<QByteArray> body() const override { return m_body; }

    void respond(const WebSchemeResponse& response) override
    {
        QMutexLocker locker(&m_mutex);
        m_response = response;
        ++m_answers;
    }
    void fail(const WebSchemeError& error) override
    {
        QMutexLocker locker(&m_mutex);
        m_error = error;
        ++m_answers;
    }

    int answers() const
    {
        QMutexLocker locker(&m_mutex);
        return m_answers;
    }
    std::optional<WebSchemeResponse> response() const
    {
        QMutexLocker locker(&m_mutex);
        return m_response;
    }
    std::optional<WebSchemeError> error() const
    {
        QMutexLocker locker(&m_mutex);
        return m_error;
    }

private:
    QUrl m_url;
    QByteArray m_method;
    std::optional<QByteArray> m_body;
    // Mutable so that the const getters can lock it. Value and count change under one lock, so a
    // test that polls answers() and sees 1 finds the response or error already stored.
    mutable QMutex m_mutex;
    int m_answers = 0;
    std::optional<WebSchemeResponse> m_response;
    std::optional<WebSchemeError> m_error;
};
