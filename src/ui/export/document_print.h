// Printing documents' PDFs: the print dialog as a window-modal sheet, then every page drawn by the
// PDF engine onto the paper. Unformatted pages are scaled down to fit the printable area and turned
// when their orientation differs from the paper's; formatted pages (already laid out for the paper)
// are only turned. A temporary PDF handed to the job is removed once the job has ended, whatever
// its outcome. GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QPrintDialog;
class QPrinter;
class QWidget;

class ZRDocumentPrintJob : public QObject {
    Q_OBJECT
public:
    /// A job for the PDF at `path` with `title` as the printer's document name; `temporary`: the
    /// file is removed when the job ends. Deletes itself after it has run.
    ZRDocumentPrintJob(const QString& path, const QString& title, bool temporary, bool formatted, bool duplex);
    ~ZRDocumentPrintJob() override;

    /// Shows the print dialog on `window` (application-modal without one).
    void start(QWidget* window);
    QPrinter* printer() const { return m_printer.get(); }

    /// Draws every page of the PDF onto `printer`; false when the PDF cannot be read or a page
    /// cannot be drawn.
    static bool printPdf(const QString& path, QPrinter& printer, bool formatted);

Q_SIGNALS:
    /// The job has ended: printed, cancelled or failed.
    void finished(bool printed);

private:
    void dialogFinished(int result);

    QString m_path;
    bool m_temporary;
    bool m_formatted;
    std::unique_ptr<QPrinter> m_printer;
    QPointer<QPrintDialog> m_dialog;
};
