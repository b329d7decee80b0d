// The PDF that stands for a mail message in the library. Outside the alternative mode the first
// attachment is the document when it is a PDF; in the alternative mode the HTML body is. When that
// finds nothing, the first PDF attachment is taken, else the images are recognised into a PDF,
// else the body (HTML, or the plain text) is printed, so that no mail imports as nothing.
//
// Threads: any thread; rendering a body and recognising images block the caller (see
// html_to_pdf.h and ocr_pdf_conversion.h).
#pragma once

#include "import/mail_message.h"

#include <QByteArray>
#include <QString>

/// Which part of the mail the PDF came from.
enum class MailPdfSource { None, PdfAttachment, Images, Body };

struct MailPdf {
    MailPdfSource source = MailPdfSource::None;
    QByteArray pdf; ///< empty on failure
    QString title; ///< the attachment's name for a PDF attachment that has one, else the subject
    bool ocr = false; ///< the PDF's text was recognised from images
    QString error; ///< set when no PDF came out
};

/// The HTML body with the page style put into its head.
QString styledMailBody(const QString& html);

/// The PDF of `mail`, chosen as described above.
MailPdf mailToPdf(const MailMessage& mail, bool altMode = false);
