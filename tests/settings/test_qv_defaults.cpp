// The preference store: fallbacks in their order, typed writes that every instance reads at once,
// and change notices for writes made anywhere in the process.
#include "settings/qv_defaults.h"

#include "zimkit/defaults.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

// Runs QvDefaults against the application's own QSettings store, in which setters, zrSetDefault
// and direct QSettings writes all meet. The store is cleared before and after each test, so no
// stored value passes from one to the next. Most tests use two QvDefaults objects, writing through
// one and looking through the other.
class QvDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { QSettings().clear(); }
    void TearDown() override { QSettings().clear(); }
};

} // namespace

TEST_F(QvDefaultsTest, UnsetKeysReadTheirRegisteredValueElseTheirOwnFallback)
{
    QvDefaults defaults;
    // The own fallbacks have to be read before zrRegisterDefaults is called, because a registered
    // value takes their place.
    EXPECT_EQ(defaults.visionLanguage(), QStringLiteral("en-US"));
    EXPECT_TRUE(defaults.reminderActive());
    EXPECT_FALSE(defaults.quorvelSyncIgnoreFileChanges());
    EXPECT_TRUE(defaults.visionLanguageCorrection());
    EXPECT_TRUE(defaults.visionGuessLanguage()) << "as text recognition reads an unset key";
    EXPECT_EQ(defaults.reminderPeriod(), 0);

    zrRegisterDefaults({ { QStringLiteral("VisionLangCorrection"), false }, { QStringLiteral("ReminderActive"), true },
        { QStringLiteral("ReminderEndOf"), 1 } });
    EXPECT_FALSE(defaults.visionLanguageCorrection()) << "a registered value comes before the own fallback";
    EXPECT_TRUE(defaults.reminderActive());
    EXPECT_EQ(defaults.reminderEndOf(), 1);
    EXPECT_TRUE(QSettings().allKeys().isEmpty()) << "reading writes nothing";
}

TEST_F(QvDefaultsTest, ASetterStoresTheTypedValueThatEveryInstanceReadsAtOnce)
{
    QvDefaults first;
    QvDefaults second;
    first.setReminderPeriod(2);
    // Looks at the raw store to see that the number was kept as an int and not as text.
    const QVariant stored = QSettings().value(QStringLiteral("ReminderPeriod"));
    EXPECT_EQ(stored.typeId(), QMetaType::Int);
    EXPECT_EQ(stored.toInt(), 2);
    EXPECT_EQ(second.reminderPeriod(), 2);

    first.setVisionLanguage(QStringLiteral("de-DE"));
    first.setQuorvelSyncIgnoreWindowActive(true);
    EXPECT_EQ(second.visionLanguage(), QStringLiteral("de-DE"));
    EXPECT_TRUE(second.quorvelSyncIgnoreWindowActive());
    // The text form QSettings gives after a reload reads the same.
    QSettings().setValue(QStringLiteral("SyncIgnoreWindowActive"), QStringLiteral("false"));
    // The direct write passed by every setter, so the getter must look at the store itself and
    // turn the text "false" into a bool.
    EXPECT_FALSE(second.quorvelSyncIgnoreWindowActive());
}

TEST_F(QvDefaultsTest, AWriteElsewhereReachesTheNotifySignalOfEveryInstance)
{
    QvDefaults first;
    QvDefaults second;
    int firstNotices = 0;
    int secondNotices = 0;
    // Counts the signal of a preference that is not written, to show that a notice goes only to
    // the key concerned.
    int others = 0;
    QObject::connect(&first, &QvDefaults::visionBestRecognitionChanged, [&] { ++firstNotices; });
    QObject::connect(&second, &QvDefaults::visionBestRecognitionChanged, [&] { ++secondNotices; });
    QObject::connect(&first, &QvDefaults::visionLanguageChanged, [&] { ++others; });

    zrSetDefault(QStringLiteral("VisionBest"), false);
    // No event loop runs in between, so the notice has to arrive before zrSetDefault returns.
    EXPECT_EQ(firstNotices, 1);
    EXPECT_EQ(secondNotices, 1);
    EXPECT_EQ(others, 0);
    EXPECT_FALSE(second.visionBestRecognition());

    second.setVisionBestRecognition(true);
    // A setter on one object notifies the other too, and once: the count goes from 1 to 2.
    EXPECT_EQ(firstNotices, 2);
    EXPECT_TRUE(first.visionBestRecognition());
}
