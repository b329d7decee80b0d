/*
 * Converts HTML to PDF bytes with one HtmlToPdfJob per call to htmlToPdf(). The job loads the
 * input, prints it when loading ends or its timer fires, sets title and producer on the result and
 * hands it to a callback. On the GUI thread htmlToPdf() runs the job inside a local event loop; a
 * worker instead queues the job to the GUI thread and sleeps on a shared Handoff until the
 * callback fills it. Failures are logged and end as empty bytes, so the caller needs only one
 * check.
 */
#include "import/html_to_pdf.h"

#include "foundation/log.h"
#include "import/web_engine_setup.h"
#include "pdf/document_manager.h"
#include "pdf/smart_pdf_document.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLocale>
#include <QMarginsF>
#include <QMutex>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;

// The page gets this long to finish loading; what has loaded by then is printed.
constexpr auto loadTimeLimit = 10s;
// Printing a loaded page takes well under this; past it the engine is taken as stuck.
constexpr auto printTimeLimit = 60s;

// Function name and line come from the caller, because many calls sit in lambdas, where the
// compiler's own function name would say little.
void logLine(int level, const char* function, int line, const QString& message)
{
    ZimLog::sharedObject().logLevel(level, __FILE__, function, line, std::nullopt, message);
}

// A mail body or an imported file may only show what it carries inline.
class RefuseEverything : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // Works as an allow list: http, https, file and any other scheme are blocked, while inline
    // data: images and the about: page pass. QUrl gives the scheme in lower case, so the plain
    // comparison is enough.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String("data") && scheme != QLatin1String("about"))
            info.block(true);
    }
};

QPageLayout printLayout()
{
    // Only the US system selects Letter; the UK imperial system gets A4 like the metric ones. The
    // margins are in points, in the order left, top, right, bottom: 2 cm is 2 / 2.54 × 72 = 56.7.
    const QPageSize paper(
        QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4);
    // 1 cm, with 2 cm on the left for punching and binding.
    return QPageLayout(paper, QPageLayout::Portrait, QMarginsF(56.7, 28.35, 28.35, 28.35), QPageLayout::Point);
}

