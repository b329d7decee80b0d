/*
 * Records the run, its log and any crash, and offers errors to the user as JSON events for a
 * remote endpoint. Configuring looks for traces of the previous run, leaves a mark for this one
 * and hooks into the log. From then on a logged error passes through logLevel, captureEvent,
 * askNext and beforeSend to send; the report of an earlier crash joins that path at captureEvent.
 * The breadcrumbs are shared between threads under a mutex, while the steps after logLevel are
 * queued to the manager's own thread. A normal quit has to call stop, or the next start takes the
 * run for a crashed one.
 */
#include "app/manager.h"

#include "app/crash_handler.h"
#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "ui/toolkit/localize.h"
#include "zimkit/build_facts.h"
#include "zimkit/defaults.h"
#include "zimkit/file.h"
#include "zimkit/running_programs.h"
#include "zimkit/string.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QSettings>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <cstdlib>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// When the 101st breadcrumb arrives the oldest one goes, so an event carries at most 100.
constexpr int keptBreadcrumbs = 100;
// In bytes, 262144. The rest of a longer report is lost, because the file is removed after this
// much has been read.
constexpr qint64 longestReport = 256 * 1024;

// An empty name makes logLevel ignore the line, so a further level needs a case here before it
// leaves breadcrumbs.
QString levelName(int level)
{
    switch (level) {
    case ZimLogLevelError:
        return QStringLiteral("error");
    case ZimLogLevelWarning:
        return QStringLiteral("warning");
    case ZimLogLevelInfo:
        return QStringLiteral("info");
    default:
        return {};
    }
}

// Gives -1 when either value is unknown. The page count is widened before multiplying, so the
// product does not overflow where long has 32 bits: 4194304 pages of 4096 bytes are 17179869184
// bytes.
qint64 physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : -1;
}

QString bundleName() { return QCoreApplication::applicationName(); }

} // namespace

ZimManager& ZimManager::sharedManager()
{
    // Left alive at exit: the log may still write while static objects go.
    static ZimManager* manager = new ZimManager(zrPrivateApplicationSupportFolder());
    return *manager;
}

