// Running one import operation: the import of its item into a document of the library, and what
// happens around it (clean-up, the save into the library, the notices).
#include "import/import_operation.h"

#include "foundation/concurrency.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/notification_center.h"
#include "foundation/supported_file_types.h"
#include "import/einvoice_script.h"
#include "import/einvoice_xml.h"
#include "import/exchange_rate_service.h"
#include "import/feature_script.h"
#include "import/import_text_recognition.h"
#include "import/mail_message.h"
#include "import/mail_to_pdf.h"
#include "import/remote_download.h"
#include "library/quorvel_library.h"
#include "model/document_tags.h"
#include "model/document_values.h"
#include "model/schema.h"
#include "model/smart_assignment.h"
#include "pdf/render_hazards.h"
#include "pdf/smart_pdf_document.h"
#include "zimkit/file.h"
#include "zimkit/queue.h"
#include "zimkit/string.h"
#include "zimkit/value.h"
#include "zimkit/zim.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kPdfType = QStringLiteral("com.adobe.pdf");
const QString kImageType = QStringLiteral("public.image");
const QString kHtmlType = QStringLiteral("public.html");
const QString kXmlType = QStringLiteral("public.xml");
const QString kMailType = QStringLiteral("com.apple.mail.email");
const QString kEmlxType = QStringLiteral("com.apple.mail.emlx");
const QString kEInvoiceTag = QStringLiteral("e-invoice");

/// Fewer ASCII letters than this in a PDF's text: it has no usable text and is recognised again.
constexpr int kMinimumLetters = 9;

QString mailInternalError()
{
    return lc(QStringLiteral("Email has not been handled due to internal error. Please contact support for help."));
}

// Only A–Z and a–z count, so digits, spaces, punctuation and accented letters add nothing: "Page 1
// of 2" gives 6 letters, "Invoice 7 paid" gives 11. analyse() compares the number with
// kMinimumLetters to decide whether a PDF has to be recognised.
int asciiLetterCount(const QString& text)
{
    int letters = 0;
    for (const QChar c : text) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            ++letters;
    }
    return letters;
}

/// The analysis result's "text", empty when it is missing or not text.
QString resultText(const std::optional<QVariantMap>& result)
{
    if (!result)
        return {};
    const QVariant text = result->value(QStringLiteral("text"));
    return text.typeId() == QMetaType::QString ? text.toString() : QString();
}

/// Whatever this machine serves under its own name is taken as a PDF.
bool isLocalHostName(const QString& host) { return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0; }

// An empty file gives the same answer as one that cannot be opened. The caller then keeps no data,
// and analyse() or contentOfMail() turns that into the error for the user.
std::optional<QByteArray> readFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

/// Why a file that claims to be a PDF is refused, and what to do.
QString unreadablePdfText()
{
    return lc(QStringLiteral("This PDF is damaged and no page of it can be read: save it again or get a new copy."));
}

} // namespace

