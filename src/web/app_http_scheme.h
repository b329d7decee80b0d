// The application's own URL scheme for embedded web pages, "app-http" (host and port, 8080), and
// the engine's side of its requests: each request job becomes a scheme task for a handler.
//
// Threads: the scheme is registered on the main thread before the application object exists. The
// adapter lives on the GUI thread; the tasks it makes may be answered from any thread, and the
// answer reaches the engine on the GUI thread, unless the engine has dropped the request by then.
#pragma once

#include "import/web_scheme_task.h"

#include <QWebEngineUrlSchemeHandler>

#include <memory>

inline constexpr auto appHttpScheme = "app-http";

/// Makes "app-http" known to the web engine. Before the application object; once per process.
void registerAppHttpScheme();

/// Hands the engine's requests of a scheme to a handler; the engine destroying a request stops
/// its task.
class WebEngineSchemeAdapter : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit WebEngineSchemeAdapter(std::shared_ptr<WebSchemeHandler> handler, QObject* parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    std::shared_ptr<WebSchemeHandler> m_handler;
};
