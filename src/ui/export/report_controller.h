// The report dialog: a title, switches for the summary row, signed amounts, landscape paper and the
// documents' PDFs after the report, the column table and a live preview of the pages; Print opens
// the print dialog, Save writes the report as one PDF. Every switch is kept in the library's
// per-device settings and restored when the dialog opens again. Main thread.
#pragma once

#include "export/print_document.h"
#include "ui/toolkit/window.h"

#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class DocumentSchema;
class QCheckBox;
class QLineEdit;
class QPushButton;
class WTPrintPreview;
class ZRColumnsConfigViewController;

class ZRReportController : public ZRWindowController, public WTPrintDocumentDelegate {
    Q_OBJECT
public:
    /// Return codes the dialog ends with.
    enum SheetCode { Cancelled = 0, Printed = 1, Saved = 2 };

    explicit ZRReportController(QObject* parent = nullptr);
    ~ZRReportController() override;

    /// Detaches from the old library and, for a new one, loads the stored switches.
    void attachLibrary(ZRQuorvelLibrary* library);
    /// The window the dialog opens over (window-modal); set before the dialog is first built.
    void setParentWindow(QWidget* parent) { m_parentWindow = parent; }

    /// The documents reported; renders the preview.
    void setDocuments(const QList<DocumentSchema*>& documents);
    const QList<DocumentSchema*>& documents() const { return m_documents; }

    QString titleString() const { return m_titleString; }
    bool showSum() const { return m_showSum; }
    bool showSign() const { return m_showSign; }
    bool showLandscape() const { return m_showLandscape; }
    bool attach() const { return m_attach; }
    bool attachFormatted() const { return m_attachFormatted; }
    /// Each of these four stores the value, writes every setting back and renders again.
    void setTitleString(const QString& title);
    void setShowSum(bool on);
    void setShowSign(bool on);
    void setShowLandscape(bool on);
    /// These two only store the value; it is written with the next change of the others.
    void setAttach(bool on);
    void setAttachFormatted(bool on);

    /// Writes every setting back and renders again.
    void update();
    /// Lays the report out again into a new print document and shows it in the preview.
    void render();

    WTPrintDocument* printDocument() const { return m_printDocument; }
    ZRColumnsConfigViewController* colConfigController() const { return m_colConfig; }
    WTPrintPreview* preview() const { return m_preview; }
    QFont baseFont() const { return m_baseFont; }

    void doCancel();
    void doPrintReport();
    /// Asks for the file, saves, and ends the dialog.
    void doSaveDocument();
    /// Saves to `path` (an existing file or folder there goes to the Trash first).
    void saveToPath(const QString& path);
    /// Produces the output: printed when `path` is empty and `print` is set, else saved to `path`.
    void doPDFToURL(const QString& path, bool print);

    /// How a print job is run; by default the print dialog over the library window (the report
    /// alone shows a print preview first). Tests print on a printer of their own.
    using PrintRunner = std::function<void(const WTPrintJob& job, bool scaleDownToFit, std::function<void()> finished)>;
    void setPrintRunner(PrintRunner runner) { m_printRunner = std::move(runner); }

Q_SIGNALS:
    /// A save or a print hand-off has ended; `ok` is false after a reported failure.
    void outputFinished(bool ok);

protected:
    QWidget* loadWindow() override;
    void windowDidLoad() override;

private:
    void loadSettings();
    void storeSettings();
    void endSheetWithReturnCode(int code);
    void showFailure(const QString& message);
    /// Prints through the print runner, else the print dialog (with a preview first when asked).
    void runPrintJob(const WTPrintJob& job, bool scaleDownToFit, bool preview, std::function<void()> finished);
    void replacePrintDocument(WTPrintDocument* document);
    QWidget* messageParent() const;

    QPointer<QWidget> m_parentWindow;
    QList<DocumentSchema*> m_documents;
    QString m_titleString;
    bool m_showSum = false;
    bool m_showSign = false;
    bool m_showLandscape = false;
    bool m_attach = false;
    bool m_attachFormatted = false;
    QFont m_baseFont;
    QPointer<WTPrintDocument> m_printDocument;
    ZRColumnsConfigViewController* m_colConfig = nullptr;
    WTPrintPreview* m_preview = nullptr;
    QLineEdit* m_titleField = nullptr;
    QCheckBox* m_sumSwitch = nullptr;
    QCheckBox* m_signSwitch = nullptr;
    QCheckBox* m_landscapeSwitch = nullptr;
    QCheckBox* m_attachSwitch = nullptr;
    QCheckBox* m_attachFormattedSwitch = nullptr;
    PrintRunner m_printRunner;
};