// Runs on a worker thread and ends in one of four ways: cancelled, failed, completed, or stopped
// quietly (a duplicate, an unsupported file). mainImport() returns no error for the quiet stops as
// well as for success, so m_completed has to be asked too before anything is announced or the
// source is moved.
void ZRImportOperation::main()
{
    if (isCancelled())
        return;
    if (qvIsMainThread()) {
        // Its downloads, scripts and asset store wait for answers the main thread delivers.
        log().error(QStringLiteral("Error during import: %1").arg(QStringLiteral("not run on the main thread")));
        return;
    }
    ZRQuorvelLibrary* lib = library.data();
    if (!lib || !lib->moc()) {
        log().warn(QStringLiteral("Error during import: %1").arg(QStringLiteral("library.moc not found")));
        return;
    }
    // The work is done in a child of the library's main context. Changes become visible to the
    // library only at qvSaveToParent(), which is why an undo has to be followed by a save as well.
    privateMOC = qvPrivateMOC(lib->moc());
    ZIM_ASSERT(privateMOC);
    if (!privateMOC) {
        log().warn(QStringLiteral("Error during import: %1").arg(QStringLiteral("subMoc was not created")));
        return;
    }

    const std::optional<QString> error = mainImport();

    // A cancel that arrives after mainImport() has completed still counts: the document is undone
    // and no notice goes out. The extra save is needed because mainImport() has already saved the
    // document, marked busy, to the parent. Without it the library would keep a busy document that
    // no operation works on.
    if (isCancelled()) {
        if (doc) {
            undoDocumentChanges();
            privateMOC->qvSaveToParent();
        }
        releaseDuplicateReservation();
        clearWorkingValues();
        return;
    }

    std::optional<ObjectId> importedId;
    QString importedUid;
    if (error) {
        log().warn(QStringLiteral("Error during import: %1").arg(*error));
        // Read before undoDocumentChanges(), which deletes a document made by this run and sets
        // doc to null.
        const QString title = doc && !doc->title().isEmpty() ? doc->title() : QStringLiteral("Unknown");
        if (importSession) {
            ZimQueue::main(
                [session = importSession, message = QStringLiteral("%1: %2").arg(title, *error)] {
                    // Runs on the main thread. The session and the finished message are captured
                    // by value, so neither depends on this operation or its document still being
                    // there.
                    session->addErrorMessage(message);
                },
                true);
        }
        undoDocumentChanges();
    } else if (doc && m_completed) {
        // Copied out because the notices below need the uid after clearWorkingValues() has let go
        // of the document.
        importedUid = doc->uid();
        doc->setStatusMessage(QString());
        if (importSession)
            importSession->incrementImportCount();
    }

    // Saves in the failed case too: the deletion or the restored values from undoDocumentChanges()
    // must reach the parent like a finished import does.
    privateMOC->qvSaveToParent();
    if (doc && m_completed && !error) {
        // From here importedId marks full success. It stays empty on the other paths, and those
        // end without a notification.
        importedId = privateMOC->store()->resolve(doc->objectId());
        commitDuplicateReservation();
        // Only now is the document in the library for good: the source may go.
        scheduleSourceMoveToTrash();
        if (auto* rates = dynamic_cast<ZRExchangeRateService*>(lib->exchangeModule()))
            rates->asyncUpdateExchangeRateForDocument(doc);
    } else {
        // A run that did not complete gives its reservation back here, or in the cancel branch
        // above, so that it does not stay held for content that was not imported.
        releaseDuplicateReservation();
    }
    // The document and its context are dropped before the notices go out. The payload below is
    // therefore built only from the copied id and uid and the session.
    clearWorkingValues();

    if (!importedId)
        return;
    QVariantMap payload;
    payload.insert(QStringLiteral("docID"), QVariant::fromValue(*importedId));
    // An empty uid is sent as a null value, so the key is present in each payload and a listener
    // can test the value.
    payload.insert(
        QStringLiteral("docUID"), importedUid.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(importedUid));
    payload.insert(
        QStringLiteral("session"), importSession ? QVariant::fromValue(importSession) : QVariant::fromValue(nullptr));
    const bool select = importSession && importSession->selectAfterImport && !importedUid.isEmpty();
    // Both notices go out in one main-thread step, the import first and the selection second, so
    // the request to select does not overtake the news that the document exists.
    ZimQueue::main(
        [payload, select, importedUid] {
            QVNotificationCenter::defaultCenter().post(NOTIFICATION_didImportItem(), payload);
            if (select)
                QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectDocumentByUID(), importedUid);
        },
        true);
}

// Takes back what this run did to the document, in one of two ways: a document the run created is
// deleted, one that existed before gets its old values back. Nothing is saved here; main() saves
// afterwards. After a deletion doc is null, so later checks of doc treat the run as having no
// document.
void ZRImportOperation::undoDocumentChanges()
{
    if (!doc)
        return;
    if (m_createdDocument) {
        privateMOC->deleteObject(doc);
        doc = nullptr;
        return;
    }
    // The run may have saved parts of its work on the way (the busy mark, tags): every value it
    // changed goes back to what the document held before, and the document is no longer busy.
    for (int index = 0; index < int(m_existingValues.size()); ++index) {
        // The index works because mainImport() took the values in the same attribute order. Only
        // differing values are written, so untouched attributes are not set again.
        if (doc->value(index) != m_existingValues[size_t(index)])
            doc->setValue(index, m_existingValues[size_t(index)]);
    }
    doc->setBusy(false);
}

