// The writers behind JsonValue::toJson: compact or pretty, insertion or sorted key order.
#include "foundation/json_value.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

/// Appends text known to be ASCII (a number's literal).
void appendAscii(QByteArray& out, QStringView text)
{
    // Literals of up to 64 characters stay on the stack. Each unit is cut to one byte, which keeps
    // the text intact only because JSON numbers are pure ASCII.
    QVarLengthArray<char, 64> bytes(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = char(text[i].unicode());
    out.append(bytes.constData(), bytes.size());
}

// UTF-16 code unit order differs from scalar (UTF-8 byte) order only where a surrogate meets a unit
// above them; moving the surrogates past U+FFFF makes the unit order the scalar order, with no UTF-8
// text made per comparison.
char16_t scalarOrderUnit(char16_t unit)
{
    // The two shifts swap the ranges without overlap: 0xE000–0xFFFF moves to 0xD800–0xF7FF and the
    // surrogates move to 0xF800–0xFFFF. So U+FF21 becomes 0xF721 and sorts before the lead
    // surrogate 0xD83D, which becomes 0xF83D.
    if (unit >= 0xE000)
        return char16_t(unit - 0x800);
    if (unit >= 0xD800)
        return char16_t(unit + 0x2000);
    return unit;
}

// The first differing unit decides; if there is none, the shorter key goes first, so "ab" comes
// before "abc". Keys of one object are unique, so no two compare equal and the unstable std::sort
// still gives one fixed order.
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

// Appends one value and calls itself for the children. `indent` is the level of the line on which
// the value starts: children go one level deeper, and the closing bracket returns to `indent`. No
// line break follows the value, so the caller decides what comes next.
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
        appendJsonQuoted(out, value.toString(), escapeSlashes);
        break;
    case JsonValue::Type::Array: {
        const JsonArray& array = value.toArray();
        // Empty containers stay on one line in pretty output too; without this exit they would get
        // line breaks between their brackets.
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
        // Sorting pointers leaves the object untouched and copies no keys or values. The pointers
        // hold because the object is const here and outlives the loop.
        QVarLengthArray<const JsonObject::Member*, 16> members;
        members.reserve(object.size());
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

// Grows `out` to the worst case, writes through a raw pointer, then trims. For "a/b" with escaped
// slashes it makes room for 3 * 6 + 2 = 20 bytes, writes 6 including the quotation marks, and cuts
// off the other 14. What `out` held before stays in front.
void appendJsonQuoted(QByteArray& out, QStringView text, bool escapeSlashes)
{
    static const char hex[] = "0123456789abcdef";
    // Written through a pointer into room made once (at most six bytes a unit, "\u00XX"); appending
    // byte by byte costs more than the text itself.
    const qsizetype start = out.size();
    const qsizetype most = start + text.size() * 6 + 2;
    // At least doubling the capacity keeps many small appends to one buffer from reallocating each
    // time.
    if (out.capacity() < most)
        out.reserve(std::max(most, out.capacity() * 2));
    out.resize(most);
    char* to = out.data() + start;
    *to++ = '"';
    const QChar* units = text.data();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const char16_t unit = units[i].unicode();
        if (unit >= 0x80) {
            if (QChar::isSurrogate(unit)) {
                // A run of non-ASCII units with a surrogate goes through Qt's conversion, so pairs and
                // lone halves come out as they always did; the run ends at an ASCII unit.
                qsizetype end = i + 1;
                while (end < size && units[end].unicode() >= 0x80)
                    ++end;
                const QByteArray utf8 = text.sliced(i, end - i).toUtf8();
                const qsizetype used = to - out.data();
                // Counts what is written, the converted run, the worst case for the units still to
                // come and the closing quotation mark. The position is kept as an offset because a
                // resize may move the buffer and leave `to` dangling.
                const qsizetype room = used + utf8.size() + (size - end) * 6 + 1;
                if (out.size() < room)
                    out.resize(room);
                to = out.data() + used;
                to = std::copy(utf8.cbegin(), utf8.cend(), to);
                i = end;
                continue;
            }
            // Encodes UTF-8 by hand: U+00E9 takes two bytes, C3 A9, and U+20AC takes three, E2 82
            // AC. Surrogates never get here, so no four-byte form is needed.
            if (unit < 0x800) {
                *to++ = char(0xC0 | (unit >> 6));
            } else {
                *to++ = char(0xE0 | (unit >> 12));
                *to++ = char(0x80 | ((unit >> 6) & 0x3F));
            }
            *to++ = char(0x80 | (unit & 0x3F));
            ++i;
            continue;
        }
        ++i;
        const char c = char(unit);
        const auto put = [&to](const char* escaped) {
            while (*escaped)
                *to++ = *escaped++;
        };
        switch (c) {
        case '"':
            put("\\\"");
            break;
        case '\\':
            put("\\\\");
            break;
        case '/':
            put(escapeSlashes ? "\\/" : "/");
            break;
        case '\b':
            put("\\b");
            break;
        case '\f':
            put("\\f");
            break;
        case '\n':
            put("\\n");
            break;
        case '\r':
            put("\\r");
            break;
        case '\t':
            put("\\t");
            break;
        default:
            if (uchar(c) < 0x20) {
                put("\\u00");
                *to++ = hex[uchar(c) >> 4];
                *to++ = hex[uchar(c) & 0xF];
            } else {
                *to++ = c;
            }
        }
    }
    *to++ = '"';
    // Drops the unused part of the worst-case room; without it, leftover bytes would follow the
    // closing quotation mark.
    out.resize(to - out.data());
}

QByteArray jsonQuoteUtf8(QStringView text, bool escapeSlashes)
{
    QByteArray out;
    appendJsonQuoted(out, text, escapeSlashes);
    return out;
}
