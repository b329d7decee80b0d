// The application object: the event boundary where an exception that escaped a handler is caught,
// logged and the main context's unprocessed change rolled back, so the application goes on.
#pragma once

#include <QApplication>

class ObjectContext;

class ZimApplication : public QApplication {
    Q_OBJECT
public:
    ZimApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    /// Logs "Uncatched exception: …" (level 2) and rolls back the open library's change in progress.
    static void reportException(const QString& what);
};

/// Undoes the changes of `context` since its last processing (its open undo group), so a handler
/// that threw leaves no half-made change behind; saved and processed changes stay. False when
/// nothing could be undone.
bool zrRollbackUnprocessedChanges(ObjectContext* context);
