// The writers behind JsonValue::toJson: compact or pretty, insertion or sorted key order.
#include "foundation/json_value.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

/// Appends text known to be ASCII (a number's literal).
void appendAscii(QByteArray& out, QStringView text)
{
    QVarLengthArray<char, 64> bytes(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = char(text[i].unicode());
    out.append(bytes.constData(), bytes.size());
}

/// The escape of an ASCII character in a JSON string: none for one written as it is, an empty
/// text for a control character written as \u00XX.
const char* escapeOf(unsigned char c, bool escapeSlashes)
{
    switch (c) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '/':
        return escapeSlashes ? "\\/" : nullptr;
    case '\b':
        return "\\b";
    case '\f':
        return "\\f";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        return c < 0x20 ? "" : nullptr;
    }
}

void appendEscape(QByteArray& out, unsigned char c, const char* escape)
{
    static const char hex[] = "0123456789abcdef";
    if (*escape) {
        out += escape;
    } else {
        const char code[] = { '\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF] };
        out.append(code, sizeof code);
    }
}

/// Appends the text as a quoted JSON string (see jsonQuoteUtf8).
void appendQuoted(QByteArray& out, QStringView text, bool escapeSlashes)
{
    // Most texts are ASCII: written without a UTF-8 copy of their own.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        QVarLengthArray<char, 256> bytes;
        bytes.append('"');
        for (const QChar c : text) {
            const auto byte = static_cast<unsigned char>(c.unicode());
            if (const char* escape = escapeOf(byte, escapeSlashes)) {
                out.append(bytes.constData(), bytes.size());
                bytes.clear();
                appendEscape(out, byte, escape);
            } else {
                bytes.append(char(byte));
            }
        }
        bytes.append('"');
        out.append(bytes.constData(), bytes.size());
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    const char* run = utf8.constData(); // the bytes since the last escape, appended at once
    const char* end = run + utf8.size();
    for (const char* p = run; p != end; ++p) {
        const unsigned char c = uchar(*p);
        const char* escape = escapeOf(c, escapeSlashes);
        if (!escape)
            continue;
        out.append(run, p - run);
        appendEscape(out, c, escape);
        run = p + 1;
    }
    out.append(run, end - run);
    out += '"';
}

void writeValue(QByteArray& out, const JsonValue& value, JsonWriteOptions options, int indent)
{
    const bool pretty = options & JsonWritePretty;
    const bool escapeSlashes = !(options & JsonWriteWithoutEscapingSlashes);
    auto newline = [&](int level) {
        out += '\n';
        out.append(QByteArray(level * 2, ' '));
    };
    switch (value.type()) {
    case JsonValue::Type::Null:
        out += "null";
        break;
    case JsonValue::Type::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case JsonValue::Type::Number:
        appendAscii(out, value.numberLiteral());
        break;
    case JsonValue::Type::String:
        appendQuoted(out, value.toString(), escapeSlashes);
        break;
    case JsonValue::Type::Array: {
        const JsonArray& array = value.toArray();
        if (array.empty()) {
            out += "[]";
            break;
        }
        out += '[';
        for (size_t i = 0; i < array.size(); ++i) {
            if (i > 0)
                out += ',';
            if (pretty)
                newline(indent + 1);
            writeValue(out, array[i], options, indent + 1);
        }
        if (pretty)
            newline(indent);
        out += ']';
        break;
    }
    case JsonValue::Type::Object: {
        const JsonObject& object = value.toObject();
        if (object.isEmpty()) {
            out += "{}";
            break;
        }
        QVarLengthArray<const JsonObject::Member*, 16> members;
        members.reserve(object.size());
        for (const auto& member : object)
            members.push_back(&member);
        if (options & JsonWriteSortedKeys) {
            // UTF-16 code unit order differs from scalar order only around surrogates: keys
            // without them sort as they are, others by UTF-8, each key converted once.
            const bool surrogates = std::any_of(members.begin(), members.end(), [](const JsonObject::Member* m) {
                return std::any_of(m->first.begin(), m->first.end(), [](QChar c) { return c.isSurrogate(); });
            });
            if (!surrogates) {
                std::sort(members.begin(), members.end(),
                    [](const JsonObject::Member* a, const JsonObject::Member* b) { return a->first < b->first; });
            } else {
                std::vector<std::pair<QByteArray, const JsonObject::Member*>> keyed;
                keyed.reserve(members.size());
                for (const JsonObject::Member* member : members)
                    keyed.emplace_back(member->first.toUtf8(), member);
                std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
                for (size_t i = 0; i < keyed.size(); ++i)
                    members[i] = keyed[i].second;
            }
        }
        out += '{';
        bool first = true;
        for (const JsonObject::Member* member : members) {
            if (!first)
                out += ',';
            first = false;
            if (pretty)
                newline(indent + 1);
            appendQuoted(out, member->first, escapeSlashes);
            out += pretty ? " : " : ":";
            writeValue(out, member->second, options, indent + 1);
        }
        if (pretty)
            newline(indent);
        out += '}';
        break;
    }
    }
}

} // namespace

QByteArray JsonValue::toJson(JsonWriteOptions options) const
{
    QByteArray out;
    writeValue(out, *this, options, 0);
    return out;
}

QByteArray jsonQuoteUtf8(QStringView text, bool escapeSlashes)
{
    QByteArray out;
    appendQuoted(out, text, escapeSlashes);
    return out;
}