// Both ends of main() that follow the work call this. The document pointer is cleared before its
// context is released, so it is not left pointing into a context that is gone.
void ZRImportOperation::clearWorkingValues()
{
    doc = nullptr;
    privateMOC.reset();
    data.reset();
    originalData.reset();
    uti.reset();
    originalUTI.reset();
    assetOriginal.reset();
}

// Finds or creates the document, obtains its content as a PDF, analyses the text and stores the
// assets, in that order. A returned text is an error for the user. No text means success, a cancel
// or a quiet stop, and only m_completed tells success from the other two. The cancellation is
// polled between the slow steps.
std::optional<QString> ZRImportOperation::mainImport()
{
    assetOriginal.reset();
    originalData.reset();
    data.reset();
    textRecognized = false;
    m_createdDocument = false;
    m_completed = false;

    // Starts as "no existing document was given" but later means "the text analysis may fill in
    // the fields": finishEInvoice() clears it even for a document just created. Whether this run
    // made the document, and may therefore delete it, is kept apart in m_createdDocument.
    bool newDocument = !objectID;
    if (objectID) {
        doc = privateMOC ? dynamic_cast<DocumentSchema*>(privateMOC->existingObject(*objectID)) : nullptr;
        if (!doc)
            return lc(QStringLiteral("Did not find object to update."));
        // Taken before the first setter runs, the busy mark included, so that
        // undoDocumentChanges() can return to the state before this run.
        m_existingValues.clear();
        for (int index = 0; index < int(doc->entity()->attributes().size()); ++index)
            m_existingValues.push_back(doc->value(index));
    }

    bool remote = false;
    bool duplicateTest = false;
    QStringList tagNames;
    std::optional<QString> comment;
    // The sources have an order: bytes with a type win over an address, even when both are set.
    // Bytes that are empty or have no type are passed over and the address is used.
    if (importData && !importData->isEmpty() && importUTI) {
        data = *importData;
        originalData = *importData;
        uti = *importUTI;
        originalUTI = *importUTI;
        duplicateTest = true;
    } else if (url && url->isLocalFile()) {
        const QString path = url->toLocalFile();
        // An unsupported file is logged but is no error, so the session gets no message for it.
        // This happens before a document is created, so a new import leaves nothing behind.
        if (!zrIsFile(path, supportedUTFileTypes())) {
            log().warn(QStringLiteral("File type not supported of %1").arg(QFileInfo(path).fileName()));
            return std::nullopt;
        }
        assetOriginal = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (newDocument) {
            // A new document takes the tags of the folder the file lies in as well as those of the
            // file itself.
            tagNames = zrFileTagNames(*assetOriginal) + zrFileTagNames(QFileInfo(*assetOriginal).absolutePath());
            comment = zrFileComment(*assetOriginal);
            if (comment && comment->isEmpty())
                comment.reset();
            // The comment is the user's words: the log says only whether there is one.
            log().info(QStringLiteral("Notes: %1").arg(comment ? QStringLiteral("a comment") : QStringLiteral("none")));
            duplicateTest = true;
        }
    } else if (url && !url->isEmpty()) {
        // The content of a remote address is fetched further down, after the document exists, so
        // there is nothing yet to test for duplicates.
        remote = true;
    }

    if (isCancelled())
        return std::nullopt;
    // Asked before a document is created, so a duplicate of a new item ends here without leaving
    // an empty document in the library.
    if (duplicateTest && isDuplicate())
        return std::nullopt;

    if (!doc) {
        doc = qvMakeDocumentSchemaWithMOC(privateMOC.get());
        if (!doc)
            return lc(QStringLiteral("The document could not be created."));
        m_createdDocument = true;
        doc->setGross(std::nullopt);
        // The file name serves as a first title. An import of bytes without an address starts with
        // an empty one.
        doc->setTitle(url ? url->fileName(QUrl::FullyDecoded) : QString());
        // Notes given for the whole session take the place of the file's own comment; the two are
        // not joined.
        if (importSession && importSession->notes)
            doc->setNotes(*importSession->notes);
        else
            doc->setNotes(comment.value_or(QStringLiteral("")));
        // Documents of one session share its date, which groups them as one batch. Without a
        // session the present moment is used.
        doc->setImportGroupDate(importSession ? importSession->date() : QDateTime::currentDateTime());
        doc->setCurrencyCode(defaultCurrencyCode(*doc));
        if (!tagNames.isEmpty() && importSession)
            importSession->setTagNames(*doc, tagNames);
    }

    // Saved to the parent right away, so the library can show the document as busy during the slow
    // steps. From this save on, a failed or cancelled run has something to undo there.
    doc->setBusy(true);
    // An address the document already has is kept here. A local file is left out at this point;
    // its address is written only after the analysis has succeeded.
    if (doc->urlString().isEmpty() && (!assetOriginal || assetOriginal->isEmpty()))
        doc->setUrlString(url ? url->toString(QUrl::FullyEncoded) : QString());
    privateMOC->qvSaveToParent();
    if (isCancelled())
        return std::nullopt;

    // contentOfLocalItem() takes newDocument by reference and may clear it, so it has to run
    // before analyse(), which reads the flag.
    if (const std::optional<QString> failure = remote ? contentOfRemoteAddress() : contentOfLocalItem(newDocument))
        return failure;

    if (const std::optional<QString> failure = analyse(newDocument))
        return failure;
    if (isCancelled())
        return std::nullopt;

    if (!remote && assetOriginal)
        doc->setUrlString(QUrl::fromLocalFile(*assetOriginal).toString(QUrl::FullyEncoded));

    if (const std::optional<QString> failure = setAssetsAndWait())
        return failure;
    doc->setBusy(false);
    if (isCancelled())
        return std::nullopt;
    // The one place that reports success, reached only after the assets are stored and the last
    // check for a cancel has passed.
    m_completed = true;
    return std::nullopt;
}

