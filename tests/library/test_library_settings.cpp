/*
 * Opens libraries on packages of their own and compares what they answer with the records behind
 * it: the shared and local settings, the next reference number and the currency menus. Changes are
 * made on records in the library's object context and saved through it, which is how a second
 * library opened on the same package gets to see them. Closing the library then shows what it
 * answers without a store. The display name and the attaching of modules are tested on libraries
 * that were never read.
 */
#include "library/quorvel_library.h"

#include "foundation/constants.h"
#include "library/library_fixture.h"
#include "library/quorvel_library_environment.h"
#include "log_capture.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "settings/template_storage.h"
#include "settings/token.h"

#include <gtest/gtest.h>

namespace {

// The package is declared first, so it is built before the library and destroyed after it. ASSERT
// macros cannot be used in a constructor; a failed read is recorded by EXPECT and the test body
// still runs.
struct OpenLibrary {
    OpenLibrary() { EXPECT_EQ(library.read(package.path, qvLibraryPackageType()), std::nullopt); }
    TestPackage package;
    ZRQuorvelLibrary library;
};

/// A module that counts how often it was attached and detached.
class CountingModule : public ZRSources {
public:
    void addObservers() override { ++added; }
    void removeObservers() override { ++removed; }
    int added = 0;
    int removed = 0;
};

} // namespace

TEST(LibrarySettings, SharedRecordIsFoundOrMadeOnceAndCached)
{
    OpenLibrary open;
    ZRQuorvelLibrary& library = open.library;
    SettingsSchema* shared = library.settingsShare();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->uid(), QStringLiteral("00000000000000000000000001"));
    EXPECT_EQ(shared->title(), QStringLiteral("Shared settings"));
    // A first request may create the record, but it also saves it, so merely asking for the
    // settings leaves no pending change.
    EXPECT_FALSE(library.moc()->hasChanges());
    EXPECT_EQ(library.settingsShare(), shared);
    LocalSchema* local = library.settingsLocal();
    ASSERT_NE(local, nullptr);
    // The shared record has a fixed uid; the local one uses the device identifier, so it differs
    // from device to device.
    EXPECT_EQ(local->uid(), qvDeviceId());
    EXPECT_EQ(library.settingsLocal(), local);

    // A soft-deleted shared record comes back to life in a library that opens later: the uid is
    // unique, so a second record beside it could never be saved.
    shared->setDeleted_(true);
    ASSERT_TRUE(qvSaveAndHandleError(library.moc()));
    library.close();
    EXPECT_EQ(library.settingsShare(), nullptr);
    ZRQuorvelLibrary reopened;
    ASSERT_EQ(reopened.read(open.package.path, qvLibraryPackageType()), std::nullopt);
    SettingsSchema* fresh = reopened.settingsShare();
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->deleted_());
    EXPECT_FALSE(reopened.moc()->hasChanges()) << "the revival is saved";
    // A count of one shows that the deleted record was revived and not joined by a second.
    const auto records = qvFetch(reopened.moc(), SettingsSchema::schemaEntityName());
    EXPECT_EQ(records->size(), 1);
}

TEST(LibrarySettings, ReferenceNumbersAdvanceOnlyThroughTheUpdate)
{
    OpenLibrary open;
    ZRQuorvelLibrary& library = open.library;
    SettingsSchema* shared = library.settingsShare();
    shared->setSReferenceCounter(41);
    const ZRTemplate counterTemplate { QStringLiteral("R-"),
        ZRToken::make(ZRTokenKind::Counter, QStringLiteral("Counter"), QStringLiteral("counter")) };
    shared->setSTemplateReference(qvQuorvelDataSerialize(ZRArchivedObject(counterTemplate)));
    ASSERT_TRUE(qvSaveAndHandleError(library.moc()));

    // The expected text is built with the token code itself, so the test does not fix how a
    // counter is written. The two checks below keep it from being trivially right: it must start
    // with "R-" and contain 41.
    const QString expected
        = *ZRToken::stringForObject(zrReferenceDictionary(41, QDateTime::currentDateTime()), counterTemplate);
    EXPECT_TRUE(expected.startsWith(QStringLiteral("R-"))) << expected.toStdString();
    EXPECT_TRUE(expected.contains(QStringLiteral("41"))) << expected.toStdString();
    // Asking twice gives the same number, since reading does not use it up.
    EXPECT_EQ(library.nextReferenceNumber(), expected);
    EXPECT_EQ(library.nextReferenceNumber(), expected);
    EXPECT_EQ(shared->sReferenceCounter(), 41);

    QStringList announced;
    QObject::connect(&library, &ZRQuorvelLibrary::nextReferenceNumberWillChange, [&] { announced.append("will"); });
    QObject::connect(&library, &ZRQuorvelLibrary::nextReferenceNumberChanged, [&] { announced.append("did"); });
    library.updateNextReferenceNumber();
    // The update moves 41 to 42 and saves at once, so nothing is pending, and its two signals
    // enclose the change.
    EXPECT_EQ(shared->sReferenceCounter(), 42);
    EXPECT_FALSE(library.moc()->hasChanges());
    EXPECT_EQ(announced, (QStringList { "will", "did" }));

    // Without a template there is no reference; without a store the counter stands at 1.
    shared->setSTemplateReference(QString());
    EXPECT_EQ(library.nextReferenceNumber(), QString());
    library.close();
    LogCapture logs;
    library.updateNextReferenceNumber();
    EXPECT_TRUE(logs.contains(library.logPrefix() + QStringLiteral(" settingsShare nil"), ZimLogLevelWarning));
    EXPECT_EQ(announced.size(), 4);
}

