/*
 * Converts between libplist trees, binary property list bytes and Qt values. Writing takes two
 * passes: Flattener walks the tree and gives every object an index, then the objects are written
 * in index order while their offsets are noted for the table and trailer at the end. Containers
 * refer to their children by index, and the width of an index depends on the number of objects, so
 * the walk must be complete before the first byte is written. Reading leaves the parsing to
 * libplist; plistValue then copies a tree into Qt values under a depth limit.
 */
#include "settings/binary_plist.h"

#include <QDateTime>
#include <QTimeZone>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

/// Calls `visit(key, value)` for each member of a dictionary node in order (a missing key as ""),
/// until it answers false; answers whether every member was visited.
template <typename Visit> bool forEachDictItem(plist_t dict, Visit visit)
{
    // The iterator and each returned key are allocated by libplist and freed here. The key is
    // freed before the early exit is tested, so stopping halfway leaks nothing; a visitor that
    // wants to keep the key must copy it.
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(dict, &iter);
    bool complete = true;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict, iter, &key, &value);
        // A null value marks the end of the dictionary, not an empty member.
        if (!value) {
            free(key);
            break;
        }
        const bool more = visit(key ? static_cast<const char*>(key) : "", value);
        free(key);
        if (!more) {
            complete = false;
            break;
        }
    }
    free(iter);
    return complete;
}

// Smallest of 1, 2, 4 or 8 bytes that holds the value (the rule of stored property lists for
// reference and offset widths).
int byteCount(quint64 value)
{
    // Each limit is inclusive: 255 takes 1 byte, 256 takes 2 and 65536 takes 4, as there is no
    // three-byte width.
    if (value <= 0xffu)
        return 1;
    if (value <= 0xffffu)
        return 2;
    if (value <= 0xffffffffu)
        return 4;
    return 8;
}

// Writes the highest byte first: 0x1234 in 2 bytes gives 0x12 (shift 8), then 0x34 (shift 0). Bits
// above the given width are dropped, so the width has to come from byteCount of this value or of a
// larger one.
void appendBigEndian(QByteArray& out, quint64 value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
}

// The low half of the marker holds the width as a power of two. The value 300 needs 2 bytes, so
// the power is 1 and the output is 0x11 0x01 0x2c.
void appendInt(QByteArray& out, quint64 value)
{
    const int bytes = byteCount(value);
    const int power = bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3;
    out.append(char(0x10 | power));
    appendBigEndian(out, value, bytes);
}

// Counts up to 14 fit into the low four bits of the marker, which `type` must leave clear. The
// value 15 there announces that the count follows as an integer object: 20 ASCII characters give
// 0x5f 0x10 0x14.
void appendMarker(QByteArray& out, quint8 type, quint64 count)
{
    if (count < 15) {
        out.append(char(type | count));
    } else {
        out.append(char(type | 0x0f));
        appendInt(out, count);
    }
}

// The bit pattern goes through an integer so that the shifts in appendBigEndian set the byte
// order, whatever the machine's own is. Reals and dates share this form and differ only in the
// marker.
void appendDouble(QByteArray& out, quint8 marker, double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    out.append(char(marker));
    appendBigEndian(out, bits, 8);
}

void appendText(QByteArray& out, const std::string& utf8)
{
    bool ascii = true;
    for (unsigned char c : utf8) {
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        appendMarker(out, 0x50, utf8.size());
        out.append(utf8.data(), qsizetype(utf8.size()));
        return;
    }
    // The count for this form is in UTF-16 units, not in UTF-8 bytes or characters. "é" has two
    // UTF-8 bytes but gives 0x61 0x00 0xe9, while a character outside the basic plane counts as
    // two units and is written as its surrogate pair.
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    appendMarker(out, 0x60, quint64(text.size()));
    for (QChar c : text)
        appendBigEndian(out, c.unicode(), 2);
}

std::string nodeText(plist_t node)
{
    if (plist_get_node_type(node) == PLIST_KEY) {
        char* value = nullptr; // keys are only read from trees made here
        plist_get_key_val(node, &value);
        std::string text = value ? value : "";
        free(value);
        return text;
    }
    // A read UTF-16 text may hold U+0000, and libplist's copying getter aborts on a text whose length
    // runs past a null character. The text ends at the first one, as libplist's ASCII texts already do.
    const char* value = plist_get_string_ptr(node, nullptr);
    return value ? std::string(value) : std::string();
}

// Lists the objects of a tree in writing order; an object's position in `objects` is the number by
// which containers refer to it. The nodes are borrowed, so the tree must outlive the flattener.
class Flattener {
public:
    struct Object {
        plist_t node = nullptr; // null for a dictionary key, which is written from `text`
        std::string text;
        std::vector<size_t> refs; // children (array) or keys then values (dictionary)
    };

