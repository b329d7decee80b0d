// The update checker: asks the release or the beta feed (below the setting "UpdateFeedURL"; empty
// means off) whether a newer build exists, in the background at start and then hourly, and when
// the user asks. A newer build shows a dialog that opens the feed's page in the browser; nothing
// is downloaded or installed (the package manager updates the program). GUI thread only.
#pragma once

#include "zimkit/update_feed.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

class QMessageBox;

class Updater : public QObject {
    Q_OBJECT
public:
    /// What an updater is made from; `facts` is asked afresh for every request.
    struct Setup {
        QString site; ///< the update site; empty: no checks at all
        std::function<ZimUpdateFeedFacts()> facts = [] { return ZimUpdateFeedFacts::current(); };
        bool startChecking = true; ///< a background check at once and then every `interval`
        int intervalMs = 60 * 60 * 1000;
    };

    /// The one updater of the application, made on first use from the settings (GUI thread).
    static Updater& shared();

    explicit Updater(Setup setup, QObject* parent = nullptr);
    ~Updater() override;

    QUrl updateURL() const { return m_updateURL; }
    QUrl updateBetaURL() const { return m_updateBetaURL; }
    bool isBeta() const { return zimUpdateBetaMode(m_setup.facts().shortVersion); }

    /// The feed the next check asks: the beta feed in beta mode or after a beta check until a release
    /// check, else the release feed.
    QUrl feedURL() const;
    void setFeedURL(const QUrl& url) { m_keptFeed = url; }

    /// A check the user asked for (the beta feed when `beta` or in beta mode): its outcome is shown
    /// (newer build, none, or failure).
    void check(bool beta);
    void qvCheckForUpdates() { check(false); }
    void qvCheckForBetaUpdates() { check(true); }
    /// A background check: only a newer build is shown, and each build once per process.
    void checkInBackground();

    /// The feed request with its parameters, as the next check would send it (empty URL when off).
    QUrl feedRequestURL() const;

Q_SIGNALS:
    /// A check ended: `answer` when the feed answered, `newer` when that names a newer build.
    void checkFinished(bool userAsked, std::optional<ZimUpdateFeedAnswer> answer, bool newer);

private:
    void start(bool userAsked);
    void finished(QNetworkReply* reply, bool userAsked);
    void showNewer(const ZimUpdateFeedAnswer& answer);
    void showMessage(const QString& text);

    Setup m_setup;
    QUrl m_updateURL;
    QUrl m_updateBetaURL;
    QUrl m_keptFeed;
    QNetworkAccessManager m_network;
    QTimer m_timer;
    QSet<QString> m_shownBuilds;
    QPointer<QNetworkReply> m_running;
    QPointer<QMessageBox> m_dialog;
};
