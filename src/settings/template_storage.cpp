/*
 * Turns a template, a single token or a text into a keyed archive written as Base64, and reads
 * such a text back. Writing runs from qvQuorvelDataSerialize through zrArchiveData, which reserves
 * and fills the archive's objects, to Base64 without fill. Reading goes the other way: the text is
 * measured, brought to one alphabet and decoded strictly, then zrUnarchive opens the bytes and a
 * Reader walks them from the root, accepting objects by class name from a fixed set. The
 * byte-level functions hand failures back through an error string; the text-level ones log it and
 * answer none or the empty text.
 */
#include "settings/template_storage.h"

#include "foundation/log.h"
#include "settings/keyed_archive.h"

#include <QHash>
#include <QSet>

namespace {

// Nesting allowed while reading: root, template, token, text; a little room for texts archived as
// class instances.
constexpr int kMaxDepth = 8;

// Recorded with a written template: the class first, then its base, the same order
// ZRToken::classChain() uses.
const QStringList kArrayChain { QStringLiteral("NSArray"), QStringLiteral("NSObject") };

bool isArrayClass(const QString& name)
{
    return name == QLatin1String("NSArray") || name == QLatin1String("NSMutableArray");
}

bool isTextClass(const QString& name)
{
    return name == QLatin1String("NSString") || name == QLatin1String("NSMutableString");
}

// Reserves the token's slot first and fills it once the member texts have uids of their own. An
// absent option is left out rather than written as an empty text, so it reads back as none.
// Nothing remembers tokens already written: one that stands twice in a template becomes two
// objects, and two separate tokens when read back.
quint64 encodeToken(ZRKeyedArchiver& archiver, const ZRToken& token)
{
    const quint64 uid = archiver.reserveObject();
    std::vector<std::pair<QString, plist_t>> members;
    members.emplace_back(QStringLiteral("title"), ZRKeyedArchiver::uidNode(archiver.encodeText(token.title())));
    members.emplace_back(QStringLiteral("key"), ZRKeyedArchiver::uidNode(archiver.encodeText(token.key())));
    if (token.option())
        members.emplace_back(QStringLiteral("option"), ZRKeyedArchiver::uidNode(archiver.encodeText(*token.option())));
    archiver.setObject(uid, std::move(members), token.classChain());
    return uid;
}

// Walks one opened archive, which it only refers to, so the archive must outlive it. After a
// failed read, `error` holds the reason.
class Reader {
public:
    explicit Reader(const ZRKeyedUnarchiver& archive)
        : m_archive(archive)
    {
    }

    QString error;

    // Chooses the reading path by the root's node type and class name. A failed reader has already
    // set `error`, so each branch just passes the failure on.
    std::optional<ZRArchivedObject> root()
    {
        const quint64 uid = m_archive.rootUid();
        if (m_archive.isNull(uid)) {
            error = QStringLiteral("The archive's root object is null.");
            return std::nullopt;
        }
        plist_t node = m_archive.object(uid);
        if (plist_get_node_type(node) == PLIST_STRING)
            return ZRArchivedObject(zrPlistText(node));
        const std::optional<QString> name = m_archive.className(node, &error);
        if (!name)
            return std::nullopt;
        if (isArrayClass(*name)) {
            // The root array is not entered in m_open: arrays are refused both as template
            // elements and as token members, so no accepted path leads back to it. It counts as
            // level 1 and its elements as level 2.
            std::optional<ZRTemplate> elements = readArray(node, 1);
            if (!elements)
                return std::nullopt;
            return ZRArchivedObject(std::move(*elements));
        }
        if (isTextClass(*name)) {
            std::optional<QString> text = readText(uid, 1);
            if (!text)
                return std::nullopt;
            return ZRArchivedObject(std::move(*text));
        }
        if (ZRToken::kindForClassName(*name)) {
            ZRTokenPtr token = readToken(uid, 1);
            if (!token)
                return std::nullopt;
            return ZRArchivedObject(std::move(token));
        }
        error = refused(*name);
        return std::nullopt;
    }

private:
    // The class name comes from the data being read, so at most its first 80 characters go into
    // the message.
    static QString refused(const QString& name)
    {
        return QStringLiteral("The archive holds an object of the class \"%1\", which is not allowed here "
                              "(allowed: arrays, texts and template tokens).")
            .arg(name.left(80));
    }

