/*
 * Checks the log dump of a fixed list of defaults keys, and the controller that wraps the standard
 * QSettings. A LogCapture has to exist before the dump, since the tests read the result from the
 * captured lines. The controller and registration tests write to the default QSettings store,
 * which outlives a single test, so they remove what they stored.
 */
#include "library/shared_defaults.h"

#include "log_capture.h"
#include "zimkit/defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(DefaultsDump, ListsExactlyTheElevenKeysInOrder)
{
    // Four of the eleven listed keys have values, so seven lines read nil; the fifth entry is not
    // on the list and must stay out of the log.
    QVariantMap defaults {
        { QStringLiteral("VisionBest"), true },
        { QStringLiteral("languages"), QStringList { QStringLiteral("en"), QStringLiteral("de") } },
        { QStringLiteral("AppUserDefaultsVersion"), 7 },
        { QStringLiteral("OCREngine"), QStringLiteral("tesseract") },
        { QStringLiteral("NotListed"), QStringLiteral("secret") },
    };
    LogCapture capture;
    dump(defaults);
    const QStringList expected {
        QStringLiteral("  AppUserDefaultsVersion = 7"),
        QStringLiteral("  VisionLanguage = nil"),
        QStringLiteral("  VisionBest = true"),
        QStringLiteral("  VisionLangCorrection = nil"),
        QStringLiteral("  languages = (en, de)"),
        QStringLiteral("  OCREngine = tesseract"),
        QStringLiteral("  SqueezeMode = nil"),
        QStringLiteral("  LimitPageSize = nil"),
        QStringLiteral("  SaveAsPDFA = nil"),
        QStringLiteral("  InsertNewPagesOnTop = nil"),
        QStringLiteral("  SaveAsPDFLinearized = nil"),
    };
    EXPECT_EQ(capture.messages(), expected);
    for (const ZimLogLine& line : capture.lines()) {
        EXPECT_EQ(line.level, ZimLogLevelInfo);
        EXPECT_EQ(line.function, QStringLiteral("dump()"));
        EXPECT_FALSE(line.context.has_value());
    }
}

TEST(DefaultsDump, ReadsASettingsObjectWithoutChangingIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings settings(dir.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("SqueezeMode"), 2);
    LogCapture capture;
    dump(settings);
    EXPECT_TRUE(capture.messages().contains(QStringLiteral("  SqueezeMode = 2")));
    // Looking up the ten absent keys must not store them.
    EXPECT_EQ(settings.allKeys(), QStringList { QStringLiteral("SqueezeMode") });
}

TEST(AppSharedUserDefaultsController, UsesTheStandardDefaultsWhateverItIsMadeFrom)
{
    AppSharedUserDefaultsController plain;
    // Neither entry has an effect: the suite name does not redirect the store, and initialValues
    // comes back empty.
    AppSharedUserDefaultsController described(
        { { QStringLiteral("defaults"), QStringLiteral("other.suite") }, { QStringLiteral("initialValues"), 1 } });
    EXPECT_EQ(described.defaults().fileName(), QSettings().fileName());
    EXPECT_EQ(plain.defaults().fileName(), QSettings().fileName());
    EXPECT_TRUE(described.initialValues().isEmpty());

    int changes = 0;
    QObject::connect(&plain, &AppSharedUserDefaultsController::valueChanged, [&changes] { ++changes; });
    const QString key = QStringLiteral("controllerTestKey");
    plain.setValue(key, 5);
    // Storing the same 5 again raises no signal, so two calls count as one change.
    plain.setValue(key, 5);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(QSettings().value(key).toInt(), 5);
    EXPECT_EQ(described.value(key).toInt(), 5);
    // A 5 left behind would make the first setValue of the next run no change, and the count would
    // be 0.
    QSettings().remove(key);
}

TEST(DefaultsDump, ListsRegisteredValuesUnderStoredOnes)
{
    QSettings().clear();
    zrRegisterDefaults({ { QStringLiteral("LimitPageSize"), 0 }, { QStringLiteral("VisionBest"), true } });
    QSettings().setValue(QStringLiteral("VisionBest"), false);
    LogCapture capture;
    dump(QSettings());
    const QStringList lines = capture.messages();
    EXPECT_EQ(lines.size(), 11);
    EXPECT_TRUE(lines.contains(QStringLiteral("  LimitPageSize = 0")));
    EXPECT_TRUE(lines.contains(QStringLiteral("  VisionBest = false")));
    // The registered 0 appears in the dump without being in the settings. Registered values lie
    // beneath stored ones, so the stored false hides the registered true.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("LimitPageSize")));
    QSettings().clear();
}
