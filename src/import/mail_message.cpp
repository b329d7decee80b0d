/*
 * Turns the raw bytes of a mail into a MailMessage. parseMailMessage bounds the size, takes off
 * the emlx wrapper when asked and has GMime parse the rest; Walk then descends the MIME tree and
 * sorts its leaves into bodies and attachments. What GMime allocates for the caller is held by
 * GPtr or GText, while pointers borrowed from the message are used only before it is released.
 */
#include "import/mail_message.h"

#include "foundation/log.h"

#include <QFileInfo>

#include <gmime/gmime.h>

#include <memory>
#include <mutex>

namespace {

struct GObjectUnref {
    void operator()(void* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};
using GText = std::unique_ptr<char, GFree>;

// Takes ownership of the text and frees it once it is copied, so only strings GMime allocates for
// the caller may come here; a borrowed one, such as the subject, would be freed twice. Null gives
// an empty string.
QString fromGString(char* text) { return QString::fromUtf8(GText(text).get()); }

// A name for display: no folders, no control characters, never a path.
QString plainFileName(const char* name)
{
    // QFileInfo splits at forward slashes, so backslashes are turned first: "C:\docs\a.pdf"
    // becomes "a.pdf". A missing name, or one ending in a slash, gives an empty string.
    QString plain
        = QFileInfo(QString::fromUtf8(name ? name : "").replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    plain.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return plain.trimmed();
}

QByteArray decodedContent(GMimePart* part)
{
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return {};
    GPtr<GMimeStream> out(g_mime_stream_mem_new());
    if (g_mime_data_wrapper_write_to_stream(content, out.get()) < 0)
        return {};
    // The array belongs to the stream, so its bytes are copied before `out` releases both.
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

struct Walk {
    MailMessage& mail;
    int parts = 0;
    qsizetype bytes = 0;

    void visit(GMimeObject* object, int depth)
    {
        // The counters are shared by the whole recursion, and multiparts count too: a multipart
        // with two leaves uses three parts. The root has depth 0, so depth 16 is still read and 17
        // is not.
        if (!object || depth > kMailMaxDepth || ++parts > kMailMaxParts)
            return;
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            const int count = g_mime_multipart_get_count(multipart);
            for (int i = 0; i < count && parts < kMailMaxParts; ++i)
                visit(g_mime_multipart_get_part(multipart, i), depth + 1);
            return;
        }
        // A forwarded message inside the mail is not walked: its parts belong to another mail.
        if (!GMIME_IS_PART(object))
            return;
        GMimePart* part = GMIME_PART(object);
        GMimeContentType* type = g_mime_object_get_content_type(object);
        const QString mimeType
            = type ? fromGString(g_mime_content_type_get_mime_type(type)).toLower() : QStringLiteral("text/plain");
        const bool attachment = g_mime_part_is_attachment(part);
        if (!attachment && GMIME_IS_TEXT_PART(object)
            && (mimeType == QLatin1String("text/html") || mimeType == QLatin1String("text/plain"))) {
            QString& body = mimeType == QLatin1String("text/html") ? mail.bodyHtml : mail.bodyText;
            // The first non-empty text of each kind wins; a later one is neither appended nor kept
            // as an attachment.
            if (body.isEmpty())
                body = fromGString(g_mime_text_part_get_text(GMIME_TEXT_PART(object)));
            bytes += body.size();
            return;
        }
        QByteArray data = decodedContent(part);
        // A part over the budget is skipped without ending the walk: with 60 MiB counted, a 5 MiB
        // part is left out, yet a 3 MiB part after it is still taken.
        if (data.isEmpty() || bytes + data.size() > kMailMaxBytes)
            return;
        bytes += data.size();
        const bool inBody = !attachment && g_mime_object_get_content_id(object) != nullptr;
        mail.attachments.append({ plainFileName(g_mime_part_get_filename(part)), mimeType, std::move(data), inBody });
    }
};

} // namespace

std::optional<QByteArray> unwrapEmlx(const QByteArray& data)
{
    const qsizetype newline = data.indexOf('\n');
    if (newline <= 0 || newline > 20)
        return std::nullopt;
    bool ok = false;
    const qlonglong count = data.left(newline).trimmed().toLongLong(&ok);
    // The bytes after the newline must cover the count. In "5\nhelloxyz" the newline is at 1 and
    // 10 - 1 - 1 = 8 bytes follow, so "hello" is returned and "xyz" dropped.
    if (!ok || count <= 0 || count > data.size() - newline - 1)
        return std::nullopt;
    return data.mid(newline + 1, qsizetype(count));
}

std::optional<MailMessage> parseMailMessage(const QByteArray& data, bool emlx)
{
    if (data.isEmpty()) {
        log().error(QStringLiteral("Email without data"));
        return std::nullopt;
    }
    if (data.size() > kMailMaxBytes) {
        log().error(QStringLiteral("Email of %1 bytes is too large").arg(data.size()));
        return std::nullopt;
    }
    QByteArray bytes = data;
    if (emlx) {
        std::optional<QByteArray> message = unwrapEmlx(data);
        if (!message) {
            log().error(QStringLiteral("No email instance: the wrapper does not read"));
            return std::nullopt;
        }
        bytes = *message;
    }
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });

    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message) {
        log().error(QStringLiteral("No email instance"));
        return std::nullopt;
    }
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message.get()));
    if (!headers || g_mime_header_list_get_count(headers) == 0) {
        log().error(QStringLiteral("No email instance"));
        return std::nullopt;
    }

    MailMessage mail;
    mail.subject = QString::fromUtf8(g_mime_message_get_subject(message.get()));
    if (InternetAddressList* from = g_mime_message_get_from(message.get()))
        mail.from = fromGString(internet_address_list_to_string(from, nullptr, FALSE));
    // Only the instant is kept, not the sender's offset: 10:00 +0200 is stored as 08:00 UTC.
    if (GDateTime* date = g_mime_message_get_date(message.get()))
        mail.date = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date), Qt::UTC);
    Walk { mail }.visit(g_mime_message_get_mime_part(message.get()), 0);
    return mail;
}
