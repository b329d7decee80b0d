/*
 * Asks an update feed over HTTP whether a newer build exists and reports the result in a message
 * box and through checkFinished. User checks and timer checks meet in start(), which builds the
 * request from feedURL() and the current facts, and finished() evaluates the reply. The userAsked
 * flag travels with each request and decides whether failures and "up to date" are shown.
 * m_keptFeed carries the chosen feed from one check to the next, m_running holds the request in
 * flight and m_dialog the box on screen.
 */
#include "ui/support/updater.h"

#include "foundation/log.h"
#include "ui/toolkit/localize.h"
#include "zimkit/url_cache.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QSettings>

namespace {

QString urlText(const QUrl& url) { return url.isEmpty() ? QStringLiteral("nil") : url.toString(); }

// For the log: values stay unencoded and readable, as in (a=1, b=2).
QString describe(const QList<QPair<QString, QString>>& parameters)
{
    QStringList parts;
    for (const auto& [key, value] : parameters)
        parts.append(key + QLatin1Char('=') + value);
    return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

Updater& Updater::shared()
{
    // The setting is read once, on first use, so a later change takes effect after a restart. The
    // application object must exist by then, as it becomes the owner.
    static Updater* updater = [] {
        Setup setup;
        setup.site = QSettings().value(QStringLiteral("UpdateFeedURL")).toString().trimmed();
        // Lives as long as the application object.
        return new Updater(std::move(setup), qApp);
    }();
    return *updater;
}

// m_setup is declared before the two URLs and so is initialised first; they must read
// m_setup.site, because the parameter has been moved from.
Updater::Updater(Setup setup, QObject* parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_updateURL(zimUpdateReleaseFeed(m_setup.site))
    , m_updateBetaURL(zimUpdateBetaFeed(m_setup.site))
{
    zrUseURLCache(m_network);
    const ZimUpdateFeedFacts facts = m_setup.facts();
    const bool beta = isBeta();
    log().info(QStringLiteral("#app Update checker: %1, isBeta = %2")
                   .arg(zimUpdateUserAgent(facts), beta ? QStringLiteral("true") : QStringLiteral("false")));
    if (beta) {
        if (debugEnabled())
            log().info(QStringLiteral("🐞 Dynamic Debug mode activated!"));
        // Prints the value that would flip the setting: false while debugging is on, true while it
        // is off.
        log().info(QStringLiteral("\n🐞 You may toggle additional debug features with the setting \"Debug\" "
                                  "(General/Debug=%1 in ~/.config/Quorvel/Quorvel Space.conf)\n")
                       .arg(debugEnabled() ? QStringLiteral("false") : QStringLiteral("true")));
    }
    m_keptFeed = beta ? m_updateBetaURL : m_updateURL;
    // Returns before the timer is connected, so without a release feed nothing runs in the
    // background.
    if (m_updateURL.isEmpty()) {
        log().info(QStringLiteral("#app Update checks off"));
        return;
    }
    m_timer.setInterval(m_setup.intervalMs);
    // Connected even when startChecking is false; the timer then stays idle and checks happen on
    // request.
    connect(&m_timer, &QTimer::timeout, this, &Updater::checkInBackground);
    if (m_setup.startChecking) {
        m_timer.start();
        checkInBackground();
    }
}

Updater::~Updater()
{
    // Aborting comes first: it makes finished() run at once, which may open a box for a user's
    // check. The delete below then removes that box too, which has no parent to do so.
    if (m_running)
        m_running->abort();
    delete m_dialog.data();
}

// In beta mode a feed from setFeedURL() has no effect. Otherwise it is used, and an empty one
// falls back to the release feed.
QUrl Updater::feedURL() const
{
    // After a beta check the beta feed stays until a release check sets the release feed again.
    if (isBeta() || m_keptFeed == m_updateBetaURL) {
        log().info(QStringLiteral("#app Update feed ") + urlText(m_updateBetaURL));
        return m_updateBetaURL;
    }
    log().info(QStringLiteral("#app Update feed ") + urlText(m_keptFeed));
    return m_keptFeed.isEmpty() ? m_updateURL : m_keptFeed;
}

QUrl Updater::feedRequestURL() const
{
    QUrl url = feedURL();
    if (url.isEmpty())
        return {};
    const QList<QPair<QString, QString>> parameters = zimUpdateFeedParameters(m_setup.facts());
    QStringList query;
    // Encoding keeps a value from splitting the query: a&b becomes a%26b. Keys are inserted as
    // they are, so they must already be valid in a URL.
    for (const auto& [key, value] : parameters)
        query.append(key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query.join(QLatin1Char('&')), QUrl::StrictMode);
    log().debug(
        QStringLiteral("feed URL: ") + urlText(feedURL()) + QStringLiteral(" feedParameters: ") + describe(parameters));
    return url;
}

void Updater::check(bool beta)
{
    // Overwrites any feed given to setFeedURL(), and later background checks follow this choice as
    // well.
    m_keptFeed = beta || isBeta() ? m_updateBetaURL : m_updateURL;
    log().debug(QStringLiteral("check for updates: ") + urlText(feedURL()));
    start(true);
}

void Updater::checkInBackground() { start(false); }

void Updater::start(bool userAsked)
{
    const QUrl url = feedRequestURL();
    if (url.isEmpty()) {
        if (userAsked)
            showMessage(localizedText(QStringLiteral("Update checks are off: no update site is set.")));
        Q_EMIT checkFinished(userAsked, std::nullopt, false);
        return;
    }
    // One check at a time; one the user asks for replaces a background one.
    if (m_running) {
        // The request already running will report for both, so this call emits no checkFinished of
        // its own.
        if (!userAsked)
            return;
        // finished() runs inside abort() and clears m_running before the new reply is stored
        // below. A background check ends there silently.
        m_running->abort();
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, zimUpdateUserAgent(m_setup.facts()));
    request.setTransferTimeout(30000);
    QNetworkReply* reply = m_network.get(request);
    m_running = reply;
    // The reply and the flag are captured because m_running may point to a newer request by the
    // time this one ends.
    connect(reply, &QNetworkReply::finished, this, [this, reply, userAsked] { finished(reply, userAsked); });
}

void Updater::finished(QNetworkReply* reply, bool userAsked)
{
    reply->deleteLater();
    // A reply that was already replaced must not clear the pointer to its successor.
    if (m_running == reply)
        m_running = nullptr;
    // A cancelled background check is dropped without a dialog, a log line or checkFinished.
    if (reply->error() == QNetworkReply::OperationCanceledError && !userAsked)
        return;
    std::optional<ZimUpdateFeedAnswer> answer;
    // At most the first 1048576 bytes are parsed; a longer answer is cut there.
    if (reply->error() == QNetworkReply::NoError)
        answer = zimParseUpdateFeedAnswer(reply->readAll().left(1 << 20));
    // Covers network errors and unreadable answers alike; for the latter the log shows network
    // error 0.
    if (!answer) {
        log().warn(QStringLiteral("#app Update check failed (network error %1)").arg(int(reply->error())));
        if (userAsked)
            showMessage(localizedText(QStringLiteral("The update check failed. Please try again later.")));
        Q_EMIT checkFinished(userAsked, std::nullopt, false);
        return;
    }
    const bool newer = zimIsNewerUpdate(*answer, m_setup.facts());
    log().info(QStringLiteral("#app Update check: %1 %2 (%3)")
                   .arg(answer->version, answer->build, newer ? QStringLiteral("newer") : QStringLiteral("not newer")));
    // If an hourly check finds build 120, it is shown once and later hourly checks stay quiet
    // about it, while a user's check shows it again. A build first shown to the user's request is
    // remembered too.
    if (newer && (userAsked || !m_shownBuilds.contains(answer->build))) {
        m_shownBuilds.insert(answer->build);
        showNewer(*answer);
    } else if (!newer && userAsked) {
        showMessage(localizedText(QStringLiteral("Quorvel Space is up to date.")));
    }
    Q_EMIT checkFinished(userAsked, answer, newer);
}

void Updater::showNewer(const ZimUpdateFeedAnswer& answer)
{
    // Keeps one box on screen at a time. The pointer is null once a closed box has deleted itself,
    // and deleting null does nothing.
    delete m_dialog.data();
    auto* box = new QMessageBox(QMessageBox::Information, localizedText(QStringLiteral("Quorvel Space")),
        localizedFormat(QStringLiteral("Quorvel Space %@ (%@) is available."), { answer.version, answer.build }));
    box->setInformativeText(
        localizedText(QStringLiteral("Your package manager installs it, or the download page tells how.")));
    QPushButton* open = box->addButton(localizedText(QStringLiteral("Open Download Page")), QMessageBox::AcceptRole);
    box->addButton(localizedText(QStringLiteral("Later")), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    // Copied because show() returns at once and the answer is gone by the time a button is
    // clicked.
    const QUrl url = answer.url;
    connect(box, &QMessageBox::buttonClicked, box, [open, url](QAbstractButton* button) {
        if (button == open)
            QDesktopServices::openUrl(url);
    });
    m_dialog = box;
    box->show();
}

void Updater::showMessage(const QString& text)
{
    delete m_dialog.data();
    // No button is given, so QMessageBox adds its own OK.
    auto* box = new QMessageBox(QMessageBox::Information, localizedText(QStringLiteral("Quorvel Space")), text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    m_dialog = box;
    box->show();
}
