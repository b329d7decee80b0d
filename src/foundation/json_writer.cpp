// The writers behind JsonValue::toJson: compact or pretty, insertion or sorted key order.
#include "foundation/json_value.h"

#include <algorithm>

namespace {

/// Appends the text as a quoted JSON string (see jsonQuoteUtf8).
void appendQuoted(QByteArray& out, QStringView text, bool escapeSlashes)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    const char* run = utf8.constData(); // the bytes since the last escape, appended at once
    const char* end = run + utf8.size();
    for (const char* p = run; p != end; ++p) {
        const unsigned char c = uchar(*p);
        const char* escape = nullptr; // none: a control character written as \u00XX
        switch (c) {
        case '"':
            escape = "\\\"";
            break;
        case '\\':
            escape = "\\\\";
            break;
        case '/':
            if (!escapeSlashes)
                continue;
            escape = "\\/";
            break;
        case '\b':
            escape = "\\b";
            break;
        case '\f':
            escape = "\\f";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\r':
            escape = "\\r";
            break;
        case '\t':
            escape = "\\t";
            break;
        default:
            if (c >= 0x20)
                continue;
        }
        out.append(run, p - run);
        if (escape) {
            out += escape;
        } else {
            const char code[] = { '\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF] };
            out.append(code, sizeof code);
        }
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
        out += value.numberLiteral().toLatin1();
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
        std::vector<const JsonObject::Member*> members;
        members.reserve(size_t(object.size()));
        for (const auto& member : object)
            members.push_back(&member);
        if (options & JsonWriteSortedKeys) {
            // UTF-16 code unit order differs from scalar order only around surrogates; compare by
            // UTF-8 to be exact, each key converted once.
            std::vector<std::pair<QByteArray, const JsonObject::Member*>> keyed;
            keyed.reserve(members.size());
            for (const JsonObject::Member* member : members)
                keyed.emplace_back(member->first.toUtf8(), member);
            std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (size_t i = 0; i < keyed.size(); ++i)
                members[i] = keyed[i].second;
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
