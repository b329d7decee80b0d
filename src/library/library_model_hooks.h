// Connects the layers below to one open library: the model's document library, library facts and
// exchange-rate module, the month-first date setting and the template previews' library values.
// The library installs them when its load starts and clears them when it closes; a library clears
// only what is still its own, so closing an older library never unhooks a newer one. Main thread.
#pragma once

#include <QMetaObject>

#include <memory>

class DocumentLibraryAdapter;
class ObjectContext;
class ZRExchangeRate;
class ZRQuorvelLibrary;

class LibraryModelHooks {
public:
    explicit LibraryModelHooks(ZRQuorvelLibrary& library);
    /// Clears what is still installed.
    ~LibraryModelHooks();
    LibraryModelHooks(const LibraryModelHooks&) = delete;
    LibraryModelHooks& operator=(const LibraryModelHooks&) = delete;

    /// Installs a fresh adapter over the library's asset store and the provider hooks (load start;
    /// the package path must be set). Replaces what an earlier load of this library installed.
    void install();
    /// Reads the shared settings record of the opened store and follows its changes from now on.
    void attachStore(ObjectContext* moc);
    /// Stops following the store (it is going); the hooks then answer as without settings.
    void detachStore();
    /// Makes the library's exchange-rate module the model's while this library's hooks are installed.
    void setExchangeModule(std::shared_ptr<ZRExchangeRate> module);
    /// Removes this library's hooks where they are still installed, and detaches the adapter.
    void clear();

    /// Reads the shared settings record again (after a change set that touched it).
    void refreshSettings();

    /// The installed adapter; null before install and after clear.
    std::shared_ptr<DocumentLibraryAdapter> adapter() const { return m_adapter; }
    /// Whether the process-wide hooks are this library's.
    bool isInstalled() const;

private:
    ZRQuorvelLibrary& m_library;
    ObjectContext* m_moc = nullptr;
    std::shared_ptr<DocumentLibraryAdapter> m_adapter;
    std::shared_ptr<ZRExchangeRate> m_exchangeModule;
    QMetaObject::Connection m_didChange;
    QMetaObject::Connection m_didSave;
};
