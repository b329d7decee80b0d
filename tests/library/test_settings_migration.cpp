/*
 * Migrates Settings.plist files into the shared and local settings of an opened library and checks
 * what each setting ends up holding. The usual path is to open a package, write the file into it,
 * run the migration and read both schemas back. Three tests call the migration function directly,
 * which lets them supply the defaults and the clock; the last goes through the library's own call,
 * where the run-once rule, the saving and the README come in.
 */
#include "library/settings_migration.h"

#include "foundation/constants.h"
#include "library/library_fixture.h"
#include "library/library_package.h"
#include "library/quorvel_library.h"
#include "log_capture.h"
#include "model/settings_schema.h"
#include "settings/tax_rate.h"
#include "settings/template_storage.h"

#include <QSettings>

#include <plist/plist.h>

#include <gtest/gtest.h>

namespace {

// Members are built in declaration order, so the package exists before the constructor body reads
// it, and the library is destroyed before its package. A failed read marks the test as failed but
// does not stop it.
struct OpenLibrary {
    OpenLibrary() { EXPECT_EQ(library.read(package.path, qvLibraryPackageType()), std::nullopt); }
    QString plistPath() const { return package.path + QStringLiteral("/Settings.plist"); }
    TestPackage package;
    ZRQuorvelLibrary library;
};

// Members go in unescaped, so callers pass complete, well-formed key and value elements. An empty
// argument still gives a valid file, with an empty dictionary.
QByteArray plist(const QByteArray& members)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + members + "</dict></plist>\n";
}

// The stored text of the "export" archive in the settings fixtures.
QString exportArchiveText()
{
    const QList<QByteArray> lines
        = readFileText(QStringLiteral(QUORVEL_TEST_FIXTURES "/settings/keyed_archives.txt")).split('\n');
    // The seven characters cut are the six of "export" and the tab. The tab is part of the match,
    // so a longer name that begins with "export" is not taken.
    for (const QByteArray& line : lines)
        if (line.startsWith("export\t"))
            return QString::fromLatin1(line.mid(7));
    return {};
}

