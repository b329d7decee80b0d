/*
 * Writes and reads keyed archives: a flat "$objects" table whose entries refer to each other by
 * UID, which is the position in the table. For writing, slots are reserved or texts encoded,
 * instances are filled in by setObject, and finish turns the table into bytes. For reading, open
 * must succeed first; after that object fetches entries, and className and memberUid follow the
 * references between them.
 */
#include "settings/keyed_archive.h"

namespace {

const char* const kNull = "$null";
constexpr quint64 kArchiveVersion = 100000;

} // namespace

// Slot 0 holds the "$null" text, so a reference to 0 stands for no object and the first real
// object gets UID 1.
ZRKeyedArchiver::ZRKeyedArchiver() { m_objects.emplace_back(plist_new_string(kNull)); }

// Hands out the number before the content exists, so an object can be numbered ahead of the
// members it refers to. The slot stays empty until it is filled.
quint64 ZRKeyedArchiver::reserveObject()
{
    m_objects.emplace_back();
    return m_objects.size() - 1;
}

// Equal texts share one slot; only the first occurrence takes a new number.
quint64 ZRKeyedArchiver::encodeText(const QString& text)
{
    auto found = m_texts.constFind(text);
    if (found != m_texts.constEnd())
        return found.value();
    const quint64 uid = reserveObject();
    m_objects[uid].reset(plist_new_string(text.toUtf8().constData()));
    m_texts.insert(text, uid);
    return uid;
}

// Takes over the member nodes: the dictionary owns them from here on, so the caller must not free
// them or use them elsewhere. The UID must come from reserveObject.
void ZRKeyedArchiver::setObject(
    quint64 uid, std::vector<std::pair<QString, plist_t>> members, const QStringList& classChain)
{
    plist_t dict = plist_new_dict();
    for (auto& [key, value] : members)
        plist_dict_set_item(dict, key.toUtf8().constData(), value);
    // The class record goes after the members, where stored archives have it (added once they are encoded).
    plist_dict_set_item(dict, "$class", uidNode(classUid(classChain)));
    // The slot is looked up only now because classUid may have added a record and moved the table.
    m_objects[uid].reset(dict);
}

plist_t ZRKeyedArchiver::uidNode(quint64 uid) { return plist_new_uid(uid); }

// Nothing owns the returned array until it is placed in a tree.
plist_t ZRKeyedArchiver::uidArrayNode(const std::vector<quint64>& uids)
{
    plist_t array = plist_new_array();
    for (quint64 uid : uids)
        plist_array_append_item(array, plist_new_uid(uid));
    return array;
}

// Records are shared by the first name of the chain alone. A later chain with the same first name
// gets the existing record, even if its other names differ.
quint64 ZRKeyedArchiver::classUid(const QStringList& classChain)
{
    const QString name = classChain.value(0);
    auto found = m_classes.constFind(name);
    if (found != m_classes.constEnd())
        return found.value();
    const quint64 uid = reserveObject();
    plist_t record = plist_new_dict();
    plist_dict_set_item(record, "$classname", plist_new_string(name.toUtf8().constData()));
    plist_t classes = plist_new_array();
    for (const QString& cls : classChain)
        plist_array_append_item(classes, plist_new_string(cls.toUtf8().constData()));
    plist_dict_set_item(record, "$classes", classes);
    m_objects[uid].reset(record);
    m_classes.insert(name, uid);
    return uid;
}

