// Machines of a sync simulation: one shared package folder, and per machine a library opened the
// way the application opens it (with the working engine), its own private data folder (store and
// status file) and its own client identifier.
#pragma once

#include "event_wait.h"
#include "foundation/identifiers.h"
#include "library/library_data_folder.h"
#include "library/library_package.h"
#include "library/quorvel_library.h"
#include "library/sync_info_file.h"
#include "library/sync_status.h"
#include "model/context_helpers.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "store/object_context.h"
#include "sync/engine.h"
#include "sync/transaction.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

/// A client identifier whose first character is `first`, so that identifiers sort as a test needs.
inline QString clientIdStartingWith(char first)
{
    QString id = qvUUID();
    id[0] = QLatin1Char(first);
    return id;
}

/// A new package with a description file; removes itself at the end.
struct SharedPackage {
    SharedPackage()
        : path(dir.filePath(QStringLiteral("Shared.quorvel")))
    {
        QDir().mkpath(path);
        writeNewInfoFile(*infoFileUrl(path), workspaceId, qvUUID());
    }
    QTemporaryDir dir;
    QString workspaceId = qvUUID();
    QString path;
};

/// One machine. It reaches the package through a link of its own, so its library URL and with it
/// its private data folder differ from the other machines'.
struct Machine {
    /// `clientId` empty: a machine that opens the package for the first time (it rebuilds its store
    /// under a new identifier); otherwise one that has a store and a status with this identifier.
    /// `prepare` runs on the engine before its first operation.
    Machine(const SharedPackage& package, const QString& clientId = QString(),
        std::function<void(SyncEngine&)> prepare = {})
        : workspaceId(package.workspaceId)
        , path(home.filePath(QStringLiteral("Library.quorvel")))
        , prepareEngine(std::move(prepare))
    {
        QFile::link(package.path, path);
        if (!clientId.isEmpty()) {
            QDir().mkpath(dataFolder());
            SyncStatus status;
            status.localClientId = clientId;
            status.databaseVersion = 5;
            status.libraryUrl = libraryUrlForPath(path).toString();
            writeSyncStatus(statusPath(), status);
            QFile store(QDir(dataFolder()).filePath(libraryDatabaseFileName()));
            store.open(QIODevice::WriteOnly);
        }
        open();
    }
    ~Machine()
    {
        library.reset();
        QDir(dataFolder()).removeRecursively();
    }

    QString dataFolder() const { return *libraryDataFolderUrl(workspaceId, libraryUrlForPath(path)); }
    QString statusPath() const { return QDir(dataFolder()).filePath(QStringLiteral("status-5.json")); }
    ObjectContext* moc() const { return library->moc(); }
    QString clientId() const { return engine->localClientId(); }

    /// Opens the library; returns once its first sync operation has ended its loading.
    void open()
    {
        LibraryServices services;
        services.makeSyncEngine = [this](ZRQuorvelLibrary& library, bool forceRebuild) {
            std::unique_ptr<SyncDataObserverCRDT> engine = SyncEngine::make(library, forceRebuild);
            if (prepareEngine)
                prepareEngine(static_cast<SyncEngine&>(*engine));
            return engine;
        };
        library = std::make_unique<ZRQuorvelLibrary>(std::move(services));
        const auto failure = library->read(path, QStringLiteral("library"));
        ASSERT_FALSE(failure.has_value()) << failure->message.toStdString();
        engine = dynamic_cast<SyncEngine*>(library->sync());
        ASSERT_TRUE(engine);
        QObject::connect(engine, &SyncEngine::finishLoadingRequested, [this] { ++finishedLoading; });
        QObject::connect(engine, &SyncEngine::migrateSettingsRequested, [this] { ++migrations; });
        ASSERT_TRUE(waitUntil([this] { return finishedLoading > 0; }));
        idle();
        engine->waitForWrites(); // what the first operation made (the settings record) is on disk
    }

    /// Quits (the library closes as the user would close it) and starts again with the same data.
    void reopen()
    {
        library.reset();
        finishedLoading = 0;
        migrations = 0;
        open();
    }

    /// Waits until no sync operation is queued or running.
    void idle()
    {
        ASSERT_TRUE(waitUntil([this] { return engine->pendingOperationCount() == 0; }));
    }

    /// Processes and saves the user's edits; waits until their transaction file is on disk.
    void commit()
    {
        moc()->processPendingChanges();
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
        engine->waitForWrites();
    }

    /// One sync operation's round now, on this thread, once no other is running.
    void sync()
    {
        idle();
        ASSERT_TRUE(engine->runSyncOperation());
    }

    DocumentSchema* document(const QString& uid) const
    {
        FetchRequest request(DocumentSchema::schemaEntityName(), Predicate::equal(QStringLiteral("uid"), uid));
        const auto found = moc()->fetch(request);
        return found && found->size() == 1 ? dynamic_cast<DocumentSchema*>(found->front()) : nullptr;
    }

    int countOf(const QString& uid) const
    {
        const auto found
            = moc()->fetch(FetchRequest(BaseSchema::schemaEntityName(), Predicate::equal(QStringLiteral("uid"), uid)));
        return found ? int(found->size()) : -1;
    }

    /// Every record in its exchanged form, minus what differs by machine (bookkeeping, local times,
    /// this device's own settings record).
    QStringList dump() const
    {
        QStringList lines;
        const auto all = moc()->fetch(FetchRequest(BaseSchema::schemaEntityName()));
        for (ManagedObject* object : *all) {
            if (object->entityName() == LocalSchema::schemaEntityName())
                continue;
            QStringList members;
            for (const AttributeDescription& attribute : object->entity()->attributes()) {
                if (attribute.name == QLatin1String("dateUpdated") || attribute.name == QLatin1String("syncTime_")
                    || attribute.name == QLatin1String("syncHistory_"))
                    continue;
                const SyncAttributeKind kind = syncAttributeKind(attribute.name, attribute.kind);
                QVariant value = object->value(attribute.name);
                if (kind == SyncAttributeKind::json && value.isValid()) {
                    members.append(attribute.name + u'=' + QString::fromUtf8(value.toByteArray()));
                    continue;
                }
                const SyncRecordMember member = syncRecordMember(attribute.name, kind, value, QVariant());
                members.append(attribute.name + u'=' + (member.value ? qvJSONSafeValue(*member.value) : QString()));
            }
            lines.append(object->entityName() + u' ' + members.join(u' '));
        }
        lines.sort();
        return lines;
    }

    QTemporaryDir home;
    QString workspaceId;
    QString path;
    std::function<void(SyncEngine&)> prepareEngine;
    std::unique_ptr<ZRQuorvelLibrary> library;
    SyncEngine* engine = nullptr;
    int finishedLoading = 0;
    int migrations = 0;
};

/// Installs the working engine for the libraries of a test; file reports start no rounds unless a
/// test turns them on, so that the simulation decides when machines read.
class SyncSimulationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The defaults of this process alone: tests in other processes turn file reports on and off.
        static QTemporaryDir settingsDir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings().setValue(QStringLiteral("SyncIgnoreFileChanges"), true);
    }
    void TearDown() override { QSettings().remove(QStringLiteral("SyncIgnoreFileChanges")); }
    SharedPackage package;
};
