/*
 * Turns the invoice descriptions of a demo library into PDF assets, one queued operation per
 * description. The loading function checks the package's list as a whole, queues the operations
 * and then removes the file. Each operation makes its PDF first and only then opens a private
 * context, so a failed rendering changes nothing in the library.
 */
#include "import/fake_pdf_operation.h"

#include "foundation/json_value.h"
#include "foundation/log.h"
#include "foundation/operation_queue.h"
#include "import/einvoice_script.h"
#include "library/demo_workspaces.h"
#include "library/library_modules.h"
#include "library/library_package.h"
#include "library/quorvel_library.h"
#include "library/sync_info_file.h"
#include "model/context_helpers.h"
#include "model/document_assets.h"
#include "model/schema.h"
#include "zimkit/file.h"

#include <QDir>
#include <QFile>

FakePdfOperation::FakePdfOperation(ZRQuorvelLibrary* library, QVariantMap pdfInfo)
    : m_library(library)
    , m_pdfInfo(std::move(pdfInfo))
{
}

void FakePdfOperation::main()
{
    if (isCancelled())
        return;
    // The operation may have waited in the queue, so the library is asked for only now; the
    // QPointer is null if it has been destroyed since.
    ZRQuorvelLibrary* library = m_library.data();
    if (!library || !library->moc())
        return;
    JavascriptEInvoiceAPI script;
    const std::optional<QByteArray> pdf = script.pdfFromJson(m_pdfInfo);
    const QVariant id = m_pdfInfo.value(QStringLiteral("id"));
    // An "id" of another type, such as a number, is refused and not converted. Cancellation is
    // asked again because rendering lies between this and the first check.
    if (!pdf || id.metaType().id() != QMetaType::QString || isCancelled())
        return;
    const std::unique_ptr<ZRPrivateManagedObjectContext> moc = qvPrivateMOC(library->moc());
    if (!moc)
        return;
    DocumentSchema* document = DocumentSchema::qvGetRecordWithMoc(moc.get(), id.toString());
    if (!document) {
        log().info(QStringLiteral("#import Demo PDF for a missing document %1 skipped").arg(id.toString()));
        return;
    }
    qvAssetSetObjCWithData(*document, *pdf, QStringLiteral("fake.pdf"), QStringLiteral("application/pdf"));
    if (moc->hasChanges())
        moc->qvSaveToParent();
}

void createFakePDFFiles(ZRQuorvelLibrary& library)
{
    if (library.fileUrl().isEmpty())
        return;
    const QString path = QDir(library.fileUrl()).filePath(LibraryPackage::fakeFileName.toString());
    if (!zrIsFile(path))
        return;
    const QString workspaceId = library.infoFile() ? library.infoFile()->workspaceId : QString();
    if (!isDemoWorkspaceGeneratedHere(workspaceId)) {
        log().info(QStringLiteral("#import fake.json of a library not generated here is ignored"));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const std::optional<JsonValue> json = JsonValue::parse(file.readAll());
    file.close();
    if (!json || !json->isObject())
        return;
    const JsonValue& list = (*json)[QStringLiteral("pdf")];
    if (!list.isArray())
        return;
    // All entries are looked at before one is queued: a single entry that is no object leaves the
    // queue untouched and the file in place.
    for (const JsonValue& entry : list.toArray())
        if (!entry.isObject())
            return;
    log().debug(QStringLiteral("#import Demo PDFs: %1").arg(list.toArray().size()));
    if (ZRImport* import = library.importModule())
        if (QVOperationQueue* queue = import->importQueue())
            for (const JsonValue& entry : list.toArray())
                queue->addOperation(std::make_shared<FakePdfOperation>(&library, entry.toVariant().toMap()));
    // The operations carry their own copies of the entries, so they no longer need the file. Once
    // it is gone, the next opening stops at the zrIsFile() check and does not queue them again.
    zrRemoveFile(path);
    forgetDemoWorkspace(workspaceId);
}