TEST(LibrarySettings, CurrencyMenusOfferTheDefaultTheCodesInUseAndAllKnownCodes)
{
    OpenLibrary open;
    ZRQuorvelLibrary& library = open.library;
    library.environment().setDefaultCurrencyCode(QStringLiteral("EUR"));
    struct Doc {
        const char* currency;
        bool confirmed;
        bool archived;
        bool deleted;
    };
    const Doc docs[] = {
        { "USD", true, false, false }, { "CHF", true, false, false }, { "USD", true, false, false },
        { "EUR", true, false, false }, // the default currency
        { "GBP", false, false, false }, // not confirmed
        { "JPY", true, true, false }, // archived
        { "CAD", true, false, true }, // soft-deleted
    };
    for (const Doc& d : docs) {
        auto* document = DocumentSchema::qvCreateRecordWithMoc(library.moc());
        document->setCurrencyCode(QString::fromLatin1(d.currency));
        document->setConfirmed(d.confirmed);
        document->setArchived(d.archived);
        document->setDeleted_(d.deleted);
    }
    ASSERT_TRUE(qvSaveAndHandleError(library.moc()));
    // Of the seven documents, EUR drops out as the default, GBP as unconfirmed, JPY as archived
    // and CAD as deleted. USD, CHF, USD remain, which become CHF and USD once sorted and without
    // the duplicate.
    EXPECT_EQ(library.usedCurrencyCodes(), (QStringList { "CHF", "USD" }));

    const QList<QVariantMap> menu = library.supportedCurrencies();
    // The four are the default EUR, the used CHF and USD, and the "---" separator. The 321 known
    // codes follow as a whole; codes already offered above are not taken out of them.
    ASSERT_EQ(menu.size(), 4 + 321);
    QStringList names;
    for (const QVariantMap& entry : menu) {
        EXPECT_EQ(entry.size(), 1);
        names.append(entry.value(QStringLiteral("name")).toString());
    }
    EXPECT_EQ(names.mid(0, 4), (QStringList { "EUR", "CHF", "USD", "---" }));
    EXPECT_EQ(names.mid(4), knownCurrencyCodes());
    EXPECT_TRUE(std::is_sorted(knownCurrencyCodes().cbegin(), knownCurrencyCodes().cend()));
    EXPECT_EQ(knownCurrencyCodes().first(), QStringLiteral("ADP"));
    EXPECT_EQ(knownCurrencyCodes().last(), QStringLiteral("ZWR"));

    EXPECT_EQ(library.currency(), QStringLiteral("EUR"));
    library.close();
    // The EUR set above does not outlast the store: after close the answer falls back to USD and
    // no codes are in use.
    EXPECT_EQ(library.currency(), QStringLiteral("USD"));
    EXPECT_TRUE(library.usedCurrencyCodes().isEmpty());
}

TEST(LibrarySettings, DisplayNameIsThePackageNameWithoutItsExtension)
{
    ZRQuorvelLibrary library;
    EXPECT_EQ(library.displayName(), QStringLiteral("Quorvel Space"));
    library.setFileUrl(QStringLiteral("/srv/Office 2024.quorvel"));
    EXPECT_EQ(library.displayName(), QStringLiteral("Office 2024"));
    // Just the last extension goes, so the dot inside Books.2024 stays, and the slash at the end
    // does not make the name empty.
    library.setFileUrl(QStringLiteral("/srv/Books.2024.quorvel/"));
    EXPECT_EQ(library.displayName(), QStringLiteral("Books.2024"));
}

TEST(LibraryModules, SetLibraryReattachesAndAModuleStillAttachedIsReported)
{
    ZRQuorvelLibrary library;
    ZRQuorvelLibrary other;
    LogCapture logs;
    {
        // The block destroys the module before the log is checked, so a report from its destructor
        // would be seen.
        CountingModule module;
        module.setLibrary(&library);
        EXPECT_EQ(module.added, 1);
        module.setLibrary(&library);
        EXPECT_EQ(module.removed, 1);
        EXPECT_EQ(module.added, 2);
        module.setLibrary(&other);
        EXPECT_EQ(module.library(), &other);
        // Setting a library detaches from the old one first, even if it is the same. Attach gives
        // added 1; the same library again gives removed 1, added 2; the other gives removed 2,
        // added 3; null detaches without attaching, which leaves 3 and 3.
        module.setLibrary(nullptr);
        EXPECT_EQ(module.removed, 3);
        EXPECT_EQ(module.added, 3);
    }
    EXPECT_FALSE(logs.contains(QStringLiteral("assertion")));
    {
        // Goes out of scope while still attached, which is what triggers the warning expected
        // below.
        ZRSources module;
        module.setLibrary(&library);
    }
    EXPECT_TRUE(
        logs.contains(QStringLiteral("An important assertion did fail. Please send this error."), ZimLogLevelWarning));
}
