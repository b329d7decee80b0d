// The services a library is composed of, handed to the library controller (and through it to each
// library it opens) at construction by the application's composition root, or by a test.
#pragma once

#include "library/asset_store.h"
#include "library/library_modules.h"
#include "model/context_helpers.h"
#include "store/object_context.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class SyncDataObserverCRDT;
class ZRQuorvelLibrary;

/// What a library is built from. Every member may be empty: the library then uses the base classes
/// of this layer (which record, import or show nothing) or skips the step. Copied into every
/// library; the factories run on the main thread.
struct LibraryServices {
    /// The library's sync engine; empty: the base engine of this layer.
    std::function<std::unique_ptr<SyncDataObserverCRDT>(ZRQuorvelLibrary& library, bool forceRebuild)> makeSyncEngine;
    /// Opens the local store; empty: the shared model's createManagedObjectContext.
    std::function<std::unique_ptr<ObjectContext>(const QUrl& storeUrl, CoreDataError* error)> openStore;
    /// Opens the copies of assets (the desktop's launcher); empty: an open request only logs.
    AssetOpenHandler openAsset;

    // Modules this build does not have yet; empty: the base module of this layer.
    std::function<std::unique_ptr<ZRExchangeRateModule>()> makeExchangeRate;
    std::function<std::unique_ptr<ZRImport>()> makeImport;
    std::function<std::unique_ptr<ZRReport>()> makeReport;
    std::function<std::unique_ptr<ZRExport>()> makeExport;
    std::function<std::unique_ptr<ZRSources>()> makeSources;
    std::function<std::unique_ptr<ZRState>()> makeState;
    /// Asks whether to convert a package of the old format (the load then refuses it).
    std::function<void(const QString& packagePath)> oldLibraryMigrationPrompt;
    /// Turns a new demo library's "fake.json" into documents.
    std::function<void(ZRQuorvelLibrary& library)> createFakePDFFiles;
};
