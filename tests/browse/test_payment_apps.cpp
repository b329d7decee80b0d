/*
 * Checks which ways of paying a desktop offers and how a stored choice is turned into one of them.
 * Banking applications are found by the URL schemes they are registered for and read from their
 * desktop entries; their ids, followed by the two built-in SEPA methods, form the list from which
 * the stored method is chosen. A `ZRBankingApps` object keeps the list it worked out, while the
 * static `lookUpOnDesktop` looks again at each call. `FakeDesktop` stands in for the user's
 * desktop and has to exist before any lookup.
 */
#include "desktop_apps_fixture.h"

#include "browse/payment_apps.h"

#include <gtest/gtest.h>

namespace {

TEST(PaymentAppsTest, AnApplicationRegisteredForTheSchemeIsInstalled)
{
    FakeDesktop desktop;
    EXPECT_TRUE(ZRBankingApps::lookUpOnDesktop().isEmpty()) << "a desktop without handlers has none";

    desktop.installHandler(QStringLiteral("org.example.Banking.desktop"), QStringLiteral("bank"),
        QStringLiteral("Example Banking"), QStringLiteral("org.example.Banking"));
    ZRBankingApps apps;
    ASSERT_EQ(apps.installed().size(), 1);
    const ZRBankingApp app = apps.installed().first();
    // The method id belongs to the scheme and not to the application: whatever handles "bank" gets
    // this id, while `desktopId` names the entry that was found.
    EXPECT_EQ(app.bundleId, QStringLiteral("com.moneymoney-app.retail"));
    EXPECT_EQ(app.scheme, QStringLiteral("bank"));
    EXPECT_EQ(app.desktopId, QStringLiteral("org.example.Banking.desktop"));
    EXPECT_EQ(app.title, QStringLiteral("Example Banking"));
    EXPECT_EQ(app.icon, QStringLiteral("org.example.Banking"));
    // The order counts: `zrChosenPaymentMethod` falls back to the first id, so an installed
    // application comes before the file and the QR code.
    EXPECT_EQ(zrPaymentMethodIds(apps.installed()),
        (QStringList {
            QStringLiteral("com.moneymoney-app.retail"), QStringLiteral("sepa"), QStringLiteral("sepa_qr") }));

    // The list is worked out once: an application installed later shows at the next start.
    desktop.installHandler(QStringLiteral("ifinance.desktop"), QStringLiteral("ifinance"), QStringLiteral("iFinance"),
        QStringLiteral("/opt/ifinance/icon.png"));
    EXPECT_EQ(apps.installed().size(), 1);
    const QList<ZRBankingApp> both = ZRBankingApps::lookUpOnDesktop();
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both.at(1).bundleId, QStringLiteral("com.syniumsoftware.ifinance4"));
    // The icon is handed on as the entry has it, either a theme name as above or an absolute path
    // as here.
    EXPECT_EQ(both.at(1).icon, QStringLiteral("/opt/ifinance/icon.png"));
}

TEST(PaymentAppsTest, DesktopEntriesAreReadOnlyByPlainIds)
{
    FakeDesktop desktop;
    putFile(desktop.path(QStringLiteral("data/applications/vendor/app.desktop")),
        "[Desktop Entry]\nType=Application\nName=Vendor App\n");
    putFile(desktop.path(QStringLiteral("data/applications/hidden.desktop")),
        "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    putFile(desktop.path(QStringLiteral("data/applications/link.desktop")), "[Desktop Entry]\nType=Link\nName=L\n");
    // A complete entry just outside the applications folder, so "../secret.desktop" is refused for
    // its id and not for its content.
    putFile(desktop.path(QStringLiteral("data/secret.desktop")), "[Desktop Entry]\nType=Application\nName=Out\n");
    const struct {
        const char* id;
        std::optional<const char*> title;
    } cases[] = {
        { "vendor-app.desktop", "Vendor App" }, // a subfolder's entry by its id
        { "hidden.desktop", std::nullopt },
        { "link.desktop", std::nullopt },
        { "missing.desktop", std::nullopt },
        { "../secret.desktop", std::nullopt }, // never outside the applications folders
        { "/etc/passwd", std::nullopt },
        { "app", std::nullopt },
    };
    for (const auto& c : cases) {
        const std::optional<ZRBankingApp> app = zrReadDesktopEntry(QString::fromLatin1(c.id));
        // Stops the test on a mismatch, so wherever `app` holds a value below, `c.title` holds one
        // too and can be dereferenced.
        ASSERT_EQ(app.has_value(), c.title.has_value()) << c.id;
        if (app) {
            EXPECT_EQ(app->title, QString::fromLatin1(*c.title)) << c.id;
        }
    }
}

TEST(PaymentAppsTest, TheStoredMethodDecidesHowToPay)
{
    const QStringList methods { QStringLiteral("com.moneymoney-app.retail"), QStringLiteral("sepa"),
        QStringLiteral("sepa_qr") };
    EXPECT_EQ(zrChosenPaymentMethod(QStringLiteral("sepa_qr"), methods), QStringLiteral("sepa_qr"));
    EXPECT_EQ(zrChosenPaymentMethod(QString(), methods), methods.first());
    EXPECT_EQ(zrChosenPaymentMethod(QStringLiteral("com.syniumsoftware.ifinance4"), methods), methods.first())
        << "an application that has gone gives way to the first method";
    // With no methods to fall back on there is no choice, even for an id that is otherwise known.
    EXPECT_EQ(zrChosenPaymentMethod(QStringLiteral("sepa"), {}), std::nullopt);

    using Kind = ZRPaymentMethodKind;
    // "sepa" has to match as a whole, since "sepa2" counts as a bank URL, whereas "sepa_qr" also
    // matches with a suffix. An unknown id is taken for a banking application reached by the bank
    // URL; an empty one has no kind.
    const struct {
        const char* id;
        std::optional<Kind> kind;
    } cases[] = {
        { "sepa", Kind::sepaFile },
        { "sepa_qr", Kind::sepaQR },
        { "sepa_qr_large", Kind::sepaQR },
        { "com.syniumsoftware.ifinance4", Kind::iFinance },
        { "com.moneymoney-app.retail", Kind::bankURL },
        { "org.other.bank", Kind::bankURL },
        { "sepa2", Kind::bankURL },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zrPaymentMethodKind(QString::fromLatin1(c.id)), c.kind) << c.id;
}

} // namespace
