#include "foundation/json_value.h"

#include "foundation/zim_log.h"

#include <QDate>
#include <QDateTime>
#include <QStringDecoder>
#include <QTime>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const JsonValue kNull;
const JsonArray kEmptyArray;
const JsonObject kEmptyObject;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the JSON number at the start of `text` (RFC 8259 grammar), or 0 when there is none.
qsizetype scanNumber(const char* text, qsizetype size)
{
    qsizetype i = 0;
    if (i < size && text[i] == '-')
        ++i;
    if (i >= size || !isDigit(text[i]))
        return 0;
    if (text[i] == '0') {
        ++i;
    } else {
        while (i < size && isDigit(text[i]))
            ++i;
    }
    if (i < size && text[i] == '.') {
        ++i;
        if (i >= size || !isDigit(text[i]))
            return 0;
        while (i < size && isDigit(text[i]))
            ++i;
    }
    if (i < size && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < size && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (i >= size || !isDigit(text[i]))
            return 0;
        while (i < size && isDigit(text[i]))
            ++i;
    }
    return i;
}

// Length of the well-formed UTF-8 sequence at `p` (1 to 4), or 0 when it is malformed, overlong, a surrogate
// or beyond U+10FFFF.
int utf8SequenceLength(const unsigned char* p, qsizetype available)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    int length;
    char32_t min;
    char32_t code;
    if ((c & 0xE0) == 0xC0) {
        length = 2;
        min = 0x80;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        min = 0x800;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        min = 0x10000;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (available < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

class Parser {
public:
    Parser(QByteArrayView text, int maxDepth)
        : m_data(text.data())
        , m_size(text.size())
        , m_maxDepth(maxDepth)
    {
    }

    std::optional<JsonValue> run(JsonParseError* error)
    {
        if (m_size >= 3 && uchar(m_data[0]) == 0xEF && uchar(m_data[1]) == 0xBB && uchar(m_data[2]) == 0xBF)
            m_pos = 3;
        skipWhite();
        std::optional<JsonValue> value = parseValue(0);
        if (value) {
            skipWhite();
            if (m_pos < m_size) {
                fail(QStringLiteral("unexpected characters after the value"));
                value.reset();
            }
        }
        if (!value && error) {
            *error = m_error;
            error->line = 1;
            qsizetype lineStart = 0;
            for (qsizetype i = 0; i < m_error.offset && i < m_size; ++i) {
                if (m_data[i] == '\n') {
                    ++error->line;
                    lineStart = i + 1;
                }
            }
            error->column = int(m_error.offset - lineStart + 1);
        }
        return value;
    }

private:
    void fail(const QString& message)
    {
        if (m_error.message.isEmpty()) {
            m_error.offset = m_pos;
            m_error.message = message;
        }
    }

    void skipWhite()
    {
        while (m_pos < m_size) {
            const char c = m_data[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++m_pos;
        }
    }

    bool expectLiteral(const char* literal)
    {
        const qsizetype length = qsizetype(std::strlen(literal));
        if (m_size - m_pos < length || std::memcmp(m_data + m_pos, literal, size_t(length)) != 0) {
            fail(QStringLiteral("invalid literal"));
            return false;
        }
        m_pos += length;
        return true;
    }

    std::optional<JsonValue> parseValue(int depth)
    {
        if (m_pos >= m_size) {
            fail(QStringLiteral("unexpected end of text"));
            return std::nullopt;
        }
        const char c = m_data[m_pos];
        switch (c) {
        case '{':
            return parseObject(depth + 1);
        case '[':
            return parseArray(depth + 1);
        case '"': {
            std::optional<QString> text = parseString();
            if (!text)
                return std::nullopt;
            return JsonValue(std::move(*text));
        }
        case 't':
            return expectLiteral("true") ? std::optional<JsonValue>(JsonValue(true)) : std::nullopt;
        case 'f':
            return expectLiteral("false") ? std::optional<JsonValue>(JsonValue(false)) : std::nullopt;
        case 'n':
            return expectLiteral("null") ? std::optional<JsonValue>(JsonValue()) : std::nullopt;
        default:
            if (c == '-' || isDigit(c)) {
                const qsizetype length = scanNumber(m_data + m_pos, m_size - m_pos);
                if (length == 0) {
                    fail(QStringLiteral("invalid number"));
                    return std::nullopt;
                }
                auto value = JsonValue::fromNumberLiteral(QString::fromLatin1(m_data + m_pos, length));
                m_pos += length;
                return value;
            }
            fail(QStringLiteral("unexpected character"));
            return std::nullopt;
        }
    }

    std::optional<JsonValue> parseArray(int depth)
    {
        if (depth > m_maxDepth) {
            fail(QStringLiteral("nesting too deep"));
            return std::nullopt;
        }
        ++m_pos; // [
        JsonArray array;
        skipWhite();
        if (m_pos < m_size && m_data[m_pos] == ']') {
            ++m_pos;
            return JsonValue(std::move(array));
        }
        while (true) {
            skipWhite();
            std::optional<JsonValue> element = parseValue(depth);
            if (!element)
                return std::nullopt;
            array.push_back(std::move(*element));
            skipWhite();
            if (m_pos < m_size && m_data[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_pos < m_size && m_data[m_pos] == ']') {
                ++m_pos;
                return JsonValue(std::move(array));
            }
            fail(m_pos >= m_size ? QStringLiteral("unexpected end of text") : QStringLiteral("expected ',' or ']'"));
            return std::nullopt;
        }
    }

    std::optional<JsonValue> parseObject(int depth)
    {
        if (depth > m_maxDepth) {
            fail(QStringLiteral("nesting too deep"));
            return std::nullopt;
        }
        ++m_pos; // {
        JsonObject object;
        skipWhite();
        if (m_pos < m_size && m_data[m_pos] == '}') {
            ++m_pos;
            return JsonValue(std::move(object));
        }
        while (true) {
            skipWhite();
            if (m_pos >= m_size || m_data[m_pos] != '"') {
                fail(m_pos >= m_size ? QStringLiteral("unexpected end of text") : QStringLiteral("expected a key"));
                return std::nullopt;
            }
            std::optional<QString> key = parseString();
            if (!key)
                return std::nullopt;
            skipWhite();
            if (m_pos >= m_size || m_data[m_pos] != ':') {
                fail(m_pos >= m_size ? QStringLiteral("unexpected end of text") : QStringLiteral("expected ':'"));
                return std::nullopt;
            }
            ++m_pos;
            skipWhite();
            std::optional<JsonValue> value = parseValue(depth);
            if (!value)
                return std::nullopt;
            object.insert(*key, std::move(*value));
            skipWhite();
            if (m_pos < m_size && m_data[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_pos < m_size && m_data[m_pos] == '}') {
                ++m_pos;
                return JsonValue(std::move(object));
            }
            fail(m_pos >= m_size ? QStringLiteral("unexpected end of text") : QStringLiteral("expected ',' or '}'"));
            return std::nullopt;
        }
    }

    int hex4(qsizetype at) const
    {
        if (m_size - at < 4)
            return -1;
        int value = 0;
        for (qsizetype i = at; i < at + 4; ++i) {
            const char c = m_data[i];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    std::optional<QString> parseString()
    {
        ++m_pos; // opening quote
        QString out;
        qsizetype runStart = m_pos;
        auto flush = [&]() {
            if (m_pos > runStart)
                out += m_utf8(QByteArrayView(m_data + runStart, m_pos - runStart));
        };
        while (true) {
            if (m_pos >= m_size) {
                fail(QStringLiteral("unterminated string"));
                return std::nullopt;
            }
            const unsigned char c = uchar(m_data[m_pos]);
            if (c == '"') {
                flush();
                ++m_pos;
                return out;
            }
            if (c < 0x20) {
                fail(QStringLiteral("control character in string"));
                return std::nullopt;
            }
            if (c == '\\') {
                flush();
                if (!parseEscape(out))
                    return std::nullopt;
                runStart = m_pos;
                continue;
            }
            const int length
                = utf8SequenceLength(reinterpret_cast<const unsigned char*>(m_data + m_pos), m_size - m_pos);
            if (length == 0) {
                fail(QStringLiteral("invalid UTF-8"));
                return std::nullopt;
            }
            m_pos += length;
        }
    }

    bool parseEscape(QString& out)
    {
        ++m_pos; // backslash
        if (m_pos >= m_size) {
            fail(QStringLiteral("unterminated string"));
            return false;
        }
        const char c = m_data[m_pos];
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += QChar(c);
            break;
        case 'b':
            out += u'\b';
            break;
        case 'f':
            out += u'\f';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        case 'u': {
            const int unit = hex4(m_pos + 1);
            if (unit < 0) {
                fail(QStringLiteral("invalid \\u escape"));
                return false;
            }
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                fail(QStringLiteral("lone surrogate in \\u escape"));
                return false;
            }
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                const qsizetype next = m_pos + 5;
                const int low
                    = (m_size - next >= 6 && m_data[next] == '\\' && m_data[next + 1] == 'u') ? hex4(next + 2) : -1;
                if (low < 0xDC00 || low > 0xDFFF) {
                    fail(QStringLiteral("lone surrogate in \\u escape"));
                    return false;
                }
                out += QChar(char16_t(unit));
                out += QChar(char16_t(low));
                m_pos += 6;
            } else {
                out += QChar(char16_t(unit));
            }
            m_pos += 4;
            break;
        }
        default:
            fail(QStringLiteral("invalid escape"));
            return false;
        }
        ++m_pos;
        return true;
    }

    const char* m_data;
    qsizetype m_size;
    int m_maxDepth;
    qsizetype m_pos = 0;
    JsonParseError m_error;
    // Texts are converted in runs between escapes. QString::fromUtf8 would drop a byte-order mark at
    // the start of each run, but inside a text the mark is the character U+FEFF and must stay.
    QStringDecoder m_utf8 { QStringDecoder::Utf8,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom };
};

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

std::optional<JsonValue> convertVariant(const QVariant& value, bool strict);

} // namespace

// JsonObject

JsonObject::JsonObject() = default;
JsonObject::JsonObject(const JsonObject&) = default;
JsonObject::JsonObject(JsonObject&&) noexcept = default;
JsonObject& JsonObject::operator=(const JsonObject&) = default;
JsonObject& JsonObject::operator=(JsonObject&&) noexcept = default;
JsonObject::~JsonObject() = default;

JsonObject::JsonObject(std::initializer_list<Member> members)
{
    for (const Member& member : members)
        insert(member.first, member.second);
}

qsizetype JsonObject::size() const { return qsizetype(m_members.size()); }

bool JsonObject::isEmpty() const { return m_members.empty(); }

bool JsonObject::contains(const QString& key) const { return m_index.contains(key); }

const JsonValue* JsonObject::find(const QString& key) const
{
    const auto it = m_index.constFind(key);
    return it == m_index.constEnd() ? nullptr : &m_members[size_t(*it)].second;
}

JsonValue* JsonObject::find(const QString& key)
{
    const auto it = m_index.constFind(key);
    return it == m_index.constEnd() ? nullptr : &m_members[size_t(*it)].second;
}

const JsonValue& JsonObject::value(const QString& key) const
{
    const JsonValue* found = find(key);
    return found ? *found : kNull;
}

void JsonObject::insert(const QString& key, JsonValue value)
{
    if (JsonValue* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    m_index.insert(key, qsizetype(m_members.size()));
    m_members.emplace_back(key, std::move(value));
}

bool JsonObject::remove(const QString& key)
{
    const auto it = m_index.constFind(key);
    if (it == m_index.constEnd())
        return false;
    const qsizetype position = *it;
    m_members.erase(m_members.begin() + position);
    m_index.erase(it);
    for (auto& index : m_index) {
        if (index > position)
            --index;
    }
    return true;
}

QStringList JsonObject::keys() const
{
    QStringList keys;
    keys.reserve(size());
    for (const Member& member : m_members)
        keys.append(member.first);
    return keys;
}

const std::vector<JsonObject::Member>& JsonObject::members() const { return m_members; }

std::vector<JsonObject::Member>::const_iterator JsonObject::begin() const { return m_members.begin(); }

std::vector<JsonObject::Member>::const_iterator JsonObject::end() const { return m_members.end(); }

bool operator==(const JsonObject& a, const JsonObject& b)
{
    if (a.size() != b.size())
        return false;
    for (const auto& member : a) {
        const JsonValue* other = b.find(member.first);
        if (!other || !(*other == member.second))
            return false;
    }
    return true;
}

QString JsonParseError::toString() const
{
    return QStringLiteral("%1 at line %2, column %3").arg(message).arg(line).arg(column);
}

// JsonValue

JsonValue::JsonValue(bool value)
    : m_type(Type::Bool)
    , m_bool(value)
{
}

JsonValue::JsonValue(int value)
    : m_type(Type::Number)
    , m_text(QString::number(value))
{
}

JsonValue::JsonValue(qint64 value)
    : m_type(Type::Number)
    , m_text(QString::number(value))
{
}

JsonValue::JsonValue(const Decimal& value)
    : m_type(Type::Number)
    , m_text(value.toString())
{
}

JsonValue::JsonValue(const QString& value)
    : m_type(Type::String)
    , m_text(value)
{
}

JsonValue::JsonValue(QString&& value)
    : m_type(Type::String)
    , m_text(std::move(value))
{
}

JsonValue::JsonValue(const char* utf8)
    : m_type(Type::String)
    , m_text(QString::fromUtf8(utf8))
{
}

JsonValue::JsonValue(const JsonArray& value)
    : m_type(Type::Array)
    , m_array(std::make_shared<JsonArray>(value))
{
}

JsonValue::JsonValue(JsonArray&& value)
    : m_type(Type::Array)
    , m_array(std::make_shared<JsonArray>(std::move(value)))
{
}

JsonValue::JsonValue(const JsonObject& value)
    : m_type(Type::Object)
    , m_object(std::make_shared<JsonObject>(value))
{
}

JsonValue::JsonValue(JsonObject&& value)
    : m_type(Type::Object)
    , m_object(std::make_shared<JsonObject>(std::move(value)))
{
}

std::optional<JsonValue> JsonValue::fromNumberLiteral(QStringView literal)
{
    const QByteArray latin = literal.toLatin1();
    if (latin.isEmpty() || scanNumber(latin.constData(), latin.size()) != latin.size()
        || literal.size() != latin.size())
        return std::nullopt;
    JsonValue value;
    value.m_type = Type::Number;
    value.m_text = literal.toString();
    return value;
}

std::optional<JsonValue> JsonValue::fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    if (const auto decimal = Decimal::fromDouble(value))
        return JsonValue(*decimal);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return fromNumberLiteral(QString::fromLatin1(buffer, result.ptr - buffer));
}

bool JsonValue::toBool(bool defaultValue) const { return m_type == Type::Bool ? m_bool : defaultValue; }

QString JsonValue::toString() const { return m_type == Type::String ? m_text : QString(); }

QString JsonValue::numberLiteral() const { return m_type == Type::Number ? m_text : QString(); }

std::optional<Decimal> JsonValue::toDecimal() const
{
    if (m_type != Type::Number)
        return std::nullopt;
    return Decimal::fromString(m_text);
}

std::optional<qint64> JsonValue::toInt64() const
{
    if (m_type != Type::Number)
        return std::nullopt;
    bool ok = false;
    const qint64 plain = m_text.toLongLong(&ok);
    if (ok)
        return plain;
    const auto decimal = toDecimal();
    if (!decimal || !decimal->isInteger())
        return std::nullopt;
    return decimal->toInt64();
}

double JsonValue::toDouble(double defaultValue) const
{
    if (m_type != Type::Number)
        return defaultValue;
    const QByteArray latin = m_text.toLatin1();
    double value = 0;
    const auto result = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        return latin.startsWith('-') ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
    return value;
}

const JsonArray& JsonValue::toArray() const { return m_type == Type::Array ? *m_array : kEmptyArray; }

const JsonObject& JsonValue::toObject() const { return m_type == Type::Object ? *m_object : kEmptyObject; }

JsonArray& JsonValue::asArray()
{
    if (m_type != Type::Array) {
        if (m_type != Type::Null)
            log().error(QStringLiteral("#json asArray on a value that is no array; replaced by an empty array"));
        *this = JsonValue(JsonArray());
    } else if (m_array.use_count() > 1) {
        m_array = std::make_shared<JsonArray>(*m_array);
    }
    return *m_array;
}

JsonObject& JsonValue::asObject()
{
    if (m_type != Type::Object) {
        if (m_type != Type::Null)
            log().error(QStringLiteral("#json asObject on a value that is no object; replaced by an empty object"));
        *this = JsonValue(JsonObject());
    } else if (m_object.use_count() > 1) {
        m_object = std::make_shared<JsonObject>(*m_object);
    }
    return *m_object;
}

const JsonValue& JsonValue::operator[](const QString& key) const
{
    return m_type == Type::Object ? m_object->value(key) : kNull;
}

const JsonValue& JsonValue::operator[](qsizetype index) const
{
    if (m_type != Type::Array || index < 0 || index >= qsizetype(m_array->size()))
        return kNull;
    return (*m_array)[size_t(index)];
}

bool operator==(const JsonValue& a, const JsonValue& b)
{
    if (a.m_type != b.m_type)
        return false;
    switch (a.m_type) {
    case JsonValue::Type::Null:
        return true;
    case JsonValue::Type::Bool:
        return a.m_bool == b.m_bool;
    case JsonValue::Type::String:
        return a.m_text == b.m_text;
    case JsonValue::Type::Number: {
        if (a.m_text == b.m_text)
            return true;
        const auto x = a.toDecimal();
        const auto y = b.toDecimal();
        return x && y && *x == *y;
    }
    case JsonValue::Type::Array:
        return a.m_array == b.m_array || *a.m_array == *b.m_array;
    case JsonValue::Type::Object:
        return a.m_object == b.m_object || *a.m_object == *b.m_object;
    }
    return false;
}

std::optional<JsonValue> JsonValue::parse(QByteArrayView utf8, JsonParseError* error, int maxDepth)
{
    return Parser(utf8, maxDepth).run(error);
}

std::optional<JsonValue> JsonValue::parse(QStringView text, JsonParseError* error, int maxDepth)
{
    const QByteArray utf8 = text.toUtf8();
    return Parser(utf8, maxDepth).run(error);
}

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

namespace {

std::optional<JsonValue> convertVariant(const QVariant& value, bool strict)
{
    if (!value.isValid())
        return JsonValue();
    const int id = value.metaType().id();
    if (id == qMetaTypeId<JsonValue>())
        return value.value<JsonValue>();
    if (id == qMetaTypeId<Decimal>())
        return JsonValue(value.value<Decimal>());
    switch (id) {
    case QMetaType::Nullptr:
        return JsonValue();
    case QMetaType::Bool:
        return JsonValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return JsonValue(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return JsonValue::fromNumberLiteral(QString::number(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: {
        auto number = JsonValue::fromDouble(value.toDouble());
        if (!number && !strict)
            return JsonValue();
        return number;
    }
    case QMetaType::QString:
        return JsonValue(value.toString());
    case QMetaType::QChar:
        return JsonValue(QString(value.toChar()));
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        JsonArray array;
        for (const QVariant& element : value.toList()) {
            auto converted = convertVariant(element, strict);
            if (!converted)
                return std::nullopt;
            array.push_back(std::move(*converted));
        }
        return JsonValue(std::move(array));
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap map = value.toMap(); // sorted by key
        JsonObject object;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            auto converted = convertVariant(it.value(), strict);
            if (!converted)
                return std::nullopt;
            object.insert(it.key(), std::move(*converted));
        }
        return JsonValue(std::move(object));
    }
    default:
        break;
    }
    if (strict)
        return std::nullopt;
    switch (id) {
    case QMetaType::QByteArray:
        return JsonValue(QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QUrl:
        return JsonValue(value.toUrl().toString(QUrl::FullyEncoded));
    case QMetaType::QDateTime:
        return JsonValue(value.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QDate:
        return JsonValue(value.toDate().toString(Qt::ISODate));
    case QMetaType::QTime:
        return JsonValue(value.toTime().toString(Qt::ISODateWithMs));
    default:
        return JsonValue(value.toString());
    }
}

} // namespace

JsonValue JsonValue::fromVariant(const QVariant& value) { return *convertVariant(value, false); }

std::optional<JsonValue> JsonValue::fromVariantStrict(const QVariant& value) { return convertVariant(value, true); }

QVariant JsonValue::toVariant() const
{
    switch (m_type) {
    case Type::Null:
        return QVariant::fromValue(nullptr);
    case Type::Bool:
        return QVariant(m_bool);
    case Type::Number: {
        if (const auto integer = toInt64())
            return QVariant(qlonglong(*integer));
        if (const auto decimal = toDecimal())
            return QVariant::fromValue(*decimal);
        return QVariant(m_text);
    }
    case Type::String:
        return QVariant(m_text);
    case Type::Array: {
        QVariantList list;
        list.reserve(qsizetype(m_array->size()));
        for (const JsonValue& element : *m_array)
            list.append(element.toVariant());
        return list;
    }
    case Type::Object: {
        QVariantMap map;
        for (const auto& member : *m_object)
            map.insert(member.first, member.second.toVariant());
        return map;
    }
    }
    return {};
}