    std::vector<Object> objects;

    // Answers the index of the node, adding it and everything below it when needed. The index is
    // taken before the children are visited, so a container precedes its contents and the root
    // gets index 0, which the trailer relies on.
    size_t add(plist_t node)
    {
        const plist_type type = plist_get_node_type(node);
        const std::string unique = uniquingKey(node, type);
        if (!unique.empty()) {
            auto found = m_unique.find(unique);
            if (found != m_unique.end())
                return found->second;
        }
        const size_t index = objects.size();
        objects.push_back({ node, {}, {} });
        if (!unique.empty())
            m_unique.emplace(unique, index);

        if (type == PLIST_DICT) {
            // The members are gathered first because all keys must be numbered before the first
            // value.
            std::vector<std::string> keys;
            std::vector<plist_t> values;
            forEachDictItem(node, [&](const char* key, plist_t value) {
                keys.emplace_back(key);
                values.push_back(value);
                return true;
            });
            std::vector<size_t> refs;
            for (const std::string& key : keys)
                refs.push_back(addText(key));
            for (plist_t value : values)
                refs.push_back(add(value));
            // Stored through the index only after the recursion: adding children can reallocate
            // `objects`, so a reference to the entry held across those calls would dangle.
            objects[index].refs = std::move(refs);
        } else if (type == PLIST_ARRAY) {
            std::vector<size_t> refs;
            const uint32_t count = plist_array_get_size(node);
            for (uint32_t i = 0; i < count; ++i)
                refs.push_back(add(plist_array_get_item(node, i)));
            objects[index].refs = std::move(refs);
        }
        return index;
    }

private:
    // Uses the same "s" prefix as uniquingKey, so a key and an equal string value share one
    // object. A dictionary whose only member is "a" with the value "a" makes two objects, and its
    // refs are 1 and 1.
    size_t addText(const std::string& text)
    {
        const std::string unique = "s" + text;
        auto found = m_unique.find(unique);
        if (found != m_unique.end())
            return found->second;
        const size_t index = objects.size();
        objects.push_back({ nullptr, text, {} });
        m_unique.emplace(unique, index);
        return index;
    }

    // Texts, numbers, dates and data are written once per value; containers, booleans and UIDs once
    // per occurrence, as in stored property lists. Empty means "not uniqued".
    static std::string uniquingKey(plist_t node, plist_type type)
    {
        // The leading letter keeps the kinds apart: the text "1" becomes "s1" and the integer 1
        // becomes "i1". It also makes the key of an empty text non-empty, so empty texts are
        // shared too.
        switch (type) {
        case PLIST_STRING:
        case PLIST_KEY:
            return "s" + nodeText(node);
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            return "i" + std::to_string(value);
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            // The raw bits are compared, not the numbers, so 0.0 and -0.0 remain two objects.
            std::string key(1 + sizeof value, 'r');
            std::memcpy(key.data() + 1, &value, sizeof value);
            return key;
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return "d" + std::to_string(sec) + "." + std::to_string(usec);
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            // Built with an explicit length because data may contain zero bytes.
            std::string key = "b" + std::string(bytes ? bytes : "", size_t(length));
            free(bytes);
            return key;
        }
        default:
            return {};
        }
    }

    std::unordered_map<std::string, size_t> m_unique;
};

// Writes one object at the end of `out`. `refSize` must be the width announced in the trailer,
// since a reader uses that one width for every reference.
void appendObject(QByteArray& out, const Flattener::Object& object, int refSize)
{
    if (!object.node) {
        appendText(out, object.text);
        return;
    }
    switch (plist_get_node_type(object.node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(object.node, &value);
        out.append(char(value ? 0x09 : 0x08));
        break;
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(object.node, &value);
        appendInt(out, value);
        break;
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(object.node, &value);
        appendDouble(out, 0x23, value);
        break;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(object.node, &sec, &usec);
        appendDouble(out, 0x33, double(sec) + double(usec) / 1e6);
        break;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(object.node, &bytes, &length);
        appendMarker(out, 0x40, length);
        out.append(bytes, qsizetype(length));
        free(bytes);
        break;
    }
    case PLIST_STRING:
    case PLIST_KEY:
        appendText(out, nodeText(object.node));
        break;
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(object.node, &value);
        const int bytes = byteCount(value);
        // Unlike an integer, a UID stores its width minus one in the marker: 300 gives 0x81 0x01
        // 0x2c.
        out.append(char(0x80 | (bytes - 1)));
        appendBigEndian(out, value, bytes);
        break;
    }
    case PLIST_ARRAY:
        appendMarker(out, 0xa0, object.refs.size());
        for (size_t ref : object.refs)
            appendBigEndian(out, ref, refSize);
        break;
    case PLIST_DICT:
        // The refs hold keys and values, so the member count is half of them: 3 members have 6
        // refs and the marker 0xd3.
        appendMarker(out, 0xd0, object.refs.size() / 2);
        for (size_t ref : object.refs)
            appendBigEndian(out, ref, refSize);
        break;
    default:
        out.append(char(0x00)); // the format's null; libplist has no node that gets here
        break;
    }
}

} // namespace

