// The value types: JsonObject's ordered members and JsonValue's kinds, numbers and accessors. The
// parser, the writers and the QVariant bridge are in json_parser.cpp, json_writer.cpp and
// json_variant.cpp.
#include "foundation/json_value.h"

#include "foundation/json_number_syntax.h"
#include "foundation/log.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Fallbacks for the accessors that return references. They let a lookup fail without a null
// pointer or a dangling reference to a temporary.
const JsonValue kNull;
const JsonArray kEmptyArray;
const JsonObject kEmptyObject;

} // namespace

// Matches a prefix and ignores what follows, so `12abc` gives 2; callers that need the whole text
// to be a number compare the result with its size. A part that is begun but not finished gives 0
// for the whole, so `1.` and `1e` are no numbers, not a 1 with leftovers.
qsizetype jsonsyntax::scanNumber(const char* text, qsizetype size)
{
    qsizetype i = 0;
    if (i < size && text[i] == '-')
        ++i;
    if (i >= size || !isDigit(text[i]))
        return 0;
    // A leading zero stands alone: for `01` the scan stops after the 0 and returns 1.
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

// JsonObject

JsonObject::JsonObject() = default;
JsonObject::JsonObject(const JsonObject&) = default;
JsonObject::JsonObject(JsonObject&&) noexcept = default;
JsonObject& JsonObject::operator=(const JsonObject&) = default;
JsonObject& JsonObject::operator=(JsonObject&&) noexcept = default;
JsonObject::~JsonObject() = default;

// Goes through insert(), so a repeated key keeps its first place and takes the last value.
JsonObject::JsonObject(std::initializer_list<Member> members)
{
    for (const Member& member : members)
        insert(member.first, member.second);
}

qsizetype JsonObject::size() const { return qsizetype(m_members.size()); }

bool JsonObject::isEmpty() const { return m_members.empty(); }

namespace {

/// Objects of fewer members find a key by looking through them: most objects (change records,
/// their tag and tax members) are that small, and a hash index for each would cost more to make
/// and let go than it saves.
constexpr size_t kIndexedFromMembers = 12;

} // namespace

// Index of the member in m_members, or -1. m_index is consulted only from 12 members on, so
// insert() and remove() must keep it complete and exact from that size up.
qsizetype JsonObject::position(const QString& key) const
{
    if (m_members.size() < kIndexedFromMembers) {
        for (size_t i = 0; i < m_members.size(); ++i) {
            if (m_members[i].first == key)
                return qsizetype(i);
        }
        return -1;
    }
    const auto it = m_index.constFind(key);
    return it == m_index.constEnd() ? -1 : *it;
}

bool JsonObject::contains(const QString& key) const { return position(key) >= 0; }

// The pointer leads into m_members, so adding or removing a member can invalidate it.
const JsonValue* JsonObject::find(const QString& key) const
{
    const qsizetype at = position(key);
    return at < 0 ? nullptr : &m_members[size_t(at)].second;
}

// Gives write access to the value but not to the key, so m_index stays correct.
JsonValue* JsonObject::find(const QString& key)
{
    const qsizetype at = position(key);
    return at < 0 ? nullptr : &m_members[size_t(at)].second;
}

// A missing key and a member holding null look the same here; contains() or find() tells them
// apart.
const JsonValue& JsonObject::value(const QString& key) const
{
    const JsonValue* found = find(key);
    return found ? *found : kNull;
}

// Replaces the value in place if the key exists, otherwise appends, so members keep the order of
// first insertion and keys stay unique.
void JsonObject::insert(const QString& key, JsonValue value)
{
    if (JsonValue* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    m_members.emplace_back(key, std::move(value));
    // The twelfth member triggers indexing of all twelve; later ones add only themselves, the
    // thirteenth at position 12. With fewer than twelve, m_index stays empty.
    if (m_members.size() > kIndexedFromMembers) {
        m_index.insert(key, qsizetype(m_members.size()) - 1);
    } else if (m_members.size() == kIndexedFromMembers) {
        m_index.reserve(qsizetype(kIndexedFromMembers) * 2);
        for (size_t i = 0; i < m_members.size(); ++i)
            m_index.insert(m_members[i].first, qsizetype(i));
    }
}

bool JsonObject::remove(const QString& key)
{
    const qsizetype position = this->position(key);
    if (position < 0)
        return false;
    m_members.erase(m_members.begin() + position);
    // Below the threshold lookups no longer use the index. It is emptied so that no stale entries
    // are left when the object grows back and insert() fills it again.
    if (m_members.size() < kIndexedFromMembers) {
        m_index.clear();
        return true;
    }
    m_index.remove(key);
    // The members behind the gap have moved down by one. After position 3 of 13 is removed, the
    // entries 4 to 12 become 3 to 11. This makes removal linear in the object's size.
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

// Order does not matter: a:1, b:2 equals b:2, a:1. Keys are unique, so with equal sizes it is
// enough to look up the members of one side in the other.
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

// Numbers are held as their decimal text in m_text, the same form that parsing produces, so the
// accessors and comparison have one representation to handle.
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

// Without this overload a string literal would become a Bool, because the built-in conversion from
// pointer to bool is preferred to one through QString.
JsonValue::JsonValue(const char* utf8)
    : m_type(Type::String)
    , m_text(QString::fromUtf8(utf8))
{
}

// The array sits behind a shared pointer, so several values can refer to one array until asArray()
// gives the writer its own.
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

// The whole literal must match the grammar; `1 ` is refused because the scan covers one of its two
// characters. The text is stored as given, so 1.0 and 1 keep their spelling.
std::optional<JsonValue> JsonValue::fromNumberLiteral(QStringView literal)
{
    const QByteArray latin = literal.toLatin1();
    // The empty check is needed because an empty literal scans to 0, which equals its size and
    // would pass as a number.
    if (latin.isEmpty() || jsonsyntax::scanNumber(latin.constData(), latin.size()) != latin.size()
        || literal.size() != latin.size())
        return std::nullopt;
    JsonValue value;
    value.m_type = Type::Number;
    value.m_text = literal.toString();
    return value;
}

std::optional<JsonValue> JsonValue::fromDouble(double value)
{
    // JSON has no notation for infinities or NaN.
    if (!std::isfinite(value))
        return std::nullopt;
    if (const auto decimal = Decimal::fromDouble(value))
        return JsonValue(*decimal);
    // Fallback for values that Decimal does not take. to_chars writes the shortest text that reads
    // back as the same double, well within 64 characters, and its exponent form such as 1e+300
    // fits the JSON grammar. It adds no terminating zero, hence the explicit length.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return fromNumberLiteral(QString::fromLatin1(buffer, result.ptr - buffer));
}

// The accessors do not convert between kinds: a Number 1 yields the default here, not true.
bool JsonValue::toBool(bool defaultValue) const { return m_type == Type::Bool ? m_bool : defaultValue; }

// Empty for a Number as well; its text comes from numberLiteral().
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
    // Handles plain integers directly. Literals with a fraction or exponent, which toLongLong
    // rejects, go through Decimal below and are accepted only if it finds them whole, so 1.5 gives
    // nothing.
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

// Returns a reference into this value's storage, or to the shared empty array for another kind, so
// it should not be kept beyond the value's lifetime.
const JsonArray& JsonValue::toArray() const { return m_type == Type::Array ? *m_array : kEmptyArray; }

const JsonObject& JsonValue::toObject() const { return m_type == Type::Object ? *m_object : kEmptyObject; }

// Write access. Null quietly becomes an empty array, which lets callers build one up from a
// default value; another kind loses its content and is logged.
JsonArray& JsonValue::asArray()
{
    if (m_type != Type::Array) {
        if (m_type != Type::Null)
            log().error(QStringLiteral("#json asArray on a value that is no array; replaced by an empty array"));
        *this = JsonValue(JsonArray());
    } else if (m_array.use_count() > 1) {
        // Copy on write: with another holder present, changing the shared array would change that
        // value too. A reference kept from an earlier call skips this check, so call again once
        // the value has been shared.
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
        // Detaches as asArray() does, so that members can be changed without touching other
        // holders.
        m_object = std::make_shared<JsonObject>(*m_object);
    }
    return *m_object;
}

// Yields null for a missing key or a value that is no object, so a chain such as v["a"]["b"] needs
// no checks between its steps.
const JsonValue& JsonValue::operator[](const QString& key) const
{
    return m_type == Type::Object ? m_object->value(key) : kNull;
}

const JsonValue& JsonValue::operator[](qsizetype index) const
{
    // Negative indexes are ruled out before the cast to size_t, which would turn them into huge
    // positions.
    if (m_type != Type::Array || index < 0 || index >= qsizetype(m_array->size()))
        return kNull;
    return (*m_array)[size_t(index)];
}

// Values of different kinds are unequal, so true does not equal 1.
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
        // Equal text settles it without Decimal, and also covers literals Decimal cannot hold.
        // Otherwise the numeric values decide, and two differing literals are unequal if either
        // has no Decimal.
        if (a.m_text == b.m_text)
            return true;
        const auto x = a.toDecimal();
        const auto y = b.toDecimal();
        return x && y && *x == *y;
    }
    case JsonValue::Type::Array:
        // Two values sharing one array are equal without a walk through the elements.
        return a.m_array == b.m_array || *a.m_array == *b.m_array;
    case JsonValue::Type::Object:
        return a.m_object == b.m_object || *a.m_object == *b.m_object;
    }
    return false;
}

// Reads an object whose members are all booleans. A single member of another kind rejects the
// whole text, while `{}` is accepted and gives an empty map.
std::optional<JsonObject> jsonFlagMap(QByteArrayView data)
{
    if (data.isEmpty())
        return std::nullopt;
    const std::optional<JsonValue> parsed = JsonValue::parse(data);
    if (!parsed || !parsed->isObject())
        return std::nullopt;
    // Refers into `parsed`, which must stay alive through the loop; the return copies the object
    // out.
    const JsonObject& object = parsed->toObject();
    for (const auto& member : object)
        if (!member.second.isBool())
            return std::nullopt;
    return object;
}
