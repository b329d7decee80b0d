/*
 * Follows an old package from the migration prompt to a converted library that opens with its
 * former settings. The prompt has two stages, an alert and then a file dialog, and the callback
 * reports a result only after a place was accepted. Two tests answer the stages as a user would;
 * the last one calls the migration directly and then reads the result.
 */
#include "app/old_library_prompt.h"

#include "app/library_composition.h"
#include "foundation/constants.h"
#include "library/library_data_folder.h"
#include "library/library_package.h"
#include "library/quorvel_library.h"
#include "model/settings_schema.h"

#include "event_wait.h"
#include "library/sync_info_file.h"
#include "sync/legacy_package_fixture.h"
#include "ui/widget_test_helpers.h"

#include <QFileDialog>

#include <gtest/gtest.h>

namespace {

TEST(OldLibraryPrompt, CancelInTheAlertOrTheDialogWritesNothing)
{
    LegacyPackage old;
    // The digests cover the folder around the package, so a stray file beside it would show up
    // too.
    const QMap<QString, QByteArray> before = treeDigests(old.dir.path());
    bool done = false;
    {
        // The answer is armed before the call because the alert is handled inside
        // askToMigrateLibrary(): its return value, null here, already depends on the button
        // pressed.
        const auto answer = answerNextMessageBoxPressing(QStringLiteral("Cancel"));
        EXPECT_EQ(askToMigrateLibrary(old.path, QString(), [&](auto&&...) { done = true; }), nullptr);
    }
    {
        const auto answer = answerNextMessageBoxPressing(QStringLiteral("Migrate and choose new location"));
        // QPointer turns null when the dialog is deleted, which lets the wait below confirm that a
        // rejected dialog does not linger.
        QPointer<QFileDialog> panel = askToMigrateLibrary(old.path, QString(), [&](auto&&...) { done = true; });
        ASSERT_TRUE(panel);
        EXPECT_EQ(QDir(panel->directory()).absolutePath(), QDir(old.dir.path()).absolutePath());
        EXPECT_TRUE(panel->selectedFiles().value(0).endsWith(QStringLiteral("Old Library.quorvel")));
        panel->reject();
        EXPECT_TRUE(waitUntil([&] { return panel.isNull(); }));
    }
    // A callback still waiting in the event queue gets its chance to run before its absence is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    EXPECT_EQ(treeDigests(old.dir.path()), before);
}

TEST(OldLibraryPrompt, TheChosenPlaceGetsTheConvertedLibrary)
{
    LegacyPackage old;
    QTemporaryDir place;
    const auto answer = answerNextMessageBoxPressing(QStringLiteral("Migrate and choose new location"));
    std::optional<std::pair<QString, OldLibraryMigrationResult>> done;
    QFileDialog* panel = askToMigrateLibrary(old.path, QString(),
        [&](const QString& target, const OldLibraryMigrationResult& result) { done.emplace(target, result); });
    ASSERT_TRUE(panel);
    panel->setDirectory(place.path());
    // The name is chosen without a suffix; the callback reports "Converted.quorvel", so the
    // package suffix was added on the way.
    panel->selectFile(place.filePath(QStringLiteral("Converted")));
    QMetaObject::invokeMethod(panel, "accept"); // a slot the dialog keeps protected
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    EXPECT_EQ(done->first, place.filePath(QStringLiteral("Converted.quorvel")));
    EXPECT_TRUE(done->second.converted);
    EXPECT_TRUE(readInfoFile(done->first));
}

// The application's libraries carry a converted library's settings over after their first read round.
TEST(OldLibraryPrompt, AConvertedLibraryOpensWithItsOldSettings)
{
    LegacyPackage old;
    QTemporaryDir place;
    const QString target = place.filePath(QStringLiteral("Converted.quorvel"));
    ASSERT_TRUE(migrateOldLibrary(old.path, target, QString()).converted);
    const QString workspaceId = readInfoFile(target)->workspaceId;
    {
        ZRQuorvelLibrary library(makeLibraryServices());
        ASSERT_EQ(library.read(target, qvLibraryPackageType()), std::nullopt);
        // The settings record may not exist yet while the first round is running, hence the null
        // check before the migration flag is read.
        ASSERT_TRUE(waitUntil([&] {
            SettingsSchema* share = library.settingsShare();
            return share && share->sDidMigrateFromPlist();
        }));
        EXPECT_EQ(library.settingsShare()->sCurrency(), QStringLiteral("CHF"));
        EXPECT_EQ(library.settingsShare()->sReferenceCounter(), 42);
        library.close();
    }
    // The inner block has closed and destroyed the library by now, so nothing in it still uses the
    // folder being removed.
    if (const auto folder = libraryDataFolderUrl(workspaceId, libraryUrlForPath(target)))
        QDir(*folder).removeRecursively();
}

} // namespace
