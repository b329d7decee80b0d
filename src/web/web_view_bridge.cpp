/*
 * Connects a page's script world to native commands in both directions. Inbound, an injected shim
 * buffers posts until the web channel is up, the endpoint checks the page's scheme, and the bridge
 * looks up the command by the message's name. Outbound, scripts queue until the first message
 * arrives and then run one per event loop turn. The handler name ties the parts together: it names
 * the channel object, the injected script and the message handler, so all of them must use the
 * same constant.
 */
#include "web/web_view_bridge.h"

#include "foundation/log.h"
#include "web/app_http_scheme.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace {

// The object the page's messages arrive at, published on the page's web channel.
class MessageEndpoint : public QObject {
    Q_OBJECT
public:
    MessageEndpoint(WebViewBridge* bridge)
        : QObject(bridge)
        , m_bridge(bridge)
    {
    }

    // Called by the page through the channel. The scheme is read when the message arrives, so it
    // is the page shown at that moment that counts.
    Q_INVOKABLE void postMessage(const QVariant& body)
    {
        // Only the application's own pages may call its commands.
        QWebEngineView* view = m_bridge->webView();
        if (!view || view->page()->url().scheme() != QLatin1String(appHttpScheme)) {
            log().debug(QStringLiteral("#js Ignored a message of a page outside %1").arg(appHttpScheme));
            return;
        }
        m_bridge->userContentController(QString::fromLatin1(WebViewBridge::handlerName), body);
    }

private:
    // A plain pointer is enough, because the endpoint is a child of the bridge and is destroyed
    // with it.
    WebViewBridge* m_bridge;
};

// The page posts as to a message handler; the web channel connects asynchronously, so what is
// posted before it has connected waits, in order.
QString shimSource()
{
    QFile channel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    const QString library = channel.open(QIODevice::ReadOnly) ? QString::fromUtf8(channel.readAll()) : QString();
    // The replacement binds to the shim text alone, before the concatenation, so a percent sign in
    // the library's source is left untouched.
    return library
        + QStringLiteral(R"(
(function () {
    var waiting = [];
    var target = null;
    new QWebChannel(qt.webChannelTransport, function (channel) {
        target = channel.objects.%1;
        waiting.forEach(function (body) { target.postMessage(body); });
        waiting = [];
    });
    window.webkit = window.webkit || {};
    window.webkit.messageHandlers = window.webkit.messageHandlers || {};
    window.webkit.messageHandlers.%1 = {
        postMessage: function (body) {
            if (target)
                target.postMessage(body);
            else
                waiting.push(body);
        }
    };
})();
)")
              .arg(QString::fromLatin1(WebViewBridge::handlerName));
}

// The kind and size of a message body, for the log: the body itself may carry what the page holds.
QString describe(const QVariant& body)
{
    // For example, a posted "hello" is logged as "a text of 5 characters".
    switch (body.typeId()) {
    case QMetaType::QString:
        return QStringLiteral("a text of %1 characters").arg(body.toString().size());
    case QMetaType::QVariantMap:
        return QStringLiteral("a dictionary of %1 keys without a text name").arg(body.toMap().size());
    case QMetaType::QVariantList:
        return QStringLiteral("a list of %1 items").arg(body.toList().size());
    default:
        return body.isValid() && !body.isNull()
            ? QStringLiteral("a value of type %1").arg(QString::fromLatin1(body.typeName()))
            : QStringLiteral("nothing");
    }
}