    // Opens an object for reading, and must succeed before its node is used. Each success has to
    // be paired with m_open.remove(uid) when the object is left; a failure leaves m_open as it
    // was.
    bool enter(quint64 uid, int depth)
    {
        if (depth > kMaxDepth) {
            error = QStringLiteral("The archive nests deeper than %1 levels.").arg(kMaxDepth);
            return false;
        }
        // m_open holds just the objects on the current path, so two tokens may share one text,
        // while a text whose "NS.string" leads back to itself is stopped here.
        if (m_open.contains(uid)) {
            error = QStringLiteral("The archive holds an object that contains itself.");
            return false;
        }
        if (!m_archive.object(uid)) {
            error = QStringLiteral("The archive refers to an object that is not in it.");
            return false;
        }
        m_open.insert(uid);
        return true;
    }

    // Reads all elements or none: one bad element fails the whole template, so a caller never gets
    // a shortened one.
    std::optional<ZRTemplate> readArray(plist_t node, int depth)
    {
        plist_t items = plist_dict_get_item(node, "NS.objects");
        if (!items || plist_get_node_type(items) != PLIST_ARRAY) {
            error = QStringLiteral("An archived array has no \"NS.objects\".");
            return std::nullopt;
        }
        ZRTemplate elements;
        const uint32_t count = plist_array_get_size(items);
        for (uint32_t i = 0; i < count; ++i) {
            const std::optional<quint64> uid = ZRKeyedUnarchiver::uidValue(plist_array_get_item(items, i));
            if (!uid) {
                error = QStringLiteral("An archived array holds something that is not a reference.");
                return std::nullopt;
            }
            if (m_archive.isNull(*uid)) {
                error = QStringLiteral("An archived array holds a null element.");
                return std::nullopt;
            }
            plist_t element = m_archive.object(*uid);
            if (!element) {
                error = QStringLiteral("The archive refers to an object that is not in it.");
                return std::nullopt;
            }
            // A plain string refers to nothing further, so it needs neither the depth check nor
            // the loop check of readText.
            if (plist_get_node_type(element) == PLIST_STRING) {
                elements.append(zrPlistText(element));
                continue;
            }
            const std::optional<QString> name = m_archive.className(element, &error);
            if (!name)
                return std::nullopt;
            if (isTextClass(*name)) {
                std::optional<QString> text = readText(*uid, depth + 1);
                if (!text)
                    return std::nullopt;
                elements.append(std::move(*text));
            } else if (ZRToken::kindForClassName(*name)) {
                ZRTokenPtr token = readToken(*uid, depth + 1);
                if (!token)
                    return std::nullopt;
                elements.append(std::move(token));
            } else if (isArrayClass(*name)) {
                error
                    = QStringLiteral("A template holds an array inside it; its elements may only be texts and tokens.");
                return std::nullopt;
            } else {
                error = refused(*name);
                return std::nullopt;
            }
        }
        return elements;
    }

    // A text at `uid`: a plain string, or an NSString/NSMutableString instance with "NS.string".
    // Answers an empty optional with `error` set on failure; "$null" must be handled by the caller.
    std::optional<QString> readText(quint64 uid, int depth)
    {
        // The body runs between enter and remove, so its early returns cannot leave the uid marked
        // as open.
        if (!enter(uid, depth))
            return std::nullopt;
        std::optional<QString> text = readTextBody(uid, depth);
        m_open.remove(uid);
        return text;
    }

    std::optional<QString> readTextBody(quint64 uid, int depth)
    {
        plist_t node = m_archive.object(uid);
        if (plist_get_node_type(node) == PLIST_STRING)
            return zrPlistText(node);
        const std::optional<QString> name = m_archive.className(node, &error);
        if (!name)
            return std::nullopt;
        if (!isTextClass(*name)) {
            // Tells a known class in the wrong place, such as a token used as a title, from a
            // class that is not accepted anywhere.
            error = ZRToken::kindForClassName(*name) || isArrayClass(*name)
                ? QStringLiteral("An archived token holds a \"%1\" where a text belongs.").arg(*name)
                : refused(*name);
            return std::nullopt;
        }
        plist_t string = plist_dict_get_item(node, "NS.string");
        if (string && plist_get_node_type(string) == PLIST_STRING)
            return zrPlistText(string);
        // "NS.string" may also be a reference to another text. Following it through readText
        // counts a level and detects loops; a token member starting at level 3 can thus be wrapped
        // five more times before level 9 is refused.
        const std::optional<quint64> inner = ZRKeyedUnarchiver::uidValue(string);
        if (inner && !m_archive.isNull(*inner))
            return readText(*inner, depth + 1);
        error = QStringLiteral("An archived text has no \"NS.string\".");
        return std::nullopt;
    }

