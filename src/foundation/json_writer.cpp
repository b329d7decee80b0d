// The writers behind JsonValue::toJson: compact or pretty, insertion or sorted key order.
#include "foundation/json_value.h"

#include <algorithm>

namespace {

bool keyLess(const JsonObject::Member* a, const JsonObject::Member* b)
{
    // UTF-16 code unit order differs from scalar order only around surrogates; compare by UTF-8 to be exact.
    return a->first.toUtf8() < b->first.toUtf8();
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
        out += value.numberLiteral().toLatin1();
        break;
    case JsonValue::Type::String:
        out += jsonQuoteUtf8(value.toString(), escapeSlashes);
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
        std::vector<const JsonObject::Member*> members;
        members.reserve(size_t(object.size()));
        for (const auto& member : object)
            members.push_back(&member);
        if (options & JsonWriteSortedKeys)
            std::sort(members.begin(), members.end(), keyLess);
        out += '{';
        bool first = true;
        for (const JsonObject::Member* member : members) {
            if (!first)
                out += ',';
            first = false;
            if (pretty)
                newline(indent + 1);
            out += jsonQuoteUtf8(member->first, escapeSlashes);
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
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char ch : utf8) {
        const unsigned char c = uchar(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += escapeSlashes ? "\\/" : "/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}
