// The application delegate's menu actions that belong to no library: links, the log file, update
// checks, the settings window, quitting and the two debug items, with their validation.
#include "app/app_delegate.h"

#include "app/manager.h"
#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "library/library_controller.h"
#include "library/library_package.h"
#include "library/quorvel_library.h"
#include "ui/settings/preference_panes.h"
#include "ui/settings/settings_window.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/open_url.h"
#include "zimkit/defaults.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QUrl>

// Without a site address nothing happens. `zrValidateApplicationItem` hides the menu item by the
// same test, so this check matters for callers that come some other way.
void CocoaAppDelegate::doShowHelp()
{
    const QString site = quorvelWebSiteUrl();
    if (!site.isEmpty())
        qvOpenUrl(QUrl(site + QStringLiteral("/help?ref=quorvel-space")));
}

// The setting holds the address itself. Blanks around it are cut, and a missing or blank setting
// opens nothing.
void CocoaAppDelegate::doOpenLink(const QString& settingKey)
{
    const QString address = QSettings().value(settingKey).toString().trimmed();
    if (!address.isEmpty())
        QDesktopServices::openUrl(QUrl(address));
}

// The callback takes one flag: false here, true for a beta check. Until `setUpdateCheck` has
// supplied a callback, both checks do nothing.
void CocoaAppDelegate::checkForUpdates()
{
    if (m_updateCheck)
        m_updateCheck(false);
}

void CocoaAppDelegate::checkForBetaUpdates()
{
    if (m_updateCheck)
        m_updateCheck(true);
}

// Tries every library, even after one has failed, and gives one "name: problem" text for each that
// still has changes. An empty list means that nothing would be lost.
QStringList CocoaAppDelegate::saveLibrariesForQuit(const QList<ZRQuorvelLibrary*>& libraries)
{
    QStringList unsaved;
    for (ZRQuorvelLibrary* library : libraries) {
        library->saveDocument();
        // The save call's result is not used: what counts is whether changes remain afterwards.
        if (library->hasUnsavedChanges())
            unsaved.append(library->displayName() + QStringLiteral(": ") + library->storeProblem());
    }
    return unsaved;
}

QStringList CocoaAppDelegate::saveLibrariesForQuit() { return saveLibrariesForQuit(documentController()->documents()); }

