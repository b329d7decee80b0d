/*
 * Checks the compression modes: the built-in list, their JSON form, lookup by identifier, and
 * replacing the list with one kept in the settings. A mode is written as a record of six keys, and
 * a stored list is accepted whole or not at all. Modes compare as equal by identifier alone, so
 * the tests check the other fields one by one. The list in force and the settings outlive a single
 * test, which is why the fixture restores both afterwards.
 */
#include "pdf/squeeze_mode.h"

#include "log_capture.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace {

// The modes in force are process-wide: every test leaves the built-in ones and no stored list.
class SqueezeModes : public testing::Test {
protected:
    // Runs after a failed assertion too, so one broken test does not change the modes seen by the
    // next.
    void TearDown() override
    {
        QSettings().remove(QLatin1String(squeezeModeDefinitionsKey));
        SmartPDFSqueezeMode::setPresets(SmartPDFSqueezeMode::builtInModes());
    }
};

// This text is compared byte for byte with the written record, so its key order and lack of spaces
// matter.
const QByteArray customRecord
    = R"({"id":"custom","title":"Custom","dpi":200,"quality":60,"colors":"blackAndWhite","method":"original"})";

} // namespace

TEST_F(SqueezeModes, BuiltInModesAreInForceAndFoundByExactIdentifier)
{
    struct Case {
        const char* id;
        const char* title;
        int dpi;
        int quality;
    };
    const Case cases[] = {
        { "strong", "Strong Compression", 72, 25 },
        { "medium", "Medium Compression", 144, 50 },
        { "low", "Low Compression", 300, 75 },
    };
    const std::vector<SmartPDFSqueezeMode> presets = SmartPDFSqueezeMode::presets();
    // The rows are matched by position, so the sizes must agree before the loop indexes them; the
    // order of the built-in modes is checked as well.
    ASSERT_EQ(presets.size(), std::size(cases));
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(presets[i].id(), QLatin1String(c.id));
        const std::optional<SmartPDFSqueezeMode> found = SmartPDFSqueezeMode::preset(QLatin1String(c.id));
        ASSERT_TRUE(found) << c.id;
        EXPECT_EQ(found->title(), QLatin1String(c.title));
        EXPECT_EQ(found->dpi(), c.dpi);
        EXPECT_EQ(found->quality(), c.quality);
        EXPECT_EQ(found->colors(), SmartPDFSqueezeColors::colors);
        EXPECT_EQ(found->method(), SmartPDFSqueezeMethod::best);
    }
    // Lookup is case-sensitive, and an unknown or empty identifier gives nothing instead of a
    // default mode.
    for (const char* id : { "Medium", "custom", "" })
        EXPECT_FALSE(SmartPDFSqueezeMode::preset(QLatin1String(id))) << id;
}

TEST_F(SqueezeModes, CaseTextsAreExactSpellings)
{
    EXPECT_EQ(squeezeColorsFromName(QStringLiteral("graytones")), SmartPDFSqueezeColors::graytones);
    EXPECT_EQ(squeezeColorsFromName(QStringLiteral("blackAndWhite")), SmartPDFSqueezeColors::blackAndWhite);
    EXPECT_EQ(squeezeMethodFromName(QStringLiteral("original")), SmartPDFSqueezeMethod::original);
    EXPECT_EQ(squeezePresetModeFromName(QStringLiteral("low")), SmartPDFSqueezePresetModes::low);
    EXPECT_FALSE(squeezeColorsFromName(QStringLiteral("Colors")));
    EXPECT_FALSE(squeezeColorsFromName(QStringLiteral("blackandwhite")));
    EXPECT_FALSE(squeezeMethodFromName(QStringLiteral("Best")));
    // This reader knows just the preset names; "custom" is a valid identifier for a mode but not
    // one of those.
    EXPECT_FALSE(squeezePresetModeFromName(QStringLiteral("custom")));
}

TEST_F(SqueezeModes, RecordIsWrittenInKeyOrderAndReadBack)
{
    // The constructor takes the numbers first and the identifier and title last, while the record
    // starts with the identifier and title.
    const SmartPDFSqueezeMode mode(200, 60, SmartPDFSqueezeColors::blackAndWhite, SmartPDFSqueezeMethod::original,
        QStringLiteral("custom"), QStringLiteral("Custom"));
    // The first toJson() builds the JSON value, the second writes it out as bytes.
    EXPECT_EQ(mode.toJson().toJson(), customRecord);
    // The same mode is given twice, and both entries must survive: reading a list does not drop
    // duplicates.
    const std::optional<std::vector<SmartPDFSqueezeMode>> read
        = SmartPDFSqueezeMode::listFromJson(SmartPDFSqueezeMode::listToJson({ mode, mode }));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    const SmartPDFSqueezeMode& back = read->front();
    // Comparing the two modes directly would prove only that the identifiers match.
    EXPECT_EQ(back.id(), mode.id());
    EXPECT_EQ(back.title(), mode.title());
    EXPECT_EQ(back.dpi(), 200);
    EXPECT_EQ(back.quality(), 60);
    EXPECT_EQ(back.colors(), SmartPDFSqueezeColors::blackAndWhite);
    EXPECT_EQ(back.method(), SmartPDFSqueezeMethod::original);
}

