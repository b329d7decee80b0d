// Refusals the user must hear of, not only the log: a library that another process holds open is
// refused with a message also at launch, where other opening failures show the first-launch window.
#include "app_test_fixture.h"

#include "library/library_data_folder.h"
#include "library/library_lock.h"
#include "library/library_package.h"
#include "library/sync_info_file.h"

TEST_F(AppFixture, ALibraryHeldByAnotherProcessIsRefusedWithAMessageAtLaunch)
{
    makeDelegate();
    ASSERT_TRUE(openNewLibrary(QStringLiteral("Held")));
    const QString path = openLibrary()->fileUrl();
    delegate->applicationShouldTerminate();
    delegate.reset();
    const std::optional<SyncInfoFile> info = readInfoFile(path);
    ASSERT_TRUE(info);
    const std::optional<QString> folder = libraryDataFolderUrl(info->workspaceId, libraryUrlForPath(path));
    ASSERT_TRUE(folder);
    // The lock another process would hold (a lock of its own file description conflicts in this one too).
    const std::unique_ptr<LibraryLock> held = LibraryLock::tryLock(*folder);
    ASSERT_TRUE(held);

    makeDelegate();
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !delegate->documentController()->isCurrentlyOpening(); }, 5000));
    EXPECT_EQ(openLibrary(), nullptr);
    ASSERT_EQ(presentedErrors.size(), 1);
    EXPECT_TRUE(presentedErrors[0].contains(QStringLiteral("already open in another running Quorvel Space")))
        << presentedErrors[0].toStdString();
}
