// The settings file of a library of the old format ("Settings.plist", XML or binary property list) as a
// dictionary: defaults given at creation, overlaid with the file's entries. Values are QString, bool,
// qint64, double, QDateTime (UTC), QByteArray, QVariantList and QVariantMap, after the property-list type.
//
// Threads: reads take no lock; changes and writes are serialised on the object's own lock.
#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class ZRQuorvelSettings {
public:
    /// Reads the file at `path` (a path or "file:" URL text; empty: no file) over `defaults`. A missing
    /// or unreadable file adds nothing.
    explicit ZRQuorvelSettings(const QString& path = QString(), const QVariantMap& defaults = {});
    /// Writes pending changes (`synchronize`).
    ~ZRQuorvelSettings();
    ZRQuorvelSettings(const ZRQuorvelSettings&) = delete;
    ZRQuorvelSettings& operator=(const ZRQuorvelSettings&) = delete;

    /// The value for the key, or an invalid QVariant.
    QVariant value(const QString& key) const;
    /// Stores the value (an invalid one removes the key); an equal value changes nothing.
    void setValue(const QString& key, const QVariant& value);
    QVariantMap data() const;

    /// Writes the dictionary to the file as an XML property list, atomically; the change mark is cleared
    /// whether the write succeeded or not. False when it failed.
    bool flush();
    /// Writes only when something changed; always true.
    bool synchronize();

    /// The property list at `path` read into values; none when it is missing or not a dictionary.
    static std::optional<QVariantMap> readPropertyList(const QString& path);

private:
    bool flushLocked();

    QString m_path;
    bool m_dirty = false;
    QVariantMap m_data;
    mutable QMutex m_lock;
};
