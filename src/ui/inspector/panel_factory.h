// The inspector's panels by name: the composition registers a maker for each panel it has, and
// the inspector stack asks for the names its document needs. Main thread.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ZRQuorvelLibrary;
class ZRViewController;

class ZRInspectorPanelFactory {
public:
    /// Makes a new panel controller for the library; the caller owns it.
    using Maker = std::function<ZRViewController*(ZRQuorvelLibrary* library)>;

    /// Registers the maker of the panel `name`, replacing an earlier one.
    void registerPanel(const QString& name, Maker maker);
    /// The registered name `name` answers to: the name itself, else "Quorvel.<name>", else
    /// "Quorvel_Space.<name>" (the module-qualified forms); empty when none is registered.
    QString resolve(const QString& name) const;
    bool hasPanel(const QString& name) const { return !resolve(name).isEmpty(); }
    /// A new panel for the name (resolved as above); none when no maker answers to it.
    ZRViewController* makePanel(const QString& name, ZRQuorvelLibrary* library) const;
    QStringList registeredNames() const;

private:
    QHash<QString, Maker> m_makers;
};

/// A factory with every inspector panel this program has.
std::shared_ptr<ZRInspectorPanelFactory> zrStandardInspectorPanels();
