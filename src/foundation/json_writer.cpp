// The writers behind JsonValue::toJson: compact or pretty, insertion or sorted key order.
#include "foundation/json_value.h"

#include <algorithm>

namespace {

// UTF-16 code unit order differs from scalar (UTF-8 byte) order only where a surrogate meets a unit
// above them; moving the surrogates past U+FFFF makes the unit order the scalar order, with no UTF-8
// text made per comparison.
char16_t scalarOrderUnit(char16_t unit)
{
    if (unit >= 0xE000)
        return char16_t(unit - 0x800);
    if (unit >= 0xD800)
        return char16_t(unit + 0x2000);
    return unit;
}

bool keyLess(const JsonObject::Member* a, const JsonObject::Member* b)
{
    const QString& x = a->first;
    const QString& y = b->first;
    const qsizetype common = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t u = x.at(i).unicode();
        const char16_t v = y.at(i).unicode();
        if (u != v)
            return scalarOrderUnit(u) < scalarOrderUnit(v);
    }
    return x.size() < y.size();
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
        appendJsonQuoted(out, value.toString(), escapeSlashes);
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
            appendJsonQuoted(out, member->first, escapeSlashes);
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

void appendJsonQuoted(QByteArray& out, QStringView text, bool escapeSlashes)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const QChar* units = text.data();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const char16_t unit = units[i].unicode();
        if (unit >= 0x80) {
            // A run of non-ASCII units is converted at once; it ends at an ASCII unit, so a
            // surrogate pair is never split.
            qsizetype end = i + 1;
            while (end < size && units[end].unicode() >= 0x80)
                ++end;
            out += text.sliced(i, end - i).toUtf8();
            i = end;
            continue;
        }
        ++i;
        const char c = char(unit);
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
            if (uchar(c) < 0x20) {
                out += "\\u00";
                out += hex[uchar(c) >> 4];
                out += hex[uchar(c) & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

QByteArray jsonQuoteUtf8(QStringView text, bool escapeSlashes)
{
    QByteArray out;
    appendJsonQuoted(out, text, escapeSlashes);
    return out;
}