// Chooses by host and file extension, before anything is fetched: a PDF is downloaded as it is, a
// picture is downloaded and converted, and any other address is rendered as a web page. A PDF
// download that brings nothing is not reported here; data stays empty and analyse() answers "File
// has no content".
std::optional<QString> ZRImportOperation::contentOfRemoteAddress()
{
    if (!isDownloadableAddress(*url))
        return lc(QStringLiteral("Only web addresses (http, https) can be imported"));
    const QString extension = QFileInfo(url->path()).suffix();
    // The type comes from the path of the address alone: "/scans/page.png" leads to the picture
    // branch, while "/scans/page" has no extension and is rendered as a page.
    const std::optional<QString> extensionType
        = extension.isEmpty() ? std::nullopt : Zim::utiForFilenameExtension(extension);
    if (isLocalHostName(url->host()) || (extensionType && Zim::conformsTo(*extensionType, kPdfType))) {
        data = downloadRemoteBytes(*url);
        originalData = data;
        uti = kPdfType;
        originalUTI = kPdfType;
        return std::nullopt;
    }
    if (extensionType && Zim::conformsTo(*extensionType, kImageType)) {
        // A picture is stored as the PDF made of it, like a picture file.
        data = downloadRemoteBytes(*url);
        originalData = data;
        uti = *extensionType;
        originalUTI = *extensionType;
        return data ? convertImageToPDF(*this) : std::nullopt;
    }
    uti = kHtmlType;
    originalUTI = kHtmlType;
    // Rendering starts from the address, so originalData stays empty on this route: there are no
    // downloaded bytes to keep.
    return convertHTMLToPDF(*url);
}

