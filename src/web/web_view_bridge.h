// The bridge between an embedded web page and the application: the page posts messages with
// `window.webkit.messageHandlers.qvAppInterface.postMessage(body)` (a shim injected into every page
// passes them over a web channel), the bridge dispatches them to named commands, and it evaluates
// scripts in the page once the page has announced itself with its first message.
//
// Threads: GUI thread only; commands run there, synchronously.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWebEngineView>

#include <functional>
#include <map>
#include <optional>

class QWebChannel;

class WebViewBridge : public QObject {
    Q_OBJECT
public:
    static constexpr auto handlerName = "qvAppInterface";

    /// A command of the page; it gets the message's "value" when that is a text. Answers the
    /// failure's description, none when it succeeded.
    using Command = std::function<std::optional<QString>(const std::optional<QString>& value)>;

    /// Bridges `webView`'s page, which it does not own; the web view may go first.
    explicit WebViewBridge(QWebEngineView* webView, QObject* parent = nullptr);
    /// Takes the message handler out of the page, when the web view is still there.
    ~WebViewBridge() override;

    QWebEngineView* webView() const { return m_webView; }
    bool bridgeReady() const { return m_bridgeReady; }

    /// Adds or replaces the command `name`.
    void setCommand(const QString& name, Command command);
    /// Evaluates `script` in the page at once when the bridge is ready, else once it is.
    void sendScript(const QString& script);

    /// One message the page posted under `name`.
    void userContentController(const QString& name, const QVariant& body);
    /// Evaluates `script` in `webView` (none: nothing is evaluated) and logs the outcome; a script
    /// that throws comes back as the error.
    void _js(QPointer<QWebEngineView> webView, const QString& script);

private:
    QPointer<QWebEngineView> m_webView;
    std::map<QString, Command> m_commandHandlers;
    bool m_bridgeReady = false;
    QStringList m_beforeReadyQueue;
    QWebChannel* m_channel = nullptr;
};
