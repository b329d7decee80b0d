/*
 * Gives document code access to a library's asset store, settings and state, from threads that may
 * still be running when the library closes. Store calls hold m_storeMutex shared, so they can run
 * side by side; the settings and the state pointer are guarded by m_settingsMutex. Store and state
 * are borrowed, and detach() clears both pointers. Afterwards store requests are answered with
 * none and settings queries with defaults.
 */
#include "library/document_library_adapter.h"

#include "foundation/log.h"
#include "library/asset_store.h"
#include "library/library_package.h"
#include "library/quorvel_library.h"

#include <QCoreApplication>
#include <QDir>

DocumentLibraryAdapter::DocumentLibraryAdapter(AssetStore* store, ZRState* state, const QString& packagePath)
    : m_store(store)
    , m_packagePath(packagePath)
    , m_state(state)
{
}

QString DocumentLibraryAdapter::assetsFolderPath() const
{
    std::shared_lock lock(m_storeMutex);
    if (m_store) {
        if (AssetStoreEngine* engine = m_store->engine())
            return engine->filesFolderUrl();
    }
    // Before the engine exists (or after a failed load) the folder is still the package's own.
    return m_packagePath.isEmpty() ? QString()
                                   : QDir(m_packagePath).filePath(LibraryPackage::assetsFolderName.toString());
}

std::optional<ZRAssetUrlInfo> DocumentLibraryAdapter::assetInfoFromAssetUrl(const QString& assetUrl) const
{
    // The "::" picks the free function; the bare name would mean this method. Parsing needs no
    // store, so it takes no lock and still works after detach().
    const std::optional<AssetInfo> info = ::assetInfoFromAssetUrl(assetUrl);
    if (!info)
        return std::nullopt;
    ZRAssetUrlInfo result;
    result.clientId = info->clientId;
    result.index = info->index;
    result.name = info->name;
    result.type = info->type;
    result.size = info->size;
    result.checksum = info->checksum;
    return result;
}

std::optional<QString> DocumentLibraryAdapter::fileUrlForAssetUrl(const QString& assetUrl) const
{
    std::shared_lock lock(m_storeMutex);
    return m_store ? m_store->fileUrlForAssetUrl(assetUrl) : std::nullopt;
}

std::optional<QString> DocumentLibraryAdapter::assetStoreLocally(
    const QByteArray& data, const std::optional<QString>& name, const std::optional<QString>& type)
{
    // The lock is held through the whole store call, so detach() cannot return while the store is
    // still in use here.
    std::shared_lock lock(m_storeMutex);
    if (!m_store) {
        log().warn(QStringLiteral("Error storing asset of a closed library"));
        return std::nullopt;
    }
    return m_store->assetStoreLocally(data, name, type);
}

void DocumentLibraryAdapter::assetStoreLocallyAsync(const QByteArray& data, const std::optional<QString>& name,
    const std::optional<QString>& type, std::function<void(std::optional<QString>)> completion)
{
    {
        // The lock covers only handing the request over, not the wait for its completion. Its
        // scope ends before the closed-library answer below.
        std::shared_lock lock(m_storeMutex);
        if (m_store) {
            // The store calls the completion exactly once on the main thread, also when it goes first.
            m_store->assetStoreLocallyAsync(data, name, type, std::move(completion));
            return;
        }
    }
    log().warn(QStringLiteral("Error storing asset of a closed library"));
    // The answer is queued even when the caller is already on the main thread, so the completion
    // does not run inside this call, and it arrives on the same thread as the store's answers.
    if (completion)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [completion = std::move(completion)] { completion(std::nullopt); },
            Qt::QueuedConnection);
}

std::optional<QString> DocumentLibraryAdapter::exportTemplateText() const
{
    std::lock_guard lock(m_settingsMutex);
    // A template held in settings whose hasSettings is false counts as none.
    return m_settings.hasSettings ? m_settings.templateExport : std::nullopt;
}

void DocumentLibraryAdapter::setSettings(const LibraryModelSettings& settings)
{
    std::lock_guard lock(m_settingsMutex);
    m_settings = settings;
}

LibraryModelSettings DocumentLibraryAdapter::settings() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_settings;
}

ZRLibraryFacts DocumentLibraryAdapter::facts() const
{
    std::lock_guard lock(m_settingsMutex);
    ZRLibraryFacts facts;
    facts.hasLibrary = true;
    facts.hasSettings = m_settings.hasSettings;
    // Each flag also requires hasSettings, so a showPayment of true in settings that were not
    // loaded is reported as false.
    facts.showPayment = m_settings.hasSettings && m_settings.showPayment;
    facts.paymentDateSignificant = m_settings.hasSettings && m_settings.paymentDateSignificant;
    facts.monthFirst = m_settings.hasSettings && m_settings.monthFirst;
    // The state is called under the lock, so detach() cannot clear the pointer between the test
    // and the call. Without a state treeNodeUid keeps its default.
    if (m_state)
        facts.treeNodeUid = m_state->currentTreeNodeUid();
    return facts;
}

ZRTemplateLibraryInfo DocumentLibraryAdapter::templateLibraryInfo(const QString& fallbackCurrency) const
{
    std::lock_guard lock(m_settingsMutex);
    ZRTemplateLibraryInfo info;
    if (m_settings.hasSettings)
        info.referenceCounter = m_settings.referenceCounter;
    // The fallback serves both missing settings and an empty currency: with fallback "EUR", a
    // stored "" gives "EUR" and a stored "USD" stays "USD".
    info.currency = m_settings.hasSettings && !m_settings.currency.isEmpty() ? m_settings.currency : fallbackCurrency;
    return info;
}

void DocumentLibraryAdapter::detach()
{
    {
        // The exclusive lock waits for store calls in progress and keeps later ones from seeing
        // the old pointer, so the store may be destroyed once detach() returns. It is released
        // before the settings lock is taken; the two are not held together, so they need no
        // locking order.
        std::unique_lock lock(m_storeMutex);
        m_store = nullptr;
    }
    std::lock_guard lock(m_settingsMutex);
    m_state = nullptr;
    m_settings = LibraryModelSettings();
}