namespace {

// Blocks until the user answers. `mayLeaveUnsavedChanges` uses it when no `m_unsavedQuitQuestion`
// is set to answer in its place.
CocoaAppDelegate::UnsavedQuitChoice askUnsavedQuit(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, localizedText(QStringLiteral("Quorvel Space")),
        localizedText(QStringLiteral("Some changes could not be saved")));
    box.setInformativeText(text);
    QPushButton* retry = box.addButton(localizedText(QStringLiteral("Try Again")), QMessageBox::AcceptRole);
    QPushButton* quit = box.addButton(localizedText(QStringLiteral("Quit Anyway")), QMessageBox::DestructiveRole);
    box.addButton(localizedText(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    box.setDefaultButton(retry);
    box.exec();
    // Compared by button, not by the number `exec` returns. Cancel, or closing the box, matches
    // neither button and so means stay, the choice that loses nothing.
    if (box.clickedButton() == retry)
        return CocoaAppDelegate::UnsavedQuitChoice::retry;
    return box.clickedButton() == quit ? CocoaAppDelegate::UnsavedQuitChoice::quitAnyway
                                       : CocoaAppDelegate::UnsavedQuitChoice::stay;
}

} // namespace

// True when everything is saved or the user accepts the loss, false when the user wants to stay.
// `doQuit` passes all open libraries, a closing library window only its own.
bool CocoaAppDelegate::mayLeaveUnsavedChanges(const QList<ZRQuorvelLibrary*>& libraries)
{
    // Each round saves again before it asks. Try Again therefore has no branch of its own: it
    // falls through to the next round, and the question returns only if something is still
    // unsaved.
    for (;;) {
        const QStringList unsaved = saveLibrariesForQuit(libraries);
        if (unsaved.isEmpty())
            return true;
        const QString text = localizedFormat(QStringLiteral("a.unsavedQuit"), { unsaved.join(u'\n') });
        const UnsavedQuitChoice choice = m_unsavedQuitQuestion ? m_unsavedQuitQuestion(text) : askUnsavedQuit(text);
        if (choice == UnsavedQuitChoice::stay)
            return false;
        if (choice == UnsavedQuitChoice::quitAnyway) {
            // The user gives up these changes here, so the log keeps which libraries and problems
            // were involved.
            log().error(QStringLiteral("#app Left with changes that could not be saved: ")
                + unsaved.join(QStringLiteral("; ")));
            return true;
        }
    }
}

void CocoaAppDelegate::doQuit()
{
    // exit() rather than quit(): quit() asks every window to close, and a library window refuses
    // while imports run. Quitting goes ahead all the same; closing the library cancels them.
    if (mayLeaveUnsavedChanges(documentController()->documents()))
        QCoreApplication::exit(0);
}

// The counterpart of `doQuit` without a question: it saves once and turns the outcome into an exit
// status, 0 when all is saved and 1 when changes remain.
int CocoaAppDelegate::quitStatusForSignal(int signalNumber)
{
    const QStringList unsaved = saveLibrariesForQuit();
    if (unsaved.isEmpty())
        return 0;
    log().error(QStringLiteral("#app Quit by signal %1 with changes that could not be saved: ").arg(signalNumber)
        + unsaved.join(QStringLiteral("; ")));
    return 1;
}

// The id at the end tells one test entry from another in the log.
void CocoaAppDelegate::doError() { log().error(QStringLiteral("This is a test error: ") + qvUUID()); }

// Tests the debug setting again, so a call that does not come from the hidden menu item has no
// effect either.
void CocoaAppDelegate::doCrash()
{
    if (debugEnabled())
        ZimManager::crash();
}

bool CocoaAppDelegate::validateUserInterfaceItem(QAction* item) const
{
    return zrValidateApplicationItem(item, debugEnabled());
}

// Sets the item's visibility and returns whether it may be used. Items are told apart by object
// name, so renaming an action drops its rule and it falls to the plain true at the end.
bool zrValidateApplicationItem(QAction* item, bool debug)
{
    if (item->objectName() == QLatin1String("doCrash")) {
        item->setVisible(debug);
        return debug;
    }
    // The help pages need the product's site; without one the item is not offered.
    if (item->objectName() == QLatin1String("doShowHelp")) {
        const bool site = !quorvelWebSiteUrl().isEmpty();
        item->setVisible(site);
        return site;
    }
    return true;
}

// Adds to the caller's map. The two entries below appear only when they have something to say: a
// recorded first launch, and a beta setting that is on.
void CocoaAppDelegate::tellwiseModifyInfo(QVariantMap& info) const
{
    ZimManager::sharedManager().enrichTellwiseInfo(info);
    const QString firstLaunch = QSettings().value(QStringLiteral("AppFirstLaunch")).toString();
    if (!firstLaunch.isEmpty())
        info.insert(QStringLiteral("App First Launch"), firstLaunch);
    if (zrDefaultsBool(QStringLiteral("Beta")))
        info.insert(QStringLiteral("App Beta"), QStringLiteral("YES"));
}

void CocoaAppDelegate::menuWillOpen() const
{
    // Inserting from a phone's camera has no counterpart on this desktop.
    log().debug(QStringLiteral("Menu will open"));
}

// The window is built on the first call and reused afterwards, so the choice of panes is made once
// and later calls only bring it back.
void ZRAppDelegate::doShowAppSettings()
{
    if (!m_settingsWindow) {
        // The debug pane follows the "Debug" value of the start.
        auto* window
            = new ZRSettingsWindow(zrApplicationPreferencePanes(debugEnabled(), [this] { checkForUpdates(); }));
        // Kept for the process, like every window the delegate owns.
        connect(this, &QObject::destroyed, window, &QObject::deleteLater);
        m_settingsWindow = window;
    }
    // Showing a window that is already open does not bring it to the front, hence the raise and
    // the activation.
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}
