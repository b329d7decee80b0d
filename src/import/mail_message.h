// A mail message read from the bytes of an .eml file (or an .emlx file, whose leading byte count
// line and trailing property list are taken off) with GMime. The mail is outside input: its size,
// its number of parts and their nesting are capped, and nothing of it is written to disk, so no
// file name it carries ever becomes a path.
//
// Threads: any thread.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

/// A part of the mail that is not its text body: an attachment, or an inline image.
struct MailAttachment {
    QString fileName; ///< as the mail names it, reduced to a plain name for display only
    QString mimeType; ///< lower case, e.g. "application/pdf"
    QByteArray data; ///< decoded from its transfer encoding
    bool inBody = false; ///< shown inside the HTML body (referenced by its content id), not attached
};

struct MailMessage {
    QString subject;
    QString from;
    QDateTime date; ///< invalid when the mail has no readable date
    QString bodyHtml; ///< the first HTML text that is not an attachment, in UTF-8
    QString bodyText; ///< the first plain text that is not an attachment
    QList<MailAttachment> attachments; ///< in the order of the mail
};

/// Largest mail read, in bytes.
constexpr qsizetype kMailMaxBytes = 64 * 1024 * 1024;
/// Most parts walked; parts beyond are ignored.
constexpr int kMailMaxParts = 256;
/// Deepest nesting of multiparts walked.
constexpr int kMailMaxDepth = 16;

/// The message of an .emlx file: the bytes its first line counts. None when the first line is not
/// a byte count or counts more bytes than follow.
std::optional<QByteArray> unwrapEmlx(const QByteArray& data);

/// The mail in `data` (an .eml, or an .emlx when `emlx` is set). None when the data is empty or
/// larger than kMailMaxBytes, when the wrapper does not read, or when no message with headers
/// results.
std::optional<MailMessage> parseMailMessage(const QByteArray& data, bool emlx = false);
