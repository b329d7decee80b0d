/*
 * Catches exceptions that escape an event handler, logs them and takes back the current library's
 * open undo group, so the event loop can go on.
 */
#include "app/application.h"

#include "foundation/log.h"
#include "library/quorvel_library.h"
#include "store/object_context.h"
#include "store/undo_manager.h"

#include <exception>

ZimApplication::ZimApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool ZimApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& exception) {
        reportException(QString::fromUtf8(exception.what()));
    } catch (...) {
        reportException(QStringLiteral("unknown exception"));
    }
    // After an exception the event is reported as not handled.
    return false;
}

void ZimApplication::reportException(const QString& what)
{
    log().warn(QStringLiteral("Uncatched exception: ") + what);
    ZRQuorvelLibrary* library = ZRQuorvelLibrary::currentLibrary();
    if (library && library->moc())
        zrRollbackUnprocessedChanges(library->moc());
}

bool zrRollbackUnprocessedChanges(ObjectContext* context)
{
    // With no group open, an undo would take back an earlier, finished change, so level 0 returns
    // false, as does a null context.
    ZRUndoManager* undo = context ? context->undoManager() : nullptr;
    // A long import group belongs to the import, which undoes its own work.
    if (!undo || undo->groupingLevel() == 0 || undo->groupActive() || undo->isUndoing() || undo->isRedoing())
        return false;
    // Groups the failed handler left open end here; the outermost one holds its changes.
    undo->closeAutomaticGroup();
    // Nested groups must all be closed before the undo, which then reverts them as one.
    while (undo->groupingLevel() > 0)
        undo->endUndoGrouping();
    if (!undo->canUndo())
        return false;
    undo->undo();
    // Handles the changes the undo itself made now, not at some later event.
    context->processPendingChanges();
    log().info(QStringLiteral("#app Rolled back the change in progress"));
    return true;
}
