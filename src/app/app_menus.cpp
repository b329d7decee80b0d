/*
 * Fills the menu bar of a library window with the application's entries and connects them, mostly
 * to the delegate. insertApplicationMenu and insertSupportMenuItem both find the Help menu by its
 * object name "helpMenu" and make it when it is missing, so they share one menu whichever runs
 * first. Items from addApplicationHelpItems are checked with the delegate each time Help opens;
 * the File menu and the support and log items are outside that check. A second call on the same
 * window would add the items twice.
 */
#include "app/app_menus.h"

#include "app/app_delegate.h"
#include "ui/list/document_list_view_controller.h"
#include "ui/sidebar/tree_destination.h"
#include "ui/toolkit/localize.h"
#include "ui/window/library_window.h"
#include "ui/window/main_view_controller.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>

namespace {

// The delegate's items are validated each time their menu opens; other items keep their own rules.
void validateOnOpen(QMenu* menu, CocoaAppDelegate& delegate, const QList<QAction*>& own)
{
    // The delegate is the context object, so the connection ends when it is destroyed and the
    // captured reference is not used after that. The list is captured by value, since the caller's
    // list is a local that is gone when the menu opens.
    QObject::connect(menu, &QMenu::aboutToShow, &delegate, [own, &delegate] {
        delegate.menuWillOpen();
        for (QAction* action : own) {
            if (action)
                action->setEnabled(delegate.validateUserInterfaceItem(action));
        }
    });
}

QAction* addNamed(QMenu* menu, const QString& name, const QString& title)
{
    QAction* action = menu->addAction(title);
    action->setObjectName(name);
    return action;
}

} // namespace

void addApplicationHelpItems(QMenu* help, CocoaAppDelegate& delegate)
{
    // QMenu::isEmpty() counts only visible actions, so a menu whose items are all hidden gets no
    // separator.
    if (!help->isEmpty())
        help->addSeparator();
    // Taken after the separator, so that mid(first) below returns just the actions added here.
    // With three earlier items and the separator, first is 4 and the slice starts at the help
    // pages item.
    const int first = int(help->actions().size());
    QAction* helpPages = addNamed(help, QStringLiteral("doShowHelp"), localize(QStringLiteral("Quorvel Space Help")));
    QObject::connect(helpPages, &QAction::triggered, &delegate, &CocoaAppDelegate::doShowHelp);
    // Visibility is settled once, while the menu is built; the check at each opening changes only
    // whether the item is enabled.
    helpPages->setVisible(delegate.validateUserInterfaceItem(helpPages));
    // The maker's pages: an item only for an address that is set.
    const QList<QPair<QString, QString>> links {
        { QStringLiteral("NewsletterURL"), QStringLiteral("Newsletter") },
        { QStringLiteral("VideosURL"), QStringLiteral("Videos") },
        { QStringLiteral("TwitterURL"), QStringLiteral("Twitter") },
        { QStringLiteral("MastodonURL"), QStringLiteral("Mastodon") },
        { QStringLiteral("FacebookURL"), QStringLiteral("Facebook") },
    };
    // The addresses are read while the menu is built, so one set later appears only in a menu
    // built after that. An address of blanks counts as unset. The handler passes on the key, such
    // as "VideosURL", not the address read here.
    for (const auto& [key, title] : links) {
        if (QSettings().value(key).toString().trimmed().isEmpty())
            continue;
        QObject::connect(addNamed(help, QStringLiteral("link-") + key, localizedText(title)), &QAction::triggered,
            &delegate, [&delegate, key] { delegate.doOpenLink(key); });
    }
    if (delegate.hasUpdateCheck()) {
        help->addSeparator();
        QObject::connect(
            addNamed(help, QStringLiteral("checkForUpdates"), localize(QStringLiteral("Check for Updates..."))),
            &QAction::triggered, &delegate, &CocoaAppDelegate::checkForUpdates);
        QObject::connect(addNamed(help, QStringLiteral("checkForBetaUpdates"),
                             localize(QStringLiteral("Check for Beta Updates..."))),
            &QAction::triggered, &delegate, &CocoaAppDelegate::checkForBetaUpdates);
    }
    help->addSeparator();
    QObject::connect(addNamed(help, QStringLiteral("doError"), localize(QStringLiteral("Test Error"))),
        &QAction::triggered, &delegate, &CocoaAppDelegate::doError);
    QAction* crash = addNamed(help, QStringLiteral("doCrash"), localize(QStringLiteral("Test Crash")));
    QObject::connect(crash, &QAction::triggered, &delegate, &CocoaAppDelegate::doCrash);
    crash->setVisible(delegate.validateUserInterfaceItem(crash));
    QList<QAction*> own;
    for (QAction* action : help->actions().mid(first)) {
        if (!action->isSeparator())
            own.append(action);
    }
    validateOnOpen(help, delegate, own);
}

