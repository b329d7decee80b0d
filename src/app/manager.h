// The crash reporter's manager: the user identifier, the start banner, the crash handler and the
// report of the previous run, and the log bridge that keeps breadcrumbs of the log (levels 1, 2
// and 4) and turns every error line into an error event. An event leaves the machine only when
// the endpoint setting "CrashReporterURL" is set and the user chose "Send"; empty means off, and
// nothing is asked or sent then. The question is asked from the event loop after the logging call
// returned, never inside it. Main thread, except the log bridge, which any thread may call.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class QNetworkAccessManager;

class ZimManager : public QObject {
    Q_OBJECT
public:
    enum class Consent { cancel, send, sendWithComment };
    /// Asks the user whether to send `problem`; `offerComment` adds "Send with Comment".
    using ConsentQuestion = std::function<Consent(const QString& problem, bool offerComment)>;

    /// The process's manager, keeping its files in the private application folder.
    static ZimManager& sharedManager();
    /// A manager keeping its run marker and crash report in `folder`.
    explicit ZimManager(QString folder, QObject* parent = nullptr);
    ~ZimManager() override;

    static QString environmentID() { return QStringLiteral("linux"); }
    /// "<application id>@<version>+<build>".
    static QString releaseID();
    /// The user identifier: "AppUserID", made and stored when missing.
    QString userID();

    /// Configures from the settings: the endpoint "CrashReporterURL" and the key
    /// "CrashReporterKey" form the reporter's address.
    void start();
    /// Configures with a reporter address ("https://<key>@<host>/<path>"; empty: off) and tags
    /// sent with every event. Marks the run, installs the crash handler, notes the report of the
    /// previous run (offered from the event loop) and connects the log bridge. Once per manager.
    void configureWithCrashReporterDSN(const QString& dsn, const QVariantMap& tags = {});
    /// Removes the run mark (a normal quit).
    void stop();

    bool didCrashLastTime() const { return m_didCrashLastTime; }
    bool isReporting() const { return !m_endpoint.isEmpty(); }
    /// The question asked before an event is sent; by default a message box.
    void setConsentQuestion(ConsentQuestion question) { m_question = std::move(question); }
    /// What "Send with Comment" opens afterwards; without one the choice is not offered.
    void setSupportFormAction(std::function<void()> action) { m_supportForm = std::move(action); }
    /// The report file of a crash of this run.
    QString reportPath() const;

    /// The issues page of the crash-report service with this project ("CrashReporterIssuesURL");
    /// empty: none.
    static QString projectLink();
    /// The processor architecture (uname's machine field).
    static QString systemMachine();
    /// The physical memory in whole GB; -1 when unknown.
    static int systemPhysicalMemoryInGB();
    /// Adds the reporter's facts to a support request: the reporter's link to this user (when a
    /// project link is set), "App User UID", "Hardware Memory" and "XX Running Apps" (the programs
    /// this user runs).
    QVariantMap& enrichTellwiseInfo(QVariantMap& info);
    /// The issue tracker's project the links name; the support form sets it. Empty: the
    /// "IssueTrackerDefaultProject" setting.
    QString githubName;
    /// New-issue pages of the issue tracker ("IssueTrackerURL", the owner's page; empty: none).
    QUrl urlBugReport();
    QUrl urlFeatureRequest();

    /// Ends the process with a crash, to try the report out.
    [[noreturn]] static void crash();

    /// The log bridge: a breadcrumb for levels 1, 2 and 4; an error event for level 1.
    void logLevel(int level, const QString& file, int line, const QString& message);
    /// The breadcrumbs kept so far, oldest first ({"level", "category", "data": {"message", "file"}}).
    QList<QVariantMap> breadcrumbs() const;

Q_SIGNALS:
    /// An event went to the endpoint (its answer arrived, successful or not).
    void eventSent(const QString& eventId);

private:
    QString markerPath() const;
    void captureEvent(const QString& message, const QString& crashReport);
    void beforeSend(const QJsonObject& event);
    void askNext();
    void send(const QJsonObject& event);
    static Consent askWithMessageBox(const QString& problem, bool offerComment);
    QUrl newIssueUrl(const QString& label, const QString& bodyFormat);

    QString m_folder;
    bool m_started = false;
    bool m_didCrashLastTime = false;
    QString m_endpoint;
    QString m_key;
    QVariantMap m_tags;
    QString m_userID;
    int m_logToken = 0;
    mutable QMutex m_breadcrumbMutex;
    QList<QVariantMap> m_breadcrumbs;
    QSet<QString> m_seenProblems;
    QList<QJsonObject> m_waiting;
    bool m_asking = false;
    ConsentQuestion m_question;
    std::function<void()> m_supportForm;
    QNetworkAccessManager* m_network = nullptr;
};
