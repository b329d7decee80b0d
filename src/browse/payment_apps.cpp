/*
 * Finds the supported banking applications on this desktop and turns them into the payment methods
 * a user can pick. Each URL scheme goes to xdg-mime, the desktop id it answers is looked up in the
 * XDG folders, and the .desktop file found there fills one ZRBankingApp. ZRBankingApps keeps that
 * list after its first use, so an application installed later shows up only in a new instance. The
 * free functions at the end work on method ids alone and start no process.
 */
#include "browse/payment_apps.h"

#include "foundation/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// The supported-applications table and the prefix test in zrPaymentMethodKind share this id, so
// the two cannot drift apart.
const QString& iFinanceBundleId()
{
    static const QString id = QStringLiteral("com.syniumsoftware.ifinance4");
    return id;
}

/// The XDG data folders in lookup order.
QStringList dataFolders()
{
    QStringList folders;
    // A variable that is set but empty counts as unset. The order matters: zrReadDesktopEntry
    // stops at the first folder that has the file.
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    folders.append(home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home);
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    // "/a::/b" gives two folders; an empty part kept here would make the caller search
    // "/applications" at the root.
    folders.append(system.split(QLatin1Char(':'), Qt::SkipEmptyParts));
    return folders;
}

// The pattern admits no slash, so an id names a file directly in the folder it is joined to:
// "a/b.desktop" and "../x.desktop" both fail.
bool isPlainDesktopId(const QString& id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.+-]+\\.desktop$"));
    return pattern.match(id).hasMatch() && !id.startsWith(QLatin1Char('.'));
}

/// The [Desktop Entry] group's unlocalised keys.
QHash<QString, QString> desktopEntryKeys(const QString& path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    // An unreadable file and one over 1 MiB both give no keys; the caller then misses "Type" and
    // reports no application.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return keys;
    bool inEntry = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header switches reading off, so the "Name" of a [Desktop Action …]
            // group never replaces the application's own.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inEntry || line.startsWith(QLatin1Char('#')) || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // The first of repeated keys wins. "Name[de]" is stored under that full text, so looking
        // up "Name" finds only the unlocalised title.
        if (!keys.contains(key))
            keys.insert(key, line.mid(eq + 1).trimmed());
    }
    return keys;
}

} // namespace

const QList<std::pair<QString, QString>>& zrSupportedBankingApps()
{
    static const QList<std::pair<QString, QString>> apps {
        { QStringLiteral("com.moneymoney-app.retail"), QStringLiteral("bank") },
        { iFinanceBundleId(), QStringLiteral("ifinance") },
    };
    return apps;
}

std::optional<QString> zrDefaultDesktopIdForScheme(const QString& scheme)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(
        tool, { QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme });
    // This is also false when the tool could not be started. The kill only asks for the end, so
    // the second wait gives the process time to go before QProcess is destroyed.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
        log().warn(QStringLiteral("#bank xdg-mime did not answer"));
        return std::nullopt;
    }
    const QString answer = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    // An empty answer, meaning no default handler, ends here as well because it fails the id test.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !isPlainDesktopId(answer))
        return std::nullopt;
    return answer;
}

