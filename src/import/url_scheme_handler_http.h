// Serves the files of a web-content folder to an embedded web page as HTTP/1.1 answers with
// status 200, a content type and a content length. Only files inside the folder are served: a path
// that leads out of it, by ".." or by a symbolic link, is answered as missing.
//
// Threads: every call does its work at once on the calling thread.
#pragma once

#include "import/web_scheme_task.h"

#include <QByteArray>
#include <QString>

class WKURLSchemeHandlerHTTP : public WebSchemeHandler {
public:
    static constexpr auto errorDomain = "WebContentError";

    /// Serves `webContentFolder`; an empty path serves nothing (every request is missing).
    explicit WKURLSchemeHandlerHTTP(QString webContentFolder);

    void start(const std::shared_ptr<WebSchemeTask>& task) override;
    /// Nothing to stop: a task is answered before `start` returns.
    void stop(const std::shared_ptr<WebSchemeTask>&) override { }

    /// The content type of a file, by its name's extension.
    static QByteArray mimeType(const QString& fileName);

private:
    QString m_folder;
};

/// The installed "WebContent" folder: beside the executable's share folder, else in the desktop's
/// data folders; empty when there is none.
QString installedWebContentFolder();
