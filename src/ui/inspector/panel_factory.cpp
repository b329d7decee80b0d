/*
 * Maps panel names to makers and builds a panel on request. makePanel() resolves the name first,
 * then runs the maker found with the caller's library. The standard factory is put together from
 * the title panel and three groups registered elsewhere.
 */
#include "ui/inspector/panel_factory.h"

#include "ui/inspector/info_title.h"
#include "ui/inspector/panel_catalogue.h"
#include "ui/inspector/panel_support.h"
#include "ui/inspector/payee_account.h"
#include "ui/toolkit/view_controller.h"

#include <algorithm>

void ZRInspectorPanelFactory::registerPanel(const QString& name, Maker maker)
{
    // Registering a name again replaces its maker.
    m_makers.insert(name, std::move(maker));
}

QString ZRInspectorPanelFactory::resolve(const QString& name) const
{
    // The name as given wins, then the prefixed forms in this order: "ZRInfoTags" is tried before
    // "Quorvel.ZRInfoTags".
    for (const QString& candidate :
        { name, QStringLiteral("Quorvel.") + name, QStringLiteral("Quorvel_Space.") + name }) {
        if (m_makers.contains(candidate))
            return candidate;
    }
    return QString();
}

ZRViewController* ZRInspectorPanelFactory::makePanel(const QString& name, ZRQuorvelLibrary* library) const
{
    const QString resolved = resolve(name);
    if (resolved.isEmpty())
        return nullptr;
    return m_makers.value(resolved)(library);
}

QStringList ZRInspectorPanelFactory::registeredNames() const
{
    // Sorted, so the result does not depend on the order of registration.
    QStringList names = m_makers.keys();
    std::sort(names.begin(), names.end());
    return names;
}

std::shared_ptr<ZRInspectorPanelFactory> zrStandardInspectorPanels()
{
    auto factory = std::make_shared<ZRInspectorPanelFactory>();
    factory->registerPanel(QStringLiteral("ZRInfoTitle"),
        [](ZRQuorvelLibrary* library) { return ZRViewController::create<ZRInfoTitle>(library); });
    zrRegisterDateAndAmountPanels(*factory);
    zrRegisterInfoFieldPanels(*factory);
    zrRegisterBankPanel(*factory);
    return factory;
}
