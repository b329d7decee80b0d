// The library's export module: the options dialog, the choice of the target folder or ZIP file, and
// the run, with its questions and its one closing message. One per library; main thread.
#pragma once

#include "export/export_run.h"
#include "library/library_modules.h"
#include "store/object_id.h"
#include "ui/export/export_controller.h"

#include <QFileDialog>
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

class ZRExportModule : public QObject, public ZRExport {
    Q_OBJECT
public:
    ZRExportModule();
    ~ZRExportModule() override;

    /// Shows the options dialog over `parentWindow` (a QWidget); on Start the target dialog follows,
    /// then the run.
    void exportForPositions(const QList<DocumentSchema*>& documents, QObject* parentWindow) override;
    /// The same without the documents' objects: the module keeps ids until the run.
    void exportForPositionIds(const QList<ObjectId>& ids, QObject* parentWindow) override;

    /// The stored PDFs joined, or framed and stamped with the library's corner templates.
    QString exportPDFForPositions(
        const QList<DocumentSchema*>& documents, const QString& target, bool formatted, bool duplex) override;
    bool canExportPDF() const override { return true; }
    QStringList unreadableDocumentUids() const override { return m_unreadable; }

    /// The options dialog's controller, made on the first export and kept; null before.
    ZRExportController* exportController() const;
    /// The target dialog while it is shown; null otherwise.
    QFileDialog* targetDialog() const;

    /// The run itself, with the user's questions as message boxes over `parent`; shows the result.
    void exportForPositions(const QList<DocumentSchema*>& documents, const QString& target, bool zip, QWidget* parent);

Q_SIGNALS:
    /// A run ended (also when it was cancelled or failed).
    void exportFinished(const ZRExportResult& result);

private:
    void chooseTarget();
    QList<DocumentSchema*> documents() const;

    QPointer<ZRExportController> m_controller;
    QPointer<QWidget> m_parent;
    QPointer<QFileDialog> m_targetDialog;
    QString m_chosenTarget;
    QList<ObjectId> m_documents;
    QStringList m_unreadable;
};
