// Process-wide pieces that serve every library: the shared process context built at start-up,
// the listing of selected defaults for the log, and the defaults controller for settings forms.
#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

/// The identifiers the shared process context carries.
struct ContextInfo {
    QString sharedAppId;
    QString sharedCompanyId;

    /// The identifiers the application installs at start-up.
    static ContextInfo standard();
    bool operator==(const ContextInfo&) const = default;
};

/// The shared context of the process. Its folder and defaults members are made on first use by
/// whoever needs them; nothing in the system reads them yet, so they start empty.
class Context {
public:
    explicit Context(ContextInfo info)
        : info(std::move(info))
    {
    }

    const ContextInfo info;
    std::optional<QUrl> appSharedFolder;
    std::optional<QUrl> appSharedFolderForCompany;
    std::shared_ptr<QSettings> appSharedUserDefaults;
};

/// Makes a new shared context from `info` and installs it, releasing the one it replaces.
/// Main thread (start-up).
std::shared_ptr<Context> installSharedContext(const ContextInfo& info);
/// The installed shared context, or none before start-up installed one.
std::shared_ptr<Context> sharedContext();

/// Writes one level-4 line per listed default key ("  <key> = <value>", "nil" when unset) in fixed
/// order, from a snapshot of all defaults (registered ones included). Changes nothing.
void dump(const QVariantMap& dictionaryRepresentation);
/// The same over a settings object: its keys form the snapshot.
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
