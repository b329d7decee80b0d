// The payment methods a user can choose: the banking applications installed on this desktop (a
// desktop application registered as the default handler of the hand-off's URL scheme, asked with
// `xdg-mime query default`; title and icon from its .desktop file), then the SEPA file and the
// SEPA QR code. The method identifiers are those the preference `ZRPrefPayAppID` stores.
#pragma once

#include "browse/payment_request.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// The identifiers of the SEPA file and of the QR code.
inline constexpr char kPaymentMethodSepa[] = "sepa";
inline constexpr char kPaymentMethodSepaQR[] = "sepa_qr";

/// A banking application the payment can be handed to.
struct ZRBankingApp {
    QString bundleId; ///< the method identifier ("com.moneymoney-app.retail", …)
    QString scheme; ///< of its hand-off URL ("bank", "ifinance")
    QString desktopId; ///< its .desktop file ("…desktop")
    QString title; ///< the .desktop file's name, else the desktop id without ".desktop"
    QString icon; ///< the .desktop file's icon: a theme name or an absolute path; may be empty
};

/// The banking applications the panel knows, in menu order: identifier and URL scheme.
const QList<std::pair<QString, QString>>& zrSupportedBankingApps();

/// The desktop id of the default handler of `scheme` ("x-scheme-handler/<scheme>") as
/// `xdg-mime query default` answers it; none when there is none, the tool fails or the answer is
/// no plain .desktop file name. Blocks for the tool (at most 5 seconds).
std::optional<QString> zrDefaultDesktopIdForScheme(const QString& scheme);

/// The application entry of the .desktop file `desktopId` in the XDG data folders
/// ($XDG_DATA_HOME, then $XDG_DATA_DIRS, each with "applications/"); none when no such file is
/// found or it is hidden. Only plain ids are looked up ("a-b.desktop" also as "a/b.desktop").
std::optional<ZRBankingApp> zrReadDesktopEntry(const QString& desktopId);

/// The installed banking applications, worked out on the first call through the two calls above
/// (or `lookup`, which tests may give) and then kept. Main thread.
class ZRBankingApps {
public:
    using Lookup = std::function<QList<ZRBankingApp>()>;
    explicit ZRBankingApps(Lookup lookup = {});

    const QList<ZRBankingApp>& installed();
    /// The application of `bundleId` among the installed ones, or none.
    std::optional<ZRBankingApp> app(const QString& bundleId);

    /// Every supported application whose scheme has a readable default handler.
    static QList<ZRBankingApp> lookUpOnDesktop();

private:
    Lookup m_lookup;
    std::optional<QList<ZRBankingApp>> m_installed;
};

/// The methods offered: the installed applications, then "sepa" and "sepa_qr".
QStringList zrPaymentMethodIds(const QList<ZRBankingApp>& installed);
/// The stored choice when it is one of `methods`, else the first method (none when there are none).
std::optional<QString> zrChosenPaymentMethod(const QString& stored, const QStringList& methods);
/// What a method identifier does: "sepa" the file, "sepa_qr…" the code, "com.syniumsoftware.ifinance4…"
/// the iFinance hand-off, anything else the bank URL. None for an empty identifier.
std::optional<ZRPaymentMethodKind> zrPaymentMethodKind(const QString& methodId);
