/*
 * Converts small HTML pages to PDF and reads the result back with Poppler, as text or as rendered
 * pixels, to check layout, title, time limit and network access. What a page may fetch depends on
 * the content kind passed along: a document loads its images and style sheets, while a mail body
 * or an imported file must not reach the server. A loopback server records the requests, so
 * fetching is judged by what arrived there and not by how the page looks. The last test calls the
 * converter from a second thread, which works only while the main thread's event loop is turning.
 */
#include "import/html_to_pdf.h"
#include "log_capture.h"
#include "loopback_http_server.h"
#include "pdf/document_manager.h"
#include "pdf/smart_pdf_document.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// A web server on the loopback address that answers each request with "not found", or (hanging)
// reads the request and never answers.
class LoopbackServer {
public:
    // No value from the handler means the request gets no answer, which leaves the client waiting.
    // The flag is copied into the handler, so it does not depend on the constructor's argument
    // living on.
    explicit LoopbackServer(bool hang)
        : m_server([hang](const LoopbackHttpServer::Request&) -> std::optional<QByteArray> {
            if (hang)
                return std::nullopt;
            return LoopbackHttpServer::response("404 Not Found", "text/plain", {});
        })
    {
    }

    QString url(const QString& path) const { return m_server.url(QLatin1Char('/') + path).toString(); }
    int connections() const { return m_server.connections(); }
    // Gives the bare request lines, such as "GET /slow.png HTTP/1.1", which the tests compare as a
    // whole.
    QByteArrayList requests() const
    {
        QByteArrayList lines;
        for (const auto& request : m_server.requests())
            lines.append(request.line);
        return lines;
    }

private:
    LoopbackHttpServer m_server;
};

std::unique_ptr<Poppler::Document> popplerOf(const QByteArray& pdf)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    // A document that needs a password counts as unreadable, like bytes that are no PDF, so
    // callers have just a null pointer to check.
    return document && !document->isLocked() ? std::move(document) : nullptr;
}

QString textOf(const QByteArray& pdf)
{
    std::unique_ptr<Poppler::Document> document = popplerOf(pdf);
    QString text;
    // Without a readable document the loop does not run and the text stays empty, so a caller's
    // check for some words fails instead of crashing. An empty rectangle asks Poppler for the text
    // of the whole page.
    for (int i = 0; document && i < document->numPages(); ++i)
        text += std::unique_ptr<Poppler::Page>(document->page(i))->text(QRectF());
    return text;
}

// The bounds (in points) of the black pixels of a page rendered at 72 dpi.
QRect blackBounds(Poppler::Page& page)
{
    // At 72 dpi a pixel is a point, so the bounds can be compared with the page size directly. The
    // conversion gives 32-bit pixels, which the cast of the scan line below relies on.
    const QImage image = page.renderToImage(72, 72).convertToFormat(QImage::Format_RGB32);
    // Starts as an empty rectangle, which uniting leaves out of account. A page without dark
    // pixels therefore returns an empty one, and the caller checks for that.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(row[x]) < 40)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

} // namespace

TEST(HtmlToPdf, InlinePageIsPaginatedWithItsMarginsAndRunsNoScript)
{
    // A black block as wide as the page's printable area and taller than one page.
    const QString html = QStringLiteral("<html><body style='margin:0'>"
                                        "<div style='background:#000;height:1400px'></div>"
                                        "<p>Invoice 4711 due</p>"
                                        "<script>document.write('Scripted words')</script>"
                                        "</body></html>");
    const QByteArray pdf = htmlToPdf(html);
    std::unique_ptr<Poppler::Document> document = popplerOf(pdf);
    ASSERT_TRUE(document);
    // 1400 CSS pixels are 1050 points (96 pixels to 72 points), more than the 842 points of an A4
    // page, so the block has to continue on a second page.
    ASSERT_GE(document->numPages(), 2);

    for (int index : { 0, 1 }) {
        SCOPED_TRACE(index);
        std::unique_ptr<Poppler::Page> page(document->page(index));
        const QSizeF size = page->pageSizeF();
        const QRect black = blackBounds(*page);
        ASSERT_FALSE(black.isEmpty());
        // 2 cm on the left, 1 cm elsewhere; the first page is filled from its top margin down
        // to its bottom margin, the second starts at its top margin.
        EXPECT_NEAR(black.left(), 56.7, 2);
        // QRect's right edge is the last pixel inside, so one is added to get the boundary. One
        // centimetre is 28.35 points and two are 56.7; the tolerance of 2 absorbs rounding to
        // whole pixels.
        EXPECT_NEAR(black.right() + 1, size.width() - 28.35, 2);
        EXPECT_NEAR(black.top(), 28.35, 2);
        // On the second page the block ends where its remaining height runs out, so its lower edge
        // says nothing about the margin there.
        if (index == 0) {
            EXPECT_NEAR(black.bottom() + 1, size.height() - 28.35, 2);
        }
    }
    const QString text = textOf(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Invoice 4711 due"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Scripted"))) << text.toStdString();
}

