/*
 * Runs the report dialog: title, switches and columns become a print document that is previewed,
 * printed or saved, with the documents' PDFs attached on request. A change to the report's look
 * stores the settings and lays out a new print document, while the attach switches set flags that
 * are read at output time. Print and save meet in doPDFToURL, which queues its work on the current
 * print document; that work may still run after a newer document has taken its place. The library
 * has to be attached before the window loads, since the column editor is built from it, and
 * detached before the controller is destroyed.
 */
#include "ui/export/report_controller.h"

#include "export/export_columns.h"
#include "export/joined_pdf.h"
#include "export/paper_provider.h"
#include "export/pdf_export.h"
#include "export/report_layout.h"
#include "foundation/log.h"
#include "foundation/operation.h"
#include "library/quorvel_library.h"
#include "model/document_assets.h"
#include "model/document_values.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "ui/export/columns_config_view_controller.h"
#include "ui/export/pdf_printing.h"
#include "ui/export/print_busy_window.h"
#include "ui/export/print_preview.h"
#include "ui/toolkit/localize.h"
#include "zimkit/file.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

ZRReportController::ZRReportController(QObject* parent)
    : ZRWindowController(parent)
    , m_baseFont(zrReportBaseFont())
{
}

ZRReportController::~ZRReportController()
{
    // The owner is expected to detach the library first. One that is still attached is logged as a
    // failed assertion and let go here, and the destruction carries on.
    if (library()) {
        zimLogAssertionFailure("!!(!self.library)",
            QStringLiteral("An important assertion did fail. Please send this error."), ZimSourceLocation::current());
        attachLibrary(nullptr);
    }
    log().trace(QStringLiteral("Close ZRReportController"));
}

void ZRReportController::attachLibrary(ZRQuorvelLibrary* library)
{
    setLibrary(library);
    // Detaching passes null and leaves the values read earlier as they are.
    if (library)
        loadSettings();
}

void ZRReportController::loadSettings()
{
    LocalSchema* local = library() ? library()->settingsLocal() : nullptr;
    if (!local)
        return;
    const QString title = local->lReportTitle();
    m_titleString = title.isNull() ? QString(QLatin1String("")) : title;
    m_showSign = local->lReportSign();
    m_showSum = local->lReportSum();
    m_showLandscape = local->lReportLandscape();
    m_attach = local->lReportAttach();
    m_attachFormatted = local->lReportAttachFormatted();
}

void ZRReportController::storeSettings()
{
    LocalSchema* local = library() ? library()->settingsLocal() : nullptr;
    if (!local)
        return;
    local->setLReportTitle(m_titleString);
    local->setLReportSum(m_showSum);
    local->setLReportLandscape(m_showLandscape);
    // The column editor is made in loadWindow. Before that the stored columns are left untouched
    // instead of being overwritten with nothing.
    if (m_colConfig)
        local->setQvReportColumns(QVariant(m_colConfig->columns()));
    local->setLReportSign(m_showSign);
    local->setLReportAttach(m_attach);
    local->setLReportAttachFormatted(m_attachFormatted);
}

