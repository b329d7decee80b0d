/*
 * Holds a settings dictionary in memory, seeded from defaults and overlaid once with the entries
 * of a property list on disk. Reading goes through readPropertyList() and zrPlistToVariant();
 * writing goes from flushLocked() through the recursive fromVariant() to XML. setValue() changes
 * only the memory and marks it dirty, so changes reach the disk on flush(), synchronize() or
 * destruction. One mutex guards both the map and the dirty mark.
 */
#include "settings/quorvel_settings.h"

#include "settings/binary_plist.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include <plist/plist.h>

namespace {

// Property-list dates count from 2001-01-01 UTC.
constexpr qint64 kPlistDateOriginSecs = 978307200;

// Builds a new node tree that the caller owns; containers take over their children as they are
// added. A value without a text form gives null and is left out of its container, so later array
// items move up.
plist_t fromVariant(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return plist_new_data(data.constData(), uint64_t(data.size()));
    }
    case QMetaType::QDateTime: {
        // Counted from the 2001 origin, with the remainder in microseconds: 1500 ms after it
        // becomes 1 second and 500000 microseconds.
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - kPlistDateOriginSecs * 1000;
        return plist_new_date(int32_t(ms / 1000), int32_t((ms % 1000) * 1000));
    }
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant& v : value.toList())
            if (plist_t item = fromVariant(v))
                plist_array_append_item(array, item);
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (plist_t item = fromVariant(*it))
                plist_dict_set_item(dict, it.key().toUtf8().constData(), item);
        return dict;
    }
    default:
        return value.canConvert<QString>() ? plist_new_string(value.toString().toUtf8().constData()) : nullptr;
    }
}

QString localPath(const QString& location)
{
    if (location.startsWith(QLatin1String("file:")))
        return QUrl(location).toLocalFile();
    return location;
}

} // namespace

ZRQuorvelSettings::ZRQuorvelSettings(const QString& path, const QVariantMap& defaults)
    : m_path(localPath(path))
    , m_data(defaults)
{
    if (m_path.isEmpty())
        return;
    // The overlay is shallow: a file entry replaces the whole default under its key, nested maps
    // included. Inserting directly leaves the dirty mark unset.
    if (const std::optional<QVariantMap> file = readPropertyList(m_path))
        for (auto it = file->cbegin(); it != file->cend(); ++it)
            m_data.insert(it.key(), *it);
}

ZRQuorvelSettings::~ZRQuorvelSettings() { synchronize(); }

QVariant ZRQuorvelSettings::value(const QString& key) const
{
    QMutexLocker locker(&m_lock);
    return m_data.value(key);
}

void ZRQuorvelSettings::setValue(const QString& key, const QVariant& value)
{
    QMutexLocker locker(&m_lock);
    const auto it = m_data.constFind(key);
    // Removing an absent key and storing an equal value both stop here, so neither causes a later
    // file write.
    if (it == m_data.cend() ? !value.isValid() : (value.isValid() && *it == value))
        return;
    if (value.isValid())
        m_data.insert(key, value);
    else
        m_data.remove(key);
    m_dirty = true;
}

QVariantMap ZRQuorvelSettings::data() const
{
    QMutexLocker locker(&m_lock);
    return m_data;
}

bool ZRQuorvelSettings::flush()
{
    QMutexLocker locker(&m_lock);
    return flushLocked();
}

// The caller must hold m_lock. QMutex is not recursive, so synchronize() uses this instead of
// flush(), which would deadlock.
bool ZRQuorvelSettings::flushLocked()
{
    m_dirty = false;
    if (m_path.isEmpty())
        return false;
    ZRPlistPtr root(fromVariant(QVariant(m_data)));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
    // This copies the text, so the library's buffer can be freed before the file is written.
    const QByteArray bytes(xml, qsizetype(length));
    plist_to_xml_free(xml);
    QSaveFile file(m_path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool ZRQuorvelSettings::synchronize()
{
    QMutexLocker locker(&m_lock);
    if (m_dirty)
        flushLocked();
    return true;
}

std::optional<QVariantMap> ZRQuorvelSettings::readPropertyList(const QString& path)
{
    QFile file(path);
    // Sizes within this limit also fit the uint32_t length passed to the parser.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    plist_t node = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &node);
    // Takes ownership before the checks, so the early returns release the tree.
    ZRPlistPtr root(node);
    if (!node || plist_get_node_type(node) != PLIST_DICT)
        return std::nullopt;
    const std::optional<QVariant> value = zrPlistToVariant(node);
    if (!value)
        return std::nullopt;
    return value->toMap();
}
