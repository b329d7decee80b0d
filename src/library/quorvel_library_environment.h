// The environment one library gives the model (ZRLibraryEnvironment): its document library over the
// asset store, its facts and template values from the shared settings record, and its exchange-rate
// module. The library owns it and attaches it to its main context; the sync engine sets the default
// currency in it. A fresh adapter comes with every load; closing lets go of the library's parts, after
// which it answers as without a library. Set-up calls on the main thread; the answers on any thread.
#pragma once

#include "model/library_environment.h"

#include <QMetaObject>

#include <memory>
#include <mutex>

class DocumentLibraryAdapter;
class ObjectContext;
class ZRQuorvelLibrary;

class QuorvelLibraryEnvironment : public ZRLibraryEnvironment {
public:
    explicit QuorvelLibraryEnvironment(ZRQuorvelLibrary& library);
    /// Lets go of what is still attached.
    ~QuorvelLibraryEnvironment() override;

    /// A fresh adapter over the library's asset store (load start; the package path must be set).
    /// Replaces what an earlier load of this library made.
    void install();
    /// Reads the shared settings record of the opened store and follows its changes from now on.
    void attachStore(ObjectContext* moc);
    /// Stops following the store (it is going); the answers are then as without settings.
    void detachStore();
    /// Lets go of the adapter and the exchange-rate module.
    void clear();

    /// Reads the shared settings record again (after a change set that touched it).
    void refreshSettings();

    /// The current adapter; null before install and after clear.
    std::shared_ptr<DocumentLibraryAdapter> adapter() const;

    ZRLibraryFacts facts() const override;
    /// Counter and currency of the shared settings, the default currency when they name none.
    std::optional<ZRTemplateLibraryInfo> templateLibraryInfo() const override;

private:
    ZRQuorvelLibrary& m_library;
    ObjectContext* m_moc = nullptr;
    mutable std::mutex m_adapterMutex; // the answers read the adapter on any thread
    std::shared_ptr<DocumentLibraryAdapter> m_adapter;
    QMetaObject::Connection m_didChange;
    QMetaObject::Connection m_didSave;
};