QByteArray zrBinaryPlistData(plist_t root)
{
    Flattener flat;
    flat.add(root);
    const quint64 count = flat.objects.size();
    // Derived from the count, not from the highest index: 256 objects already get two-byte
    // references although index 255 would fit into one.
    const int refSize = byteCount(count);

    QByteArray out("bplist00");
    std::vector<quint64> offsets;
    offsets.reserve(flat.objects.size());
    for (const Flattener::Object& object : flat.objects) {
        // Offsets count from the start of the data, so the first object lies at 8, just behind the
        // header.
        offsets.push_back(quint64(out.size()));
        appendObject(out, object, refSize);
    }
    const quint64 tableOffset = quint64(out.size());
    // The table starts behind every object, so a width that holds its offset holds all the
    // entries.
    const int offsetSize = byteCount(tableOffset);
    for (quint64 offset : offsets)
        appendBigEndian(out, offset, offsetSize);

    out.append(QByteArray(6, '\0')); // unused bytes and sort version
    out.append(char(offsetSize));
    out.append(char(refSize));
    appendBigEndian(out, count, 8);
    appendBigEndian(out, 0, 8); // the top object is always the first
    appendBigEndian(out, tableOffset, 8);
    return out;
}

ZRPlistPtr zrBinaryPlistFromData(const QByteArray& data)
{
    // 40 bytes are the 8 of the header plus the 32 of the trailer. The upper bound keeps the size
    // from being cut by the 32-bit length that libplist takes.
    if (data.size() < 40 || !data.startsWith("bplist00") || data.size() > qsizetype(UINT32_MAX))
        return ZRPlistPtr();
    // Stays null when libplist cannot parse the data, which gives the caller an empty pointer.
    plist_t root = nullptr;
    plist_from_bin(data.constData(), uint32_t(data.size()), &root);
    return ZRPlistPtr(root);
}

QString zrPlistText(plist_t node)
{
    // Null is accepted so that the result of a dictionary lookup can be passed on unchecked; a
    // missing entry and a node of another kind both give a null text.
    if (!node)
        return QString();
    const plist_type type = plist_get_node_type(node);
    if (type != PLIST_STRING && type != PLIST_KEY)
        return QString();
    const std::string text = nodeText(node);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

namespace {

// Property-list dates count from 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceDateSeconds = 978307200;

std::optional<QVariant> plistValue(plist_t node, int depth, int maximumDepth)
{
    // The root has depth 0 and the limit itself is still allowed, so a maximum of 0 accepts a
    // single scalar or an empty container but no children.
    if (!node || depth > maximumDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        QVariantMap map;
        const bool complete = forEachDictItem(node, [&](const char* key, plist_t value) {
            const std::optional<QVariant> converted = plistValue(value, depth + 1, maximumDepth);
            if (converted)
                map.insert(QString::fromUtf8(key), *converted);
            // A member that cannot be converted ends the walk, and the map filled so far is
            // discarded below; the failure passes up through every level.
            return converted.has_value();
        });
        if (!complete)
            return std::nullopt;
        return map;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            const std::optional<QVariant> converted
                = plistValue(plist_array_get_item(node, i), depth + 1, maximumDepth);
            if (!converted)
                return std::nullopt;
            list.append(*converted);
        }
        return list;
    }
    case PLIST_STRING:
        return zrPlistText(node);
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        // libplist keeps negative integers in their two's-complement form.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The cast restores the sign: a value with all 64 bits set becomes -1.
        return qlonglong(qint64(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t micro = 0;
        plist_get_date_val(node, &seconds, &micro);
        // Widened to 64 bits before the multiplication, which would overflow 32. Seconds 0 with
        // 500000 microseconds give 978307200500 ms; anything finer than a millisecond is cut off.
        const qint64 ms = (kReferenceDateSeconds + qint64(seconds)) * 1000 + micro / 1000;
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        // Copies the bytes, so libplist's buffer can be freed right after.
        QByteArray data(bytes, qsizetype(length));
        free(bytes);
        return data;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<QVariant> zrPlistToVariant(plist_t node, int maximumDepth) { return plistValue(node, 0, maximumDepth); }