TEST(HtmlToPdf, TextBytesAndAddressesAreConvertedWithTheirTitle)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("invoice.html"));
    {
        // The inner block closes the file, and so flushes it, before the converter reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The literal is split because a hexadecimal escape takes in every hex digit that follows:
        // the letter e would otherwise become part of \x9f.
        file.write("<html><body><p>Gr\xc3\xbc\xc3\x9f"
                   "e from a file</p></body></html>");
    }
    struct Case {
        const char* name;
        HtmlToPdfInput input;
        QString text;
        QString title;
    };
    // The three values choose the converter's three kinds of input: a string, bytes and an
    // address. Only the address brings a title of its own, the file's name; the others get the
    // default title.
    const std::vector<Case> cases {
        { "HTML text", QStringLiteral("<p>Grüße as text</p>"), QStringLiteral("Grüße as text"),
            QStringLiteral("Quorvel HTML") },
        { "bytes without a type", QByteArray("<html><body><p>Bytes of a page</p></body></html>"),
            QStringLiteral("Bytes of a page"), QStringLiteral("Quorvel HTML") },
        { "file address", QUrl::fromLocalFile(path), QStringLiteral("Grüße from a file"),
            QStringLiteral("invoice.html") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray pdf = htmlToPdf(c.input);
        EXPECT_TRUE(textOf(pdf).contains(c.text)) << textOf(pdf).toStdString();
        std::unique_ptr<SmartPDFDocument> document = SmartPDFDocument::fromData(pdf);
        ASSERT_TRUE(document);
        EXPECT_EQ(document->title(), c.title);
        EXPECT_EQ(document->producer(), smartPDFProducer());
    }
}

TEST(HtmlToPdf, APageThatNeverFinishesLoadingIsPrintedAfterTheTimeLimit)
{
    LoopbackServer server(/*hang=*/true);
    const QString html
        = QStringLiteral("<p>Waiting page</p><img src='%1'>").arg(server.url(QStringLiteral("slow.png")));
    LogCapture log;
    const QByteArray pdf = htmlToPdf(html);
    EXPECT_TRUE(textOf(pdf).contains(QStringLiteral("Waiting page")));
    EXPECT_TRUE(log.contains(QStringLiteral("time-out reached"), ZimLogLevelWarning));
    // The image was asked for and never came: that is what kept the page loading.
    EXPECT_TRUE(server.requests().contains("GET /slow.png HTTP/1.1"));
}

TEST(HtmlToPdf, AMailBodyFetchesNothing)
{
    LoopbackServer server(/*hang=*/false);
    const QString html = QStringLiteral("<html><head><link rel='stylesheet' href='%1'></head>"
                                        "<body style=\"background-image:url('%2')\"><p>Mail text</p><img src='%3'>"
                                        "<iframe src='%4'></iframe><img src='file:///etc/hostname'></body></html>")
                             .arg(server.url(QStringLiteral("style.css")), server.url(QStringLiteral("back.png")),
                                 server.url(QStringLiteral("pixel.png")), server.url(QStringLiteral("frame.html")));

    // The same body as a document does fetch, so the server would see the mail's requests.
    htmlToPdf(html, HtmlToPdfContent::Document);
    ASSERT_GT(server.connections(), 0);
    const int documentConnections = server.connections();

    const QByteArray pdf = htmlToPdf(html, HtmlToPdfContent::MailBody);
    EXPECT_TRUE(textOf(pdf).contains(QStringLiteral("Mail text")));
    // The server's count runs on through the test, so an unchanged number means that the mail body
    // opened no connection.
    EXPECT_EQ(server.connections(), documentConnections);
    // A mail body given as a web address is not loaded either: the result is empty, and the count
    // below stays the same.
    EXPECT_TRUE(htmlToPdf(QUrl(server.url(QStringLiteral("mail.html"))), HtmlToPdfContent::MailBody).isEmpty());
    EXPECT_EQ(server.connections(), documentConnections);
}

TEST(HtmlToPdf, AnImportedFileIsRenderedAsHtmlAndFetchesNothing)
{
    LoopbackServer server(/*hang=*/false);
    const QByteArray page = QStringLiteral("<html><head><link rel='stylesheet' href='%1'></head>"
                                           "<body><p>Invoice <b>4711</b> paid</p><img src='%2'>"
                                           "<iframe src='%3'></iframe><img src='file:///etc/hostname'></body></html>")
                                .arg(server.url(QStringLiteral("style.css")), server.url(QStringLiteral("pixel.png")),
                                    server.url(QStringLiteral("frame.html")))
                                .toUtf8();
    const QString text = textOf(htmlToPdf(page, HtmlToPdfContent::File));
    EXPECT_TRUE(text.contains(QStringLiteral("Invoice 4711 paid"))) << text.toStdString();
    // Visible tags would mean that the bytes were printed as plain text and not rendered as HTML.
    EXPECT_FALSE(text.contains(QStringLiteral("<p>"))) << text.toStdString();
    EXPECT_EQ(server.connections(), 0);
    EXPECT_TRUE(htmlToPdf(QUrl(server.url(QStringLiteral("page.html"))), HtmlToPdfContent::File).isEmpty());
    EXPECT_EQ(server.connections(), 0);
}

TEST(HtmlToPdf, AWorkerThreadHandsTheConversionToTheGuiThread)
{
    QEventLoop loop;
    QByteArray pdf;
    // The converter hands its work to this thread, so the loop below must run while the worker
    // waits. Joining first would block both threads.
    std::thread worker([&] {
        pdf = htmlToPdf(QStringLiteral("<p>From a worker</p>"));
        // Queued, so the quit is handled inside the running loop even if the worker is done before
        // exec starts; a direct call that early would be lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer::singleShot(std::chrono::minutes(2), &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();
    // Read only after the join, so the worker's write to the result is complete.
    EXPECT_TRUE(textOf(pdf).contains(QStringLiteral("From a worker")));
}
