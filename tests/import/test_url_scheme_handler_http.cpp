/*
 * Checks how requests for a local web folder are answered, using a recording task that keeps the
 * response or error it is given. A request is passed to the handler's start, and the result is
 * read as soon as that returns, without waiting. The fixture puts files inside the folder and a
 * secret outside it, so the tests can tell serving a file from escaping the folder. The last test
 * puts a wrapper in front of the handler and checks what happens once the handler is gone.
 */
#include "import/url_scheme_handler_http.h"
#include "import/url_scheme_handler_wrapper.h"

#include "file_fixture.h"
#include "web_scheme_test_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A web-content folder beside a secret file, with a link inside that leads out to the secret's folder.
struct WebContentFolder {
    // Has to be declared before folder, whose initialiser asks it for a path.
    QTemporaryDir root;
    QString folder = root.filePath(QStringLiteral("WebContent"));

    WebContentFolder()
    {
        putFile(folder + QStringLiteral("/index.html"), "<html><body>start</body></html>");
        putFile(folder + QStringLiteral("/css/site.css"), "body { margin: 0 }");
        putFile(folder + QStringLiteral("/data.qvzz"), "\x01\x02");
        putFile(root.filePath(QStringLiteral("outside/secret.txt")), "secret");
        // Two ways out of the folder: a link to a directory, which a path can pass through, and a
        // link straight to the file. Both paths look as if they lay inside.
        QFile::link(root.filePath(QStringLiteral("outside")), folder + QStringLiteral("/link"));
        QFile::link(root.filePath(QStringLiteral("outside/secret.txt")), folder + QStringLiteral("/secret.txt"));
    }
};

// Takes the base class, so the handler and its wrapper go through the same steps. The task is
// returned even if it was never answered, which the wrapper test relies on.
std::shared_ptr<RecordingTask> served(WebSchemeHandler& handler, const QString& path)
{
    auto task = std::make_shared<RecordingTask>(QStringLiteral("app-http://localhost") + path);
    handler.start(task);
    return task;
}

} // namespace

TEST(WKURLSchemeHandlerHTTP, ServesTheFilesOfTheFolderWithTypeAndLength)
{
    struct Case {
        const char* path;
        QByteArray contentType;
        QByteArray body;
    };
    // The last row has an extension without a known type and must fall back to the general binary
    // type.
    const Case cases[] = {
        { "/index.html", "text/html", "<html><body>start</body></html>" },
        { "/css/site.css", "text/css", "body { margin: 0 }" },
        { "/data.qvzz", "application/octet-stream", "\x01\x02" },
    };
    WebContentFolder content;
    WKURLSchemeHandlerHTTP handler(content.folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto task = served(handler, QString::fromLatin1(c.path));
        ASSERT_EQ(task->answers(), 1) << "answered before start returns";
        ASSERT_TRUE(task->response());
        const WebSchemeResponse response = *task->response();
        EXPECT_EQ(response.statusCode, 200);
        EXPECT_EQ(response.httpVersion, QByteArray("HTTP/1.1"));
        EXPECT_EQ(response.headerField("Content-Type"), c.contentType);
        // The length counts the bytes of the body, so it has to match what is actually sent.
        EXPECT_EQ(response.headerField("Content-Length"), QByteArray::number(c.body.size()));
        EXPECT_EQ(response.body, c.body);
    }
}

TEST(WKURLSchemeHandlerHTTP, AnswersMissingForWhatIsNotAFileOfTheFolder)
{
    struct Case {
        const char* path;
        WebSchemeError::Kind kind;
    };
    // Folders inside the content folder exist but cannot be read, hence ReadFailed. Paths that
    // lead out give the same NotFound as a missing file, so the answer does not reveal that the
    // secret exists. "%2e" stands for a dot: "/css/%2E%2E/%2E%2E/outside" goes up twice and ends
    // beside the content folder.
    const Case cases[] = {
        { "/", WebSchemeError::Kind::ReadFailed }, // the folder itself cannot be read as a file
        { "/css", WebSchemeError::Kind::ReadFailed },
        { "/missing.html", WebSchemeError::Kind::NotFound },
        { "/../outside/secret.txt", WebSchemeError::Kind::NotFound },
        { "/%2e%2e/outside/secret.txt", WebSchemeError::Kind::NotFound },
        { "/css/%2E%2E/%2E%2E/outside/secret.txt", WebSchemeError::Kind::NotFound },
        { "/link/secret.txt", WebSchemeError::Kind::NotFound },
        { "/secret.txt", WebSchemeError::Kind::NotFound },
    };
    WebContentFolder content;
    WKURLSchemeHandlerHTTP handler(content.folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto task = served(handler, QString::fromLatin1(c.path));
        ASSERT_EQ(task->answers(), 1);
        ASSERT_TRUE(task->error());
        EXPECT_EQ(task->error()->kind, c.kind);
        if (c.kind == WebSchemeError::Kind::NotFound) {
            EXPECT_EQ(task->error()->domain, QStringLiteral("WebContentError"));
            EXPECT_EQ(task->error()->code, 404);
        } else {
            EXPECT_FALSE(task->error()->description.isEmpty());
        }
    }

    // A handler may be built for a folder that does not exist; its requests then fail one by one.
    WKURLSchemeHandlerHTTP noFolder(content.root.filePath(QStringLiteral("gone")));
    const auto task = served(noFolder, QStringLiteral("/index.html"));
    ASSERT_TRUE(task->error());
    EXPECT_EQ(task->error()->domain, QStringLiteral("WebContentError"));
}

TEST(WKURLSchemeHandlerHTTP, KnowsTheContentTypesOfWebFiles)
{
    // Only names are passed and no such files exist, so the type must come from the extension,
    // whatever its case.
    const std::pair<const char*, const char*> cases[] = {
        { "a.HTM", "text/html" },
        { "a.css", "text/css" },
        { "a.png", "image/png" },
        { "a.jpeg", "image/jpeg" },
        { "a.svg", "image/svg+xml" },
        { "a.json", "application/json" },
        { "a", "application/octet-stream" },
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(WKURLSchemeHandlerHTTP::mimeType(QString::fromLatin1(name)), QByteArray(type)) << name;
    // JavaScript is known both as text/javascript and as application/javascript, so only the
    // ending is checked.
    EXPECT_TRUE(WKURLSchemeHandlerHTTP::mimeType(QStringLiteral("a.js")).endsWith("javascript"));
}

TEST(WKURLSchemeHandlerWrapper, HandsRequestsOnWhileItsDelegateLives)
{
    WebContentFolder content;
    auto delegate = std::make_shared<WKURLSchemeHandlerHTTP>(content.folder);
    WKURLSchemeHandlerWrapper wrapper(delegate);
    EXPECT_TRUE(served(wrapper, QStringLiteral("/index.html"))->response());
    // Drops the test's owning pointer. The wrapper must not keep the handler alive, and a later
    // request then gets neither a response nor an error.
    delegate.reset();
    EXPECT_EQ(served(wrapper, QStringLiteral("/index.html"))->answers(), 0);
}