TEST_F(SqueezeModes, RecordNeedsAllSixKeysOfTheirKinds)
{
    struct Case {
        const char* record;
        bool reads;
    };
    // Unknown keys are ignored. A number may be written as 200.0, since its value is whole, but
    // 200.5 and the string "200" are refused. Names must be spelled exactly, and a null identifier
    // counts as the wrong kind.
    const Case cases[] = {
        { R"({"id":"a","title":"A","dpi":200,"quality":60,"colors":"colors","method":"best"})", true },
        { R"({"id":"a","title":"A","dpi":200,"quality":60,"colors":"colors","method":"best","x":[1]})", true },
        { R"({"id":"a","title":"A","dpi":200.0,"quality":60,"colors":"colors","method":"best"})", true },
        { R"({"id":"a","title":"A","dpi":200,"quality":60,"colors":"colors"})", false },
        { R"({"id":"a","title":"A","dpi":200,"quality":60,"colors":"grey","method":"best"})", false },
        { R"({"id":"a","title":"A","dpi":200,"quality":60,"colors":"colors","method":"Best"})", false },
        { R"({"id":"a","title":"A","dpi":"200","quality":60,"colors":"colors","method":"best"})", false },
        { R"({"id":"a","title":"A","dpi":200.5,"quality":60,"colors":"colors","method":"best"})", false },
        { R"({"id":"a","title":7,"dpi":200,"quality":60,"colors":"colors","method":"best"})", false },
        { R"({"id":null,"title":"A","dpi":200,"quality":60,"colors":"colors","method":"best"})", false },
        { R"(["a"])", false },
    };
    for (const Case& c : cases) {
        const std::optional<JsonValue> record = JsonValue::parse(QByteArrayView(c.record));
        // Each row is valid JSON, so a refusal below comes from reading the record and not from
        // parsing.
        ASSERT_TRUE(record) << c.record;
        QString error;
        EXPECT_EQ(SmartPDFSqueezeMode::fromJson(*record, &error).has_value(), c.reads) << c.record;
        // The error text is filled exactly when the record is refused.
        EXPECT_EQ(error.isEmpty(), c.reads) << c.record;
    }
    EXPECT_FALSE(SmartPDFSqueezeMode::listFromJson(customRecord)) << "a record is not a list";
    EXPECT_FALSE(SmartPDFSqueezeMode::listFromJson("[" + customRecord + ",{}]")) << "one bad record fails the list";
}

TEST_F(SqueezeModes, ModesAreEqualByIdentifierAndTheFirstInForceIsFound)
{
    const SmartPDFSqueezeMode first(
        100, 40, SmartPDFSqueezeColors::colors, SmartPDFSqueezeMethod::best, QStringLiteral("twin"), {});
    const SmartPDFSqueezeMode second(
        200, 90, SmartPDFSqueezeColors::graytones, SmartPDFSqueezeMethod::original, QStringLiteral("twin"), {});
    // Every other setting of the two differs, which shows that the identifier alone decides.
    EXPECT_EQ(first, second);
    SmartPDFSqueezeMode::setPresets({ first, second });
    ASSERT_TRUE(SmartPDFSqueezeMode::preset(QStringLiteral("twin")));
    // Both modes stay in force under one identifier; the search runs in list order and gives the
    // first, with 100 dpi and not 200.
    EXPECT_EQ(SmartPDFSqueezeMode::preset(QStringLiteral("twin"))->dpi(), 100);
}

TEST_F(SqueezeModes, StoredListReplacesTheBuiltInModesOnlyWhenItReads)
{
    struct Case {
        const char* name;
        std::optional<QVariant> stored;
        bool replaced;
        bool errorLogged;
    };
    const QByteArray lacksMethod = R"([{"id":"custom","title":"C","dpi":200,"quality":60,"colors":"colors"}])";
    const QByteArray unknownColors
        = R"([{"id":"custom","title":"C","dpi":200,"quality":60,"colors":"sepia","method":"best"}])";
    // The list may be stored as bytes or as text. An absent key is the normal case and logs
    // nothing, whereas a stored value that cannot be read logs one warning and leaves the built-in
    // modes in force.
    const Case cases[] = {
        { "no data", std::nullopt, false, false },
        { "a list of one record", QVariant("[" + customRecord + "]"), true, false },
        { "the same list as text", QVariant(QString::fromUtf8("[" + customRecord + "]")), true, false },
        { "a record without method", QVariant(lacksMethod), false, true },
        { "an unknown colour case", QVariant(unknownColors), false, true },
        { "not JSON", QVariant(QByteArray("[{")), false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A row that replaces the modes would otherwise affect the ones after it, so every row
        // starts from the built-in list and an absent key.
        SmartPDFSqueezeMode::setPresets(SmartPDFSqueezeMode::builtInModes());
        QSettings settings;
        settings.remove(QLatin1String(squeezeModeDefinitionsKey));
        if (c.stored)
            settings.setValue(QLatin1String(squeezeModeDefinitionsKey), *c.stored);
        // Writes the change out before the setup call reads the settings.
        settings.sync();
        // The capture starts right before the call, so the count covers the messages of this row
        // alone.
        LogCapture capture;
        setupSqueezeModeDefaults();
        EXPECT_EQ(
            capture.count(QStringLiteral("Squeeze mode read error: "), ZimLogLevelWarning), c.errorLogged ? 1 : 0);
        // A stored list takes the place of the built-in one instead of being added to it: "strong"
        // is found exactly when "custom" is not.
        EXPECT_EQ(SmartPDFSqueezeMode::preset(QStringLiteral("strong")).has_value(), !c.replaced);
        EXPECT_EQ(SmartPDFSqueezeMode::preset(QStringLiteral("custom")).has_value(), c.replaced);
        if (c.replaced) {
            EXPECT_EQ(SmartPDFSqueezeMode::presets().size(), 1u);
            EXPECT_EQ(SmartPDFSqueezeMode::preset(QStringLiteral("custom"))->dpi(), 200);
        }
    }
}
