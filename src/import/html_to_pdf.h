// HTML to PDF through an off-screen Qt WebEngine page: an HTML text (no base address, so relative
// links do not resolve), a web address, or the bytes of an HTML file (its encoding worked out by
// the engine) are loaded with JavaScript off, given at most 10 seconds to finish loading, and
// printed on the default paper (A4, or Letter where the locale measures in US units) with margins
// of 1 cm, 2 cm on the left. A mail body and an imported file load isolated: every network request
// and every file is refused, so opening one never reveals to its sender that it was read.
//
// Threads: the web page lives on the application's GUI thread. Called from another thread, the
// conversion is handed to the GUI thread and the caller waits with a time limit; called on the GUI
// thread, it runs there in a local event loop (it never waits on itself). Needs a
// QGuiApplication, made with Qt::AA_ShareOpenGLContexts set.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <variant>

/// What to convert: an HTML text, an address to load, or the bytes of an HTML file.
using HtmlToPdfInput = std::variant<QString, QUrl, QByteArray>;

enum class HtmlToPdfContent {
    /// Web addresses and HTML made by the app: their resources load as usual.
    Document,
    /// The HTML body of a mail message: nothing is fetched and no file is read.
    MailBody,
    /// An imported HTML file: isolated like a mail body.
    File,
};

/// The PDF bytes of the loaded (or, after the time limit, partly loaded) page; its title is the
/// address's last path component, "Quorvel HTML" without one. Empty when no PDF came out or
/// there is no GUI application (logged).
QByteArray htmlToPdf(const HtmlToPdfInput& input, HtmlToPdfContent content = HtmlToPdfContent::Document);
