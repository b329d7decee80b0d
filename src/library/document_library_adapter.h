// The open library as the model layer sees it (ZRDocumentLibrary): asset files through the
// library's asset store, and the few shared settings the model reads (export template, display
// flags, month-first dates) from a snapshot the library refreshes on the main thread, so callers on
// worker threads never touch the main context's records.
#pragma once

#include "model/document_library.h"
#include "model/library_facts.h"
#include "settings/token.h"

#include <QList>

#include <mutex>
#include <optional>
#include <shared_mutex>

class AssetStore;
class ZRState;

/// The values of the shared settings record the library's environment answers.
struct LibraryModelSettings {
    bool hasSettings = false; ///< the shared settings record exists
    bool showPayment = false; ///< `sShowPayment`
    bool paymentDateSignificant = false; ///< `sPaymentDateSignificant`
    bool monthFirst = false; ///< `sFeatureDateFormatMDY`
    qint64 referenceCounter = 1; ///< `sReferenceCounter`
    QString currency; ///< `sCurrency`; empty when unset
    std::optional<QString> templateExport; ///< `sTemplateExport`; none when unset
    QList<double> taxRates; ///< `qvTaxRatesList`
    int featurePages = 3; ///< `qvFeaturePages`

    bool operator==(const LibraryModelSettings&) const = default;
};

/// One library's ZRDocumentLibrary. Every method may be called from any thread. The asset store and
/// state are not owned: the library detaches them (waiting for calls in progress) before they go,
/// after which the asset calls answer none.
class DocumentLibraryAdapter : public ZRDocumentLibrary {
public:
    DocumentLibraryAdapter(AssetStore* store, ZRState* state, const QString& packagePath);

    QString assetsFolderPath() const override;
    std::optional<ZRAssetUrlInfo> assetInfoFromAssetUrl(const QString& assetUrl) const override;
    /// Resolves for reading: creates no folder (the store's writer makes the folders of new assets).
    std::optional<QString> fileUrlForAssetUrl(const QString& assetUrl) const override;
    std::optional<QString> assetStoreLocally(
        const QByteArray& data, const std::optional<QString>& name, const std::optional<QString>& type) override;
    void assetStoreLocallyAsync(const QByteArray& data, const std::optional<QString>& name,
        const std::optional<QString>& type, std::function<void(std::optional<QString>)> completion) override;
    std::optional<QString> exportTemplateText() const override;

    /// Replaces the settings snapshot (main thread, after the record changed).
    void setSettings(const LibraryModelSettings& settings);
    LibraryModelSettings settings() const;
    /// The facts the model's values read: the snapshot plus the shown sidebar node.
    ZRLibraryFacts facts() const;
    /// Counter and currency for template previews; `fallbackCurrency` when the record has none.
    ZRTemplateLibraryInfo templateLibraryInfo(const QString& fallbackCurrency) const;

    /// Lets go of the store and state; blocks until asset calls in progress have returned. Main thread.
    void detach();

private:
    mutable std::shared_mutex m_storeMutex; // shared for asset calls, exclusive for detach
    AssetStore* m_store;
    const QString m_packagePath;
    mutable std::mutex m_settingsMutex; // guards m_settings and m_state
    ZRState* m_state;
    LibraryModelSettings m_settings;
};
