// A clean application state per test: empty defaults, the bundled string table, no library open,
// a delegate that never blocks on a message box, and a temporary folder for packages.
#pragma once

#include "app/app_delegate.h"
#include "app/library_composition.h"
#include "app/new_library_files.h"
#include "library/library_controller.h"
#include "library/library_creation.h"
#include "library/quorvel_library.h"
#include "ui/toolkit/localize.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CTest runs the cases as parallel processes; each keeps its own defaults and data.
        QCoreApplication::setApplicationName(
            QStringLiteral("QuorvelAppTest-%1").arg(QCoreApplication::applicationPid()));
        QSettings().clear();
        QSettings().sync();
        ASSERT_TRUE(folder.isValid());
        CocoaAppDelegate::initialize(QStringLiteral("2.1b3"));
        // The texts the user would read, as the application loads them at start.
        zrLoadStringTable();
    }

    void TearDown() override
    {
        if (delegate)
            delegate->applicationShouldTerminate();
        delegate.reset();
        QTest::qWait(0);
        QSettings().clear();
    }

    /// The application's delegate with an error display that records instead of showing a message box.
    class RecordingDelegate : public ZRAppDelegate {
    public:
        RecordingDelegate(LibraryServices services, QStringList& presented,
            std::unique_ptr<ZimDBusNotificationCenter> notifications = {})
            : ZRAppDelegate(std::move(services), std::move(notifications))
            , m_presented(presented)
        {
        }
        bool presentError(const LibraryError& error) override
        {
            m_presented.append(error.message);
            return false;
        }

    private:
        QStringList& m_presented;
    };

    /// A new delegate made from the application's services (with `engineFactory` when set).
    ZRAppDelegate& makeDelegate(std::unique_ptr<ZimDBusNotificationCenter> notifications = {})
    {
        LibraryServices services = makeLibraryServices();
        if (engineFactory)
            services.makeSyncEngine = engineFactory;
        if (importFactory)
            services.makeImport = importFactory;
        delegate = std::make_unique<RecordingDelegate>(std::move(services), presentedErrors, std::move(notifications));
        return *delegate;
    }

    ZRQuorvelLibrary* openLibrary() const
    {
        const QList<ZRQuorvelLibrary*> open = delegate->documentController()->documents();
        return open.isEmpty() ? nullptr : open.first();
    }

    bool waitForOpenLibrary(int ms = 10000)
    {
        return QTest::qWaitFor(
            [this] { return openLibrary() && !delegate->documentController()->isCurrentlyOpening(); }, ms);
    }

    QString packagePath(const QString& name) const { return folder.filePath(name + QStringLiteral(".quorvel")); }

    /// A new library package `name` with the files a new library starts with; empty (and the test
    /// failed) when the package could not be made.
    QString makeLibrary(const QString& name)
    {
        const QString path = packagePath(name);
        const bool prepared = prepareLibraryPackage(path);
        EXPECT_TRUE(prepared) << path.toStdString();
        if (!prepared)
            return {};
        StateCreate state;
        writeNewLibraryFiles(path, state);
        return path;
    }

    /// Makes the library `name` and opens it through the delegate; false when it did not open.
    bool openNewLibrary(const QString& name)
    {
        const QString path = makeLibrary(name);
        if (path.isEmpty())
            return false;
        delegate->applicationOpenFiles({ path });
        return waitForOpenLibrary();
    }

    QTemporaryDir folder;
    std::unique_ptr<ZRAppDelegate> delegate;
    QStringList presentedErrors;
    std::function<std::unique_ptr<SyncDataObserverCRDT>(ZRQuorvelLibrary&, bool)> engineFactory;
    std::function<std::unique_ptr<ZRImport>()> importFactory;
};
