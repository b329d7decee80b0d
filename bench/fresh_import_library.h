// A fresh library package opened in this process with the sync engine and the import module, as
// the import benchmarks give their files to the module alone; this machine's private data for it
// is removed at the end.
#pragma once

#include "foundation/constants.h"
#include "foundation/identifiers.h"
#include "import/import_module.h"
#include "library/library_data_folder.h"
#include "library/library_package.h"
#include "library/quorvel_library.h"
#include "library/sync_info_file.h"
#include "sync/engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

struct FreshLibrary {
    QTemporaryDir dir;
    QString workspaceId = qvUUID();
    QString path = dir.filePath(QStringLiteral("Bench.quorvel"));
    std::unique_ptr<ZRQuorvelLibrary> library;

    FreshLibrary()
    {
        QDir().mkpath(path);
        writeNewInfoFile(*infoFileUrl(path), workspaceId, qvUUID());
        LibraryServices services;
        services.makeSyncEngine = &SyncEngine::make;
        services.makeImport = [] { return std::make_unique<ZRImportModule>(); };
        library = std::make_unique<ZRQuorvelLibrary>(services);
    }
    ~FreshLibrary()
    {
        if (library)
            library->close();
        library.reset();
        if (const auto folder = libraryDataFolderUrl(workspaceId, libraryUrlForPath(path)))
            QDir(*folder).removeRecursively();
        if (const auto folder = libraryTmpFolderUrl(workspaceId, libraryUrlForPath(path)))
            QDir(*folder).removeRecursively();
    }
    bool open()
    {
        if (library->read(path, qvLibraryPackageType()))
            return false;
        auto* engine = dynamic_cast<SyncEngine*>(library->sync());
        if (!engine)
            return false;
        QEventLoop loop;
        QObject::connect(engine, &SyncEngine::syncOperationCompleted, &loop, &QEventLoop::quit);
        loop.exec();
        return true;
    }
};

/// Runs the event loop until `done` holds (checked every few milliseconds).
void spinUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace
