// A pane that shows an embedded web page of the application's own: the start page
// "app-http://localhost:8080/index.html" is served from a web-content folder, and the page talks to
// the application through the controller's bridge.
//
// The page is kept to itself: it cannot read local files, it cannot navigate away from app-http,
// and only app-http pages reach the bridge's commands. The web inspector is there only when the
// "Debug" default is on.
//
// Threads: GUI thread only. Needs a QApplication made with Qt::AA_ShareOpenGLContexts set, and
// "app-http" registered before it (registerAppHttpScheme).
#pragma once

#include "ui/toolkit/view_controller.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <chrono>
#include <memory>

class QWebEngineProfile;

class WebViewBridge;

class WebViewController : public ZRViewController {
    Q_OBJECT
public:
    /// Builds the web view and its bridge at once; the page loads with the view.
    explicit WebViewController(ZRQuorvelLibrary* library, const QString& webContentFolder, QObject* parent = nullptr);
    /// Serves the installed web-content folder.
    explicit WebViewController(ZRQuorvelLibrary* library, QObject* parent = nullptr);
    /// Stops the page and deletes the web view (before the profile it belongs to).
    ~WebViewController() override;

    QWebEngineView* webView() const { return m_webView; }
    WebViewBridge* bridge() const { return m_bridge; }

    static QUrl startUrl();
    /// Loads the start page, or the inline error page when its address cannot be formed. A start
    /// page that has not loaded within the load time-out is stopped (and so fails).
    void load();
    /// 60 seconds unless set.
    void setLoadTimeout(std::chrono::milliseconds timeout) { m_loadTimeout.setInterval(timeout); }
    void loadFallback();

protected:
    void viewDidLoad() override;

private:
    void setUpWebView(const QString& webContentFolder);
    QWebEngineView* makeWebView();
    void showInspector();

    QWebEngineProfile* m_profile = nullptr;
    QPointer<QWebEngineView> m_webView;
    WebViewBridge* m_bridge = nullptr;
    QPointer<QWebEngineView> m_inspector;
    QTimer m_loadTimeout;
};
