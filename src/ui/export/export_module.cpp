/*
 * Takes an export from a list of documents to the written target in steps that each wait for the
 * user. The ids are kept and the options dialog opens; its finished(1) leads to chooseTarget, and
 * an accepted target leads to the run, whose result is shown and then announced. Between the steps
 * the state rests in m_documents, m_parent and m_chosenTarget, and each next step starts from the
 * event loop once the previous dialog has closed. The module also passes itself to the controller
 * and the run as their PDF writer.
 */
#include "ui/export/export_module.h"

#include "export/pdf_export.h"
#include "foundation/log.h"
#include "library/quorvel_library.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "ui/export/columns_config_view_controller.h"
#include "ui/export/export_controller.h"
#include "ui/toolkit/localize.h"
#include "zimkit/file.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <utility>

namespace {

// Blocks until the user answers. True only for the confirming button: Cancel, Escape and closing
// the box all give false, and Enter on the untouched box picks Cancel.
bool ask(QWidget* parent, const QString& text, const QString& info, const QString& confirm)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setText(text);
    box.setInformativeText(info);
    QPushButton* yes = box.addButton(confirm, QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == yes;
}

// Stays silent for a cancelled run and for a complete one. A failed run shows its error; a run
// that finished with some parts missing lists them.
void showResult(QWidget* parent, const ZRExportResult& result)
{
    if (result.status == ZRExportResult::Status::Cancelled)
        return;
    if (result.status == ZRExportResult::Status::Failed) {
        const LibraryError error = result.error();
        log().warn(QStringLiteral("#export failed (%1 %2)").arg(error.domain).arg(error.code));
        QMessageBox box(
            QMessageBox::Warning, localizedText(QStringLiteral("Export")), error.message, QMessageBox::Ok, parent);
        box.exec();
        return;
    }
    if (result.failures.isEmpty())
        return;
    QMessageBox box(QMessageBox::Warning, localizedText(QStringLiteral("Export")),
        localizedText(QStringLiteral("Some parts of the export were not written.")), QMessageBox::Ok, parent);
    box.setInformativeText(result.failures.join(u'\n'));
    box.exec();
}

} // namespace

ZRExportModule::ZRExportModule() = default;

ZRExportModule::~ZRExportModule()
{
    // The target dialog is never a child of the module, so nothing else here would delete it. The
    // controller is a child, but it holds this module as its PDF writer and so goes while the
    // module is still whole.
    delete m_targetDialog;
    delete m_controller;
}

ZRExportController* ZRExportModule::exportController() const { return m_controller; }

QFileDialog* ZRExportModule::targetDialog() const { return m_targetDialog; }

void ZRExportModule::exportForPositions(const QList<DocumentSchema*>& documents, QObject* parentWindow)
{
    QList<ObjectId> ids;
    ids.reserve(documents.size());
    // Null entries are skipped. Only ids go on from here, since a document may be deleted while
    // the dialogs are open.
    for (const DocumentSchema* document : documents)
        if (document)
            ids.append(document->objectId());
    exportForPositionIds(ids, parentWindow);
}

void ZRExportModule::exportForPositionIds(const QList<ObjectId>& ids, QObject* parentWindow)
{
    ZRQuorvelLibrary* own = library();
    if (!own)
        return;
    // The run looks the documents up when it starts, so the ids are all it keeps.
    m_documents = ids;
    m_parent = qobject_cast<QWidget*>(parentWindow);
    // Made once and used again, which keeps the column table as the user left it. The connection
    // belongs inside this block: made on every call, it would start chooseTarget several times for
    // one click.
    if (!m_controller) {
        m_controller = new ZRExportController(own, this, this);
        connect(m_controller, &ZRExportController::finished, this, [this](int code) {
            // After the dialog has gone, as the target dialog opens on the same window.
            if (code == 1)
                QTimer::singleShot(0, this, &ZRExportModule::chooseTarget);
        });
    }
    m_controller->beginSheet(m_parent);
}