// Turns the local file, or the bytes already given, into the PDF that analyse() expects in data,
// while originalData keeps what came in. A branch that cannot produce content may return no error
// and leave data empty, which analyse() then reports.
std::optional<QString> ZRImportOperation::contentOfLocalItem(bool& newDocument)
{
    if (assetOriginal) {
        data = readFileBytes(*assetOriginal);
        originalData = data;
        uti = zrFileUTI(*assetOriginal);
        originalUTI = uti;
    }
    if (conformsToUTITypes({ kPdfType })) {
        // The PDF itself stays the content whether or not an invoice is found in it. The invoice
        // only supplies values for the document.
        JavascriptEInvoiceAPI einvoice;
        if (originalData && einvoice.parseEInvoice(*originalData, *this, *doc))
            finishEInvoice(newDocument);
        return std::nullopt;
    }
    if (conformsToUTITypes({ kHtmlType }))
        return originalData ? convertHTMLToPDF(*originalData, HtmlToPdfContent::File) : std::nullopt;
    if (conformsToUTITypes({ kXmlType })) {
        // Without a rendered invoice there is no content: the XML itself is no PDF.
        data.reset();
        if (originalData) {
            JavascriptEInvoiceAPI einvoice;
            // Decoded as the declaration says (an invoice need not be UTF-8); XML that does not
            // parse goes on as UTF-8 text, for the reader to refuse.
            const std::optional<XmlDocument> parsed = XmlDocument::parse(*originalData);
            const QString xml = parsed ? parsed->toText() : toString(*originalData);
            std::optional<QByteArray> pdf = einvoice.pdfFromXml(xml, *this, *doc);
            if (pdf && !pdf->isEmpty()) {
                data = std::move(*pdf);
                finishEInvoice(newDocument);
            }
        }
        return std::nullopt;
    }
    if (conformsToUTITypes({ kImageType }))
        return data ? convertImageToPDF(*this) : std::nullopt;
    if (conformsToUTITypes({ kMailType, kEmlxType }))
        return contentOfMail();
    return lc(QStringLiteral("Unsupported file type"));
}

// The outcome decides how analyse() treats the result. A PDF attachment becomes the content and
// the type changes to PDF, so it gets the PDF checks. A rendered mail keeps the mail type.
std::optional<QString> ZRImportOperation::contentOfMail()
{
    if (!data || data->isEmpty()) {
        log().warn(QStringLiteral("Email without data"));
        return QStringLiteral("Email without data");
    }
    // The emlx form needs its own reading: Apple Mail puts a byte count before the message and a
    // property list after it.
    const std::optional<MailMessage> mail = parseMailMessage(*data, conformsToUTITypes({ kEmlxType }));
    if (!mail) {
        log().warn(QStringLiteral("No email instance"));
        return mailInternalError();
    }
    const MailPdf pdf = mailToPdf(*mail, importSession && importSession->isAltMode);
    // Without a usable source only the general message can be shown. Otherwise the conversion
    // knows what failed and its own text is passed on.
    if (pdf.pdf.isEmpty())
        return pdf.source == MailPdfSource::None ? mailInternalError() : lc(pdf.error);
    // A document that is only given a new PDF keeps its own title and date.
    if (m_createdDocument) {
        doc->setTitle(pdf.title);
        setDayDate(*doc, mail->date);
    }
    // The mail stays the original; the PDF is what the document shows.
    data = pdf.pdf;
    if (pdf.source == MailPdfSource::PdfAttachment) {
        // Only uti changes; originalUTI goes on naming the mail. With the PDF type, analyse()
        // checks the attachment for hazards and recognises it when it holds too few letters.
        uti = kPdfType;
    } else if (pdf.ocr) {
        textRecognized = true;
        doc->setOcr(true);
    } else {
        doc->setOcr(false);
    }
    return std::nullopt;
}

// Takes either an address or bytes of HTML. On failure data is left as it was and the error ends
// the import. The document is marked as not recognised because its text comes from the HTML, not
// from a picture.
std::optional<QString> ZRImportOperation::convertHTMLToPDF(const HtmlToPdfInput& source, HtmlToPdfContent content)
{
    QByteArray pdf = htmlToPdf(source, content);
    if (pdf.isEmpty())
        return lc(QStringLiteral("HTML to PDF conversion did fail"));
    data = std::move(pdf);
    if (doc)
        doc->setOcr(false);
    return std::nullopt;
}

// Call this only once the invoice's values are in the document, since the contact is guessed from
// it. With newDocument cleared, analyse() may still store the text as content but skips
// importPopulateDocWithInfo() and a second contact assignment.
void ZRImportOperation::finishEInvoice(bool& newDocument)
{
    qvTagsSetByString(*doc, { kEInvoiceTag });
    assignContactAndRate();
    // The invoice's own values stand; the text analysis does not overwrite them.
    newDocument = false;
}

// The rate comes from the cache here, so this step does not hold up the import. main() asks for an
// asynchronous update once the document is saved.
void ZRImportOperation::assignContactAndRate()
{
    if (const std::optional<QString> contact = qvGuessContact(*doc))
        qvAssignSmartContactWithUid(*doc, contact, false, true);
    if (ZRQuorvelLibrary* lib = library.data()) {
        if (auto* rates = dynamic_cast<ZRExchangeRateService*>(lib->exchangeModule()))
            rates->updateExchangeRateFromCache(*doc);
    }
}

