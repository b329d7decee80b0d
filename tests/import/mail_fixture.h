// Mail messages for the import tests, in the MIME form mail clients store and drag.
#pragma once

#include <QByteArray>

/// A mail with an HTML body and, when given, a PDF attachment of that name.
inline QByteArray mailWith(
    const QByteArray& subject, const QByteArray& html, const QByteArray& pdfName = {}, const QByteArray& pdf = {})
{
    QByteArray parts = "--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + html + "\r\n";
    if (!pdf.isEmpty()) {
        parts += "--b\r\nContent-Type: application/pdf; name=\"" + pdfName
            + "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + pdfName
            + "\"\r\n\r\n" + pdf.toBase64() + "\r\n";
    }
    return "From: Anna <anna@example.org>\r\nTo: me@example.org\r\nDate: Tue, 01 Dec 2026 10:30:00 +0100\r\n"
           "MIME-Version: 1.0\r\nSubject: "
        + subject + "\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n" + parts + "--b--\r\n";
}
