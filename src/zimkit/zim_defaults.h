// Registered user defaults: values that answer reads of keys the standard defaults (QSettings) hold
// no value for. Registered values are never written as stored values.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

/// Adds `defaults` to the registered table (a key registered again takes the new value). Thread-safe.
void zrRegisterDefaults(const QVariantMap& defaults);
/// The registered value of `key`, or an invalid QVariant.
QVariant zrRegisteredDefault(const QString& key);
/// The stored value of `key` in the standard defaults, else its registered value, else invalid.
QVariant zrDefaultsValue(const QString& key);
/// The same read as a Boolean (false when neither exists).
bool zrDefaultsBool(const QString& key);
