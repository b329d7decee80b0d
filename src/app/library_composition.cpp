#include "app/library_composition.h"

#include "import/exchange_rate_cache.h"
#include "import/exchange_rate_service.h"
#include "library/quorvel_library.h"
#include "sync/sync_engine.h"
#include "ui/zr_library_window.h"
#include "ui/zr_open_url.h"

LibraryServices makeLibraryServices()
{
    LibraryServices services;
    services.makeSyncEngine = &SyncEngine::make;
    services.openAsset = &zrOpenAssetWithDesktop;
    // One cache of fetched rates for every library of the process; the service's address and
    // access token are read when a library opens.
    auto rateCache = std::make_shared<ExchangeRateCache>(ExchangeRateCache::defaultFolder());
    services.makeExchangeRate = [rateCache] {
        return std::make_unique<ZRExchangeRateService>(rateCache, ExchangeRateServiceSettings::fromDefaults());
    };
    return services;
}

void connectFinishLoading(ZRQuorvelLibrary& library, ZRQuorvelWindowController* controller)
{
    // The first round's end is queued to the main thread, so it comes after the window is made.
    if (auto* engine = qobject_cast<SyncEngine*>(library.sync()))
        QObject::connect(engine, &SyncEngine::finishLoadingRequested, controller,
            &ZRQuorvelWindowController::finishLoading, Qt::UniqueConnection);
}
