/*
 * Gives the model its view of one open library through a DocumentLibraryAdapter that can be
 * swapped or taken away. install() puts the adapter in place, then attachStore() follows a store
 * and copies its settings record into the adapter as a snapshot. Readers answer from that
 * snapshot, not from the record. The order matters: without an adapter refreshSettings() does
 * nothing, and install() itself fills in no settings. The mutex guards only the adapter pointer.
 */
#include "library/quorvel_library_environment.h"

#include "foundation/log.h"
#include "library/document_library_adapter.h"
#include "library/quorvel_library.h"
#include "model/settings_schema.h"
#include "store/object_context.h"

#include <algorithm>
#include <utility>

namespace {

// Inserts and deletes count as well as updates, because the snapshot also tells whether the record
// exists.
bool touchesSettings(const ChangeSet& changes)
{
    const QString entity = SettingsSchema::schemaEntityName();
    const auto isSettings = [&entity](const ChangeSet::Entry& entry) { return entry.entityName == entity; };
    return std::any_of(changes.inserted.begin(), changes.inserted.end(), isSettings)
        || std::any_of(changes.updated.begin(), changes.updated.end(), isSettings)
        || std::any_of(changes.deleted.begin(), changes.deleted.end(), isSettings);
}

} // namespace

QuorvelLibraryEnvironment::QuorvelLibraryEnvironment(ZRQuorvelLibrary& library)
    : m_library(library)
{
}

QuorvelLibraryEnvironment::~QuorvelLibraryEnvironment() { clear(); }

void QuorvelLibraryEnvironment::install()
{
    ZIM_ASSERT_MAIN();
    auto adapter
        = std::make_shared<DocumentLibraryAdapter>(&m_library.assetStore(), m_library.state(), m_library.fileUrl());
    std::shared_ptr<DocumentLibraryAdapter> previous;
    {
        // Held for the swap alone; the old adapter is detached after the lock is released.
        std::lock_guard lock(m_adapterMutex);
        previous = std::exchange(m_adapter, adapter);
    }
    if (previous)
        previous->detach();
    setDocumentLibrary(adapter);
}

void QuorvelLibraryEnvironment::attachStore(ObjectContext* moc)
{
    ZIM_ASSERT_MAIN();
    // Drops the previous store's connections first, so attaching twice does not refresh twice per
    // change.
    detachStore();
    m_moc = moc;
    if (m_moc) {
        const auto follow = [this](const ChangeSet& changes) {
            if (touchesSettings(changes))
                refreshSettings();
        };
        // With the store as context object, Qt ends the connection when the store is destroyed;
        // the captured `this` relies on clear() in the destructor to disconnect.
        m_didChange = QObject::connect(m_moc, &ObjectContext::objectsDidChange, m_moc, follow);
        m_didSave = QObject::connect(m_moc, &ObjectContext::didSave, m_moc, follow);
    }
    // The signals report later changes only, so the present state is read here.
    refreshSettings();
}

void QuorvelLibraryEnvironment::detachStore()
{
    QObject::disconnect(m_didChange);
    QObject::disconnect(m_didSave);
    const bool hadStore = m_moc != nullptr;
    m_moc = nullptr;
    // With m_moc now null this publishes default settings, so nothing of the old store stays
    // visible.
    if (hadStore)
        refreshSettings();
}

void QuorvelLibraryEnvironment::clear()
{
    QObject::disconnect(m_didChange);
    QObject::disconnect(m_didSave);
    m_moc = nullptr;
    setDocumentLibrary(nullptr);
    setExchangeRateModule(nullptr);
    std::shared_ptr<DocumentLibraryAdapter> adapter;
    {
        std::lock_guard lock(m_adapterMutex);
        adapter = std::move(m_adapter);
        m_adapter.reset();
    }
    if (adapter)
        adapter->detach();
}

std::shared_ptr<DocumentLibraryAdapter> QuorvelLibraryEnvironment::adapter() const
{
    // The returned copy keeps the adapter object alive for its caller even if clear() or install()
    // replaces it meanwhile.
    std::lock_guard lock(m_adapterMutex);
    return m_adapter;
}

void QuorvelLibraryEnvironment::refreshSettings()
{
    const std::shared_ptr<DocumentLibraryAdapter> current = adapter();
    if (!current)
        return;
    LibraryModelSettings settings;
    // Found, never made: the facts tell whether the record exists.
    if (SettingsSchema* shared = m_moc ? SettingsSchema::qvGetRecordWithMoc(m_moc, SettingsSchema::kUid) : nullptr) {
        settings.hasSettings = true;
        settings.showPayment = shared->sShowPayment();
        settings.paymentDateSignificant = shared->sPaymentDateSignificant();
        settings.monthFirst = shared->sFeatureDateFormatMDY();
        settings.referenceCounter = shared->sReferenceCounter();
        settings.currency = shared->sCurrency();
        settings.taxRates = shared->qvTaxRatesList();
        settings.featurePages = shared->qvFeaturePages();
        const QString exportTemplate = shared->sTemplateExport();
        // A null template keeps the default of LibraryModelSettings; an empty but non-null one is
        // copied.
        if (!exportTemplate.isNull())
            settings.templateExport = exportTemplate;
    }
    current->setSettings(settings);
}

ZRLibraryFacts QuorvelLibraryEnvironment::facts() const
{
    const std::shared_ptr<DocumentLibraryAdapter> current = adapter();
    return current ? current->facts() : ZRLibraryFacts();
}

std::optional<ZRTemplateLibraryInfo> QuorvelLibraryEnvironment::templateLibraryInfo() const
{
    const std::shared_ptr<DocumentLibraryAdapter> current = adapter();
    if (!current)
        return std::nullopt;
    return current->templateLibraryInfo(defaultCurrencyCode());
}
