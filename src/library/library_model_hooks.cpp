/*
 * Publishes one library's adapter, exchange-rate module and date setting through process-wide
 * hooks, and takes them back. Installing makes the adapter; attaching a store connects two of its
 * signals to a refresh that hands the adapter a new set of settings. Clearing withdraws only what
 * is still this library's, judged by the installed pointer and by comparing the current adapter
 * and module with its own.
 */
#include "library/library_model_hooks.h"

#include "analysis/value_context.h"
#include "foundation/zim_log.h"
#include "library/document_library_adapter.h"
#include "library/quorvel_library.h"
#include "model/exchange_rate.h"
#include "model/library_facts.h"
#include "model/settings_schema.h"
#include "settings/zr_token.h"
#include "store/object_context.h"

#include <algorithm>

namespace {

/// The library whose provider hooks are installed (the document library and the exchange module
/// are compared by pointer instead). Main thread only.
LibraryModelHooks* s_installed = nullptr;

// Insertions and deletions count as well as updates, because the settings also tell whether the
// record exists.
bool touchesSettings(const ChangeSet& changes)
{
    const QString entity = SettingsSchema::schemaEntityName();
    const auto isSettings = [&entity](const ChangeSet::Entry& entry) { return entry.entityName == entity; };
    return std::any_of(changes.inserted.begin(), changes.inserted.end(), isSettings)
        || std::any_of(changes.updated.begin(), changes.updated.end(), isSettings)
        || std::any_of(changes.deleted.begin(), changes.deleted.end(), isSettings);
}

} // namespace

LibraryModelHooks::LibraryModelHooks(ZRQuorvelLibrary& library)
    : m_library(library)
{
}

LibraryModelHooks::~LibraryModelHooks() { clear(); }

bool LibraryModelHooks::isInstalled() const { return s_installed == this; }

void LibraryModelHooks::install()
{
    ZIM_ASSERT_MAIN();
    // A provider call still running may share the old adapter, so dropping our pointer alone would
    // not cut it off from the library.
    if (m_adapter)
        m_adapter->detach();
    m_adapter
        = std::make_shared<DocumentLibraryAdapter>(&m_library.assetStore(), m_library.state(), m_library.fileUrl());
    s_installed = this;
    zrSetCurrentDocumentLibrary(m_adapter);
    // The providers hold the adapter, never the library: they may run on any thread while the
    // library changes on the main thread.
    const std::shared_ptr<DocumentLibraryAdapter> adapter = m_adapter;
    zrSetLibraryFactsProvider([adapter] { return adapter->facts(); });
    // The currency code is asked for at each call, not captured here.
    zrSetTemplateLibraryInfoSource([adapter] {
        return std::optional<ZRTemplateLibraryInfo>(adapter->templateLibraryInfo(sharedDefaultCurrencyCode()));
    });
    // Another library's value must not linger; refreshSettings sets this one's when a store is
    // attached.
    ZRValueContext::setSharedMonthFirst(false);
    if (m_exchangeModule)
        zrSetCurrentExchangeRateModule(m_exchangeModule);
}

void LibraryModelHooks::attachStore(ObjectContext* moc)
{
    ZIM_ASSERT_MAIN();
    // Without this, attaching the same store twice would run each refresh twice.
    detachStore();
    m_moc = moc;
    if (m_moc) {
        const auto follow = [this](const ChangeSet& changes) {
            if (touchesSettings(changes))
                refreshSettings();
        };
        // The connection ends with the context, but the function also captures this object, so
        // clear must disconnect before the object goes.
        m_didChange = QObject::connect(m_moc, &ObjectContext::objectsDidChange, m_moc, follow);
        m_didSave = QObject::connect(m_moc, &ObjectContext::didSave, m_moc, follow);
    }
    // Runs for a null context too, which gives the adapter default settings.
    refreshSettings();
}

void LibraryModelHooks::detachStore()
{
    QObject::disconnect(m_didChange);
    QObject::disconnect(m_didSave);
    const bool hadStore = m_moc != nullptr;
    // Set to null before the refresh, so that it reads nothing from the store that is going.
    m_moc = nullptr;
    if (hadStore)
        refreshSettings();
}

void LibraryModelHooks::setExchangeModule(std::shared_ptr<ZRExchangeRate> module)
{
    ZIM_ASSERT_MAIN();
    // Asked before the member is replaced. If our old module is current although the hooks are not
    // installed, the new one, or null, still takes its place.
    const bool wasCurrent = m_exchangeModule && zrCurrentExchangeRateModule() == m_exchangeModule;
    m_exchangeModule = std::move(module);
    if (isInstalled() || wasCurrent)
        zrSetCurrentExchangeRateModule(m_exchangeModule);
}

void LibraryModelHooks::clear()
{
    QObject::disconnect(m_didChange);
    QObject::disconnect(m_didSave);
    m_moc = nullptr;
    if (m_adapter && zrCurrentDocumentLibrary() == m_adapter)
        zrSetCurrentDocumentLibrary(nullptr);
    if (m_exchangeModule && zrCurrentExchangeRateModule() == m_exchangeModule)
        zrSetCurrentExchangeRateModule(nullptr);
    // The providers are emptied before the adapter is detached, so that new calls no longer reach
    // it.
    if (isInstalled()) {
        zrSetLibraryFactsProvider({});
        zrSetTemplateLibraryInfoSource({});
        ZRValueContext::setSharedMonthFirst(false);
        s_installed = nullptr;
    }
    if (m_adapter) {
        m_adapter->detach();
        m_adapter.reset();
    }
    m_exchangeModule.reset();
}

void LibraryModelHooks::refreshSettings()
{
    // There is nothing to fill before install or after clear.
    if (!m_adapter)
        return;
    // Starts from the defaults, so a deleted record also resets the values the adapter had from
    // it.
    LibraryModelSettings settings;
    // Found, never made: the facts tell whether the record exists.
    if (SettingsSchema* shared = m_moc ? SettingsSchema::qvGetRecordWithMoc(m_moc, SettingsSchema::kUid) : nullptr) {
        settings.hasSettings = true;
        settings.showPayment = shared->sShowPayment();
        settings.paymentDateSignificant = shared->sPaymentDateSignificant();
        settings.monthFirst = shared->sFeatureDateFormatMDY();
        settings.referenceCounter = shared->sReferenceCounter();
        settings.currency = shared->sCurrency();
        // A null string leaves the field at its default, while an empty one that is not null is
        // stored.
        const QString exportTemplate = shared->sTemplateExport();
        if (!exportTemplate.isNull())
            settings.templateExport = exportTemplate;
    }
    m_adapter->setSettings(settings);
    // The adapter is this library's own, but the date order is process-wide, so a library that is
    // not installed leaves it alone.
    if (isInstalled())
        ZRValueContext::setSharedMonthFirst(settings.monthFirst);
}
