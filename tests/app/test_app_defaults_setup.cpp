// The start-up set-up of the application defaults over a temporary home: the upgrade to layout
// version 2, the stored compression modes and the languages notification.
#include "app/user_defaults_setup.h"

#include "foundation/notification_center.h"
#include "log_capture.h"
#include "pdf/squeeze_mode.h"
#include "zimkit/defaults.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

// Both the settings store and the preset list outlive a test, so each test starts from empty
// settings and TearDown undoes both. Expected values are read in two ways: QSettings shows what is
// really stored, while the zrDefaults functions also answer with registered values.
class DefaultsSetupTest : public ::testing::Test {
protected:
    void SetUp() override { QSettings().clear(); }
    void TearDown() override
    {
        QSettings().clear();
        // Clearing the settings does not bring the presets back: modes that setupDefaults() loaded
        // from storage would stay in the static list for the next test.
        SmartPDFSqueezeMode::setPresets(SmartPDFSqueezeMode::builtInModes());
    }

    static QStringList presetIds()
    {
        QStringList ids;
        for (const SmartPDFSqueezeMode& mode : SmartPDFSqueezeMode::presets())
            ids.append(mode.id());
        return ids;
    }

    // Keeps only the lines logged by dump(), so that other messages of the set-up cannot shift the
    // positions the test checks.
    static QStringList dumpLines(const LogCapture& capture)
    {
        QStringList lines;
        for (const ZimLogLine& line : capture.lines()) {
            if (line.function == QLatin1String("dump()"))
                lines.append(line.message);
        }
        return lines;
    }
};

} // namespace

TEST_F(DefaultsSetupTest, AFirstStartUpgradesAndStoresTheCarriedOverValues)
{
    LogCapture capture;
    setupDefaults();
    const QSettings stored;
    EXPECT_EQ(stored.value(QStringLiteral("AppUserDefaultsVersion")).toInt(), 2);
    // The stored values go through zrDefaultsBoolFromValue because QSettings may hand a bool back
    // as text, depending on its storage format.
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, bool>> { { "SidebarVisible", true },
             { "VisionBest", true }, { "VisionLangCorrection", false }, { "ScreenshotOrderOut", false } }) {
        ASSERT_TRUE(stored.contains(QLatin1String(key))) << key;
        EXPECT_EQ(zrDefaultsBoolFromValue(stored.value(QLatin1String(key))), value) << key;
    }
    EXPECT_EQ(stored.value(QStringLiteral("VisionLanguage")).toString(), QStringLiteral("en-US"));
    EXPECT_EQ(stored.value(QStringLiteral("OCREngine")).toString(), QStringLiteral("0"));
    EXPECT_EQ(stored.value(QStringLiteral("languages")).toString(), QStringLiteral("eng"));
    // These keys must stay out of the store; the read of VisionGuessLanguage that follows can
    // therefore only be answered by the registered value.
    for (const char* key : { "SqueezeMode", "SqueezeModeDefinitions", "VisionGuessLanguage" })
        EXPECT_FALSE(stored.contains(QLatin1String(key))) << key;
    EXPECT_TRUE(zrDefaultsBool(QStringLiteral("VisionGuessLanguage"))) << "registered in the upgrade run";

    const QStringList dumps = dumpLines(capture);
    ASSERT_EQ(dumps.size(), 22) << "two listings of eleven lines";
    EXPECT_EQ(dumps.at(0), QStringLiteral("  AppUserDefaultsVersion = nil"));
    EXPECT_EQ(dumps.at(11), QStringLiteral("  AppUserDefaultsVersion = 2"));
    EXPECT_TRUE(dumps.mid(11).contains(QStringLiteral("  LimitPageSize = 0")));
    EXPECT_TRUE(capture.contains(QStringLiteral("Setup user defaults (after updates)")));

    // A second start finds version 2 and changes no stored value.
    QVariantMap before;
    // Keys are compared along with values, so a key that the second start adds or removes fails
    // the test as well.
    for (const QString& key : QSettings().allKeys())
        before.insert(key, QSettings().value(key));
    setupDefaults();
    QVariantMap after;
    for (const QString& key : QSettings().allKeys())
        after.insert(key, QSettings().value(key));
    EXPECT_EQ(after, before);
}

