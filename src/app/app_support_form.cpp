// The support form as the application delegate sets it up: the subject, thread and text from the
// support context, the log files and preferences (at once in a beta version or when the context
// asks), the "Attach…" menu (selected documents, library, preferences, log files) and the facts
// sent along.
#include "app/app_delegate.h"

#include "export/support_attachments.h"
#include "foundation/log.h"
#include "library/quorvel_library.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/open_url.h"
#include "zimkit/file.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QThreadPool>
#include <QUrlQuery>

namespace {

// A "b" anywhere in the version marks a beta, so "2.1b3" counts and "2.1" does not; a capital "B"
// is not matched.
bool isBetaVersion() { return QCoreApplication::applicationVersion().contains(QLatin1Char('b')); }

/// The application-defaults keys of the settings subsystem, beside the registered ones.
const QStringList& settingsDefaultsKeys()
{
    // Built on the first call and handed out by reference from then on, so callers copy the keys,
    // as attachPreferences does, rather than change the list.
    static const QStringList keys { QStringLiteral("AppUserDefaultsVersion"), QStringLiteral("SidebarVisible"),
        QStringLiteral("VisionLanguage"), QStringLiteral("VisionGuessLanguage"), QStringLiteral("VisionBest"),
        QStringLiteral("VisionLangCorrection"), QStringLiteral("languages"), QStringLiteral("OCREngine"),
        QStringLiteral("ScreenshotOrderOut"), QStringLiteral("SqueezeMode"), QStringLiteral("SqueezeModeDefinitions"),
        QStringLiteral("LimitPageSize"), QStringLiteral("InsertNewPagesOnTop"), QStringLiteral("SaveAsPDFA"),
        QStringLiteral("SaveAsPDFLinearized"), QStringLiteral("ActionReplace"), QStringLiteral("AppWindowsState"),
        QStringLiteral("UseBuildNumber"), QStringLiteral("SyncIgnoreTimeInterval"),
        QStringLiteral("SyncIgnoreFileChanges"), QStringLiteral("SyncIgnoreWindowActive") };
    return keys;
}

} // namespace

// Builds a fresh form from the settings and supportContext, which callers fill beforehand and
// which is emptied at the end. The hooks tellwiseModifyMenu and tellwiseModifyInfo add their
// entries and facts before the form is shown.
void ZimAppDelegate::showSupportForm()
{
    const QVariantMap context = supportContext;
    QSettings settings;
    ZRSupportForm::Setup setup;
    // StrictMode makes a malformed address invalid instead of repairing it. Such an address, an
    // unset one or one with a scheme like ftp ends as an empty endpoint; the "http" prefix test
    // also lets https through.
    setup.endpoint = QUrl(settings.value(QStringLiteral("SupportFormURL")).toString().trimmed(), QUrl::StrictMode);
    if (!setup.endpoint.isValid() || !setup.endpoint.scheme().startsWith(QLatin1String("http")))
        setup.endpoint = QUrl();
    setup.formIdentifier
        = settings.value(QStringLiteral("SupportFormIdentifier"), QStringLiteral("x7b2qpl9wnz4ve8kd1tsa6yrhm"))
              .toString();
    setup.productName = QStringLiteral("Quorvel Space");
    setup.supportedLanguages = { QStringLiteral("en"), QStringLiteral("de") };

    // One form at a time: a new showing starts a new message.
    delete m_supportForm.data();
    auto* form = new ZRSupportForm(std::move(setup));
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Must be set before the attach calls below: both add to this member and return silently while
    // it is null.
    m_supportForm = form;
    form->setSubjectTypes(context.value(QStringLiteral("subjectTypes")).toStringList());
    form->setThreadId(context.value(QStringLiteral("threadId")).toString());
    form->setBody(context.value(QStringLiteral("body")).toString());
    // Only the presence of the key counts, here and for "attachPrefs": a value of false would
    // still attach.
    if (context.contains(QStringLiteral("attachLogs")) || isBetaVersion())
        attachConsoleLog();
    if (context.contains(QStringLiteral("attachPrefs")) || isBetaVersion())
        attachPreferences();

    // The form is the menu's parent, so closing or replacing the form deletes the menu with it.
    auto* menu = new QMenu(form);
    menu->setObjectName(QStringLiteral("supportAttachMenu"));
    // Runs before the two standard entries are added, so the entries for documents and library
    // come above them.
    tellwiseModifyMenu(*menu);
    menu->addAction(localizedText(QStringLiteral("Attach Preferences")), this, &ZimAppDelegate::attachPreferences);
    menu->addAction(localizedText(QStringLiteral("Attach Log Files")), this, &ZimAppDelegate::attachConsoleLog);
    form->setAttachMenu(menu);

    QVariantMap info;
    tellwiseModifyInfo(info);
    form->setMetaData(info);
    log().info(QStringLiteral("#support Form shown (%1 attachment(s))").arg(form->attachments().size()));
    form->show();
    form->raise();
    form->activateWindow();
    // Without this, the next showing would take over the thread, text and attachment wishes of
    // this one.
    supportContext.clear();
}

