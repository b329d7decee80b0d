// Print and save operations of a print document: each assembles the preview's pages into one PDF
// (kept by the preview for later operations), then hands it to the print handler or writes it to a
// file. They run one at a time on the document's queue, on its worker thread: the laid-out pages
// are only read there, and the progress and the results are queued to the GUI thread.
#pragma once

#include "export/print_document.h"
#include "foundation/operation.h"

#include <QByteArray>
#include <QPagedPaintDevice>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class WTPrintKitPrintOperation : public QVOperation {
public:
    WTPrintKitPrintOperation(std::shared_ptr<WTPrintDocumentView> view, WTPrintCompletion completion);

    void main() override;

    /// The preview's assembled PDF, assembling it first when there is none; none when the
    /// operation was cancelled meanwhile (nothing is kept then). Worker thread.
    std::optional<QByteArray> PDFDocument();

    const std::shared_ptr<WTPrintDocumentView>& printDocumentView() const { return m_view; }

    // For the document.
    /// Reports the result once the operation leaves its queue without having run.
    void watchFinish();
    /// Reports the result now (GUI thread), unless one was reported.
    void reportNow(const WTPrintResult& result);

protected:
    /// Queues to the GUI thread: dismiss the busy window, then `then` (may be empty), then report.
    void finishOnGUIThread(const WTPrintResult& result, std::function<void()> then = {});

private:
    std::shared_ptr<WTPrintDocumentView> m_view;
    WTPrintCompletion m_completion;
    std::atomic_bool m_reported { false };
};

class WTPrintKitSaveOperation : public WTPrintKitPrintOperation {
public:
    WTPrintKitSaveOperation(QString path, std::shared_ptr<WTPrintDocumentView> view, WTPrintCompletion completion);
    void main() override;
    const QString& URL() const { return m_path; }

private:
    QString m_path;
};

/// Paints the pages onto a paged device (a PDF writer or a printer), one device page each at the
/// page's size, in points; `cancelled` is asked before every page and `progress` told about it.
/// False when it was cancelled. Any thread that may paint on the device.
bool wtPaintPages(QPagedPaintDevice& device, const QList<WTPrintPageView*>& pages,
    const std::function<bool()>& cancelled = {}, const std::function<void(int, int)>& progress = {});
/// The pages as one PDF with vector text; none when cancelled.
std::optional<QByteArray> wtPagesPDF(const QList<WTPrintPageView*>& pages, const std::function<bool()>& cancelled = {},
    const std::function<void(int, int)>& progress = {});
