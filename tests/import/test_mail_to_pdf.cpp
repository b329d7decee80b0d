/*
 * Builds mails in memory, parses them with parseMailMessage and hands the message to mailToPdf,
 * whose PDF is read back through pdftotext. The helpers nest: textPart, base64Part and multipart
 * each return a complete part with its own headers, which can go into another multipart or
 * straight into mail. The tests pin down which content becomes the document: a PDF attachment wins
 * over the body, a mail with only an attached image is recognised, and otherwise the body is
 * printed. Bad input must give no message, or a result with an error and no bytes.
 */
#include "import/mail_to_pdf.h"
#include "invoice_page_image.h"
#include "pdf_tools.h"
#include "receipt_pdf.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// A mail of the given subject whose content is one part (its headers, a blank line, its body);
// attachments go base64 with CRLF line ends as clients send them.
QByteArray mail(const QByteArray& subject, const QByteArray& content)
{
    // The content's own headers continue this header block and bring the blank line that ends it,
    // so none is added here.
    return "From: Anna Sender <anna@example.org>\r\nTo: me@example.org\r\n"
           "Date: Tue, 01 Dec 2026 10:30:00 +0100\r\nMIME-Version: 1.0\r\nSubject: "
        + subject + "\r\n" + content;
}

QByteArray base64Part(const QByteArray& type, const QByteArray& disposition, const QByteArray& data)
{
    QByteArray part = "Content-Type: " + type + "\r\nContent-Transfer-Encoding: base64\r\n";
    if (!disposition.isEmpty())
        part += "Content-Disposition: " + disposition + "\r\n";
    part += "\r\n";
    const QByteArray encoded = data.toBase64();
    // MIME allows at most 76 characters on a base64 line. 60 bytes encode to 80 characters and so
    // give one line of 76 and one of 4.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        part += encoded.mid(i, 76) + "\r\n";
    return part;
}

QByteArray multipart(const QByteArray& subtype, const QByteArray& boundary, const QByteArrayList& parts)
{
    QByteArray body;
    // A boundary only counts at the start of a line, so each part has to end with a line break, as
    // the other helpers make sure.
    for (const QByteArray& part : parts)
        body += "--" + boundary + "\r\n" + part;
    return "Content-Type: multipart/" + subtype + "; boundary=\"" + boundary + "\"\r\n\r\n" + body + "--" + boundary
        + "--\r\n";
}

QByteArray textPart(const QByteArray& type, const QByteArray& text)
{
    return "Content-Type: " + type + "; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + text + "\r\n";
}

// Line breaks and runs of spaces become single spaces, so a phrase is found even where the page
// layout wraps it.
QString words(const QByteArray& pdf) { return pdftotextOf(pdf).simplified(); }

// A failed parse is recorded as a test failure but does not stop the test, which goes on with an
// empty message.
MailMessage parsed(const QByteArray& bytes, bool emlx = false)
{
    const std::optional<MailMessage> message = parseMailMessage(bytes, emlx);
    EXPECT_TRUE(message.has_value());
    return message.value_or(MailMessage {});
}

} // namespace

TEST(MailMessage, HeadersAndNestedAlternativeBodies)
{
    const QByteArray alternative = multipart("alternative", "inner",
        { textPart("text/plain", "Plain words"),
            textPart("text/html", "<html><body><p>Markup words</p></body></html>") });
    // In this header encoding an underscore is a space and =C3=BC are the two UTF-8 bytes of ü, so
    // the subject must come out decoded.
    const QByteArray bytes
        = mail("=?utf-8?q?Rechnung_f=C3=BCr_Dezember?=", multipart("mixed", "outer", { alternative }));
    const MailMessage message = parsed(bytes);
    EXPECT_EQ(message.subject, QStringLiteral("Rechnung für Dezember"));
    EXPECT_TRUE(message.from.contains(QLatin1String("anna@example.org"))) << message.from.toStdString();
    // 10:30 at an offset of +0100 is 09:30 in UTC.
    EXPECT_EQ(message.date, QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC));
    EXPECT_EQ(message.bodyText.trimmed(), QStringLiteral("Plain words"));
    EXPECT_TRUE(message.bodyHtml.contains(QLatin1String("Markup words")));
    EXPECT_TRUE(message.attachments.isEmpty());

    // The message has both bodies, and the words looked for below stand only in the HTML one, so
    // this shows that HTML is preferred over plain text.
    const MailPdf pdf = mailToPdf(message);
    EXPECT_EQ(pdf.source, MailPdfSource::Body);
    EXPECT_EQ(pdf.title, message.subject);
    EXPECT_TRUE(words(pdf.pdf).contains(QLatin1String("Markup words"))) << words(pdf.pdf).toStdString();
}

