// Invoices of the GrandTotal invoicing application: the records it hands over (through the clipboard
// or an opened import file) become documents, and a record imported before refreshes its document.
// Asking the application itself for its invoices is not possible here: it does not run on this
// desktop.
#pragma once

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

class ZRImportSession;
class ZRQuorvelLibrary;

namespace ZRImportGrandTotal {
/// The oldest application version whose invoices are read.
inline QString minimumVersionRequired() { return QStringLiteral("4.3"); }
/// Whether the application's invoices can be asked for: never here, as the application is not
/// found; `alert` (may be empty) is shown the reason.
bool canGetInvoices(const std::function<void(const QString& message)>& alert);
} // namespace ZRImportGrandTotal

/// The largest invoice PDF a record may name.
inline constexpr qint64 kGrandTotalPDFMaximumBytes = qint64(256) * 1024 * 1024;

/// What importing one record did.
enum class ZRGrandTotalOutcome {
    imported, ///< a new document
    revived, ///< the deleted document of the record's uid, live again as the import
    refreshed, ///< the document imported from the record before, with the record's amounts and dates
    refused, ///< the record names no readable PDF file; nothing changed
    stopped, ///< the run was cancelled; nothing saved
    failed, ///< no library or no context
};

/// Imports one record in a private context of the library's main context and saves it there. The
/// record's "url" must be a file: URL of a regular PDF file (it starts "%PDF-") of at most
/// kGrandTotalPDFMaximumBytes. `cancelled` is asked before the record is saved. Runs on a worker
/// thread of the import queue.
ZRGrandTotalOutcome importGrandTotalRecord(ZRQuorvelLibrary* library, const QVariantMap& record,
    const std::shared_ptr<ZRImportSession>& session, const std::function<bool()>& cancelled = {});