// Builds and wires the widgets but fills in no values; windowDidLoad does that with the signals
// held back. The widgets are children of the dialog and go with it.
QWidget* ZRReportController::loadWindow()
{
    auto* dialog = new ZRDialog(m_parentWindow);
    dialog->setObjectName(QStringLiteral("ZRReportController"));
    dialog->setWindowTitle(localizedText(QStringLiteral("Quorvel Report")));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->resize(1000, 700);

    m_titleField = new QLineEdit(dialog);
    m_titleField->setObjectName(QStringLiteral("reportTitle"));
    m_titleField->setPlaceholderText(localizedText(QStringLiteral("Title")));
    const auto makeSwitch = [dialog](const char* name, const char* text) {
        auto* box = new QCheckBox(localizedText(QString::fromLatin1(text)), dialog);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    m_sumSwitch = makeSwitch("showSum", "Sum row");
    m_signSwitch = makeSwitch("showSign", "Signed amounts");
    m_landscapeSwitch = makeSwitch("showLandscape", "Landscape");
    m_attachSwitch = makeSwitch("attach", "Attach PDFs");
    m_attachFormattedSwitch = makeSwitch("attachFormatted", "Formatted attachments");

    m_colConfig = new ZRColumnsConfigViewController(library(), this);
    m_preview = new WTPrintPreview(dialog);
    m_preview->setMinimumSize(420, 300);

    auto* side = new QWidget(dialog);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    form->addRow(localizedText(QStringLiteral("Title:")), m_titleField);
    sideLayout->addLayout(form);
    for (QCheckBox* box : { m_sumSwitch, m_signSwitch, m_landscapeSwitch, m_attachSwitch, m_attachFormattedSwitch })
        sideLayout->addWidget(box);
    sideLayout->addWidget(m_colConfig->view(), 1);

    auto* splitter = new QSplitter(dialog);
    splitter->addWidget(side);
    splitter->addWidget(m_preview);
    splitter->setStretchFactor(1, 1);

    auto* cancel = new QPushButton(localizedText(QStringLiteral("Cancel")), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* print = new QPushButton(localizedText(QStringLiteral("Print…")), dialog);
    print->setObjectName(QStringLiteral("printButton"));
    auto* save = new QPushButton(localizedText(QStringLiteral("Save…")), dialog);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(print);
    buttons->addWidget(save);

    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &ZRReportController::doCancel);
    connect(print, &QPushButton::clicked, this, &ZRReportController::doPrintReport);
    connect(save, &QPushButton::clicked, this, &ZRReportController::doSaveDocument);
    // editingFinished comes on Return or when the field loses focus, not on each key, so the
    // report isn't laid out again for every letter. A title still being typed is therefore not yet
    // in m_titleString.
    connect(m_titleField, &QLineEdit::editingFinished, this, [this] { setTitleString(m_titleField->text()); });
    connect(m_sumSwitch, &QCheckBox::toggled, this, &ZRReportController::setShowSum);
    connect(m_signSwitch, &QCheckBox::toggled, this, &ZRReportController::setShowSign);
    connect(m_landscapeSwitch, &QCheckBox::toggled, this, &ZRReportController::setShowLandscape);
    connect(m_attachSwitch, &QCheckBox::toggled, this, &ZRReportController::setAttach);
    connect(m_attachFormattedSwitch, &QCheckBox::toggled, this, &ZRReportController::setAttachFormatted);
    return dialog;
}

void ZRReportController::windowDidLoad()
{
    m_baseFont = zrReportBaseFont();
    LocalSchema* local = library() ? library()->settingsLocal() : nullptr;
    // The columns are set before the change signal is connected, so filling the editor neither
    // stores settings nor renders.
    m_colConfig->setColumns(local ? local->qvReportColumns() : std::nullopt);
    connect(m_colConfig, &ZRColumnsConfigViewController::didChangeColConfig, this, [this] { update(); });
    // The switches show the stored values without storing them again.
    const QSignalBlocker blockTitle(m_titleField);
    m_titleField->setText(m_titleString);
    for (auto [box, value] : { std::pair { m_sumSwitch, m_showSum }, std::pair { m_signSwitch, m_showSign },
             std::pair { m_landscapeSwitch, m_showLandscape }, std::pair { m_attachSwitch, m_attach },
             std::pair { m_attachFormattedSwitch, m_attachFormatted } }) {
        // toggled is also sent when code changes a box. Unblocked, each stored value that differs
        // from the box would store the settings and lay out the report once more.
        const QSignalBlocker block(box);
        box->setChecked(value);
    }
}

// The list keeps bare pointers, and they are read well after this call: by the report's rows as
// pages are laid out, and again when attachments are gathered. The documents have to stay alive
// that long.
void ZRReportController::setDocuments(const QList<DocumentSchema*>& documents)
{
    m_documents = documents;
    uniquePromisedFileNamesForDocumentEntities(documents, true);
    render();
}

void ZRReportController::setTitleString(const QString& title)
{
    // The field reports the end of editing even when nothing was typed, so an unchanged title must
    // not cause a new layout.
    if (title == m_titleString)
        return;
    m_titleString = title;
    update();
}

void ZRReportController::setShowSum(bool on)
{
    // No comparison is needed here or in the next two setters when a switch calls them, as toggled
    // is sent only on a real change.
    m_showSum = on;
    update();
}

void ZRReportController::setShowSign(bool on)
{
    m_showSign = on;
    update();
}

void ZRReportController::setShowLandscape(bool on)
{
    m_showLandscape = on;
    update();
}

// The attachments are not part of the previewed pages, so neither of these two setters starts a
// new layout.
void ZRReportController::setAttach(bool on) { m_attach = on; }
void ZRReportController::setAttachFormatted(bool on) { m_attachFormatted = on; }

// Before the window is loaded this still stores the settings, and render returns at once.
void ZRReportController::update()
{
    storeSettings();
    render();
}

void ZRReportController::render()
{
    // The columns and the preview come from the window, so there is nothing to lay out or show
    // before it exists.
    if (!isWindowLoaded())
        return;
    try {
        ZRReportOptions options;
        options.title = m_titleString;
        options.showSum = m_showSum;
        options.showLandscape = m_showLandscape;
        // The value rows are read as the pages take them, so the first page shows before the last
        // document is read.
        auto section = zrMakeReportSection(
            m_colConfig->columns(), m_documents, m_showSign, options, m_baseFont, WTPrintPaper::defaultPaper());
        section->pageFormat = localizedText(QStringLiteral("Page %@"));

        auto* document = new WTPrintDocument(this, this);
        // The two callbacks below run later, when the controller may be gone, so they hold a
        // guarded pointer and not a bare one.
        QPointer<ZRReportController> self(this);
        document->busyWindowFactory = [self]() -> std::unique_ptr<WTPrintBusyWindow> {
            return std::make_unique<WTPrintDocumentBusyWindowController>(self ? self->messageParent() : nullptr);
        };
        document->printHandler = [self](const WTPrintJob& job) {
            if (self)
                self->runPrintJob(job, false, true, {});
        };
        document->setSections({ std::shared_ptr<WTPrintDocumentSection>(section) });
        // The swap waits until the new document has its section. An exception before this point is
        // logged, and the earlier document and its preview stay in place.
        replacePrintDocument(document);
        m_preview->setPrintDocument(document);
    } catch (const std::exception& exception) {
        log().warn(QStringLiteral("Issue while rendering: %1").arg(QString::fromUtf8(exception.what())));
    }
}

void ZRReportController::replacePrintDocument(WTPrintDocument* document)
{
    WTPrintDocument* old = m_printDocument;
    m_printDocument = document;
    if (!old)
        return;
    // A print or save still waiting for the old pages goes on; the old document goes with it.
    if (old->operationCount() == 0) {
        // With nothing queued on it, the old layout is stopped, as its pages are no longer wanted.
        old->cancel();
        // Deferred, because the preview still points to the old document until render hands it the
        // new one.
        old->deleteLater();
    } else {
        // The old document is its own receiver, so it goes away by itself without help from this
        // controller.
        connect(old, &WTPrintDocument::operationsFinished, old, &QObject::deleteLater);
    }
}

QWidget* ZRReportController::messageParent() const
{
    // The report's own dialog is the second choice, and only when it is already loaded. With
    // neither, messages have no parent.
    if (m_parentWindow)
        return m_parentWindow;
    return isWindowLoaded() ? const_cast<ZRReportController*>(this)->window() : nullptr;
}

void ZRReportController::endSheetWithReturnCode(int code)
{
    if (auto* dialog = qobject_cast<QDialog*>(isWindowLoaded() ? window() : nullptr))
        dialog->done(code);
}

void ZRReportController::doCancel() { endSheetWithReturnCode(Cancelled); }

// The empty path makes doPDFToURL join the attachments into a temporary file.
void ZRReportController::doPrintReport() { doPDFToURL(QString(), true); }

void ZRReportController::doSaveDocument()
{
    zrForceEndEditing(window());
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = QFileDialog::getSaveFileName(window(), localizedText(QStringLiteral("Save Report")),
        QDir(folder).filePath(localizedText(QStringLiteral("Quorvel.pdf"))), QStringLiteral("PDF (*.pdf)"));
    if (!path.isEmpty())
        saveToPath(path);
    endSheetWithReturnCode(Saved);
}

void ZRReportController::saveToPath(const QString& path)
{
    // The Trash keeps the earlier report recoverable. If the move fails, the save still goes
    // ahead.
    if (QFileInfo::exists(path) && !zrMoveToTrash(path))
        log().info(QStringLiteral("#report the old file could not go to the Trash; it is written over"));
    doPDFToURL(path, false);
}

void ZRReportController::showFailure(const QString& message)
{
    QMessageBox box(QMessageBox::Warning, localizedText(QStringLiteral("Quorvel Report")), message, QMessageBox::Ok,
        messageParent());
    box.exec();
}

void ZRReportController::runPrintJob(
    const WTPrintJob& job, bool scaleDownToFit, bool preview, std::function<void()> finished)
{
    // A runner that has been set takes the job in place of both dialogs; it isn't told whether a
    // preview was wanted.
    if (m_printRunner) {
        m_printRunner(job, scaleDownToFit, std::move(finished));
        return;
    }
    zrRunPrintDialog(job, messageParent(), localizedText(QStringLiteral("Quorvel Report")), scaleDownToFit, preview,
        std::move(finished));
}

void ZRReportController::doPDFToURL(const QString& path, bool print)
{
    // A title still being typed reaches the report only when editing ends, and that replaces
    // m_printDocument. So editing is ended before the document is picked up below.
    if (isWindowLoaded())
        zrForceEndEditing(window());
    WTPrintDocument* document = m_printDocument;
    if (!document)
        return;
    QPointer<ZRReportController> self(this);
    // Two outcomes bring a message, a failed write and a cancelled document. Other outcomes are
    // silent, but outputFinished is sent for them as well, with true for Done alone.
    const auto reportResult = [self, print](const WTPrintResult& result) {
        if (!self)
            return;
        if (result.outcome == WTPrintOutcome::WriteFailed || result.outcome == WTPrintOutcome::DocumentCancelled)
            self->showFailure(localizedText(print ? QStringLiteral("The report could not be printed.")
                                                  : QStringLiteral("The report could not be saved.")));
        Q_EMIT self->outputFinished(result.outcome == WTPrintOutcome::Done);
    };
    // Without attachments the print document does the whole job itself and reports straight to the
    // handler above.
    if (!m_attach) {
        if (print) {
            document->printDocument(reportResult);
            endSheetWithReturnCode(Printed);
        } else {
            document->writeToURL(path, reportResult);
        }
        return;
    }

    // A save joins the report's file and the documents' PDFs into the target. A print draws the
    // report's own pages and then the documents' PDFs, joined into a temporary file.
    const QString target = path.isEmpty() ? zrPrivateTempFolderFileNameWithSuffix(QStringLiteral("pdf")) : path;
    const QString reportFile = zrPrivateTempFolderFileNameWithSuffix(QStringLiteral("pdf"));
    // The report's file has to stay first: the join takes what follows it as attachments and
    // checks the first entry to see whether the report was saved.
    QStringList sources { reportFile };
    QString formattedFile;
    if (m_attachFormatted) {
        // The documents belong to the GUI thread's context, so their framed pages are drawn here.
        formattedFile = zrPrivateTempFolderFileNameWithSuffix(QStringLiteral("pdf"));
        // All documents come back as one file. An empty path means there is none, and the report
        // goes on without attachments.
        const auto formatted = zrPdfForPositions(m_documents, false, true, formattedFile,
            library() ? library()->settingsShare() : nullptr, defaultPaperSize());
        if (!formatted.path.isEmpty())
            sources << formatted.path;
    } else {
        // Stored files are joined from where they lie and are not among the temporaries removed
        // later. Null entries and documents without a file are passed over.
        for (DocumentSchema* document : std::as_const(m_documents))
            if (document)
                if (const auto url = qvAssetFileUrl(*document))
                    sources << *url;
    }
    // The first section sets the paper for the whole job: 842 x 595 is wider than high and prints
    // as landscape.
    WTPrintJob job;
    if (!document->sections().isEmpty()) {
        job.paperSize = document->sections().first()->pageSize;
        job.landscape = job.paperSize.width() > job.paperSize.height();
    }
    // Queued ahead of the join, which reads this file. Only a failure is reported from here;
    // success waits for the join, so outputFinished isn't sent twice.
    if (!print)
        document->writeToURL(reportFile, [reportResult](const WTPrintResult& result) {
            if (result.outcome != WTPrintOutcome::Done)
                reportResult(result);
        });

    // The paths are captured by value, as the clean-up runs after this function has returned. In a
    // print the report's file was not written, and removing a missing file does nothing.
    const auto removeTemporaries = [reportFile, formattedFile] {
        QFile::remove(reportFile);
        if (!formattedFile.isEmpty())
            QFile::remove(formattedFile);
    };
    // Tells the finish handler whether the block below got to run. It is shared by the two and
    // atomic, so they may run on different threads.
    auto ran = std::make_shared<std::atomic_bool>(false);
    // The operation holds the view, so the pages stay alive until the join is through, even when a
    // newer layout has replaced the document.
    auto view = document->documentView();
    // The block works on file paths gathered beforehand and reads no document entity. Whatever
    // touches windows is passed on to the view's thread. It is mutable because it fills in its own
    // copy of the job.
    auto join = std::make_shared<QVBlockOperation>([ran, view, target, sources, print, job, removeTemporaries, self,
                                                       reportResult]() mutable {
        ran->store(true);
        if (print) {
            // Leaves the report's own entry out: from [report, a, b] it takes [a, b]. With nothing
            // left, no join is made and the job goes on without an appended PDF.
            const QStringList attachments = sources.mid(1);
            const ZRJoinedPdfResult joined
                = attachments.isEmpty() ? ZRJoinedPdfResult {} : writeJoinedPDF(target, attachments, false);
            // Not earlier, since the framed pages may be one of the files just joined.
            removeTemporaries();
            if (joined.written) {
                // Reading the joined PDF into memory lets its file go at once, however long the
                // print dialog stays open.
                QFile file(target);
                if (file.open(QIODevice::ReadOnly))
                    job.appendedPDF = file.readAll();
                QFile::remove(target);
            }
            job.view = view;
            // The call is queued to the thread the view lives in, and the captured view is still
            // there when it arrives.
            QMetaObject::invokeMethod(
                view.get(),
                [view, self, job] {
                    // The view is shared and can outlast its document, so the document is looked
                    // up again and checked.
                    if (auto* document = view->document())
                        document->dismissProgressWindow();
                    if (!self)
                        return;
                    // Attached PDFs can have pages of any size, so larger ones are scaled down
                    // here, and the print dialog opens without a preview. The handler set in
                    // render() does the reverse on both points.
                    self->runPrintJob(job, true, false, {});
                    Q_EMIT self->outputFinished(true);
                },
                Qt::QueuedConnection);
            return;
        }
        // The report's save ran before and writes atomically: its file stands only when written.
        const bool reportWritten = QFileInfo::exists(sources.first());
        const ZRJoinedPdfResult joined = reportWritten ? writeJoinedPDF(target, sources, false) : ZRJoinedPdfResult {};
        // The join has read its sources by now, so the report's file and the framed pages can go.
        removeTemporaries();
        QMetaObject::invokeMethod(
            view.get(),
            [view, self, reportWritten, written = joined.written, reportResult] {
                if (auto* document = view->document())
                    document->dismissProgressWindow();
                if (!self || !reportWritten)
                    return; // the report's own failure was reported
                // The report was written but the join failed: reportResult shows the message and
                // sends outputFinished(false).
                if (!written) {
                    reportResult(WTPrintResult { WTPrintOutcome::WriteFailed, {} });
                    return;
                }
                Q_EMIT self->outputFinished(true);
            },
            Qt::QueuedConnection);
    });
    // A join that ran has removed its own files. One cancelled earlier never reached that
    // clean-up, so it is done here.
    join->whenFinished([ran, removeTemporaries, print, target] {
        if (ran->load())
            return;
        // Cancelled before it ran.
        removeTemporaries();
        // Only a print's target is a temporary file; a save's target is the path the user chose
        // and is left alone.
        if (print)
            QFile::remove(target);
    });
    // Added last, with its finish handler in place and the report's save already queued, so it
    // can't start ahead of either.
    document->addOperation(join);
}