QString jsonText(const QVariant& value)
{
    // A QJsonDocument holds only an array or an object at its top level, so the value travels in a
    // one-item array and the brackets are cut off again: the text a becomes ["a"] and then "a",
    // quotes included.
    const QByteArray array
        = QJsonDocument(QJsonArray { QJsonValue::fromVariant(value) }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

WebViewBridge::WebViewBridge(QWebEngineView* webView, QObject* parent)
    : QObject(parent)
    , m_webView(webView)
{
    // Without a view the bridge stays inert: no channel is made, and scripts sent to it just
    // queue.
    if (!webView)
        return;
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QString::fromLatin1(handlerName), new MessageEndpoint(this));
    QWebEnginePage* page = webView->page();
    // The channel and the shim must share the main world: the shim needs the transport object
    // there, and the page's own code needs the handler the shim defines.
    page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    QWebEngineScript shim;
    shim.setName(QString::fromLatin1(handlerName));
    shim.setSourceCode(shimSource());
    // At document creation the handler exists before the page's own scripts run, so even their
    // first post finds it.
    shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
    shim.setWorldId(QWebEngineScript::MainWorld);
    shim.setRunsOnSubFrames(false);
    page->scripts().insert(shim);
}

WebViewBridge::~WebViewBridge()
{
    if (!m_webView)
        return;
    QWebEnginePage* page = m_webView->page();
    // The search returns its own list, so removing scripts from the collection does not disturb
    // the loop.
    for (const QWebEngineScript& script : page->scripts().find(QString::fromLatin1(handlerName)))
        page->scripts().remove(script);
    // The channel is a child of this object and dies with it, so the page must let go of it first.
    // A channel someone else has installed since is left alone.
    if (page->webChannel() == m_channel)
        page->setWebChannel(nullptr);
}

void WebViewBridge::setCommand(const QString& name, Command command) { m_commandHandlers[name] = std::move(command); }

void WebViewBridge::sendScript(const QString& script)
{
    if (m_bridgeReady)
        _js(m_webView, script);
    else
        m_beforeReadyQueue.append(script);
}

void WebViewBridge::userContentController(const QString& name, const QVariant& body)
{
    if (name != QLatin1String(handlerName))
        return;
    // Set before the command runs, so a script the command sends is evaluated at once, ahead of
    // those still waiting, instead of joining the queue.
    const bool wasReady = std::exchange(m_bridgeReady, true);
    const QVariantMap message = body.toMap();
    const QVariant commandName = message.value(QStringLiteral("name"));
    // A body that is not a map converts to an empty one, so the type of the body itself is tested
    // too.
    if (body.typeId() != QMetaType::QVariantMap || message.isEmpty() || commandName.typeId() != QMetaType::QString) {
        log().warn(QStringLiteral("#js Did not receive correct data ") + describe(body));
    } else if (const auto found = m_commandHandlers.find(commandName.toString()); found == m_commandHandlers.end()) {
        log().warn(QStringLiteral("#js Command not defined ") + commandName.toString());
    } else {
        const QVariant value = message.value(QStringLiteral("value"));
        // A value that is not a text, such as the number 5, reaches the command as no value.
        const std::optional<QString> failure = found->second(
            value.typeId() == QMetaType::QString ? std::optional<QString>(value.toString()) : std::nullopt);
        if (failure)
            log().warn(QStringLiteral("#js Some problem inside task '%1': %2").arg(commandName.toString(), *failure));
    }
    // The page has announced itself, whatever its first message held: what waited goes now, one
    // evaluation after another.
    if (wasReady || m_beforeReadyQueue.isEmpty())
        return;
    log().trace(QStringLiteral("#js Dump before bridge queue"));
    // The queue is emptied before anything is scheduled. Each timer is bound to this object, so
    // scripts still pending are dropped if the bridge is destroyed, and the captured view pointer
    // turns null if the view goes first.
    for (const QString& script : std::exchange(m_beforeReadyQueue, {}))
        QTimer::singleShot(0, this, [this, view = m_webView, script] { _js(view, script); });
}

// The script is embedded as a JSON string literal, so its quotes and line breaks cannot end the
// wrapper early. The indirect eval runs it in the global scope, where functions it declares stay
// available to later scripts.
void WebViewBridge::_js(QPointer<QWebEngineView> webView, const QString& script)
{
    log().trace(QStringLiteral("#js Executing JavaScript: ") + script);
    if (!webView)
        return;
    // The engine answers a script that throws with no value at all; evaluated inside a try, the
    // exception comes back as the error.
    const QString guarded = QStringLiteral("(function () { try { var result = (0, eval)(%1); "
                                           "return { ok: true, result: result === undefined ? null : result }; } "
                                           "catch (e) { return { ok: false, error: String(e) }; } })()")
                                .arg(jsonText(script));
    // The callback captures only the script text, not the bridge, so it may arrive after the
    // bridge is gone.
    webView->page()->runJavaScript(guarded, QWebEngineScript::MainWorld, [script](const QVariant& outcome) {
        const QVariantMap answer = outcome.toMap();
        // An outcome that is not a map converts to an empty one, which lacks "ok" and is therefore
        // logged as no answer.
        if (!answer.value(QStringLiteral("ok")).toBool()) {
            const QString error = answer.contains(QStringLiteral("error"))
                ? answer.value(QStringLiteral("error")).toString()
                : QStringLiteral("the page gave no answer");
            log().warn(QStringLiteral("#js Error executing JavaScript: ") + error);
            return;
        }
        // The script and its result stay on this machine: debug lines are not reported.
        log().debug(QStringLiteral("#js JavaScript executed successfully with result=%1\n%2)")
                        .arg(jsonText(answer.value(QStringLiteral("result"))), script.left(256)));
    });
}

#include "web_view_bridge.moc"
