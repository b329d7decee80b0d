/*
 * Builds a web view on a private profile whose scheme handler serves a folder, and shows the start
 * page in it. Construction makes the profile, then the view and page that use it, then the bridge;
 * loading waits until the pane's view exists. A single-shot timer guards the start page load, and
 * a finished load, successful or not, stops it. Teardown runs the other way round, since the page
 * must not outlive its profile.
 */
#include "web/web_view_controller.h"

#include "foundation/log.h"
#include "import/url_scheme_handler_http.h"
#include "import/web_engine_setup.h"
#include "web/app_http_scheme.h"
#include "web/web_view_bridge.h"

#include <QAction>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// Navigation stays on app-http; the one other page is the inline error page the controller
// loads itself.
class AppPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        // The typed data address is how setHtml loads its content; a link or script on a page
        // leading to a data address has another navigation type and is refused.
        if (url.scheme() == QLatin1String(appHttpScheme)
            || (url.scheme() == QLatin1String("data") && type == NavigationTypeTyped))
            return true;
        log().debug(QStringLiteral("#web Refused a navigation to a %1 address (%2)")
                        .arg(url.scheme(), isMainFrame ? QStringLiteral("page") : QStringLiteral("frame")));
        return false;
    }
};

} // namespace

WebViewController::WebViewController(ZRQuorvelLibrary* library, const QString& webContentFolder, QObject* parent)
    : ZRViewController(library, parent)
{
    setUpWebView(webContentFolder);
}

WebViewController::WebViewController(ZRQuorvelLibrary* library, QObject* parent)
    : WebViewController(library, installedWebContentFolder(), parent)
{
}

WebViewController::~WebViewController()
{
    // The inspector goes first because its page is attached to the page of the main view.
    delete m_inspector;
    if (m_webView) {
        m_webView->stop();
        // The layout made the pane's widget the parent of the web view. It is detached and deleted
        // here, while the profile, a child of this controller, is still alive; the profile goes
        // later, in the base destructor.
        m_webView->setParent(nullptr);
        delete m_webView;
    }
}

void WebViewController::setUpWebView(const QString& webContentFolder)
{
    prepareWebEngine();
    // A profile of its own keeps the scheme's handler and the page's storage to this view.
    m_profile = new QWebEngineProfile(this);
    // The profile owns the adapter, so the two go together.
    auto* files = new WebEngineSchemeAdapter(std::make_shared<WKURLSchemeHandlerHTTP>(webContentFolder), m_profile);
    m_profile->installUrlSchemeHandler(appHttpScheme, files);
    m_webView = makeWebView();
    m_bridge = new WebViewBridge(m_webView, this);
    m_loadTimeout.setSingleShot(true);
    m_loadTimeout.setInterval(std::chrono::seconds(60));
    connect(m_webView, &QWebEngineView::loadFinished, &m_loadTimeout, &QTimer::stop);
    connect(&m_loadTimeout, &QTimer::timeout, this, [this] {
        if (!m_webView)
            return;
        // The interval is in milliseconds, so the default is logged as 60000.
        log().warn(QStringLiteral("#web The start page did not load within %1 ms; stopped")
                       .arg(m_loadTimeout.intervalAsDuration().count()));
        m_webView->stop();
    });
}

QWebEngineView* WebViewController::makeWebView()
{
    auto* view = new QWebEngineView;
    // The page is a child of the view, so deleting the view also removes the page from the
    // profile.
    auto* page = new AppPage(m_profile, view);
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    view->setPage(page);
    // Inspecting and reading a page's source are developer tools.
    for (const auto action : { QWebEnginePage::InspectElement, QWebEnginePage::ViewSource }) {
        page->action(action)->setVisible(debugEnabled());
        page->action(action)->setEnabled(debugEnabled());
    }
    if (debugEnabled())
        connect(page->action(QWebEnginePage::InspectElement), &QAction::triggered, this, [this] { showInspector(); });
    return view;
}

void WebViewController::showInspector()
{
    // Closing the window deletes it and clears the guarded pointer, so the next call builds a new
    // one; while it is open, the same window is raised.
    if (!m_inspector) {
        m_inspector = new QWebEngineView;
        m_inspector->setAttribute(Qt::WA_DeleteOnClose);
        m_inspector->page()->setInspectedPage(m_webView->page());
        m_inspector->resize(900, 600);
    }
    m_inspector->show();
    m_inspector->raise();
}

void WebViewController::viewDidLoad()
{
    auto* layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);
    // Loading here rather than in the constructor leaves the owner time to set commands and the
    // time-out first.
    load();
}

QUrl WebViewController::startUrl()
{
    QUrl url;
    url.setScheme(QString::fromLatin1(appHttpScheme));
    url.setHost(QStringLiteral("localhost"));
    url.setPort(8080);
    url.setPath(QStringLiteral("/index.html"));
    return url;
}

void WebViewController::load()
{
    const QUrl url = startUrl();
    if (!url.isValid()) {
        loadFallback();
        return;
    }
    m_webView->load(url);
    // Starting a running timer restarts it, so a repeated load gets the full time again.
    m_loadTimeout.start();
}

void WebViewController::loadFallback()
{
    // This page is not on app-http, so the bridge ignores messages from it. No time-out is
    // started.
    m_webView->setHtml(QStringLiteral("<html><body><h1>Error</h1><p>Could not create custom URL</p></body></html>"));
    log().error(QStringLiteral("#web Error: Could not create custom URL"));
}
