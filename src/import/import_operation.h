// One import of one item (a file, a remote address, or bytes with their type identifier) into a
// library: the values its creator sets, the working values of its run, the run itself (reading,
// converting and analysing the item; import_item.cpp), and the steps around the document it makes:
// the type test, the file's comment, the duplicate test with its reservation, filling the document
// from an analysis result, storing the assets and sending the source to the Trash.
#pragma once

#include "foundation/operation.h"
#include "import/html_to_pdf.h"
#include "import/import_session.h"
#include "model/context_helpers.h"
#include "store/object_id.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class DocumentSchema;
class ZRQuorvelLibrary;

/// Runs on one worker thread of the library's import queue; the creator sets its values on the main
/// thread before it is queued. Only `cancel` and `isCancelled` may be called from other threads.
class ZRImportOperation : public QVOperation {
public:
    ZRImportOperation() = default;
    ZRImportOperation(const ZRImportOperation&) = delete;
    ZRImportOperation& operator=(const ZRImportOperation&) = delete;
    /// An operation that still holds a reservation releases it.
    ~ZRImportOperation();

    // Set by the creator.
    std::optional<ObjectId> objectID; ///< the existing document to import into; none for a new one
    std::optional<QUrl> url; ///< the file or remote address to import
    std::optional<QByteArray> importData; ///< raw content, with `importUTI`
    std::optional<QString> importUTI;
    std::shared_ptr<ZRImportSession> importSession;
    QPointer<ZRQuorvelLibrary> library; ///< never keeps a closed library alive

    // Working values of the run.
    std::unique_ptr<ZRPrivateManagedObjectContext> privateMOC;
    DocumentSchema* doc = nullptr; ///< lives in `privateMOC`
    std::optional<QString> uti; ///< type identifier under which `data` is handled
    std::optional<QByteArray> data; ///< the current content: the PDF stored as the document's asset
    std::optional<QString> originalUTI;
    std::optional<QString> assetOriginal; ///< cleaned path of the local source file
    std::optional<QByteArray> originalData;
    /// Set by the conversion that recognised the document's text: the document then stays marked
    /// as recognised whatever the analysis says.
    bool textRecognized = false;
    /// Whether poppler draws and reads `data` in the PDF worker (a PDF costly enough to hold it for
    /// long) or in this process; decided once by the analysis, for every step that follows it.
    bool pdfInWorker = true;

    /// Imports the item: a private context of the library's, the import itself (`mainImport`), then
    /// either the clean-up of a failure or cancellation (a new document removed, an existing one
    /// left as it was and no longer busy, the error handed to the session) or the save of the
    /// document into the library, its exchange rate, the source's move to the Trash when the batch
    /// asks for it, and the notices of the import on the main thread. A cancelled operation does
    /// nothing. Must not run on the main thread, which delivers the asset store's answers.
    void main() override;

    /// Turns the item into the document: reads it, skips unsupported types and duplicates, makes
    /// the document (saved busy at once), converts the content to a PDF by its type, analyses it,
    /// fills the document and stores its assets. Answers the error text, or none: when the item
    /// was imported, skipped or cancelled (`importCompleted` tells which).
    std::optional<QString> mainImport();
    /// Whether the last `mainImport` got to its end with the document filled and stored.
    bool importCompleted() const { return m_completed; }

    /// Renders HTML (text, bytes, or a page address) to PDF: on success `data` holds the PDF and the
    /// document is marked as not recognised. Answers the error text otherwise.
    std::optional<QString> convertHTMLToPDF(
        const HtmlToPdfInput& source, HtmlToPdfContent content = HtmlToPdfContent::Document);

    /// Whether `uti` conforms to one of the type identifiers (subtypes to their supertypes);
    /// false without `uti` and for an empty list.
    bool conformsToUTITypes(const QStringList& types) const;

    /// The comment of the operation's own file (extended attribute "user.xdg.comment") when it has a
    /// non-empty one; otherwise that of the folder holding `other`; none without either.
    std::optional<QString> finderCommentFor(const std::optional<QUrl>& other) const;

    /// Whether the item's content is in the library already: asks the duplicate cache with the
    /// source file, else the raw bytes (neither: no duplicate). Content nobody holds is reserved for
    /// this operation. A duplicate of a manual batch brings the earlier document back: unarchived in
    /// manual mode, dated with the batch, marked with status 333, saved, and the views told.
    /// Duplicates of a watched folder change nothing.
    bool isDuplicate();
    /// The item ends without a document of its content (failed, cancelled, skipped): its
    /// reservation goes, so the content can be imported again.
    void releaseDuplicateReservation();
    /// The document now holds the content (saved into the library's main context): the reservation
    /// becomes that document's entry.
    void commitDuplicateReservation();

    /// Copies what the analysis found (the result's "info" map: text, ocr, date, gross, tax with its
    /// rate or lines, iban, currency) into the document. A result without an "info" map changes
    /// nothing.
    void importPopulateDocWithInfo(const QVariantMap& result, DocumentSchema& document) const;

    /// Stores `data` as the document's PDF asset and, when due, `originalData` as its original (of
    /// the MIME type of `originalUTI`, unless the bytes equal the PDF), and waits for both to be on
    /// disk, at most `timeoutSeconds`. Sets `asset` and `assetOriginal` only when everything was
    /// stored. Without document, data or library it stores nothing and succeeds. Answers the error
    /// text of a failure; must not run on the main thread, which delivers the results.
    std::optional<QString> setAssetsAndWait(double timeoutSeconds = 10.0);

    /// Sends the source file to the Trash, two seconds from now on the main thread, when the batch
    /// asks for it, the item came from a local file and its assets were stored; answers whether the
    /// move was scheduled.
    bool scheduleSourceMoveToTrash() const;

private:
    std::optional<QString> contentOfRemoteAddress();
    std::optional<QString> contentOfLocalItem(bool& newDocument);
    std::optional<QString> contentOfMail();
    std::optional<QString> analyse(bool newDocument);
    /// The document was filled from an e-invoice: tagged, its contact guessed, its rate taken.
    void finishEInvoice(bool& newDocument);
    void assignContactAndRate();
    /// After a failure or cancellation: a document this run made is deleted, an existing one gets
    /// back what it had, apart from the busy mark it loses. The caller saves.
    void undoDocumentChanges();
    void clearWorkingValues();

    std::optional<QString> m_reservedKey;
    bool m_assetsStored = false;
    bool m_createdDocument = false; // `doc` was made by this run
    std::vector<QVariant> m_existingValues; // an existing document's values before the run
    bool m_completed = false;
};
