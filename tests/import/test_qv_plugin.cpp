/*
 * Checks that destroying a plugin manager deactivates the plugins it holds in the order they were
 * added, and that a plugin keeps its name and context through both calls. The order shows in a
 * string list that the test owns and hands to each recording plugin as its context pointer.
 */
#include "import/qv_plugin.h"

#include <gtest/gtest.h>

namespace {

// Writes its name into a shared list when deactivated.
class RecordingPlugin : public QvPlugin<QStringList*> {
public:
    using QvPlugin::QvPlugin;
    void deactivate() override { context()->append(name()); }
};

} // namespace

TEST(QvPluginManager, DeactivatesItsPluginsInListOrderWhenDestroyed)
{
    QStringList deactivated;
    {
        QvPluginManager empty;
    }
    {
        // The list is declared outside this scope because the plugins still write to it while the
        // manager is being destroyed.
        QvPluginManager manager;
        manager.addPlugin(std::make_unique<RecordingPlugin>(QStringLiteral("second"), &deactivated));
        manager.addPlugin(std::make_unique<RecordingPlugin>(QStringLiteral("first"), &deactivated));
        EXPECT_TRUE(deactivated.isEmpty());
    }
    EXPECT_EQ(deactivated, (QStringList { QStringLiteral("second"), QStringLiteral("first") }));
}

TEST(QvPlugin, KeepsItsNameAndContextThroughActivationAndDeactivation)
{
    QvPlugin<QString> plugin(QStringLiteral("rates"), QStringLiteral("EUR"));
    plugin.activate();
    plugin.deactivate();
    EXPECT_EQ(plugin.name(), QStringLiteral("rates"));
    EXPECT_EQ(plugin.context(), QStringLiteral("EUR"));
}