TEST(MailMessage, EmlxWrapperAndBadInput)
{
    const QByteArray message = mail("Wrapped", textPart("text/plain", "Inside the wrapper"));
    // The wrapper is a line with the message's length in bytes, the message itself and a property
    // list. The length is what keeps the list out of the body text.
    const QByteArray emlx = QByteArray::number(message.size()) + "\n" + message
        + "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>flags</key><integer>1</integer></dict></plist>\n";
    const MailMessage unwrapped = parsed(emlx, true);
    EXPECT_EQ(unwrapped.subject, QStringLiteral("Wrapped"));
    EXPECT_EQ(unwrapped.bodyText.trimmed(), QStringLiteral("Inside the wrapper"));
    EXPECT_FALSE(unwrapped.bodyText.contains(QLatin1String("plist")));

    // The wrapper cases use a message that is valid by itself, so only a wrong or missing count
    // can be the reason for refusing them. The size case is one byte over kMailMaxBytes.
    const struct {
        const char* name;
        QByteArray data;
        bool emlx;
    } bad[] = {
        { "empty", {}, false },
        { "no headers", QByteArray("\r\n\r\n"), false },
        { "count beyond the data", "99999\n" + message, true },
        { "no count line", message, true },
        { "too large", QByteArray(kMailMaxBytes + 1, 'a'), false },
    };
    for (const auto& [name, data, isEmlx] : bad)
        EXPECT_FALSE(parseMailMessage(data, isEmlx).has_value()) << name;
}

TEST(MailToPdf, PdfAttachmentWinsAndFileNamesStayNames)
{
    const QByteArray attachment = receiptPdf({ QStringLiteral("Attached invoice 4711") });
    const QByteArray bytes = mail("With attachment",
        multipart("mixed", "b1",
            { textPart("text/html", "<html><body>Body words</body></html>"),
                base64Part("application/pdf; name=\"../../etc/invoice.pdf\"",
                    "attachment; filename=\"../../etc/invoice.pdf\"", attachment) }));
    const MailMessage message = parsed(bytes);
    ASSERT_EQ(message.attachments.size(), 1);
    // Both headers name the file with a path that climbs out of its folder; only the last
    // component may survive, since it is also used as the title below.
    EXPECT_EQ(message.attachments.first().fileName, QStringLiteral("invoice.pdf"));
    EXPECT_EQ(message.attachments.first().data, attachment);

    const MailPdf pdf = mailToPdf(message);
    EXPECT_EQ(pdf.source, MailPdfSource::PdfAttachment);
    EXPECT_EQ(pdf.title, QStringLiteral("invoice.pdf"));
    EXPECT_EQ(pdf.pdf, attachment);

    // The alternative mode prints the body instead, titled with the subject.
    const MailPdf alt = mailToPdf(message, true);
    EXPECT_EQ(alt.source, MailPdfSource::Body);
    EXPECT_EQ(alt.title, QStringLiteral("With attachment"));
    EXPECT_TRUE(words(alt.pdf).contains(QLatin1String("Body words")));
}