    // A token member: none when absent or "$null"; fails (error set) for anything but a text.
    bool readMember(plist_t node, const char* key, int depth, std::optional<QString>* value)
    {
        *value = std::nullopt;
        // The return value tells whether reading may go on, and `value` whether there is a text;
        // an absent member is a success without a value.
        if (!plist_dict_get_item(node, key))
            return true;
        const std::optional<quint64> uid = ZRKeyedUnarchiver::memberUid(node, key, &error);
        if (!uid)
            return false;
        if (m_archive.isNull(*uid))
            return true;
        *value = readText(*uid, depth);
        return value->has_value();
    }

    // Expects the caller to have matched the object's class with kindForClassName, as root() and
    // readArray() do; the kind is dereferenced below without another check.
    ZRTokenPtr readToken(quint64 uid, int depth)
    {
        // Both places in the template then hold the same pointer, so a change to the token in one
        // shows in the other.
        if (ZRTokenPtr known = m_tokens.value(uid))
            return known; // one archived object, one token, as stored templates mean it
        if (!enter(uid, depth))
            return nullptr;
        plist_t node = m_archive.object(uid);
        ZRTokenPtr token;
        const std::optional<QString> name = m_archive.className(node, &error);
        std::optional<QString> title, key, option;
        // The chain stops at the first failure, which keeps that failure's message in `error` and
        // leaves `token` null.
        if (name && readMember(node, "title", depth + 1, &title) && readMember(node, "key", depth + 1, &key)
            && readMember(node, "option", depth + 1, &option)) {
            QString tokenKey = key.value_or(QString());
            // Old templates named the contact "sender".
            if (tokenKey == QLatin1String("sender.title"))
                tokenKey = QStringLiteral("contact.title");
            // A missing title becomes "Test" and a missing key the empty text, while a missing
            // option stays none.
            token = ZRToken::make(*ZRToken::kindForClassName(*name), title.value_or(QStringLiteral("Test")),
                std::move(tokenKey), std::move(option));
            m_tokens.insert(uid, token);
        }
        // Reached on success and failure alike, to balance enter().
        m_open.remove(uid);
        return token;
    }

    const ZRKeyedUnarchiver& m_archive;
    // The uids being read at this moment, from the outermost object inwards.
    QSet<quint64> m_open;
    // Finished tokens by uid; failed ones are not kept.
    QHash<quint64, ZRTokenPtr> m_tokens;
};

} // namespace

// An empty result is the sign of failure, and `error` must point to a string, as it is written
// without a check.
QByteArray zrArchiveData(const ZRArchivedObject& object, QString* error)
{
    ZRKeyedArchiver archiver;
    quint64 root = 0;
    if (const QString* text = std::get_if<QString>(&object)) {
        root = archiver.encodeText(*text);
    } else if (const ZRTokenPtr* token = std::get_if<ZRTokenPtr>(&object)) {
        if (!*token) {
            *error = QStringLiteral("There is no token to archive.");
            return QByteArray();
        }
        root = encodeToken(archiver, **token);
    } else {
        const ZRTemplate& elements = std::get<ZRTemplate>(object);
        // The array's slot is reserved before its elements are encoded, and filled last, when
        // their uids are known. The uids are collected in template order, which is the order
        // readArray restores.
        root = archiver.reserveObject();
        std::vector<quint64> uids;
        uids.reserve(size_t(elements.size()));
        for (const ZRTemplateElement& element : elements) {
            if (const QString* text = std::get_if<QString>(&element)) {
                uids.push_back(archiver.encodeText(*text));
            } else if (const ZRTokenPtr& token = std::get<ZRTokenPtr>(element)) {
                uids.push_back(encodeToken(archiver, *token));
            } else {
                *error = QStringLiteral("The template holds an empty token.");
                return QByteArray();
            }
        }
        std::vector<std::pair<QString, plist_t>> members;
        members.emplace_back(QStringLiteral("NS.objects"), ZRKeyedArchiver::uidArrayNode(uids));
        archiver.setObject(root, std::move(members), kArrayChain);
    }
    return archiver.finish(root);
}

