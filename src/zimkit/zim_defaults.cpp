/*
 * Answers reads of settings from two layers: the value stored in QSettings, then a process-wide
 * table of registered fallbacks kept in memory. Registering and looking up both hold the table's
 * mutex, so they may run on different threads.
 */
#include "zimkit/zim_defaults.h"

#include <QMutex>
#include <QSettings>

namespace {

struct Registered {
    QMutex mutex;
    QVariantMap values;
};

Registered& registered()
{
    // Built on first use, so registrations made during static initialisation elsewhere find a
    // ready table.
    static Registered table;
    return table;
}

} // namespace

void zrRegisterDefaults(const QVariantMap& defaults)
{
    Registered& table = registered();
    QMutexLocker locker(&table.mutex);
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        table.values.insert(it.key(), it.value());
}

QVariant zrRegisteredDefault(const QString& key)
{
    Registered& table = registered();
    QMutexLocker locker(&table.mutex);
    return table.values.value(key);
}

QVariant zrDefaultsValue(const QString& key)
{
    const QSettings defaults;
    // Asks for presence rather than testing the value, so a stored false or empty text still wins
    // over the registered value.
    if (defaults.contains(key))
        return defaults.value(key);
    return zrRegisteredDefault(key);
}

bool zrDefaultsBool(const QString& key)
{
    const QVariant value = zrDefaultsValue(key);
    // QSettings hands stored Booleans back as the texts "true"/"false".
    if (value.typeId() == QMetaType::QString)
        return value.toString() == QLatin1String("true") || value.toString() == QLatin1String("1");
    return value.toBool();
}