// Checks the content, reads its text and, when a PDF yields too little, recognises it and reads
// once more. Text that is still too short is no error: the document is kept without content. An
// empty data is an error, whichever branch left it so.
std::optional<QString> ZRImportOperation::analyse(bool newDocument)
{
    if (!data)
        return lc(QStringLiteral("File has no content"));
    log().info(QStringLiteral("Process %1 with uti=%2").arg(doc->uid(), importUTI.value_or(uti.value_or(QString()))));
    // Asked before anything draws a page or reads its text: both would take the PDF at its word.
    if (conformsToUTITypes({ kPdfType })) {
        const SmartRenderCheck check = smartRenderCheck(*data);
        if (const std::optional<QString>& hazard = check.hazard) {
            log().warn(QStringLiteral("#import PDF of %1 not read: %2").arg(doc->uid(), *hazard));
            // The text is looked up with its placeholder still in it and the hazard put in
            // afterwards, since the lookup needs the constant wording.
            return lc(QStringLiteral("This PDF is not imported: %1, more than can be shown or read.")).arg(*hazard);
        }
        // Starting the worker costs more than drawing and reading a cheap PDF here, where each
        // step ends well within the second a cancel may wait.
        pdfInWorker = smartRenderNeedsWorker(check.cost);
        // Recognising a PDF without a readable page would store an empty one in its place.
        if (const auto pdf = SmartPDFDocument::fromData(*data); !pdf || pdf->pageCount() < 1) {
            log().warn(QStringLiteral("#import PDF of %1 not read: no page can be read (%2 bytes)")
                           .arg(doc->uid())
                           .arg(data->size()));
            return unreadablePdfText();
        }
    }
    if (isCancelled())
        return std::nullopt;

    ZRQuorvelLibrary* lib = library.data();
    const std::optional<FeatureScriptLibrary> settings
        = lib ? std::optional<FeatureScriptLibrary>(FeatureScriptLibrary::of(*lib)) : std::nullopt;
    JavascriptFeaturesAPI features;
    // A costly PDF's text is read in the PDF worker, which a cancel (Cancel, Quit, closing) kills.
    const ZRPdfWorkerCancel cancelled = [this] { return isCancelled(); };
    // Reads data at the time of the call, so the second run below works on what
    // convertImageToPDF() has left there, not on the PDF the first run saw.
    const auto runFeatures = [&] {
        log().debug(QStringLiteral("#import Feature analysis of %1 (%2 bytes)").arg(doc->uid()).arg(data->size()));
        return features.parseFeaturesForImportWithData(*data, settings, pdfInWorker ? &cancelled : nullptr);
    };
    std::optional<QVariantMap> result = runFeatures();
    if (isCancelled())
        return std::nullopt;

    if (conformsToUTITypes({ kPdfType })) {
        const int letters = asciiLetterCount(resultText(result));
        log().debug(QStringLiteral("Result: %1 letters").arg(letters));
        // A PDF whose text is only "Page 1 of 2" has 6 letters, which is below 9, and is
        // recognised. This happens once; a second poor result is not recognised again.
        if (letters < kMinimumLetters) {
            if (const std::optional<QString> failure = convertImageToPDF(*this))
                return failure;
            if (isCancelled())
                return std::nullopt;
            result = runFeatures();
        }
    }
    if (isCancelled())
        return std::nullopt;

    const QString text = resultText(result);
    // This limit counts characters, not letters: "2024-118 40" has no letter but 11 characters and
    // is kept as content. Passing the check also proves that result holds a value, which the
    // dereference below relies on.
    if (text.trimmed().size() < kMinimumLetters)
        return std::nullopt;
    // Content already in the document, for instance from an earlier analysis, is kept together
    // with its metadata. The metadata is computed from the document, so the text has to be set
    // first.
    if (doc->content().isEmpty()) {
        doc->setContent(text);
        doc->setMetaData(tokenStringForPosition(*doc));
    }
    if (newDocument) {
        importPopulateDocWithInfo(*result, *doc);
        assignContactAndRate();
    }
    return std::nullopt;
}