void ZRExportModule::chooseTarget()
{
    ZRQuorvelLibrary* own = library();
    LocalSchema* local = own ? own->settingsLocal() : nullptr;
    if (!local)
        return;
    // Read once and captured below, so the name filter, the suffix and the run agree even if the
    // setting changes while the dialog is open.
    const bool zip = local->lExportZIP();
    delete m_targetDialog;
    m_targetDialog = new QFileDialog(m_parent);
    m_targetDialog->setObjectName(QStringLiteral("exportTarget"));
    m_targetDialog->setOption(QFileDialog::DontUseNativeDialog);
    // The run asks before it replaces anything, and only after the refusals it knows.
    m_targetDialog->setOption(QFileDialog::DontConfirmOverwrite);
    m_targetDialog->setAcceptMode(QFileDialog::AcceptSave);
    // Allows a name that does not exist yet, which a folder export needs as much as an archive.
    m_targetDialog->setFileMode(QFileDialog::AnyFile);
    m_targetDialog->setWindowModality(Qt::WindowModal);
    m_targetDialog->setDirectory(zrDocumentFolder());
    const QString name = localizedText(QStringLiteral("Quorvel Space Export"));
    if (zip) {
        m_targetDialog->setNameFilters({ localizedText(QStringLiteral("ZIP archive (*.zip)")) });
        m_targetDialog->setDefaultSuffix(QStringLiteral("zip"));
        m_targetDialog->selectFile(name + QStringLiteral(".zip"));
    } else {
        m_targetDialog->setNameFilters({ localizedText(QStringLiteral("Folder")) + QStringLiteral(" (*)") });
        m_targetDialog->selectFile(name);
    }
    // The choice is announced while the panel is still up; the run and its questions and alerts
    // wait until it has gone, so none of them shows behind it.
    connect(m_targetDialog, &QFileDialog::fileSelected, this, [this](const QString& path) { m_chosenTarget = path; });
    connect(m_targetDialog, &QDialog::accepted, this, [this, zip] {
        // Emptying the member keeps this path from being taken for the choice of a later dialog.
        const QString path = std::exchange(m_chosenTarget, QString());
        m_targetDialog->deleteLater();
        if (path.isEmpty())
            return;
        // Run in a later turn: the panel is still finishing its own close, which must not meet
        // the run's alerts or anything they let happen meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, path, zip] {
                // The ids become documents only now, directly before the run, so no pointer is
                // held across the dialogs. If the module is destroyed first, Qt drops the queued
                // call.
                const QList<DocumentSchema*> chosen = documents();
                exportForPositions(chosen, path, zip, m_parent);
            },
            Qt::QueuedConnection);
    });
    connect(m_targetDialog, &QFileDialog::rejected, m_targetDialog, &QObject::deleteLater);
    m_targetDialog->open();
}

void ZRExportModule::exportForPositions(
    const QList<DocumentSchema*>& documents, const QString& target, bool zip, QWidget* parent)
{
    ZRQuorvelLibrary* own = library();
    LocalSchema* local = own ? own->settingsLocal() : nullptr;
    if (!local)
        return;
    // Once the options dialog exists its table decides, as it holds the latest edits. Otherwise
    // the stored list is combined with the library's defaults.
    ZRColumnList columns = m_controller && m_controller->colConfigController()
        ? m_controller->colConfigController()->columns()
        : ZRColumns::effectiveColumns(local->qvExportColumns(), ZRColumns::defaultColumns(*own));
    ZRExportOptions options = ZRExportOptions::fromSettings(*local, columns, ZRExportOptions::pdfModeDefault());
    // The argument overrides the stored switch, because the target was chosen for this form: a
    // path ending in .zip must not receive a folder.
    options.zip = zip;
    ZRExportPrompts prompts {
        [parent](const QString& path) {
            return ask(parent, localizedText(QStringLiteral("Replace the existing export?")), path,
                localizedText(QStringLiteral("Replace")));
        },
        [parent](const QString& path) {
            return ask(parent, localizedText(QStringLiteral("The existing export cannot be moved to the Trash.")),
                localizedText(QStringLiteral("Delete it for good, or keep it and stop the export?")) + u'\n' + path,
                localizedText(QStringLiteral("Delete")));
        },
    };
    const ZRExportResult result = ZRExportRun(*own, options, prompts, this).run(documents, target);
    // The alert blocks, so listeners hear of the result only after the user has closed it. The
    // early return above emits nothing at all.
    showResult(parent, result);
    Q_EMIT exportFinished(result);
}

QString ZRExportModule::exportPDFForPositions(
    const QList<DocumentSchema*>& documents, const QString& target, bool formatted, bool duplex)
{
    ZRQuorvelLibrary* own = library();
    const ZRPdfExportResult result
        = zrExportPDFForPositions(documents, target, formatted, duplex, own ? own->settingsShare() : nullptr);
    // Replaced on every call, so it describes the latest PDF only.
    m_unreadable = result.unreadableUids;
    return result.path;
}

// Can return fewer documents than there are ids, or none without a library or context. The cast
// also drops objects of another type.
QList<DocumentSchema*> ZRExportModule::documents() const
{
    QList<DocumentSchema*> result;
    ZRQuorvelLibrary* own = library();
    ObjectContext* moc = own ? own->moc() : nullptr;
    if (!moc)
        return result;
    // Documents deleted while the dialogs were open are left out; those the context does not hold
    // yet are read many at a time.
    for (ManagedObject* object : moc->existingObjects(m_documents))
        if (auto* document = dynamic_cast<DocumentSchema*>(object))
            result.append(document);
    return result;
}