QString titleFor(const HtmlToPdfInput& input)
{
    // Only an address can supply a name: one ending in "/docs/bill.html" gives "bill.html", while
    // one ending in a slash has an empty file name and falls through to the fixed title.
    if (const QUrl* url = std::get_if<QUrl>(&input)) {
        const QString name = url->fileName();
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("Quorvel HTML");
}

// The printed bytes with the document title set; the bytes as printed when they cannot be read.
QByteArray titled(const QByteArray& pdf, const QString& title)
{
    std::unique_ptr<SmartPDFDocument> document = SmartPDFDocument::fromData(pdf);
    if (!document)
        return pdf;
    document->setTitle(title);
    // The web engine names itself; the PDF is this application's.
    document->setProducer(smartPDFProducer());
    const QByteArray written = document->structureData();
    return written.isEmpty() ? pdf : written;
}

// One conversion on the GUI thread: load, wait for the end of loading or the time limit, print.
class HtmlToPdfJob : public QObject {
public:
    // Only stores its arguments. A callback must be in place before start(), since finish() calls
    // it without a test and an empty std::function throws.
    HtmlToPdfJob(HtmlToPdfInput input, HtmlToPdfContent content, std::function<void(QByteArray)> finished)
        : m_input(std::move(input))
        , m_content(content)
        , m_finished(std::move(finished))
    {
    }

    ~HtmlToPdfJob() override
    {
        // The page must go before its profile.
        delete m_page;
        delete m_profile;
    }

    /// Called once with the PDF (empty on failure); the job may be deleted from then on.
    void setFinished(std::function<void(QByteArray)> finished) { m_finished = std::move(finished); }

    void start()
    {
        static constexpr const char* function = "HtmlToPdfJob::start()";
        prepareWebEngine();
        // An off-the-record profile of its own: nothing of one conversion (cookies, cache,
        // storage) is seen by the next or kept on disk.
        m_profile = new QWebEngineProfile;
        // Must be set up before the page exists, so that the first request already runs under
        // these rules.
        m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        m_page = new QWebEnginePage(m_profile);
        QWebEngineSettings* settings = m_page->settings();
        settings->setFontSize(QWebEngineSettings::DefaultFontSize, 16);
        settings->setFontSize(QWebEngineSettings::DefaultFixedFontSize, 14);
        settings->setDefaultTextEncoding(QStringLiteral("utf-8"));
        // Applies to every kind of content, web addresses included, so a page that builds its text
        // by script prints without that text.
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
        // Tests for "not Document" rather than for each isolated kind, so a kind added to the enum
        // later starts out isolated.
        if (m_content != HtmlToPdfContent::Document) {
            // The page is the interceptor's parent and deletes it. It is installed before anything
            // is loaded, so the first request is filtered too.
            m_interceptor = new RefuseEverything(m_page);
            m_page->setUrlRequestInterceptor(m_interceptor);
            settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
            settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
            settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
            settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
            settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        }
        // A failed load is logged but still printed, so the caller gets whatever the page shows.
        // Connected before loading starts, so the signal cannot be missed.
        QObject::connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (!ok)
                logLine(ZimLogLevelWarning, "HtmlToPdfJob::loadFinished", __LINE__,
                    QStringLiteral("HTML to PDF: the page failed to load"));
            print();
        });
        m_loadTimer.setSingleShot(true);
        QObject::connect(&m_loadTimer, &QTimer::timeout, this, [this] {
            logLine(ZimLogLevelWarning, "HtmlToPdfJob::loadTimeout", __LINE__,
                QStringLiteral("HTML to PDF: time-out reached"));
            print();
        });
        // Runs from before the load call, so the limit covers the whole of loading.
        m_loadTimer.start(loadTimeLimit);

        if (const QString* html = std::get_if<QString>(&m_input)) {
            m_page->setHtml(*html, QUrl());
        } else if (const QUrl* url = std::get_if<QUrl>(&m_input)) {
            if (m_content != HtmlToPdfContent::Document) {
                logLine(ZimLogLevelWarning, function, __LINE__,
                    QStringLiteral("HTML to PDF: isolated content is no address"));
                // Calls the callback before start() returns. Code that starts a job must therefore
                // cope with a result that is already there.
                finish({});
                return;
            }
            m_page->load(*url);
        } else {
            // Without a type the engine shows the bytes as plain text, tags and all.
            m_page->setContent(std::get<QByteArray>(m_input), QStringLiteral("text/html"), QUrl());
        }
    }

private:
    void print()
    {
        // Reached from both the load signal and the load timer. The first to arrive wins; a page
        // that finishes loading just after the time-out is not printed twice.
        if (m_printing)
            return;
        m_printing = true;
        m_loadTimer.stop();
        m_printTimer.setSingleShot(true);
        QObject::connect(&m_printTimer, &QTimer::timeout, this, [this] {
            logLine(ZimLogLevelWarning, "HtmlToPdfJob::printTimeout", __LINE__,
                QStringLiteral("HTML to PDF: printing did not finish"));
            finish({});
        });
        m_printTimer.start(printTimeLimit);
        // The engine may answer after the print time-out has finished the job and it has been
        // deleted. The guarded pointer is null by then and the late answer is dropped.
        QPointer<HtmlToPdfJob> self(this);
        m_page->printToPdf(
            [self](const QByteArray& pdf) {
                if (!self)
                    return;
                if (pdf.isEmpty())
                    logLine(ZimLogLevelWarning, "HtmlToPdfJob::printed", __LINE__,
                        QStringLiteral("HTML to PDF: printing gave no PDF"));
                self->finish(pdf);
            },
            printLayout());
    }

    void finish(const QByteArray& pdf)
    {
        // The print time-out and the print callback can both get here; only the first delivers a
        // result.
        if (m_done)
            return;
        m_done = true;
        m_printTimer.stop();
        m_loadTimer.stop();
        if (m_page)
            m_page->triggerAction(QWebEnginePage::Stop);
        const QByteArray result = pdf.isEmpty() ? pdf : titled(pdf, titleFor(m_input));
        logLine(ZimLogLevelInfo, "HtmlToPdfJob::finish", __LINE__,
            QStringLiteral("HTML to PDF: %1 bytes of PDF").arg(result.size()));
        // Stays the last statement, because the job may be gone once the callback has run.
        m_finished(result);
    }

    HtmlToPdfInput m_input;
    HtmlToPdfContent m_content;
    std::function<void(QByteArray)> m_finished;
    QWebEngineProfile* m_profile = nullptr;
    QWebEnginePage* m_page = nullptr;
    RefuseEverything* m_interceptor = nullptr;
    QTimer m_loadTimer;
    QTimer m_printTimer;
    // Set once and not cleared: a job prints at most one time and is not reused.
    bool m_printing = false;
    bool m_done = false;
};