TEST(SettingsMigration, CopiesEachRowOrItsFallback)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const struct {
        const char* name;
        QByteArray file;
        QVariantMap defaults;
        std::function<void(const SettingsSchema&, const LocalSchema&)> check;
    } cases[] = {
        { "only the currency", plist("<key>ZRDefaultCurrency</key><string>CHF</string>"), {},
            [&](const SettingsSchema& s, const LocalSchema& l) {
                EXPECT_EQ(s.sCurrency(), QStringLiteral("CHF"));
                EXPECT_EQ(s.value(QStringLiteral("sSepaDebitorName")), QVariant(QString()));
                // A null and an empty QString compare equal, so the line above would accept
                // either; this one demands the empty, non-null form.
                EXPECT_FALSE(s.value(QStringLiteral("sSepaDebitorName")).toString().isNull());
                EXPECT_TRUE(s.sSepaDebitorIBAN().isEmpty());
                EXPECT_EQ(s.sJournalViewPerYear(), 1);
                EXPECT_FALSE(s.value(QStringLiteral("sTemplateExport")).isValid());
                EXPECT_EQ(s.sReferenceCounter(), 0);
                // The fallback is the time passed in, in seconds, at float precision. Floats of
                // this size lie 128 apart and 1700000000 is 13281250 × 128, so the cast keeps it
                // exact; another time might be rounded.
                EXPECT_EQ(s.sImportDateRecent(), double(float(1700000000.0)));
                EXPECT_EQ(s.qvTaxRates(), taxRateKeys());
                EXPECT_TRUE(s.sShowTitle());
                EXPECT_TRUE(l.lExportPDF());
                EXPECT_FALSE(l.lExportCSV());
                EXPECT_TRUE(l.lReportTitle().isEmpty());
            } },
        { "rates 19 and 7",
            plist("<key>ZRPrefRatesVAT</key><array><real>19</real><real>7</real><real>19.0</real></array>"), {},
            [](const SettingsSchema& s, const LocalSchema&) {
                // 19 and 19.0 are the same number and share a key, so three entries give two.
                EXPECT_EQ(s.qvTaxRates().keys(), QStringList({ qvKeyForTaxRate(19), qvKeyForTaxRate(7) }));
            } },
        { "rates as text", plist("<key>ZRPrefRatesVAT</key><array><string>19</string></array>"), {},
            [](const SettingsSchema& s, const LocalSchema&) { EXPECT_EQ(s.qvTaxRates(), taxRateKeys()); } },
        { "an empty list of rates", plist("<key>ZRPrefRatesVAT</key><array/>"), {},
            [](const SettingsSchema& s, const LocalSchema&) { EXPECT_TRUE(s.qvTaxRates().isEmpty()); } },
        { "showTitle stored as false", plist(""), { { QStringLiteral("showTitle"), QStringLiteral("false") } },
            [](const SettingsSchema& s, const LocalSchema&) { EXPECT_FALSE(s.sShowTitle()); } },
        { "ExportCSV only in the defaults", plist(""), { { QStringLiteral("ExportCSV"), true } },
            [](const SettingsSchema&, const LocalSchema& l) { EXPECT_FALSE(l.lExportCSV()); } },
        { "values of the wrong type",
            plist("<key>ZRDefaultCurrency</key><integer>3</integer><key>ReportAttach</key><integer>1</integer>"
                  "<key>JournalViewPerYear</key><integer>70000</integer><key>ReportTitle</key><string>Year</string>"),
            { { QStringLiteral("ExportPDFMode"), 2 }, { QStringLiteral("showTax"), 0 } },
            [](const SettingsSchema& s, const LocalSchema& l) {
                EXPECT_FALSE(s.sCurrency().isEmpty());
                EXPECT_NE(s.sCurrency(), QStringLiteral("3"));
                // Integer 1 in the file is not taken as true for this boolean setting.
                EXPECT_FALSE(l.lReportAttach());
                // 70000 is neither kept nor wrapped (70000 − 65536 would be 4464): the result is
                // 1, the same as with no entry.
                EXPECT_EQ(s.sJournalViewPerYear(), 1);
                EXPECT_EQ(l.lReportTitle(), QStringLiteral("Year"));
                EXPECT_EQ(l.lExportPDFMode(), 2);
                EXPECT_FALSE(s.sShowTax());
            } },
        { "an old template", plist("<key>exportPattern</key><data>" + exportArchiveText().toLatin1() + "</data>"), {},
            [](const SettingsSchema& s, const LocalSchema&) {
                // The data element carries base64, whose trailing "=" signs are padding; the
                // migrated text is the same encoding without them.
                QString expected = exportArchiveText();
                ASSERT_FALSE(expected.isEmpty());
                expected.remove(u'=');
                EXPECT_EQ(s.sTemplateExport(), expected);
                const std::optional<ZRTemplate> migrated = zrTemplateFromStoredText(s.sTemplateExport());
                ASSERT_TRUE(migrated);
                // Equal text is not enough: the forms with and without padding must decode to
                // templates that serialize to the same bytes.
                EXPECT_EQ(qvQuorvelDataSerialize(ZRArchivedObject(*migrated)),
                    qvQuorvelDataSerialize(ZRArchivedObject(*zrTemplateFromStoredText(exportArchiveText()))));
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own library, because a mark or value left by an earlier row would
        // distort the next check.
        OpenLibrary open;
        writeFileText(open.plistPath(), c.file);
        SettingsSchema& share = *open.library.settingsShare();
        LocalSchema& local = *open.library.settingsLocal();
        const QVariantMap defaults = c.defaults;
        ASSERT_TRUE(migrateSettingsFromPlist(
            share, local, open.plistPath(), [&](const QString& key) { return defaults.value(key); }, now));
        EXPECT_TRUE(share.sDidMigrateFromPlist());
        c.check(share, local);
    }
}

// The fixture's settings file, as written (XML) or turned into a binary property list.
QByteArray fixtureSettings(bool binary)
{
    const QByteArray xml = readFileText(QStringLiteral(QUORVEL_TEST_FIXTURES "/legacy/Settings.plist"));
    if (!binary)
        return xml;
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &root);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // QByteArray copies the bytes here, so this must come before the buffer from libplist is
    // released.
    const QByteArray out(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    plist_free(root);
    return out;
}

TEST(SettingsMigration, ReadsXmlAndBinaryFiles)
{
    // The path and file name are the same in both rounds, so the format has to be recognised from
    // the content.
    for (const bool binary : { false, true }) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        OpenLibrary open;
        writeFileText(open.plistPath(), fixtureSettings(binary));
        SettingsSchema& share = *open.library.settingsShare();
        LocalSchema& local = *open.library.settingsLocal();
        ASSERT_TRUE(migrateSettingsFromPlist(
            share, local, open.plistPath(), [](const QString&) { return QVariant(); },
            QDateTime::currentDateTimeUtc()));
        EXPECT_EQ(share.sCurrency(), QStringLiteral("CHF"));
        EXPECT_EQ(share.qvTaxRates().keys(), QStringList({ qvKeyForTaxRate(2.6), qvKeyForTaxRate(8.1) }));
        EXPECT_EQ(share.sSepaDebitorName(), QStringLiteral("Example Ltd"));
        EXPECT_EQ(share.sJournalViewPerYear(), 4);
        EXPECT_EQ(share.sReferenceCounter(), 42);
        EXPECT_EQ(local.lReportTitle(), QStringLiteral("Year report"));
        EXPECT_TRUE(local.lExportCSV());
    }
}