// The result owns its texts and tokens, so it stays valid after the local archive is gone. `error`
// must not be null.
std::optional<ZRArchivedObject> zrUnarchive(const QByteArray& data, QString* error)
{
    ZRKeyedUnarchiver archive;
    if (!archive.open(data, error))
        return std::nullopt;
    Reader reader(archive);
    std::optional<ZRArchivedObject> object = reader.root();
    if (!object)
        *error = reader.error;
    return object;
}

QString qvQuorvelDataSerialize(const std::optional<ZRArchivedObject>& object)
{
    if (!object)
        return QString();
    QString error;
    const QByteArray data = zrArchiveData(*object, &error);
    if (data.isEmpty()) {
        log().warn(QStringLiteral("Error serializing quorvel data: ") + error);
        return QString();
    }
    // The fill can be dropped because the reader works it out again from the text's length.
    QByteArray text = data.toBase64();
    text.replace('\n', QByteArray());
    text.replace('=', QByteArray());
    return QString::fromLatin1(text);
}

// ZRArchivedObject needs a shared pointer, which a plain reference cannot supply, so an equal
// token of the same kind is made for the archive.
QString qvQuorvelDataSerialize(const ZRToken& token)
{
    return qvQuorvelDataSerialize(
        ZRArchivedObject(ZRToken::make(token.kind(), token.title(), token.key(), token.option())));
}

std::optional<ZRArchivedObject> qvQuorvelDataUnserialize(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // Base64 of the largest archive accepted, with room for fill; anything longer cannot decode to one.
    if (text->size() > ZRKeyedUnarchiver::maxArchiveBytes / 3 * 4 + 8) {
        // The division rounds down and the 8 extra characters make up for it: a limit of 10 bytes
        // would allow 10 / 3 * 4 + 8 = 20 characters, where 10 bytes need 16 with fill.
        log().warn(QStringLiteral("Error unserializing quorvel data: The archive is larger than %1 bytes.")
                       .arg(ZRKeyedUnarchiver::maxArchiveBytes));
        return std::nullopt;
    }
    // The URL-safe alphabet differs from the standard one in just these two characters, so after
    // the swap one decoder serves both.
    QByteArray base64 = text->toLatin1();
    base64.replace('-', '+');
    base64.replace('_', '/');
    // Ten bytes are stored as 14 characters; 14 % 4 is 2, so two "=" bring them back to 16. A
    // remainder of 1 cannot come from whole bytes, and the three "=" it gets make the strict
    // decoding fail.
    if (const qsizetype rest = base64.size() % 4)
        base64.append(QByteArray(4 - rest, '='));
    // Without the abort option, Qt would skip characters outside the alphabet and decode the rest.
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(base64, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QString error;
    std::optional<ZRArchivedObject> object = zrUnarchive(decoded.decoded, &error);
    if (!object)
        log().warn(QStringLiteral("Error unserializing quorvel data: ") + error);
    return object;
}

// A stored token or text decodes properly but is no template, so it gives none without a log line.
std::optional<ZRTemplate> zrTemplateFromStoredText(const std::optional<QString>& text)
{
    std::optional<ZRArchivedObject> object = qvQuorvelDataUnserialize(text);
    if (!object)
        return std::nullopt;
    if (ZRTemplate* elements = std::get_if<ZRTemplate>(&*object))
        return std::move(*elements);
    return std::nullopt;
}

std::optional<ZRTemplate> QvTemplateTokenTransformer::transformedValue(const std::optional<QString>& storedText)
{
    return zrTemplateFromStoredText(storedText);
}

// No template gives the empty text, which reads back as none. An empty template is still archived,
// as an array without elements.
QString QvTemplateTokenTransformer::reverseTransformedValue(const std::optional<ZRTemplate>& elements)
{
    if (!elements)
        return QString();
    return qvQuorvelDataSerialize(ZRArchivedObject(*elements));
}
