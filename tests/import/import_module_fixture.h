// An open library with the application's import module and watched folders, whose questions and
// notices the fixture keeps, with helpers to look into its import queue.
#pragma once

#include "import/import_module.h"
#include "import/import_session.h"
#include "import_fixture.h"
#include "zimkit/user_notification.h"

#include <QDir>
#include <QFileInfo>

/// Keeps the notices a batch delivers.
struct KeptNotices : ZimUserNotificationCenter {
    std::vector<ZimUserNotification> delivered;
    void deliver(const ZimUserNotification& notification) override { delivered.push_back(notification); }
};

/// An open library whose import module asks and shows through the fixture.
struct ImportLibrary {
    KeptNotices notices;
    QStringList offeredFolders;
    ZRTrackedFolderAnswer answer;
    QList<QPair<QString, QString>> alerts;
    OpenLibrary open { services() };

    LibraryServices services()
    {
        LibraryServices made;
        made.makeSources = [] { return makeLibraryImportSources(); };
        made.makeImport = [this] {
            return std::make_unique<ZRImportModule>(&notices,
                ZRImportPrompts { [this](const QString& folder) {
                                     offeredFolders.append(folder);
                                     return answer;
                                 },
                    [this](const QString& message, const QString& info) {
                        alerts.append({ message, info });
                    } });
        };
        return made;
    }
    ZRImportModule& module() { return *dynamic_cast<ZRImportModule*>(open.library.importModule()); }

    /// What the suspended queue holds, in order: each import's file name, "record" for a JSON
    /// record, "completion" for the rest.
    QStringList queued()
    {
        QStringList names;
        for (const auto& operation : module().importQueue()->operations()) {
            if (auto* import = dynamic_cast<ZRImportOperation*>(operation.get()))
                names.append(import->url ? import->url->fileName() : QStringLiteral("?"));
            else
                names.append(QStringLiteral("other"));
        }
        return names;
    }
    /// Lets every call queued on the main thread so far run.
    static void drainMainQueue()
    {
        bool reached = false;
        QMetaObject::invokeMethod(
            qApp, [&] { reached = true; }, Qt::QueuedConnection);
        EXPECT_TRUE(waitUntil([&] { return reached; }));
    }
};

inline void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QVariantList paths(const QStringList& list)
{
    QVariantList items;
    for (const QString& path : list)
        items.append(path);
    return items;
}
