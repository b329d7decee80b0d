/*
 * Chooses one source for a mail's PDF and never merges several. mailToPdf tries the sources in
 * order and returns at the first that applies, with the helpers filling in the MailPdf. Images
 * that do not convert let the search go on to the body, while a body that fails to print ends it
 * with an error.
 */
#include "import/mail_to_pdf.h"

#include "foundation/log.h"
#include "import/html_to_pdf.h"
#include "import/ocr_pdf_conversion.h"
#include "zimkit/zim.h"

namespace {

bool isPdf(const MailAttachment& attachment)
{
    // Either sign is enough, so a PDF sent as application/octet-stream is still found by its first
    // bytes.
    return attachment.mimeType == QLatin1String("application/pdf") || attachment.data.startsWith("%PDF-");
}

// The pointer leads into `mail.attachments` and holds only while that list is unchanged.
const MailAttachment* firstPdf(const MailMessage& mail)
{
    for (const MailAttachment& attachment : mail.attachments)
        if (isPdf(attachment))
            return &attachment;
    return nullptr;
}

MailPdf fromPdfAttachment(const MailMessage& mail, const MailAttachment& attachment)
{
    log().info(QStringLiteral("Email handle attachment of %1 bytes").arg(attachment.data.size()));
    MailPdf result { MailPdfSource::PdfAttachment, attachment.data, attachment.fileName, false, {} };
    if (result.title.isEmpty())
        result.title = mail.subject;
    return result;
}

MailPdf fromBody(const MailMessage& mail)
{
    QString html = mail.bodyHtml;
    if (html.isEmpty()) {
        // Plain text keeps its lines; as escaped text it can carry no markup of the sender's.
        html = QStringLiteral("<html><head></head><body><pre style=\"white-space: pre-wrap\">%1</pre></body></html>")
                   .arg(mail.bodyText.toHtmlEscaped());
    }
    log().info(QStringLiteral("Email handle html of %1 characters").arg(html.size()));
    const QByteArray pdf = htmlToPdf(styledMailBody(html), HtmlToPdfContent::MailBody);
    if (pdf.isEmpty())
        return { MailPdfSource::Body, {}, mail.subject, false, QStringLiteral("HTML to PDF conversion did fail") };
    return { MailPdfSource::Body, pdf, mail.subject, false, {} };
}

// The first attached image that decodes is recognised; images of the body (logos) are part of the
// body, not documents.
std::optional<MailPdf> fromImages(const MailMessage& mail)
{
    for (const MailAttachment& attachment : mail.attachments) {
        if (attachment.inBody || !attachment.mimeType.startsWith(QLatin1String("image/")))
            continue;
        const std::optional<QString> uti = Zim::utiForMIME(attachment.mimeType);
        if (!uti)
            continue;
        log().info(QStringLiteral("Email handle image of %1 bytes").arg(attachment.data.size()));
        // An image that gives no PDF is passed over for the next one; the first success ends the
        // loop, so one image makes the document.
        if (std::optional<QByteArray> pdf = convertToOCRPDF(attachment.data, *uti); pdf && !pdf->isEmpty())
            return MailPdf { MailPdfSource::Images, *pdf, mail.subject, true, {} };
    }
    return std::nullopt;
}

} // namespace

QString styledMailBody(const QString& html)
{
    // Only the bare lower-case tag is matched; HTML without it comes back unchanged. The style
    // goes first in the head, so equally specific rules of the mail's own that follow override it.
    QString styled = html;
    return styled.replace(QStringLiteral("<head>"),
        QStringLiteral(
            "<head><style>\nbody {margin: 2em; font-family: Helvetica, Arial, sans-serif, sans;}\n</style>"));
}

MailPdf mailToPdf(const MailMessage& mail, bool altMode)
{
    if (!altMode && !mail.attachments.isEmpty() && isPdf(mail.attachments.first()))
        return fromPdfAttachment(mail, mail.attachments.first());
    // For a mail with an image, then a PDF, and an HTML body, the alternative mode ends here with
    // the HTML, while the normal mode goes on and takes the PDF below.
    if (altMode && !mail.bodyHtml.isEmpty())
        return fromBody(mail);
    if (const MailAttachment* pdf = firstPdf(mail))
        return fromPdfAttachment(mail, *pdf);
    if (std::optional<MailPdf> images = fromImages(mail))
        return *images;
    // Plain text of white space alone counts as no body.
    if (!mail.bodyHtml.isEmpty() || !mail.bodyText.trimmed().isEmpty())
        return fromBody(mail);
    return { MailPdfSource::None, {}, mail.subject, false,
        QStringLiteral("Email has not been handled due to internal error. Please contact support for help.") };
}