void ZimAppDelegate::doShowSupportFormAfterCrash()
{
    // Replaces the whole context, so no thread of an earlier request slips in. Preferences are not
    // asked for here; they come along only in a beta version.
    supportContext = { { QStringLiteral("body"), localizedText(QStringLiteral("support.afterError")) },
        { QStringLiteral("subjectTypes"), QStringList { localizedText(QStringLiteral("Problem")) } },
        { QStringLiteral("attachLogs"), true } };
    showSupportForm();
}

void ZimAppDelegate::handleSupportURL(const QUrl& url)
{
    // Links for other hosts are ignored without a log entry.
    if (url.host().toLower() != QLatin1String("support"))
        return;
    const QUrlQuery query(url);
    // Without a threadId the context stays as it is and the form still opens.
    if (query.hasQueryItem(QStringLiteral("threadId"))) {
        // FullyDecoded gives the plain text of the id: "a%25b" in the link becomes "a%b".
        supportContext
            = { { QStringLiteral("threadId"), query.queryItemValue(QStringLiteral("threadId"), QUrl::FullyDecoded) },
                  { QStringLiteral("body"), localizedText(QStringLiteral("support.requested")) },
                  { QStringLiteral("attachLogs"), true }, { QStringLiteral("attachPrefs"), true } };
    }
    showSupportForm();
}

// Serves both the menu entry and the automatic attaching in showSupportForm.
void ZimAppDelegate::attachPreferences()
{
    if (!m_supportForm)
        return;
    QSettings settings;
    QVariantMap values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    // The plist writer gets all stored values and, separately, this list of keys. A setting that
    // is not among the registered defaults must be added to settingsDefaultsKeys() to appear in
    // it.
    QStringList keys = CocoaAppDelegate::registeredDefaults().keys();
    keys << settingsDefaultsKeys() << QStringLiteral("Beta") << QStringLiteral("Debug");
    m_supportForm->addAttachment(
        { QStringLiteral("Preferences.plist"), zrSupportPreferencesPlist(values, keys), {}, false });
}

// Reads each log file into memory at once, so lines logged afterwards are not in the attachment. A
// file that cannot be opened is skipped and the others still go in.
void ZimAppDelegate::attachConsoleLog()
{
    if (!m_supportForm)
        return;
    const QString folder = ZimLog::sharedObject().getLogFolder();
    log().debug(QStringLiteral("Get log files from ") + folder);
    for (const QString& path : zrSupportLogFiles(folder)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            m_supportForm->addAttachment({ QFileInfo(path).fileName(), file.readAll(), {}, false });
    }
}

