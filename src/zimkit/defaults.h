// Registered user defaults: values that answer reads of keys the standard defaults (QSettings) hold
// no value for. Registered values are never written as stored values. Every write of an
// application default goes through the one writer, so whoever shows a default hears of a change
// made anywhere in the process.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

/// Adds `defaults` to the registered table (a key registered again takes the new value). Thread-safe.
void zrRegisterDefaults(const QVariantMap& defaults);
/// The registered value of `key`, or an invalid QVariant.
QVariant zrRegisteredDefault(const QString& key);
/// The whole registered table.
QVariantMap zrRegisteredDefaults();
/// The stored value of `key` in the standard defaults, else its registered value, else invalid.
QVariant zrDefaultsValue(const QString& key);
/// Whether the standard defaults hold a stored value for `key` (registered values do not count).
bool zrDefaultsHasStoredValue(const QString& key);
/// The same read as a Boolean (false when neither exists).
bool zrDefaultsBool(const QString& key);
/// The read as an integer (0 when neither exists or the value is no number).
int zrDefaultsInt(const QString& key);
/// A default's value read as a Boolean: QSettings hands stored Booleans back as texts.
bool zrDefaultsBoolFromValue(const QVariant& value);

/// The process's one writer of the standard defaults. Thread-safe; `valueChanged` is delivered on
/// the thread of the application object (queued when the write happened elsewhere).
class ZimDefaults : public QObject {
    Q_OBJECT
public:
    static ZimDefaults& standard();

    /// Stores `value` under `key` and announces it (also when it did not differ).
    void setValue(const QString& key, const QVariant& value);
    /// Removes the stored value of `key` (reads then answer the registered value) and announces it.
    void remove(const QString& key);
    /// Writes the stored defaults to disk.
    void synchronize();

Q_SIGNALS:
    /// `key` was written or removed; read the new value through zrDefaultsValue.
    void valueChanged(const QString& key);

private:
    ZimDefaults();
};

/// Shorthands for ZimDefaults::standard().
inline void zrSetDefault(const QString& key, const QVariant& value) { ZimDefaults::standard().setValue(key, value); }
inline void zrRemoveDefault(const QString& key) { ZimDefaults::standard().remove(key); }