ZimManager::ZimManager(QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{
}

// The log handler captures this manager, so it must be gone before the manager is. A token of 0
// means none was added.
ZimManager::~ZimManager()
{
    if (m_logToken)
        ZimLog::sharedObject().removeLogHandler(m_logToken);
}

QString ZimManager::releaseID()
{
    return QStringLiteral("de.vantrel.Quorvel@%1+%2").arg(QCoreApplication::applicationVersion(), zimBuildVersion());
}

// Looks in the member first, then in the settings, and makes an identifier last. A new one is
// synchronized at once so that later runs find the same user.
QString ZimManager::userID()
{
    if (!m_userID.isEmpty())
        return m_userID;
    m_userID = QSettings().value(QStringLiteral("AppUserID")).toString();
    if (m_userID.isEmpty()) {
        m_userID = uidShort();
        zrSetDefault(QStringLiteral("AppUserID"), m_userID);
        ZimDefaults::standard().synchronize();
    }
    return m_userID;
}

QString ZimManager::markerPath() const { return QDir(m_folder).filePath(QStringLiteral("running")); }

QString ZimManager::reportPath() const { return QDir(m_folder).filePath(QStringLiteral("crash-report.txt")); }

// The key travels as the user name of the address, and configureWithCrashReporterDSN takes it out
// again. Without a host an empty address is passed on: reporting is off, but the run mark, crash
// handler and breadcrumbs are still set up.
void ZimManager::start()
{
    const QSettings settings;
    QUrl dsn(settings.value(QStringLiteral("CrashReporterURL")).toString().trimmed());
    if (dsn.isValid() && !dsn.host().isEmpty())
        dsn.setUserName(
            settings.value(QStringLiteral("CrashReporterKey"), QStringLiteral("9b1d7f05e2a86c43f0d9b7a51e3c8d26"))
                .toString());
    configureWithCrashReporterDSN(dsn.host().isEmpty() ? QString() : dsn.toString(QUrl::FullyEncoded));
}

void ZimManager::configureWithCrashReporterDSN(const QString& dsn, const QVariantMap& tags)
{
    // While the manager is started, a further call changes neither address nor tags; after stop a
    // new call takes effect.
    if (m_started)
        return;
    m_started = true;
    // Written once, so later starts keep the date of the first.
    if (QSettings().value(QStringLiteral("AppFirstLaunch")).toString().isEmpty()) {
        zrSetDefault(QStringLiteral("AppFirstLaunch"), QDateTime::currentDateTime().toString(Qt::ISODate));
        ZimDefaults::standard().synchronize();
    }
    QUrl address(dsn);
    // The key has to be read before the user info is cleared. The endpoint is then free of it, and
    // send puts it in a header.
    m_key = address.userName();
    address.setUserInfo(QString());
    m_endpoint = address.host().isEmpty() ? QString() : address.toString(QUrl::FullyEncoded);
    m_tags = tags;

    const QString release = releaseID();
    const QString user = userID();
    // On the first configuration the log bridge is not connected yet, so these lines leave no
    // breadcrumbs.
    log().info(QStringLiteral("%1 app started").arg(bundleName()));
    log().info(QStringLiteral("  Release:   %1").arg(release));
    log().info(QStringLiteral("  ID:        %1").arg(user));
    log().info(QStringLiteral("  Machine:   %1").arg(systemMachine()));
    log().info(QStringLiteral("  OS:        %1").arg(QSysInfo::prettyProductName()));
    log().info(QStringLiteral("  Memory:    %1").arg(QLocale().formattedDataSize(physicalMemory())));
    log().info(QStringLiteral("  CPUs:      %1").arg(QThread::idealThreadCount()));

    QDir().mkpath(m_folder);
    // Must come before the report is removed and the mark rewritten below, or each start would
    // look like one after a crash. Either file is enough: a run that was killed leaves its mark
    // without a report, which sets the flag but offers no event.
    m_didCrashLastTime = QFileInfo::exists(markerPath()) || QFileInfo::exists(reportPath());
    QString report;
    QFile reportFile(reportPath());
    if (reportFile.open(QIODevice::ReadOnly)) {
        report = QString::fromLocal8Bit(reportFile.read(longestReport));
        reportFile.close();
        reportFile.remove();
    }
    QFile marker(markerPath());
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        marker.write(QByteArray::number(QCoreApplication::applicationPid()));
    // Installed after the old report was read and removed, because both use the same path.
    zimInstallCrashHandler(reportPath());
    if (m_didCrashLastTime)
        log().info(QStringLiteral("Did crash last time"));

    // A start after a stop (a new delegate in the same process) keeps the one bridge.
    if (!m_logToken)
        m_logToken = ZimLog::sharedObject().addLogHandler(
            [this](const ZimLogLine& line) { logLevel(line.level, line.file, line.line, line.message); });
    if (!report.isEmpty()) {
        // The previous run's crash is offered once the application runs.
        QMetaObject::invokeMethod(
            this, [this, report] { captureEvent(QString(), report); }, Qt::QueuedConnection);
    }
    log().info(
        isReporting() ? QStringLiteral("#app Crash reporter set up") : QStringLiteral("#app Crash reporter off"));
}

// Without a start the mark is left alone. The log bridge and the endpoint stay, so errors logged
// after this can still become events.
void ZimManager::stop()
{
    if (m_started)
        QFile::remove(markerPath());
    m_started = false;
}

// raise can return if a handler for the signal does; abort then makes sure the process ends.
void ZimManager::crash()
{
    std::raise(SIGABRT);
    std::abort();
}

// Runs on the thread that logs. The lock covers only the list and is released before the event is
// queued to the manager's thread.
void ZimManager::logLevel(int level, const QString& file, int line, const QString& message)
{
    const QString name = levelName(level);
    if (name.isEmpty())
        return;
    {
        QMutexLocker locker(&m_breadcrumbMutex);
        m_breadcrumbs.append({
            { QStringLiteral("level"), name },
            { QStringLiteral("category"), QStringLiteral("log") },
            { QStringLiteral("data"),
                QVariantMap { { QStringLiteral("message"), message },
                    { QStringLiteral("file"), QStringLiteral("<%1:%2>").arg(QFileInfo(file).fileName()).arg(line) } } },
        });
        while (m_breadcrumbs.size() > keptBreadcrumbs)
            m_breadcrumbs.removeFirst();
    }
    if (level == ZimLogLevelError) {
        // Never inside the logging call: the question and the sending come from the event loop.
        QMetaObject::invokeMethod(
            this, [this, message] { captureEvent(message, QString()); }, Qt::QueuedConnection);
    }
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on logging.
QList<QVariantMap> ZimManager::breadcrumbs() const
{
    QMutexLocker locker(&m_breadcrumbMutex);
    return m_breadcrumbs;
}

// With reporting off the event is dropped, not kept for later. The breadcrumbs are taken now, not
// when the error was logged, so lines written in between are included.
void ZimManager::captureEvent(const QString& message, const QString& crashReport)
{
    if (!isReporting())
        return;
    QJsonArray crumbs;
    for (const QVariantMap& crumb : breadcrumbs())
        crumbs.append(QJsonObject::fromVariantMap(crumb));
    QJsonObject event {
        { QStringLiteral("event_id"), qvUUID() },
        { QStringLiteral("level"), QStringLiteral("error") },
        { QStringLiteral("message"), message },
        { QStringLiteral("release"), releaseID() },
        { QStringLiteral("environment"), environmentID() },
        { QStringLiteral("user"), QJsonObject { { QStringLiteral("id"), userID() } } },
        { QStringLiteral("tags"), QJsonObject::fromVariantMap(m_tags) },
        { QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate) },
        { QStringLiteral("breadcrumbs"), crumbs },
    };
    // beforeSend checks for this key to tell a crash from an error without a message.
    if (!crashReport.isEmpty())
        event.insert(QStringLiteral("crash_report"), crashReport);
    m_waiting.append(event);
    askNext();
}

// The question runs its own event loop, which can deliver another captureEvent and lead back here;
// m_asking stops that second question. If B and C arrive while A is being asked, both wait, and B
// is asked after A is answered, then C.
void ZimManager::askNext()
{
    // One question at a time: events that arrive while the user decides wait their turn.
    if (m_asking || m_waiting.isEmpty())
        return;
    m_asking = true;
    beforeSend(m_waiting.takeFirst());
    m_asking = false;
    // Going through the event loop lets other work run between two questions and keeps the calls
    // from nesting.
    if (!m_waiting.isEmpty())
        QTimer::singleShot(0, this, &ZimManager::askNext);
}

void ZimManager::beforeSend(const QJsonObject& event)
{
    const QString eventId = event.value(QStringLiteral("event_id")).toString();
    log().info(QStringLiteral("Should send? Event = %1").arg(eventId));
    QString problem = event.value(QStringLiteral("message")).toString();
    if (problem.isEmpty()) {
        problem = event.contains(QStringLiteral("crash_report"))
            ? localizedFormat(QStringLiteral("%@ crashed in the previous run"), { bundleName() })
            : localizedText(QStringLiteral("An error occured"));
    }
    // Problems are compared by their whole text, so two messages that differ in one file name are
    // asked about separately.
    if (m_seenProblems.contains(problem)) {
        log().info(QStringLiteral("Do not send, already seen"));
        return;
    }
    // Noted before the question, so a problem the user cancelled is not asked about again by this
    // manager.
    m_seenProblems.insert(problem);
    const bool offerComment = bool(m_supportForm);
    const Consent answer = m_question ? m_question(problem, offerComment) : askWithMessageBox(problem, offerComment);
    if (answer == Consent::cancel) {
        log().info(QStringLiteral("Will NOT send bug report with eventId=%1").arg(eventId));
        return;
    }
    log().info(QStringLiteral("Will send bug report with eventId=%1").arg(eventId));
    send(event);
    // Opened from the event loop, after this question is finished. The form is checked again
    // because a custom question may answer with a comment that was not offered.
    if (answer == Consent::sendWithComment && m_supportForm)
        QTimer::singleShot(0, this, m_supportForm);
}

// The text is cut to 255 characters for display only; the event keeps the full message. Closing
// the box counts as Cancel.
ZimManager::Consent ZimManager::askWithMessageBox(const QString& problem, bool offerComment)
{
    QMessageBox box(QMessageBox::Critical, localizedText(QStringLiteral("Quorvel Space")), problem.left(255));
    box.setInformativeText(localizedText(QStringLiteral("crash.consentInformative")));
    QPushButton* send = box.addButton(localizedText(QStringLiteral("Send")), QMessageBox::AcceptRole);
    QPushButton* comment = offerComment
        ? box.addButton(localizedText(QStringLiteral("Send with Comment")), QMessageBox::AcceptRole)
        : nullptr;
    QPushButton* cancel = box.addButton(localizedText(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    box.setDefaultButton(send);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == send)
        return Consent::send;
    // The pointer is null when no comment was offered, so it is checked before it is compared.
    if (comment && box.clickedButton() == comment)
        return Consent::sendWithComment;
    return Consent::cancel;
}

// Tries once, without a retry. After 30 seconds without progress the transfer is aborted, which
// also ends in finished, so the reply is freed and eventSent is emitted then too.
void ZimManager::send(const QJsonObject& event)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request { QUrl(m_endpoint) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("X-Reporter-Key", m_key.toUtf8());
    request.setTransferTimeout(30000);
    const QString eventId = event.value(QStringLiteral("event_id")).toString();
    QNetworkReply* reply = m_network->post(request, QJsonDocument(event).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply, eventId] {
        reply->deleteLater();
        // A warning, not an error: an error line would become an event of its own.
        if (reply->error() != QNetworkReply::NoError)
            log().warn(QStringLiteral("#app Error event %1 not sent: %2").arg(eventId, reply->errorString()));
        Q_EMIT eventSent(eventId);
    });
}

QString ZimManager::projectLink() { return QSettings().value(QStringLiteral("CrashReporterIssuesURL")).toString(); }

QString ZimManager::systemMachine()
{
    struct utsname name { };
    if (uname(&name) != 0) {
        log().error(QStringLiteral("System Info Error: uname failed"));
        return {};
    }
    return QString::fromLocal8Bit(name.machine);
}

// The division rounds down: 16500000000 bytes give 15. An unknown size stays -1 instead of
// becoming 0.
int ZimManager::systemPhysicalMemoryInGB()
{
    const qint64 bytes = physicalMemory();
    return bytes < 0 ? -1 : int(bytes / 1073741824);
}

// Fills the caller's map and returns the same one; entries already stored under these names are
// replaced.
QVariantMap& ZimManager::enrichTellwiseInfo(QVariantMap& info)
{
    const QString link = projectLink();
    // Only two arguments are given, so the markers 1 and 2 are filled and each "%3A" stays in the
    // link as an encoded colon.
    if (!link.isEmpty())
        info.insert(
            QStringLiteral("Crash Reporter User"), QStringLiteral("%1&query=user%3Aid%3A%2").arg(link, userID()));
    info.insert(QStringLiteral("App User UID"), userID());
    info.insert(QStringLiteral("Hardware Memory"), QStringLiteral("%1 GB").arg(systemPhysicalMemoryInGB()));
    info.insert(QStringLiteral("XX Running Apps"), zimRunningProgramsList());
    return info;
}

// Returns an empty URL when no tracker is set. The label goes into the query unencoded, so it must
// consist of characters that are valid there.
QUrl ZimManager::newIssueUrl(const QString& label, const QString& bodyFormat)
{
    QString tracker = QSettings().value(QStringLiteral("IssueTrackerURL")).toString().trimmed();
    if (tracker.isEmpty())
        return {};
    // Trailing slashes go, since one is added before the project name.
    while (tracker.endsWith(QLatin1Char('/')))
        tracker.chop(1);
    const QString project = githubName.isEmpty()
        ? QSettings().value(QStringLiteral("IssueTrackerDefaultProject"), QStringLiteral("quorvel-api")).toString()
        : githubName;
    const QString body = bodyFormat.arg(releaseID(), userID());
    QUrl url(tracker + QLatin1Char('/') + project + QStringLiteral("/issues/new"));
    // All three values are filled in by one call because the encoded body contains sequences such
    // as "%20", which a further arg call would take for markers. Encoding also keeps an "&" in the
    // body from ending the parameter.
    url.setQuery(QStringLiteral("labels=%1,%2&body=%3")
                     .arg(environmentID(), label, QString::fromLatin1(QUrl::toPercentEncoding(body))),
        QUrl::StrictMode);
    return url;
}

// newIssueUrl fills the two markers with the release and the user identifier.
QUrl ZimManager::urlBugReport()
{
    return newIssueUrl(QStringLiteral("bug_report"),
        QStringLiteral("Please describe how the error can be reproduced:\n\n\nApp Version Info:\n%1 %2"));
}

QUrl ZimManager::urlFeatureRequest()
{
    return newIssueUrl(QStringLiteral("feature_request"),
        QStringLiteral("Please explain your idea to make the app better:\n\n\nApp Version Info:\n%1 %2"));
}