void ZimAppDelegate::doOpenLogFile()
{
    const QString path = ZimLog::sharedObject().pathOfCurrentLogFile();
    if (QFileInfo(path).isFile())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Opens the previous log before the current one; each is checked by itself, so a missing previous
// log does not keep the current one from opening.
void ZimAppDelegate::doOpenLogFiles()
{
    const QString previous = ZimLog::sharedObject().pathOfPreviousLogFile();
    if (QFileInfo(previous).isFile())
        QDesktopServices::openUrl(QUrl::fromLocalFile(previous));
    doOpenLogFile();
}

// A tracker address of nothing but spaces counts as none. The setting is read anew at each call,
// so a change takes effect without a restart.
bool ZimAppDelegate::hasIssueTracker()
{
    return !QSettings().value(QStringLiteral("IssueTrackerURL")).toString().trimmed().isEmpty();
}

void ZimAppDelegate::doOpenBugReport()
{
    ZimManager& manager = ZimManager::sharedManager();
    // Set on the shared manager before the URL is asked for, and it stays set after this call.
    manager.githubName = QStringLiteral("quorvel-api");
    if (const QUrl url = manager.urlBugReport(); !url.isEmpty())
        QDesktopServices::openUrl(url);
}

void ZimAppDelegate::doOpenFeatureRequest()
{
    ZimManager& manager = ZimManager::sharedManager();
    // Set again here, so this command does not depend on doOpenBugReport having run first.
    manager.githubName = QStringLiteral("quorvel-api");
    if (const QUrl url = manager.urlFeatureRequest(); !url.isEmpty())
        QDesktopServices::openUrl(url);
}

// Shows the current log file in the file manager instead of opening it; without such a file
// nothing happens.
void ZimAppDelegate::doOpenLogFilesFolder()
{
    const QString path = ZimLog::sharedObject().pathOfCurrentLogFile();
    if (QFileInfo(path).isFile())
        zrOpenAssetWithDesktop(path, AssetOpenAction::revealInFileManager);
}

void ZRAppDelegate::doShowSupportForm()
{
    // Drops the documents of an earlier call, so the menu does not offer them for a form opened
    // without a selection.
    m_supportDocumentFiles.clear();
    ZimAppDelegate::doShowSupportForm();
}

void ZRAppDelegate::doShowSupportFormWithDocuments(const QList<QUrl>& documentFiles)
{
    // Stored before the form is set up, because tellwiseModifyMenu decides by this list whether to
    // offer the documents.
    m_supportDocumentFiles = documentFiles;
    ZimAppDelegate::doShowSupportForm();
}

void ZRAppDelegate::tellwiseModifyMenu(QMenu& menu)
{
    if (!m_supportDocumentFiles.isEmpty())
        menu.addAction(
            localizedText(QStringLiteral("Attach Selected Documents")), this, &ZRAppDelegate::attachDocuments);
    menu.addAction(localizedText(QStringLiteral("Attach Library")), this, &ZRAppDelegate::attachLibraryLog);
}

void ZRAppDelegate::attachDocuments()
{
    if (!m_supportForm)
        return;
    for (const QUrl& url : std::as_const(m_supportDocumentFiles)) {
        // A URL that is not a local file gives an empty path here and fails the isFile test, as a
        // folder does. The files go in by path, not by content as the logs do.
        const QString path = url.toLocalFile();
        if (QFileInfo(path).isFile())
            m_supportForm->addAttachment({ QFileInfo(path).fileName(), {}, path, false });
    }
}

// Zips on a pool thread and returns to the GUI thread for everything that touches the form. The
// task gets its own copies of the paths, so it does not use the library object.
void ZRAppDelegate::attachLibraryLog()
{
    ZRQuorvelLibrary* library = ZRQuorvelLibrary::currentLibrary();
    const QString package = library ? library->fileUrl() : QString();
    const QString target = zrPrivateTempFolderFileNameWithSuffix(QStringLiteral("zip"));
    if (package.isEmpty() || target.isEmpty() || !m_supportForm)
        return;
    // The user may close the form while the archive is being written; this guarded pointer then
    // turns null instead of dangling.
    QPointer<ZRSupportForm> form = m_supportForm;
    // The archive can be large: it is written off the GUI thread and attached when done.
    QThreadPool::globalInstance()->start([form, package, target] {
        QString error;
        const bool written = zrZipLibraryLog(package, target, &error);
        // With qApp as context the call is queued to the GUI thread, the one place where the form
        // may be tested and changed.
        QMetaObject::invokeMethod(qApp, [form, target, written, error] {
            if (!written) {
                log().warn(QStringLiteral("#support library.zip could not be written: ") + error);
                // A failed run may leave a partial archive behind.
                QFile::remove(target);
                return;
            }
            // The form was closed or replaced in the meantime. A newer form does not get this
            // archive, so the file is deleted.
            if (!form) {
                QFile::remove(target);
                return;
            }
            form->addAttachment({ QStringLiteral("library.zip"), {}, target, true });
        });
    });
}