std::optional<ZRBankingApp> zrReadDesktopEntry(const QString& desktopId)
{
    if (!isPlainDesktopId(desktopId))
        return std::nullopt;
    for (const QString& folder : dataFolders()) {
        const QString applications = folder + QStringLiteral("/applications");
        QString path = applications + QLatin1Char('/') + desktopId;
        if (!QFileInfo(path).isFile()) {
            // "vendor-app.desktop" may also live as "vendor/app.desktop".
            path.clear();
            QDirIterator it(applications, { QStringLiteral("*.desktop") }, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString candidate = it.next();
                // The id is built from each path found instead of splitting the id, since a dash
                // does not tell whether it stands for a slash: "a-b-c.desktop" may be
                // "a/b-c.desktop" or "a-b/c.desktop".
                if (QDir(applications).relativeFilePath(candidate).replace(QLatin1Char('/'), QLatin1Char('-'))
                    == desktopId) {
                    path = candidate;
                    break;
                }
            }
        }
        if (path.isEmpty())
            continue;
        const QHash<QString, QString> keys = desktopEntryKeys(path);
        // This returns instead of trying the next folder: an entry hidden in the user's folder
        // must also mask the system's entry of the same id.
        if (keys.value(QStringLiteral("Type")) != QLatin1String("Application")
            || keys.value(QStringLiteral("Hidden")) == QLatin1String("true"))
            return std::nullopt;
        ZRBankingApp app;
        app.desktopId = desktopId;
        app.title = keys.value(QStringLiteral("Name"));
        if (app.title.isEmpty())
            app.title = desktopId.chopped(int(qstrlen(".desktop")));
        app.icon = keys.value(QStringLiteral("Icon"));
        return app;
    }
    return std::nullopt;
}

ZRBankingApps::ZRBankingApps(Lookup lookup)
    : m_lookup(lookup ? std::move(lookup) : Lookup(&ZRBankingApps::lookUpOnDesktop))
{
}

const QList<ZRBankingApp>& ZRBankingApps::installed()
{
    // The optional tells "not looked up yet" from "none installed", so an empty result is kept too
    // and the blocking lookup runs once.
    if (!m_installed) {
        m_installed = m_lookup();
        log().info(QStringLiteral("#bank %1 banking applications installed").arg(m_installed->size()));
    }
    return *m_installed;
}

std::optional<ZRBankingApp> ZRBankingApps::app(const QString& bundleId)
{
    for (const ZRBankingApp& app : installed())
        if (app.bundleId == bundleId)
            return app;
    return std::nullopt;
}

QList<ZRBankingApp> ZRBankingApps::lookUpOnDesktop()
{
    QList<ZRBankingApp> found;
    for (const auto& [bundleId, scheme] : zrSupportedBankingApps()) {
        const std::optional<QString> desktopId = zrDefaultDesktopIdForScheme(scheme);
        std::optional<ZRBankingApp> app = desktopId ? zrReadDesktopEntry(*desktopId) : std::nullopt;
        if (!app)
            continue;
        // zrReadDesktopEntry knows only the file, so the identifier and scheme are filled in here;
        // without them app() would find nothing.
        app->bundleId = bundleId;
        app->scheme = scheme;
        found.append(*app);
    }
    return found;
}

QStringList zrPaymentMethodIds(const QList<ZRBankingApp>& installed)
{
    QStringList ids;
    // Applications come first because zrChosenPaymentMethod falls back to the first entry; with
    // none installed the default is "sepa".
    for (const ZRBankingApp& app : installed)
        ids.append(app.bundleId);
    ids << QString::fromLatin1(kPaymentMethodSepa) << QString::fromLatin1(kPaymentMethodSepaQR);
    return ids;
}

std::optional<QString> zrChosenPaymentMethod(const QString& stored, const QStringList& methods)
{
    if (methods.contains(stored))
        return stored;
    if (methods.isEmpty() || methods.first().isEmpty())
        return std::nullopt;
    return methods.first();
}

std::optional<ZRPaymentMethodKind> zrPaymentMethodKind(const QString& methodId)
{
    if (methodId.isEmpty())
        return std::nullopt;
    // Compared whole, unlike the others: "sepa" is also the start of "sepa_qr", so a prefix test
    // here would turn the QR code into the file.
    if (methodId == QLatin1String(kPaymentMethodSepa))
        return ZRPaymentMethodKind::sepaFile;
    if (methodId.startsWith(QLatin1String(kPaymentMethodSepaQR)))
        return ZRPaymentMethodKind::sepaQR;
    if (methodId.startsWith(iFinanceBundleId()))
        return ZRPaymentMethodKind::iFinance;
    return ZRPaymentMethodKind::bankURL;
}