TEST_F(DefaultsSetupTest, OnlyAStoredVersionBelowTwoUpgrades)
{
    // The limit lies between 1 and 2. A higher version such as 5 is left as it is, not lowered to
    // 2.
    for (const auto& [version, upgrades] :
        std::initializer_list<std::pair<int, bool>> { { 0, true }, { 1, true }, { 2, false }, { 5, false } }) {
        // Without this, SidebarVisible written by the upgrade of version 1 would still be there
        // when version 2 is checked.
        QSettings().clear();
        QSettings().setValue(QStringLiteral("AppUserDefaultsVersion"), version);
        QSettings().setValue(QStringLiteral("SqueezeMode"), QStringLiteral("medium"));
        setupDefaults();
        // The upgrade writes carried-over values back; without it only the version stays stored.
        EXPECT_EQ(QSettings().contains(QStringLiteral("SidebarVisible")), upgrades) << version;
        EXPECT_EQ(QSettings().value(QStringLiteral("AppUserDefaultsVersion")).toInt(), upgrades ? 2 : version);
        EXPECT_EQ(QSettings().value(QStringLiteral("SqueezeMode")).toString(), QStringLiteral("medium"));
    }
}

TEST_F(DefaultsSetupTest, StoredCompressionModesReplaceThePresetsOrAreReportedAndKept)
{
    struct Case {
        QByteArray stored;
        QStringList ids;
        bool readError;
    };
    // A valid array replaces the whole list, so one stored mode leaves one preset and an empty
    // array leaves none. The single object is not an array: it gives a warning and the three
    // built-in modes remain.
    const QList<Case> cases {
        { R"([{"id":"fax","title":"Fax","dpi":100,"quality":30,"colors":"blackAndWhite","method":"best"}])",
            { QStringLiteral("fax") }, false },
        { "[]", {}, false },
        { R"({"id":"fax"})", { QStringLiteral("strong"), QStringLiteral("medium"), QStringLiteral("low") }, true },
    };
    for (const Case& c : cases) {
        QSettings().clear();
        // The case before may have emptied the list, and the unreadable one expects to find the
        // built-in modes untouched.
        SmartPDFSqueezeMode::setPresets(SmartPDFSqueezeMode::builtInModes());
        QSettings().setValue(QStringLiteral("SqueezeModeDefinitions"), c.stored);
        LogCapture capture;
        setupDefaults();
        EXPECT_EQ(presetIds(), c.ids) << c.stored.constData();
        EXPECT_EQ(capture.contains(QStringLiteral("Squeeze mode read error: "), ZimLogLevelWarning), c.readError);
        EXPECT_EQ(QSettings().value(QStringLiteral("SqueezeModeDefinitions")).toByteArray(), c.stored);
    }
}

TEST_F(DefaultsSetupTest, TheLanguagesNotificationStoresTextsAndRemovesOnNone)
{
    int writes = 0;
    // The context object of the connection. Declared after the counter, it is destroyed first and
    // so cuts the connection before the captured reference ends.
    QObject counter;
    QObject::connect(&ZimDefaults::standard(), &ZimDefaults::valueChanged, &counter, [&writes](const QString& key) {
        if (key == QLatin1String("languages"))
            ++writes;
    });
    QVNotificationCenter& center = QVNotificationCenter::defaultCenter();
    // Observers of earlier set-ups in this process, if any.
    center.post(ZimOCRDidUpdateLanguages(), QStringLiteral("ita"));
    // One post causes one write per observer, so this is the number of observers already present:
    // 0 if the test runs alone, which makes the expected count below 2.
    const int earlier = writes;

    QSettings().clear();
    QSettings().setValue(QStringLiteral("AppUserDefaultsVersion"), 2);
    // Stored before the set-up, so that it becomes the registered value that answers once the key
    // is removed.
    QSettings().setValue(QStringLiteral("languages"), QStringLiteral("deu"));
    setupDefaults();
    setupDefaults();
    writes = 0;
    center.post(ZimOCRDidUpdateLanguages(), QStringLiteral("fra+eng"));
    EXPECT_EQ(QSettings().value(QStringLiteral("languages")).toString(), QStringLiteral("fra+eng"));
    EXPECT_EQ(writes, earlier + 2) << "each set-up added its observer, all store the same value";

    LogCapture capture;
    // A number is not a text: the value stored before stays and only a warning is logged.
    center.post(ZimOCRDidUpdateLanguages(), 42);
    EXPECT_EQ(QSettings().value(QStringLiteral("languages")).toString(), QStringLiteral("fra+eng"));
    EXPECT_TRUE(capture.contains(QStringLiteral("Languages notification ignored"), ZimLogLevelWarning));

    // A post without an object removes the key instead of storing an empty text.
    center.post(ZimOCRDidUpdateLanguages());
    EXPECT_FALSE(QSettings().contains(QStringLiteral("languages")));
    EXPECT_EQ(zrDefaultsValue(QStringLiteral("languages")).toString(), QStringLiteral("deu"))
        << "the value registered at the start answers";
}