// What a waiting worker and the GUI thread share; it outlives the worker that gave up waiting.
struct Handoff {
    // Guards both fields below; the GUI thread writes them and the worker reads them only while
    // holding it.
    QMutex mutex;
    QWaitCondition condition;
    // Tells "finished with an empty PDF" apart from "not finished yet", which the bytes alone
    // cannot.
    bool done = false;
    QByteArray pdf;
};

} // namespace

QByteArray htmlToPdf(const HtmlToPdfInput& input, HtmlToPdfContent content)
{
    static constexpr const char* function = "htmlToPdf(input:content:)";
    QCoreApplication* app = QCoreApplication::instance();
    // The cast also gives null when there is no application object at all, so app is not null
    // below this point.
    if (!qobject_cast<QGuiApplication*>(app)) {
        logLine(ZimLogLevelWarning, function, __LINE__, QStringLiteral("HTML to PDF: no GUI application"));
        return {};
    }

    if (QThread::currentThread() == app->thread()) {
        QByteArray result;
        // The local loop keeps timers and the web engine running while the caller waits. Other
        // events of the application are handled too, so state can change before this call returns.
        QEventLoop loop;
        bool finished = false;
        // Captures locals by reference, which holds because the job is deleted below, before they
        // go out of scope.
        auto* job = new HtmlToPdfJob(input, content, [&](QByteArray pdf) {
            result = std::move(pdf);
            finished = true;
            loop.quit();
        });
        job->start();
        // A refused input finishes inside start(). Its quit() then came before exec() and has no
        // effect, so entering the loop would wait for ever.
        if (!finished)
            loop.exec();
        delete job;
        return result;
    }

    auto handoff = std::make_shared<Handoff>();
    // Input and handoff are captured by value: the worker may time out and return, destroying its
    // own copies, before this lambda runs.
    QMetaObject::invokeMethod(
        app,
        [handoff, input, content] {
            // Made inside the queued lambda so that the job, its timers and its page belong to the
            // GUI thread. The callback needs the job's pointer, so it is set afterwards, but
            // before start().
            auto* job = new HtmlToPdfJob(input, content, {});
            job->setFinished([handoff, job](QByteArray pdf) {
                QMutexLocker locker(&handoff->mutex);
                handoff->pdf = std::move(pdf);
                handoff->done = true;
                handoff->condition.wakeAll();
                // Deleted later rather than here, because this lambda is stored in the job and is
                // still running inside its finish().
                job->deleteLater();
            });
            job->start();
        },
        Qt::QueuedConnection);
    QMutexLocker locker(&handoff->mutex);
    // 10 + 60 + 10 = 80 seconds in all; the last ten leave room for the queued call to be reached
    // and the title to be set. It is a fixed point in time, so spurious wake-ups do not extend the
    // wait.
    QDeadlineTimer deadline(loadTimeLimit + printTimeLimit + 10s);
    // The flag is tested under the mutex before sleeping, so a result delivered before the worker
    // got here is not missed.
    while (!handoff->done) {
        if (!handoff->condition.wait(&handoff->mutex, deadline)) {
            logLine(
                ZimLogLevelWarning, function, __LINE__, QStringLiteral("HTML to PDF: the GUI thread did not answer"));
            return {};
        }
    }
    return handoff->pdf;
}
