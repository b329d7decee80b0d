/*
 * Keeps non-null plug-ins in the order added and deactivates them all before releasing any.
 */
#include "import/qv_plugin.h"

QvPluginManager::~QvPluginManager()
{
    for (const auto& plugin : m_plugins)
        plugin->deactivate();
    m_plugins.clear();
}

void QvPluginManager::addPlugin(std::unique_ptr<QvPluginProtocol> plugin)
{
    if (plugin)
        m_plugins.push_back(std::move(plugin));
}
