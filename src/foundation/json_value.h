// The JSON value every stored and exchanged JSON text goes through: a strict RFC 8259 parser, writers with the
// byte layouts the stored files need, and numbers that keep their exact literal text (never through double).
#pragma once

#include "foundation/decimal.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class JsonValue;
using JsonArray = std::vector<JsonValue>;

/// A JSON object: members in insertion order, with lookup by key. Keys are unique; inserting an existing key
/// replaces its value in place (the member keeps its position).
class JsonObject {
public:
    using Member = std::pair<QString, JsonValue>;

    JsonObject();
    JsonObject(std::initializer_list<Member> members);
    JsonObject(const JsonObject&);
    JsonObject(JsonObject&&) noexcept;
    JsonObject& operator=(const JsonObject&);
    JsonObject& operator=(JsonObject&&) noexcept;
    ~JsonObject();

    qsizetype size() const;
    bool isEmpty() const;
    bool contains(const QString& key) const;
    /// The member's value, or nullptr when the key is absent. The pointer is valid until the object changes.
    const JsonValue* find(const QString& key) const;
    JsonValue* find(const QString& key);
    /// The member's value, or a null value when absent.
    const JsonValue& value(const QString& key) const;
    const JsonValue& operator[](const QString& key) const { return value(key); }
    /// Adds the member at the end, or replaces the value of an existing key where it stands.
    void insert(const QString& key, JsonValue value);
    /// Removes the member; false when it was absent.
    bool remove(const QString& key);
    /// Keys in insertion order.
    QStringList keys() const;
    /// Members in insertion order.
    const std::vector<Member>& members() const;
    std::vector<Member>::const_iterator begin() const;
    std::vector<Member>::const_iterator end() const;

    /// Same keys with equal values; member order does not matter.
    friend bool operator==(const JsonObject& a, const JsonObject& b);

private:
    /// The member's position, or -1.
    qsizetype position(const QString& key) const;

    std::vector<Member> m_members;
    QHash<QString, qsizetype> m_index; ///< only for objects of many members
};

/// Where and why a JSON text was refused. Line and column are 1-based; the column counts bytes of the line.
struct JsonParseError {
    qsizetype offset = 0; ///< byte offset into the UTF-8 text
    int line = 1;
    int column = 1;
    QString message;

    /// "message at line L, column C" — holds no part of the text itself, so it is safe to log.
    QString toString() const;
};

/// Output options of the writers, as bit flags with fixed values (Pretty | SortedKeys |
/// WithoutEscapingSlashes is 11).
enum JsonWriteOption : int {
    JsonWriteCompact = 0, ///< no blanks, members in insertion order, "/" written as "\/"
    JsonWritePretty = 1, ///< one member or element per line, 2-space indent, "key" : value
    JsonWriteSortedKeys = 2, ///< members sorted by key in UTF-8 byte order (Unicode scalar order)
    JsonWriteWithoutEscapingSlashes = 8, ///< "/" written as is
};
using JsonWriteOptions = int;

/// A JSON value: null, boolean, number, string, array or object.
///
/// Numbers keep the literal text they were parsed or made from ("1.50" stays "1.50" when written again); they
/// become a `Decimal` or an integer exactly, and a double only through `toDouble`. Arrays and objects are shared
/// between copies and copied on the first change, so copies are cheap. A value may be read from several threads
/// at once; changing one needs exclusive access as for any value type.
class JsonValue {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    JsonValue() = default;
    JsonValue(std::nullptr_t) { }
    JsonValue(bool value);
    JsonValue(int value);
    JsonValue(qint64 value);
    JsonValue(const Decimal& value);
    JsonValue(const QString& value);
    JsonValue(QString&& value);
    /// UTF-8 text.
    JsonValue(const char* utf8);
    JsonValue(const JsonArray& value);
    JsonValue(JsonArray&& value);
    JsonValue(const JsonObject& value);
    JsonValue(JsonObject&& value);