TEST(SettingsMigration, AFileNestedDeeperThanAnySettingsIsNotRead)
{
    // The reader's recursion is bounded: a hostile file cannot exhaust the stack, and what it holds
    // is not taken in part either.
    OpenLibrary open;
    const QByteArray deep = QByteArray("<array>").repeated(200) + QByteArray("</array>").repeated(200);
    // The currency stands before the deep value, so a reader that kept what it had parsed up to
    // its limit would deliver CHF.
    writeFileText(open.plistPath(), plist("<key>ZRDefaultCurrency</key><string>CHF</string><key>x</key>" + deep));
    SettingsSchema& share = *open.library.settingsShare();
    ASSERT_TRUE(migrateSettingsFromPlist(
        share, *open.library.settingsLocal(), open.plistPath(), [](const QString&) { return QVariant(); },
        QDateTime::currentDateTimeUtc()));
    EXPECT_NE(share.sCurrency(), QStringLiteral("CHF"));
}

// The steps build on each other in one library: no file, then a first file, then a changed one.
// The README is the visible trace of a completed run.
TEST(SettingsMigration, RunsOncePerLibraryAndOnlyWithASettingsFile)
{
    OpenLibrary open;
    const QString readme = open.package.path + QStringLiteral("/README.txt");
    {
        LogCapture log;
        open.library.migrateSettings();
        EXPECT_FALSE(open.library.settingsShare()->sDidMigrateFromPlist());
        EXPECT_FALSE(log.contains(QStringLiteral("migrateSettings")));
    }
    EXPECT_FALSE(QFile::exists(readme));

    writeFileText(open.plistPath(), plist("<key>ZRDefaultCurrency</key><string>CHF</string>"));
    // The call without a file did not use up the single run, so a file that turns up later is
    // still migrated.
    open.library.migrateSettings();
    EXPECT_TRUE(open.library.settingsShare()->sDidMigrateFromPlist());
    EXPECT_EQ(open.library.settingsShare()->sCurrency(), QStringLiteral("CHF"));
    EXPECT_FALSE(open.library.moc()->hasChanges()); // saved
    EXPECT_TRUE(QFile::exists(readme));

    // A second call changes nothing and writes no README.
    QFile::remove(readme);
    // EUR differs from the CHF already migrated, so a second run would show in the currency.
    writeFileText(open.plistPath(), plist("<key>ZRDefaultCurrency</key><string>EUR</string>"));
    open.library.migrateSettings();
    EXPECT_EQ(open.library.settingsShare()->sCurrency(), QStringLiteral("CHF"));
    EXPECT_FALSE(QFile::exists(readme));
}

} // namespace
