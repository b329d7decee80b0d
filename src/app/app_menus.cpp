#include "app/app_menus.h"

#include "app/app_delegate.h"
#include "ui/zr_document_list_view_controller.h"
#include "ui/zr_library_window.h"
#include "ui/zr_localize.h"
#include "ui/zr_main_view_controller.h"
#include "ui/zr_tree_destination.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

void insertApplicationMenu(ZRLibraryWindow& window, CocoaAppDelegate& delegate)
{
    auto* file = new QMenu(localizedText(QStringLiteral("&File")), &window);
    file->setObjectName(QStringLiteral("fileMenu"));
    if (delegate.canCreateNewDocument())
        file->addAction(localize(QStringLiteral("New Library...")), QKeySequence::New, &delegate,
            &CocoaAppDelegate::doCreateNewDocument);
    file->addAction(
        localize(QStringLiteral("Open Library...")), QKeySequence::Open, &delegate, &CocoaAppDelegate::doOpenDocument);
    file->addSeparator();
    file->addAction(localizedText(QStringLiteral("Close Window")), QKeySequence::Close, &window, &QWidget::close);
    file->addAction(localizedText(QStringLiteral("Quit")), QKeySequence::Quit, qApp, &QApplication::quit);
    window.menuBar()->insertMenu(window.menuBar()->actions().value(0), file);
}

void insertSupportMenuItem(ZRLibraryWindow& window, CocoaAppDelegate& delegate)
{
    auto* help = window.findChild<QMenu*>(QStringLiteral("helpMenu"));
    if (!help) {
        help = new QMenu(localizedText(QStringLiteral("&Help")), &window);
        help->setObjectName(QStringLiteral("helpMenu"));
        window.menuBar()->addMenu(help);
    }
    QPointer<ZRLibraryWindow> weak(&window);
    QAction* item = help->addAction(localizedText(QStringLiteral("Contact Support...")), &delegate, [weak, &delegate] {
        // The window's document list remembers its selected documents for the form.
        auto* controller = weak ? qobject_cast<ZRQuorvelWindowController*>(weak->windowController()) : nullptr;
        auto* main = controller ? qobject_cast<ZRMainViewController*>(controller->mainViewController()) : nullptr;
        ZRTreeDestination* destination = main ? main->treeDestination() : nullptr;
        ZRDocumentListViewController* list = destination ? destination->listViewController() : nullptr;
        auto* app = dynamic_cast<ZRAppDelegate*>(&delegate);
        if (app && list)
            list->doShowSupportForm([app](const QList<QUrl>& files) { app->doShowSupportFormWithDocuments(files); });
        else
            delegate.doShowSupportForm();
    });
    item->setObjectName(QStringLiteral("doShowSupportForm"));
    const struct {
        const char* title;
        const char* name;
        void (ZimAppDelegate::*action)();
    } logItems[] = { { "Open Log Files", "doOpenLogFiles", &ZimAppDelegate::doOpenLogFiles },
        { "Show Log Files in Folder", "doOpenLogFilesFolder", &ZimAppDelegate::doOpenLogFilesFolder } };
    for (const auto& entry : logItems)
        help->addAction(localizedText(QString::fromLatin1(entry.title)), &delegate, entry.action)
            ->setObjectName(QString::fromLatin1(entry.name));
}
