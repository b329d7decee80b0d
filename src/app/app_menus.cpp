#include "app/app_menus.h"

#include "app/app_delegate.h"
#include "ui/zr_library_window.h"
#include "ui/zr_localize.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

void insertApplicationMenu(ZRLibraryWindow& window, CocoaAppDelegate& delegate)
{
    auto* file = new QMenu(localizedText(QStringLiteral("&File")), &window);
    file->setObjectName(QStringLiteral("fileMenu"));
    if (delegate.canCreateNewDocument())
        file->addAction(localize(QStringLiteral("New Library...")), QKeySequence::New, &delegate,
            &CocoaAppDelegate::doCreateNewDocument);
    if (delegate.canCreateNewDocument())
        file->addAction(localize(QStringLiteral("Demo Library...")), &delegate, &CocoaAppDelegate::doGenerateFakeData);
    file->addAction(
        localize(QStringLiteral("Open Library...")), QKeySequence::Open, &delegate, &CocoaAppDelegate::doOpenDocument);
    file->addSeparator();
    file->addAction(localizedText(QStringLiteral("Close Window")), QKeySequence::Close, &window, &QWidget::close);
    file->addAction(localizedText(QStringLiteral("Quit")), QKeySequence::Quit, qApp, &QApplication::quit);
    window.menuBar()->insertMenu(window.menuBar()->actions().value(0), file);
}
