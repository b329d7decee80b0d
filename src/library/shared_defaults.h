// The user defaults as every library shares them: the listing of selected defaults for the log,
// and the defaults controller for settings forms.
#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

/// Writes one level-4 line per listed default key ("  <key> = <value>", "nil" when unset) in fixed
/// order, from a snapshot of all defaults (registered ones included). Changes nothing.
void dump(const QVariantMap& dictionaryRepresentation);
/// The same over a settings object: its stored keys over the registered values form the snapshot.
void dump(const QSettings& defaults);

/// The keys `dump` lists, in order.
QStringList dumpedDefaultsKeys();

/// The text form of a default's value in the log: texts as they are, lists in parentheses.
QString defaultsValueDescription(const QVariant& value);

/// A controller over the standard defaults for settings forms: it always uses the application's
/// standard QSettings and has no initial values, whatever it is made from. Main thread.
class AppSharedUserDefaultsController : public QObject {
    Q_OBJECT
public:
    explicit AppSharedUserDefaultsController(QObject* parent = nullptr);
    /// For forms that describe their controller: the description (other defaults, initial values)
    /// is ignored on purpose, so every form edits the same standard defaults.
    AppSharedUserDefaultsController(const QVariantMap& ignoredDescription, QObject* parent = nullptr);

    QSettings& defaults() { return m_defaults; }
    QVariantMap initialValues() const { return {}; }

    QVariant value(const QString& key) const;
    /// Stores the value and announces it with `valueChanged` when it differs.
    void setValue(const QString& key, const QVariant& value);

Q_SIGNALS:
    void valueChanged(const QString& key, const QVariant& value);

private:
    QSettings m_defaults;
};