// Can be used once per archiver: the nodes move into the result and the table is emptied, while
// the text and class maps still hold the old numbers.
QByteArray ZRKeyedArchiver::finish(quint64 rootUid)
{
    ZRPlistPtr top(plist_new_dict());
    plist_t dict = static_cast<plist_t>(top.get());
    // The keys are written in the order in which they are set here, so changing that order changes
    // the archive's bytes.
    plist_dict_set_item(dict, "$version", plist_new_uint(kArchiveVersion));
    plist_dict_set_item(dict, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_t topDict = plist_new_dict();
    plist_dict_set_item(topDict, "root", plist_new_uid(rootUid));
    plist_dict_set_item(dict, "$top", topDict);
    plist_t objects = plist_new_array();
    // Each release passes a node to the array, and through it to `top`, which frees the whole tree
    // on return.
    for (ZRPlistPtr& object : m_objects) {
        // A reserved slot that was never filled would be a caller's bug; "$null" keeps the archive valid.
        plist_array_append_item(objects, object ? static_cast<plist_t>(object.release()) : plist_new_string(kNull));
    }
    m_objects.clear();
    plist_dict_set_item(dict, "$objects", objects);
    return zrBinaryPlistData(dict);
}

bool ZRKeyedUnarchiver::open(const QByteArray& data, QString* error)
{
    // Cleared first so that a failed open leaves nothing of an earlier archive; object then
    // answers null.
    m_plist.reset();
    m_objects = nullptr;
    m_count = 0;
    // Checked before parsing, so an oversized input never becomes a tree.
    if (data.size() > maxArchiveBytes) {
        *error = QStringLiteral("The archive is larger than %1 bytes.").arg(maxArchiveBytes);
        return false;
    }
    m_plist = zrBinaryPlistFromData(data);
    plist_t top = static_cast<plist_t>(m_plist.get());
    if (!top || plist_get_node_type(top) != PLIST_DICT) {
        *error = QStringLiteral("The data is not a binary property list with a dictionary at its top.");
        return false;
    }
    if (zrPlistText(plist_dict_get_item(top, "$archiver")) != QLatin1String("NSKeyedArchiver")) {
        *error
            = QStringLiteral("The property list is not a keyed archive (its \"$archiver\" is missing or another one).");
        return false;
    }
    plist_t version = plist_dict_get_item(top, "$version");
    // Stays 0 when the entry is missing or not an integer, so the one comparison below covers
    // those cases too.
    uint64_t versionValue = 0;
    if (version && plist_get_node_type(version) == PLIST_UINT)
        plist_get_uint_val(version, &versionValue);
    if (versionValue != kArchiveVersion) {
        *error = QStringLiteral("The keyed archive has an unknown \"$version\".");
        return false;
    }
    plist_t objects = plist_dict_get_item(top, "$objects");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY) {
        *error = QStringLiteral("The keyed archive has no \"$objects\" array.");
        return false;
    }
    m_count = plist_array_get_size(objects);
    if (m_count > maxObjects) {
        *error = QStringLiteral("The keyed archive holds more than %1 objects.").arg(maxObjects);
        return false;
    }
    plist_t topRefs = plist_dict_get_item(top, "$top");
    std::optional<quint64> root;
    if (topRefs && plist_get_node_type(topRefs) == PLIST_DICT)
        root = uidValue(plist_dict_get_item(topRefs, "root"));
    // The root must lie inside the table: with 5 objects, 0 to 4 are valid.
    if (!root || *root >= m_count) {
        *error = QStringLiteral("The keyed archive has no valid \"root\" in \"$top\".");
        return false;
    }
    // Set only after all the checks, because object takes a non-null table as the sign of an open
    // archive.
    m_objects = objects;
    m_root = *root;
    return true;
}

// The node belongs to the unarchiver and is valid until the next open or its destruction. Any UID
// may be passed; one outside the table gives null.
plist_t ZRKeyedUnarchiver::object(quint64 uid) const
{
    if (!m_objects || uid >= m_count)
        return nullptr;
    return plist_array_get_item(m_objects, uint32_t(uid));
}

// False also for a UID outside the table, so false does not prove that an object exists.
bool ZRKeyedUnarchiver::isNull(quint64 uid) const
{
    plist_t node = object(uid);
    return node && plist_get_node_type(node) == PLIST_STRING && zrPlistText(node) == QLatin1String(kNull);
}

// Follows "$class" to the class record and answers its "$classname"; the chain in "$classes" is
// not consulted. `error` must not be null, as it is written on every failure.
std::optional<QString> ZRKeyedUnarchiver::className(plist_t node, QString* error) const
{
    if (!node || plist_get_node_type(node) != PLIST_DICT) {
        *error = QStringLiteral("An archived object is neither a text nor a class instance.");
        return std::nullopt;
    }
    const std::optional<quint64> classRef = uidValue(plist_dict_get_item(node, "$class"));
    plist_t record = classRef ? object(*classRef) : nullptr;
    if (!record || plist_get_node_type(record) != PLIST_DICT) {
        *error = QStringLiteral("An archived object has no valid \"$class\".");
        return std::nullopt;
    }
    plist_t name = plist_dict_get_item(record, "$classname");
    if (!name || plist_get_node_type(name) != PLIST_STRING) {
        *error = QStringLiteral("An archived class record has no \"$classname\".");
        return std::nullopt;
    }
    return zrPlistText(name);
}

// None has two meanings: a missing member leaves `error` untouched, while a member that is not a
// reference sets it. A caller that needs the difference must clear `error` beforehand.
std::optional<quint64> ZRKeyedUnarchiver::memberUid(plist_t node, const char* key, QString* error)
{
    plist_t member = plist_dict_get_item(node, key);
    if (!member)
        return std::nullopt;
    const std::optional<quint64> uid = uidValue(member);
    if (!uid)
        *error = QStringLiteral("The member \"%1\" of an archived object is not a reference.").arg(QLatin1String(key));
    return uid;
}

// Accepts null, so lookups can be passed in directly.
std::optional<quint64> ZRKeyedUnarchiver::uidValue(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_UID)
        return std::nullopt;
    uint64_t value = 0;
    plist_get_uid_val(node, &value);
    return value;
}