TEST(MailToPdf, FallsBackToPdfThenImagesThenText)
{
    // A first attachment that is no PDF: the PDF behind it is taken.
    const QByteArray attachment = receiptPdf({ QStringLiteral("Second attachment") });
    const MailMessage later = parsed(mail("Later PDF",
        multipart("mixed", "b2",
            { textPart("text/plain", "See attached"), base64Part("text/csv", "attachment; filename=a.csv", "a,b\r\n"),
                base64Part("application/octet-stream", "attachment; filename=x.pdf", attachment) })));
    // The PDF is declared with the generic type application/octet-stream, so it has to be told by
    // its file name or its bytes.
    const MailPdf fromLater = mailToPdf(later);
    EXPECT_EQ(fromLater.source, MailPdfSource::PdfAttachment);
    EXPECT_EQ(fromLater.pdf, attachment);

    // Only an image: it is recognised into a PDF.
    const MailMessage scanned = parsed(mail("Scan",
        multipart("mixed", "b3",
            { base64Part("image/png", "attachment; filename=scan.png", pngOf(invoicePageImage(200))) })));
    const MailPdf fromImage = mailToPdf(scanned);
    EXPECT_EQ(fromImage.source, MailPdfSource::Images);
    EXPECT_TRUE(fromImage.ocr);
    // A recognised image is titled with the mail's subject, unlike a PDF attachment, which gives
    // its own file name.
    EXPECT_EQ(fromImage.title, QStringLiteral("Scan"));
    EXPECT_TRUE(words(fromImage.pdf).contains(QLatin1String("Rechnung Nummer 4711")))
        << words(fromImage.pdf).toStdString();

    // An image shown in the body (a logo) is no document: the body is printed.
    const MailMessage withLogo = parsed(mail("Logo",
        multipart("related", "b4",
            { textPart("text/html", "<html><body><img src=\"cid:logo\"><p>Letter text</p></body></html>"),
                "Content-ID: <logo>\r\n" + base64Part("image/png", "inline", pngOf(invoicePageImage(50))) })));
    // The picture's Content-ID matches the cid: reference in the HTML, which marks it as part of
    // the body and not as a scan to recognise.
    const MailPdf fromLogo = mailToPdf(withLogo);
    EXPECT_EQ(fromLogo.source, MailPdfSource::Body);
    EXPECT_TRUE(words(fromLogo.pdf).contains(QLatin1String("Letter text")));

    // Only plain text: printed, its markup shown as text.
    const MailMessage plain = parsed(mail("Plain", textPart("text/plain", "Betrag <b>zwölf</b> Euro\r\nzweite Zeile")));
    const MailPdf fromText = mailToPdf(plain);
    EXPECT_EQ(fromText.source, MailPdfSource::Body);
    // The tags must be escaped before printing; taken as HTML they would vanish from the page and
    // leave only the words.
    EXPECT_TRUE(words(fromText.pdf).contains(QStringLiteral("Betrag <b>zwölf</b> Euro")))
        << words(fromText.pdf).toStdString();
}

TEST(MailToPdf, NothingToShowFailsCleanly)
{
    // A body of nothing but spaces counts as no content, so no blank page is made from it.
    const MailMessage empty = parsed(mail("Empty", textPart("text/plain", "  ")));
    const MailPdf pdf = mailToPdf(empty);
    EXPECT_EQ(pdf.source, MailPdfSource::None);
    EXPECT_TRUE(pdf.pdf.isEmpty());
    EXPECT_FALSE(pdf.error.isEmpty());

    // A broken multipart (no closing boundary, a bad base64 part) still yields what it can read.
    const MailMessage broken = parsed(mail("Broken",
        "Content-Type: multipart/mixed; boundary=zz\r\n\r\n--zz\r\nContent-Type: text/plain\r\n\r\nReadable "
        "part\r\n--zz\r\nContent-Type: image/png\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n@@@not base64@@@\r\n"));
    // The image part holds no valid base64, so it must not win over the text before it.
    const MailPdf fromBroken = mailToPdf(broken);
    EXPECT_EQ(fromBroken.source, MailPdfSource::Body);
    EXPECT_TRUE(words(fromBroken.pdf).contains(QLatin1String("Readable part"))) << words(fromBroken.pdf).toStdString();
}

TEST(MailToPdf, RemoteImageInBodyIsNeverFetched)
{
    // A listener on the local machine plays the remote host, on a port the system picks, so any
    // attempt to load the picture would show up as a connection.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray address = "http://127.0.0.1:" + QByteArray::number(server.serverPort()) + "/pixel.png";
    const MailMessage message = parsed(mail("Tracked",
        textPart("text/html",
            "<html><head></head><body><p>Newsletter text</p><img src=\"" + address + "\"></body></html>")));
    const MailPdf pdf = mailToPdf(message);
    EXPECT_EQ(pdf.source, MailPdfSource::Body);
    EXPECT_TRUE(words(pdf.pdf).contains(QLatin1String("Newsletter text")));
    // Delivers events still waiting, so that a connection begun during printing would be noticed
    // by the checks. The zero timeout then asks the socket once without waiting.
    QCoreApplication::processEvents();
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_FALSE(server.waitForNewConnection(0));
}
