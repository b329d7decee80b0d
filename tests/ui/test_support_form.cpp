/*
 * Sends the support form to a local HTTP server and checks the request, the signals and what
 * happens to the attached files. The server's canned answer decides the outcome: a 200 ends in
 * messageSent, a 500 in sendingFailed with the message kept. Further tests cover a form without an
 * address and a picture of a filled one. Message boxes are answered by helpers that have to be set
 * up before send() is called.
 */
#include "event_wait.h"
#include "file_fixture.h"
#include "loopback_http_server.h"
#include "test_pictures.h"
#include "ui/support/support_form.h"
#include "ui/toolkit/localize.h"
#include "widget_test_helpers.h"

#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Only the address differs between the tests; the remaining values are fixed, and the form id is
// looked for in the request.
ZRSupportForm::Setup setupFor(const QUrl& endpoint)
{
    return { endpoint, QStringLiteral("form-1"), QStringLiteral("Quorvel Space"),
        { QStringLiteral("en"), QStringLiteral("de") } };
}

} // namespace

TEST(SupportForm, SendsOneMultipartMessageAndDeletesItsOwnFiles)
{
    // Loaded in each test, because the texts are cleared whenever a test ends.
    zrLoadStringTable();
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::response("200 OK", "application/json", "{}");
    });
    QTemporaryDir folder;
    const QString zip = folder.filePath(QStringLiteral("x.zip"));
    const QString document = folder.filePath(QStringLiteral("Receipt.pdf"));
    putFile(zip, "PK-archive");
    putFile(document, "%PDF-1.4 receipt");

    ZRSupportForm form(setupFor(server.url(QStringLiteral("/form"))));
    form.setSubjectTypes({ QStringLiteral("Question"), QStringLiteral("Problem") });
    form.setThreadId(QStringLiteral("abc"));
    form.setBody(QStringLiteral("Hello"));
    form.setMetaData({ { QStringLiteral("App Beta"), QStringLiteral("YES") } });
    // An attachment carries either its bytes or the path of a file. The last value says whether
    // the file belongs to the form, which then deletes it after sending or on removal.
    form.addAttachment({ QStringLiteral("a.log"), "log line", {}, false });
    form.addAttachment({ QStringLiteral("library.zip"), {}, zip, true });
    form.addAttachment({ QStringLiteral("Receipt.pdf"), {}, document, false });
    // Replaces the first a.log instead of adding a fourth entry, so only the newer text may be
    // sent.
    form.addAttachment({ QStringLiteral("a.log"), "newer log line", {}, false });
    ASSERT_EQ(form.attachments().size(), 3) << "an attachment of the same name is replaced";
    form.show();

    bool sent = false;
    QObject::connect(&form, &ZRSupportForm::messageSent, [&] { sent = true; });
    // Prepared before sending, so that the thank-you box is answered and doesn't hold up the test.
    auto thanks = answerNextMessageBoxPressing(QStringLiteral("OK"));
    form.send();
    ASSERT_TRUE(waitUntil([&] { return sent; }, 30000));

    // All fields and attachments travel in a single request; the parts are searched for in its raw
    // body.
    ASSERT_EQ(server.requests().size(), 1);
    const LoopbackHttpServer::Request& request = server.requests().first();
    EXPECT_TRUE(request.line.startsWith("POST /form "));
    EXPECT_TRUE(request.header.toLower().contains("content-type: multipart/form-data"));
    const QByteArray& body = request.body;
    for (const char* part : { "name=\"formId\"", "form-1", "name=\"subject\"", "Question", "name=\"threadId\"", "abc",
             "Hello", "App Beta", "filename=\"a.log\"", "newer log line", "filename=\"library.zip\"", "PK-archive",
             "filename=\"Receipt.pdf\"", "%PDF-1.4 receipt" })
        EXPECT_TRUE(body.contains(part)) << part;
    // The new text contains the old one, so a search for the bare words would always match. The
    // line break in front ties the match to the start of a part's content.
    EXPECT_FALSE(body.contains("\r\nlog line")) << "the replaced attachment is not sent";
    EXPECT_FALSE(QFileInfo::exists(zip)) << "library.zip goes once it is sent";
    EXPECT_TRUE(QFileInfo::exists(document)) << "a document's copy is not the form's to delete";
}

TEST(SupportForm, AFailedSendKeepsTheMessage)
{
    zrLoadStringTable();
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::response("500 Internal Server Error", "text/plain", "no");
    });
    QTemporaryDir folder;
    const QString zip = folder.filePath(QStringLiteral("x.zip"));
    putFile(zip, "PK");
    ZRSupportForm form(setupFor(server.url(QStringLiteral("/form"))));
    form.addAttachment({ QStringLiteral("library.zip"), {}, zip, true });
    form.show();
    bool failed = false;
    QObject::connect(&form, &ZRSupportForm::sendingFailed, [&] { failed = true; });
    // The failure is reported in a box too, and it needs an answer just like the thanks.
    auto warning = answerNextMessageBoxPressing(QStringLiteral("OK"));
    form.send();
    ASSERT_TRUE(waitUntil([&] { return failed; }, 30000));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.attachments().size(), 1);
    // An owned file is deleted only once it was sent or removed, so after a failure the message
    // can be sent again with its attachment.
    EXPECT_TRUE(QFileInfo::exists(zip));

    form.removeAttachment(0);
    EXPECT_TRUE(form.attachments().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(zip)) << "a removed own file goes";
}

TEST(SupportForm, WithoutAnAddressNothingIsSent)
{
    zrLoadStringTable();
    ZRSupportForm form(setupFor(QUrl()));
    // No subject types were set, so the form falls back to a single default one in the user's
    // language.
    EXPECT_EQ(form.subjectTypes(), QStringList({ localizedText(QStringLiteral("Support Request")) }));
    // Called directly, as the button is disabled. Without an address the call must not even enter
    // the sending state.
    form.send();
    EXPECT_FALSE(form.isSending());
    EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("send"))->isEnabled());
}

TEST(SupportForm, ScreenshotOfTheForm)
{
    zrLoadStringTable();
    // The address only fills the setup; nothing is sent in this test.
    ZRSupportForm form(setupFor(QUrl(QStringLiteral("https://support.example.org/form"))));
    QMenu menu;
    for (const char* item : { "Attach Selected Documents", "Attach Library", "Attach Preferences", "Attach Log Files" })
        menu.addAction(localizedText(QString::fromLatin1(item)));
    form.setAttachMenu(&menu);
    form.setSubjectTypes({ QStringLiteral("Support Request") });
    form.setBody(QStringLiteral("Importing a scanned receipt shows no amount.\n\nWhat can I do?"));
    // The content is mere filler; the byte counts give the two entries different sizes.
    form.addAttachment({ QStringLiteral("quorvel.log"), QByteArray(2048, 'x'), {}, false });
    form.addAttachment({ QStringLiteral("Preferences.plist"), QByteArray(512, 'x'), {}, false });
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(keepTestPicture(form.grab().toImage(), QStringLiteral("support_form.png")));
}
