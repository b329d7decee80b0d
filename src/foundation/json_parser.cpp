// The strict RFC 8259 parser behind JsonValue::parse.
#include "foundation/json_value.h"

#include "foundation/json_number_syntax.h"

#include <QStringDecoder>

#include <cstring>

namespace {

using jsonsyntax::isDigit;
using jsonsyntax::scanNumber;

// Length of the well-formed UTF-8 sequence at `p` (1 to 4), or 0 when it is malformed, overlong, a surrogate
// or beyond U+10FFFF.
int utf8SequenceLength(const unsigned char* p, qsizetype available)
{
    // The caller must supply at least one byte, since this read comes before `available` is looked
    // at. The lead byte sets the length, the first payload bits and the smallest code point that
    // needs that length. For E2 82 AC the code grows from 0x2 to 0x82 to 0x20AC, and 3 is
    // returned.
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
    // Checked before the loop, so a sequence cut short by the end of the text is refused without
    // reading past it.
    if (available < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // The minimum catches overlong forms: C0 AF has the right bit patterns but decodes to 0x2F,
    // which is below 0x80.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// Recursive descent over one text, for a single run, because m_pos and m_error are not reset. The
// parse methods start with m_pos on the first byte of their construct and leave it just past the
// last one on success. On failure they record the error through fail() and return an empty result,
// which the callers pass straight up.
class Parser {
public:
    Parser(QByteArrayView text, int maxDepth)
        : m_data(text.data())
        , m_size(text.size())
        , m_maxDepth(maxDepth)
    {
    }

    // Accepts one value with optional white space around it. `error` may be null; it is written on
    // failure only, so after a success it still holds what the caller had in it.
    std::optional<JsonValue> run(JsonParseError* error)
    {
        // The byte-order mark is stepped over, not cut off, so error offsets and first-line
        // columns still count its three bytes.
        if (m_size >= 3 && uchar(m_data[0]) == 0xEF && uchar(m_data[1]) == 0xBB && uchar(m_data[2]) == 0xBF)
            m_pos = 3;
        skipWhite();
        std::optional<JsonValue> value = parseValue(0);
        if (value) {
            skipWhite();
            // parseValue stops at the end of the first value, so leftovers as in `1 2` or `01` are
            // caught here.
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
        // The first failure wins, and an empty message means none has been recorded. The offset is
        // taken from m_pos, so callers report before they move on.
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
        // The length test comes first to keep memcmp inside the text. What follows the literal is
        // left to the caller: `truex` passes here and fails at the x.
        if (m_size - m_pos < length || std::memcmp(m_data + m_pos, literal, size_t(length)) != 0) {
            fail(QStringLiteral("invalid literal"));
            return false;
        }
        m_pos += length;
        return true;
    }

    std::optional<JsonValue> parseValue(int depth)
    {
        // Reached for an empty text and also when the text ends after a ',' or ':', so the read
        // below needs this guard.
        if (m_pos >= m_size) {
            fail(QStringLiteral("unexpected end of text"));
            return std::nullopt;
        }
        const char c = m_data[m_pos];
        switch (c) {
        case '{':
            // `depth` is the number of containers around this value. A top-level array therefore
            // gets 1, and a maximum of 1 allows it but nothing nested inside it.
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
            // A leading '+' or '.' does not start a JSON number and ends up as an unexpected
            // character.
            if (c == '-' || isDigit(c)) {
                const qsizetype length = scanNumber(m_data + m_pos, m_size - m_pos);
                if (length == 0) {
                    fail(QStringLiteral("invalid number"));
                    return std::nullopt;
                }
                // The number is kept as its source text, so digits that a double could not hold
                // survive parsing.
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
        // Tested before anything is consumed or recursed into, which bounds the call stack and
        // leaves the error offset on the bracket itself.
        if (depth > m_maxDepth) {
            fail(QStringLiteral("nesting too deep"));
            return std::nullopt;
        }
        ++m_pos; // [
        JsonArray array;
        skipWhite();
        // An empty array is recognised only here. After a comma the loop demands another value, so
        // `[1,]` fails at the bracket.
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
            // This also refuses a trailing comma, because after ',' a '}' is not the quote that
            // must open a key.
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
            // A repeated key is not an error: insert() replaces the value and keeps the first
            // position, so a:1, b:2, a:3 yields a:3, b:2.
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

    // Value of the four hex digits at `at`, or -1 if fewer than four bytes remain or one is no hex
    // digit. It does not move m_pos. For 00e9 the value runs 0, 0, 14, 233.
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
        // Start of the bytes not yet converted. Plain text is gathered into runs and decoded in
        // one go, at an escape or at the closing quote.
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
            // Raw control characters, line breaks included, must be written as escapes inside a
            // string.
            if (c < 0x20) {
                fail(QStringLiteral("control character in string"));
                return std::nullopt;
            }
            if (c == '\\') {
                // Must come before parseEscape, which moves m_pos and would otherwise pull the raw
                // escape into the run.
                flush();
                if (!parseEscape(out))
                    return std::nullopt;
                runStart = m_pos;
                continue;
            }
            // Checking here means the decoder gets only whole, well-formed sequences. Runs end at
            // ASCII bytes, so no character is split between two of them, as a stateless decoder
            // requires.
            const int length
                = utf8SequenceLength(reinterpret_cast<const unsigned char*>(m_data + m_pos), m_size - m_pos);
            if (length == 0) {
                fail(QStringLiteral("invalid UTF-8"));
                return std::nullopt;
            }
            m_pos += length;
        }
    }

    // Entered with m_pos on the backslash. Appends the decoded character to `out` and leaves m_pos
    // just after the escape.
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
            // m_pos is on the 'u', so the digits are at m_pos + 1 to m_pos + 4.
            const int unit = hex4(m_pos + 1);
            if (unit < 0) {
                fail(QStringLiteral("invalid \\u escape"));
                return false;
            }
            // A low surrogate is valid only as the second half of a pair, and the branch below
            // consumes that half together with the first.
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                fail(QStringLiteral("lone surrogate in \\u escape"));
                return false;
            }
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                // The next escape would start after the 'u' and its four digits, and needs six
                // bytes of its own. If it is absent, `low` is -1 and fails the range test.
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

    // Points into the caller's text, which must outlive the parser.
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

} // namespace

std::optional<JsonValue> JsonValue::parse(QByteArrayView utf8, JsonParseError* error, int maxDepth)
{
    return Parser(utf8, maxDepth).run(error);
}

std::optional<JsonValue> JsonValue::parse(QStringView text, JsonParseError* error, int maxDepth)
{
    // Parsing works on these bytes, so error offsets and columns count UTF-8 bytes, not the UTF-16
    // units of `text`: an é before the error counts as two.
    const QByteArray utf8 = text.toUtf8();
    return Parser(utf8, maxDepth).run(error);
}