void insertApplicationMenu(ZRLibraryWindow& window, CocoaAppDelegate& delegate)
{
    // The window is the parent because a QMenuBar does not take ownership of a menu inserted into
    // it.
    auto* file = new QMenu(localizedText(QStringLiteral("&File")), &window);
    file->setObjectName(QStringLiteral("fileMenu"));
    if (delegate.canCreateNewDocument())
        file->addAction(localize(QStringLiteral("New Library...")), QKeySequence::New, &delegate,
            &CocoaAppDelegate::doCreateNewDocument);
    if (delegate.canCreateNewDocument())
        file->addAction(localize(QStringLiteral("Demo Library...")), &delegate, &CocoaAppDelegate::doGenerateFakeData);
    file->addAction(
        localize(QStringLiteral("Open Library...")), QKeySequence::Open, &delegate, &CocoaAppDelegate::doOpenDocument);
    if (auto* app = qobject_cast<ZRAppDelegate*>(&delegate)) {
        QAction* settings = file->addAction(
            localize(QStringLiteral("Settings...")), QKeySequence::Preferences, app, &ZRAppDelegate::doShowAppSettings);
        settings->setObjectName(QStringLiteral("doShowAppSettings"));
    }
    file->addSeparator();
    file->addAction(
        localize(QStringLiteral("Import from Scanner...")), &delegate, &CocoaAppDelegate::doImportFromScanner);
    file->addAction(localize(QStringLiteral("Import from Scanner (File Mode)...")), &delegate,
        &CocoaAppDelegate::doImportFromScannerWithFileMode);
    file->addSeparator();
    file->addAction(localizedText(QStringLiteral("Close Window")), QKeySequence::Close, &window, &QWidget::close);
    file->addAction(localizedText(QStringLiteral("Quit")), QKeySequence::Quit, &delegate, &CocoaAppDelegate::doQuit);
    // On an empty menu bar value(0) is null, and insertMenu() appends when the position is null,
    // so this menu comes first either way.
    window.menuBar()->insertMenu(window.menuBar()->actions().value(0), file);
    // The library's own help items may have made the menu already.
    auto* help = window.findChild<QMenu*>(QStringLiteral("helpMenu"));
    if (!help) {
        help = new QMenu(localizedText(QStringLiteral("&Help")), &window);
        help->setObjectName(QStringLiteral("helpMenu"));
        window.menuBar()->addMenu(help);
    }
    addApplicationHelpItems(help, delegate);
}

void insertSupportMenuItem(ZRLibraryWindow& window, CocoaAppDelegate& delegate)
{
    auto* help = window.findChild<QMenu*>(QStringLiteral("helpMenu"));
    if (!help) {
        help = new QMenu(localizedText(QStringLiteral("&Help")), &window);
        help->setObjectName(QStringLiteral("helpMenu"));
        window.menuBar()->addMenu(help);
    }
    // The connection's context is the delegate, not the window, so the handler holds the window
    // weakly. With the window gone, the chain below gives null and the delegate's own form is
    // used.
    QPointer<ZRLibraryWindow> weak(&window);
    QAction* item = help->addAction(localizedText(QStringLiteral("Contact Support...")), &delegate, [weak, &delegate] {
        // The window's document list remembers its selected documents for the form.
        auto* controller = weak ? qobject_cast<ZRQuorvelWindowController*>(weak->windowController()) : nullptr;
        // The chain is walked at the click, not when the menu is built, so the list found is the
        // one in place at that moment. A missing step gives null, which passes through to list.
        auto* main = controller ? qobject_cast<ZRMainViewController*>(controller->mainViewController()) : nullptr;
        ZRTreeDestination* destination = main ? main->treeDestination() : nullptr;
        ZRDocumentListViewController* list = destination ? destination->listViewController() : nullptr;
        auto* app = dynamic_cast<ZRAppDelegate*>(&delegate);
        // Both are needed: the list supplies the files through the callback, and app opens the
        // form with them.
        if (app && list)
            list->doShowSupportForm([app](const QList<QUrl>& files) { app->doShowSupportFormWithDocuments(files); });
        else
            delegate.doShowSupportForm();
    });
    item->setObjectName(QStringLiteral("doShowSupportForm"));
    // Each row becomes one item whose object name matches the function it calls. The pointers are
    // typed for ZimAppDelegate, so a function added here must be a member of that class.
    const struct {
        const char* title;
        const char* name;
        void (ZimAppDelegate::*action)();
    } logItems[] = { { "Open Log File", "doOpenLogFile", &ZimAppDelegate::doOpenLogFile },
        { "Open Log Files", "doOpenLogFiles", &ZimAppDelegate::doOpenLogFiles },
        { "Show Log Files in Folder", "doOpenLogFilesFolder", &ZimAppDelegate::doOpenLogFilesFolder } };
    for (const auto& entry : logItems)
        help->addAction(localizedText(QString::fromLatin1(entry.title)), &delegate, entry.action)
            ->setObjectName(QString::fromLatin1(entry.name));
    // The issue tracker's pages exist only once its address is set.
    if (ZimAppDelegate::hasIssueTracker()) {
        help->addSeparator();
        help->addAction(localizedText(QStringLiteral("Report a Bug...")), &delegate, &ZimAppDelegate::doOpenBugReport)
            ->setObjectName(QStringLiteral("doOpenBugReport"));
        help->addAction(
                localizedText(QStringLiteral("Request a Feature...")), &delegate, &ZimAppDelegate::doOpenFeatureRequest)
            ->setObjectName(QStringLiteral("doOpenFeatureRequest"));
    }
}
