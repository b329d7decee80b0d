/*
 * Reads defaults in two layers, the stored settings first and then a table of registered values
 * held in memory, and converts the result to Boolean or integer. Writes go through one shared
 * object that stores under a lock and then announces the key. The registered table has its own
 * mutex, apart from the one for writes.
 */
#include "zimkit/defaults.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSettings>
#include <QThread>

namespace {

struct Registered {
    QMutex mutex;
    QVariantMap values;
};

Registered& registered()
{
    // Built on first use, so registration works even from another file's static initialisation.
    static Registered table;
    return table;
}

QMutex& writeMutex()
{
    static QMutex mutex;
    return mutex;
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

QVariantMap zrRegisteredDefaults()
{
    Registered& table = registered();
    QMutexLocker locker(&table.mutex);
    return table.values;
}

QVariant zrDefaultsValue(const QString& key)
{
    const QSettings defaults;
    if (defaults.contains(key))
        return defaults.value(key);
    return zrRegisteredDefault(key);
}

bool zrDefaultsHasStoredValue(const QString& key) { return QSettings().contains(key); }

bool zrDefaultsBoolFromValue(const QVariant& value)
{
    // Texts are read here because QVariant would take "no" for true. " Yes " and "2" give true;
    // "0", "no" and an empty text give false.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("yes"))
            return true;
        bool isNumber = false;
        const long long number = text.toLongLong(&isNumber);
        return isNumber && number != 0;
    }
    return value.toBool();
}

bool zrDefaultsBool(const QString& key) { return zrDefaultsBoolFromValue(zrDefaultsValue(key)); }

int zrDefaultsInt(const QString& key)
{
    const QVariant value = zrDefaultsValue(key);
    // Handled before the text conversion, as a Boolean's text "true" is no number.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    bool ok = false;
    const QString text = value.toString().trimmed();
    const int number = text.toInt(&ok);
    if (ok)
        return number;
    // A Boolean stored where a number is read back (QSettings keeps both as texts).
    if (value.typeId() == QMetaType::QString)
        return zrDefaultsBoolFromValue(value) ? 1 : 0;
    return value.toInt();
}

ZimDefaults::ZimDefaults()
{
    // The first use may come from a worker thread; the object is tied to the application's thread
    // instead, which outlives it.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

ZimDefaults& ZimDefaults::standard()
{
    // Never deleted, so writes during program exit still find it.
    static ZimDefaults* writer = new ZimDefaults;
    return *writer;
}

void ZimDefaults::setValue(const QString& key, const QVariant& value)
{
    {
        // The lock ends before the signal is emitted: a directly called slot that writes another
        // default would otherwise deadlock on this non-recursive mutex.
        QMutexLocker locker(&writeMutex());
        QSettings().setValue(key, value);
    }
    Q_EMIT valueChanged(key);
}

void ZimDefaults::remove(const QString& key)
{
    {
        QMutexLocker locker(&writeMutex());
        QSettings().remove(key);
    }
    Q_EMIT valueChanged(key);
}

void ZimDefaults::synchronize()
{
    QMutexLocker locker(&writeMutex());
    QSettings().sync();
}
