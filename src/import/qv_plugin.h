// A minimal plug-in model: what a plug-in answers, a plug-in record with a name and a context
// value, and a manager that deactivates its plug-ins when it goes away.
#pragma once

#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QvPluginProtocol {
public:
    virtual ~QvPluginProtocol() = default;
    virtual QString name() const = 0;
    virtual void activate() = 0;
    /// Called by the manager that holds the plug-in when the manager goes away.
    virtual void deactivate() = 0;
};

/// A plug-in record that owns its context value; activating and deactivating it do nothing.
template <class ContextType> class QvPlugin : public QvPluginProtocol {
public:
    using Context = ContextType;

    QvPlugin(QString name, Context context)
        : m_name(std::move(name))
        , m_context(std::move(context))
    {
    }

    QString name() const override { return m_name; }
    const Context& context() const { return m_context; }
    void activate() override { }
    void deactivate() override { }

private:
    QString m_name;
    Context m_context;
};

/// Owns plug-ins; when destroyed it deactivates them in list order, then releases them.
class QvPluginManager {
public:
    QvPluginManager() = default;
    ~QvPluginManager();
    QvPluginManager(const QvPluginManager&) = delete;
    QvPluginManager& operator=(const QvPluginManager&) = delete;

    void addPlugin(std::unique_ptr<QvPluginProtocol> plugin);
    const std::vector<std::unique_ptr<QvPluginProtocol>>& plugins() const { return m_plugins; }

private:
    std::vector<std::unique_ptr<QvPluginProtocol>> m_plugins;
};