    /// A number from its literal text; none unless the text is a JSON number ("-0.5", "1e3"; not "+1", ".5").
    static std::optional<JsonValue> fromNumberLiteral(QStringView literal);
    /// A number from a double, written as the shortest text that reads back as the same double.
    /// NaN and infinities give none: JSON cannot hold them.
    static std::optional<JsonValue> fromDouble(double value);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Bool; }
    bool isNumber() const { return m_type == Type::Number; }
    bool isString() const { return m_type == Type::String; }
    bool isArray() const { return m_type == Type::Array; }
    bool isObject() const { return m_type == Type::Object; }

    bool toBool(bool defaultValue = false) const;
    /// A string's text; empty for other kinds.
    QString toString() const;
    /// The exact literal of a number; empty for other kinds.
    QString numberLiteral() const;
    /// A number as a decimal (exact up to 38 significant digits); none for other kinds or out of range.
    std::optional<Decimal> toDecimal() const;
    /// A number that is a whole number within 64 bits ("3", "3.0", "1e3"); none otherwise.
    std::optional<qint64> toInt64() const;
    /// A number as the nearest double, when the caller wants floating point; `defaultValue` for other kinds.
    double toDouble(double defaultValue = 0) const;
    /// An array's elements; an empty array for other kinds.
    const JsonArray& toArray() const;
    /// An object's members; an empty object for other kinds.
    const JsonObject& toObject() const;

    /// Mutable access; a null value becomes an empty array or object first. Other kinds are a programming
    /// error: it is logged, and the value is replaced by an empty container.
    JsonArray& asArray();
    JsonObject& asObject();

    /// Member of an object (null when absent or not an object).
    const JsonValue& operator[](const QString& key) const;
    const JsonValue& operator[](const char* key) const { return (*this)[QString::fromUtf8(key)]; }
    /// Element of an array (null when out of range or not an array).
    const JsonValue& operator[](qsizetype index) const;

    /// Deep equality; numbers are equal when their values are ("1.50" == "1.5"), objects ignore member order.
    friend bool operator==(const JsonValue& a, const JsonValue& b);

    /// Strict RFC 8259 parse of UTF-8 text: any value at the top level, nothing but white space after it, no
    /// comments, no trailing commas, no invalid UTF-8 or lone surrogates. A leading byte-order mark is skipped
    /// (RFC 8259 allows that). A later duplicate key replaces the earlier value. Nesting deeper than `maxDepth`
    /// is refused. On failure answers none and fills `error` when given.
    static std::optional<JsonValue> parse(QByteArrayView utf8, JsonParseError* error = nullptr, int maxDepth = 256);
    static std::optional<JsonValue> parse(QStringView text, JsonParseError* error = nullptr, int maxDepth = 256);

    /// JSON text as UTF-8. Strings are escaped as RFC 8259 requires (quotation mark, backslash, control
    /// characters) and otherwise written as UTF-8; "/" is escaped unless `JsonWriteWithoutEscapingSlashes`.
    QByteArray toJson(JsonWriteOptions options = JsonWriteCompact) const;

    /// Converts a QVariant tree: invalid and nullptr → null; bool; integers and floating point (NaN and
    /// infinities → null); Decimal; QString, QChar; QByteArray → standard Base64 text; QUrl → its full text;
    /// QDateTime, QDate, QTime → ISO 8601 text; QVariantList, QStringList → array; QVariantMap, QVariantHash →
    /// object with sorted keys; JsonValue as is; anything else → its QVariant::toString() text.
    static JsonValue fromVariant(const QVariant& value);
    /// Like `fromVariant`, but refuses (none) what a JSON serializer cannot hold: byte buffers, URLs, dates,
    /// non-finite numbers and unknown kinds, at any depth.
    static std::optional<JsonValue> fromVariantStrict(const QVariant& value);
    /// null → QVariant::fromValue(nullptr); bool; number → qlonglong when whole and in range, otherwise
    /// Decimal (never double), or its literal as QString when beyond Decimal's range; string → QString;
    /// array → QVariantList; object → QVariantMap (sorted by key, so insertion order is lost).
    QVariant toVariant() const;

private:
    Type m_type = Type::Null;
    bool m_bool = false;
    QString m_text; // string value or number literal
    std::shared_ptr<JsonArray> m_array;
    std::shared_ptr<JsonObject> m_object;
};

/// Escapes `text` as a JSON string literal with its quotation marks, as the writers do.
QByteArray jsonQuoteUtf8(QStringView text, bool escapeSlashes);
/// The same appended to `out`.
void appendJsonQuoted(QByteArray& out, QStringView text, bool escapeSlashes);

/// The object of booleans stored as a flag map (a document's tags); none when the data is empty or
/// holds anything else.
std::optional<JsonObject> jsonFlagMap(QByteArrayView data);

Q_DECLARE_METATYPE(JsonValue)
