#include "web/app_http_scheme.h"

#include "foundation/log.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace {

// A request job as a scheme task. The job belongs to the engine and may go at any time, so it is
// only touched on the GUI thread, behind a guard.
class WebEngineJobTask : public WebSchemeTask, public std::enable_shared_from_this<WebEngineJobTask> {
public:
    explicit WebEngineJobTask(QWebEngineUrlRequestJob* job)
        : m_job(job)
        , m_url(job->requestUrl())
        , m_method(job->requestMethod())
    {
    }

    QUrl url() const override { return m_url; }
    QByteArray method() const override { return m_method; }
    // The engine hands request bodies to scheme handlers from Qt 6.7 on.
    std::optional<QByteArray> body() const override { return std::nullopt; }

    void respond(const WebSchemeResponse& response) override
    {
        onGuiThread([response](QWebEngineUrlRequestJob* job) {
            // Status line and further header fields reach the page from Qt 6.6 on; 6.4 sends
            // the type and the bytes.
            auto* buffer = new QBuffer(job);
            buffer->setData(response.body);
            buffer->open(QIODevice::ReadOnly);
            job->reply(response.headerField("Content-Type"), buffer);
        });
    }

    void fail(const WebSchemeError& error) override
    {
        onGuiThread([error](QWebEngineUrlRequestJob* job) {
            // The engine takes only an error kind; the error itself stays in the log.
            log().debug(QStringLiteral("#web Request failed: %1 %2 %3")
                            .arg(error.domain)
                            .arg(error.code)
                            .arg(error.description));
            job->fail(error.kind == WebSchemeError::Kind::NotFound ? QWebEngineUrlRequestJob::UrlNotFound
                                                                   : QWebEngineUrlRequestJob::RequestFailed);
        });
    }

private:
    template <class Answer> void onGuiThread(Answer answer)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = shared_from_this(), answer = std::move(answer)] {
                if (self->m_job)
                    answer(self->m_job.data());
            },
            Qt::QueuedConnection);
    }

    QPointer<QWebEngineUrlRequestJob> m_job;
    const QUrl m_url;
    const QByteArray m_method;
};

} // namespace

void registerAppHttpScheme()
{
    QWebEngineUrlScheme scheme(appHttpScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::HostAndPort);
    scheme.setDefaultPort(8080);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

WebEngineSchemeAdapter::WebEngineSchemeAdapter(std::shared_ptr<WebSchemeHandler> handler, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_handler(std::move(handler))
{
}

void WebEngineSchemeAdapter::requestStarted(QWebEngineUrlRequestJob* job)
{
    auto task = std::make_shared<WebEngineJobTask>(job);
    connect(job, &QObject::destroyed, this, [handler = m_handler, task] { handler->stop(task); });
    m_handler->start(task);
}
