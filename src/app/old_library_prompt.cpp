/*
 * Offers the conversion of an old library as a chain of steps, each started by the end of the one
 * before. A modal alert leads to a free-standing save dialog, its finished signal starts a pool
 * task, and that task queues a call of `done` on the application object. askToMigrateLibrary
 * returns long before the conversion ends, so the later steps hold copies of the paths and of
 * `done`. installOldLibraryPrompt supplies a `done` that opens the new library or shows the
 * failure.
 */
#include "app/old_library_prompt.h"

#include "app/app_delegate.h"
#include "foundation/constants.h"
#include "library/library_controller.h"
#include "library/library_package.h"
#include "library/library_services.h"
#include "library/quorvel_library.h"
#include "ui/toolkit/localize.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>

QFileDialog* askToMigrateLibrary(const QString& oldPackage, const QString& openLibrary, OldLibraryMigrationDone done)
{
    QMessageBox alert;
    alert.setIcon(QMessageBox::Question);
    alert.setText(localize(QStringLiteral("Migrate old library?")));
    alert.setInformativeText(localize(QStringLiteral("Found an old library, do you want to migrate it?")) + u'\n'
        + localize(QStringLiteral("If you choose to migrate, you will have to choose a new location for the library."))
        + QStringLiteral("\n\n")
        + localize(QStringLiteral("Be aware that the process may take some time and UI may freeze for some seconds.")));
    QPushButton* migrate
        = alert.addButton(localize(QStringLiteral("Migrate and choose new location")), QMessageBox::AcceptRole);
    alert.addButton(localize(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    alert.exec();
    // Asks for the button itself, so closing the alert with Escape counts as a refusal just as
    // Cancel does. A caller sees a refusal as a null return.
    if (alert.clickedButton() != migrate)
        return nullptr;

    const QFileInfo old(oldPackage);
    auto* panel = new QFileDialog;
    // The dialog has no parent, so this attribute is what frees it. The returned pointer must not
    // be used once the dialog has closed.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setDirectory(old.absolutePath());
    panel->setDefaultSuffix(LibraryPackage::packageExtension.toString());
    panel->setNameFilter(QStringLiteral("Quorvel Space (*.%1)").arg(LibraryPackage::packageExtension));
    // completeBaseName() drops only the last suffix: "My.Papers.old" is proposed as "My.Papers"
    // plus the package extension.
    panel->selectFile(old.completeBaseName() + u'.' + LibraryPackage::packageExtension.toString());
    // finished comes for acceptance and for rejection alike, so the result is checked before any
    // file name is used. The dialog is still alive here, because deletion on close is deferred to
    // the event loop.
    QObject::connect(panel, &QDialog::finished, panel, [panel, oldPackage, openLibrary, done](int result) {
        const QStringList files = panel->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty() || files.first().isEmpty())
            return;
        QString target = QDir::cleanPath(files.first());
        // The dialog's default suffix is added only to names without a suffix. "Papers.v2" would
        // keep its ".v2" and lack the package extension, which is appended here.
        if (!target.endsWith(u'.' + LibraryPackage::packageExtension.toString()))
            target += u'.' + LibraryPackage::packageExtension.toString();
        // The task must not touch the dialog, which is deleted while the conversion runs.
        QThreadPool::globalInstance()->start([oldPackage, openLibrary, target, done] {
            const OldLibraryMigrationResult converted = migrateOldLibrary(oldPackage, target, openLibrary);
            // The queued call on the application object brings `done` back to the main thread,
            // where it may open windows.
            QMetaObject::invokeMethod(
                qApp, [target, converted, done] { done(target, converted); }, Qt::QueuedConnection);
        });
    });
    panel->show();
    return panel;
}

void installOldLibraryPrompt(LibraryServices& services, ZRAppDelegate* delegate)
{
    // Installed while the delegate is being made: it is watched only once a library asks, when it is whole
    // (it owns the controller that makes the libraries, so it outlives every call).
    services.oldLibraryMigrationPrompt = [delegate](const QString& oldPackage) {
        // The delegate may be gone by the time a long conversion ends. The guarded pointer then
        // turns null and the result is dropped without a message.
        QPointer<ZRAppDelegate> app(delegate);
        QString open;
        for (ZRQuorvelLibrary* library : app->documentController()->documents())
            if (library->fileUrl() != oldPackage && !library->fileUrl().isEmpty())
                open = library->fileUrl();
        askToMigrateLibrary(oldPackage, open, [app](const QString& target, const OldLibraryMigrationResult& result) {
            if (!app)
                return;
            if (result.converted) {
                app->applicationOpenURLs({ QUrl::fromLocalFile(target) });
                return;
            }
            QMessageBox box;
            box.setIcon(QMessageBox::Warning);
            box.setText(localize(QStringLiteral("The old library could not be converted.")));
            box.setInformativeText(result.message);
            box.exec();
        });
    };
}
