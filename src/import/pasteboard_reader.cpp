/*
 * Imports a clipboard or drop by trying five readers in a fixed order and stopping at the first
 * that takes it: own documents, invoices, transactions, raw content, then addresses. A reader that
 * answers false has handed nothing to the import module, so the next one can try the same data.
 * The readers share one context with the library, the module and the session. If none takes the
 * data, the two whole-clipboard imports are asked, in an order set by the origin. The session's
 * completion is queued after the readers have added their imports, and the sidebar is notified
 * last.
 */
#include "import/pasteboard_helper.h"

#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/notification_center.h"
#include "import/import_module.h"
#include "import/import_session.h"
#include "import/pasteboard_acceptance.h"
#include "import/pasteboard_values.h"
#include "library/quorvel_library.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QUrl>

namespace {

// Lives only for one call of read: the pointers are not owned, and `existing` is a reference to
// the caller's argument. Nothing that runs later may keep this struct; the session is shared so
// that imports can hold on to it by themselves.
struct ReadContext {
    ZRQuorvelLibrary* library;
    ZRImport* module;
    std::shared_ptr<ZRImportSession> session;
    const std::optional<ObjectId>& existing;
};

// Documents written by a library of this application: imported only when they come from another one.
bool readOwnDocuments(const QMimeData& data, const ReadContext& context)
{
    if (!data.hasFormat(ZRPasteboardType::quorvel3()))
        return false;
    const std::optional<JsonValue> value = JsonValue::parse(data.data(ZRPasteboardType::quorvel3()));
    if (!value || !value->isObject())
        return false;
    const JsonValue& id = (*value)[QStringLiteral("id")];
    const JsonValue& items = (*value)[QStringLiteral("items")];
    // Checked over the whole list before anything is imported, so a single entry that is not an
    // object stops all of them instead of leaving half a paste behind.
    bool allRecords = items.isArray();
    for (const JsonValue& item : items.toArray())
        allRecords = allRecords && item.isObject();
    // A missing identifier, or one that is not text, counts as not from elsewhere, so documents of
    // unknown origin are not imported.
    const bool fromElsewhere = id.isString() && id.toString() != context.library->uid();
    log().info(QStringLiteral("Pasteboard from Quorvel: %1 record(s), %2")
                   .arg(items.toArray().size())
                   .arg(fromElsewhere ? QStringLiteral("another library") : QStringLiteral("not imported")));
    // Still answers true although nothing is imported. A copy made by this application also lists
    // the PDFs as files, and with false the address reader would go on to import those files as
    // new documents.
    if (!fromElsewhere || !allRecords)
        return true;
    for (const JsonValue& item : items.toArray())
        context.module->addImportWithJSON(item, context.session);
    return true;
}

bool readInvoices(const QMimeData& data, const ReadContext& context)
{
    if (!data.hasFormat(ZRPasteboardType::grandTotal()))
        return false;
    const std::optional<QVariant> value = zrPasteboardPropertyList(data.data(ZRPasteboardType::grandTotal()));
    if (!value)
        return false;
    // The invoices go to the module as one list and without the session, unlike the records and
    // content of the other readers.
    context.module->importFromGrandTotal(value->toList());
    return true;
}

bool readTransactions(const QMimeData& data, const ReadContext& context)
{
    if (!data.hasFormat(ZRPasteboardType::moneyMoney()))
        return false;
    const std::optional<QVariant> value = zrPasteboardPropertyList(data.data(ZRPasteboardType::moneyMoney()));
    if (!value || value->typeId() != QMetaType::QVariantMap || value->toMap().isEmpty())
        return false;
    const QVariant transactions = value->toMap().value(QStringLiteral("transactions"));
    if (transactions.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList list = transactions.toList();
    // This pass comes before the importing one so that a malformed list is refused with nothing
    // imported, leaving the data to the next reader.
    for (const QVariant& transaction : list)
        if (transaction.typeId() != QMetaType::QVariantMap)
            return false;
    int taken = 0;
    for (const QVariant& transaction : list) {
        // A transaction that gives no record, for instance one without a numeric amount, is
        // skipped without stopping the others. The list counts as taken even then: three
        // transactions with one unusable log "2 of 3 taken".
        if (const std::optional<JsonObject> record = zrMoneyMoneyRecord(transaction.toMap())) {
            context.module->addImportWithJSON(JsonValue(*record), context.session);
            ++taken;
        }
    }
    log().info(QStringLiteral("Pasteboard bank transactions: %1 of %2 taken").arg(taken).arg(list.size()));
    return true;
}

bool readContent(const QMimeData& data, const ReadContext& context)
{
    // Asked before the addresses, so data with both an image and its web address imports the image
    // and ignores the link. Only the first kind present is used: with PDF and PNG together the PDF
    // wins.
    static const QList<QPair<QString, QString>> kinds = { { QStringLiteral("application/pdf"), "com.adobe.pdf" },
        { QStringLiteral("image/tiff"), "public.tiff" }, { QStringLiteral("image/png"), "public.png" },
        // A message dragged out of a mail client: imported as an opened mail file is.
        { QStringLiteral("message/rfc822"), "com.apple.mail.email" } };
    for (const auto& [mime, uti] : kinds) {
        if (data.hasFormat(mime)) {
            context.module->addImportWithData(data.data(mime), uti, context.session);
            return true;
        }
    }
    return false;
}

// The address texts of the file and link formats, each once, in the order found.
QStringList addressTexts(const QMimeData& data)
{
    QStringList texts;
    // Trimming also removes the carriage return that stays behind when CRLF lines are split at the
    // line feed. Lines starting with "#" are comments in a URI list. The duplicate check matters
    // because file managers may offer the same file in two formats, and it would otherwise be
    // imported twice; it compares exact text, so two spellings of one address both stay.
    const auto add = [&texts](QString line) {
        line = line.trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#') && !texts.contains(line))
            texts.append(line);
    };
    for (const QString& line : QString::fromUtf8(data.data(ZRPasteboardType::uriList())).split(u'\n'))
        add(line);
    // The file managers' list starts with the verb ("copy" or "cut").
    const QStringList copied = QString::fromUtf8(data.data(ZRPasteboardType::gnomeCopiedFiles())).split(u'\n');
    // Starts at 1 to pass over the verb. When the format is absent, splitting the empty text gives
    // one empty piece and the loop does not run.
    for (qsizetype i = 1; i < copied.size(); ++i)
        add(copied.at(i));
    // Browsers write UTF-16 lines of address and title.
    const QByteArray moz = data.data(ZRPasteboardType::mozUrl());
    // The length is halved because fromUtf16 counts 16-bit units, not bytes: 60 bytes are 30
    // units, and an odd last byte is ignored. Only the first line is an address; adding the title
    // line would offer it as one.
    if (!moz.isEmpty()) {
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(moz.constData()), moz.size() / 2);
        const QStringList lines = text.split(u'\n');
        if (!lines.isEmpty())
            add(lines.first());
    }
    return texts;
}

// The concrete module has its own entry point for addresses and is preferred; any other
// implementation is reached through the interface. Both ways pass on the session and the document
// to replace.
void importAddress(const QUrl& url, const ReadContext& context)
{
    if (auto* module = dynamic_cast<ZRImportModule*>(context.module))
        module->addImport(url, context.session, context.existing);
    else
        context.module->addImportFromURL(url, context.session, context.existing);
}

// Files (file: only, so no other scheme reaches the file importer) and web addresses whose scheme is
// exactly "http" or "https" and that name a host.
bool readAddresses(const QMimeData& data, const ReadContext& context)
{
    int files = 0;
    int links = 0;
    for (const QString& text : addressTexts(data)) {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid())
            continue;
        if (url.scheme() == QLatin1String("file") && url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            importAddress(url, context);
            ++files;
        } else if ((text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://")))
            && !url.host().isEmpty()) {
            importAddress(url, context);
            ++links;
        }
    }
    if (files + links > 0)
        log().info(QStringLiteral("Pasteboard addresses: %1 file(s), %2 link(s)").arg(files).arg(links));
    return files + links > 0;
}

} // namespace

bool PasteboardHelper::read(const QMimeData* pboard, ZRQuorvelLibrary* library, const std::optional<ObjectId>& existing,
    ZRPasteboardOrigin origin) const
{
    ZIM_ASSERT_MAIN();
    const bool standard = origin == ZRPasteboardOrigin::standard;
    log().info(QStringLiteral("Pasteboard: %1")
                   .arg(standard ? QStringLiteral("clipboard or drag") : QStringLiteral("desktop action")));
    auto session = std::make_shared<ZRImportSession>();
    session->isManualMode = true;
    ZRImport* module = library ? library->importModule() : nullptr;
    // Left before the completion is made and before any fallback is asked, so without a module or
    // data nothing is queued.
    if (!module || !pboard) {
        log().warn(QStringLiteral("No import module available"));
        return false;
    }
    // The session's completion reports failed items and saves the library once its imports are done.
    if (auto* own = dynamic_cast<ZRImportModule*>(module))
        session->completionOperation = own->makeFilesCompletion(session, {});
    const ReadContext context { library, module, session, existing };
    log().info(QStringLiteral("Pasteboard item: %1").arg(pboard->formats().join(QStringLiteral(", "))));
    // The order decides which form of the same content wins, as one copy often carries several.
    // Structured records come before raw content, and addresses last, since file lists accompany
    // many other formats.
    const bool taken = readOwnDocuments(*pboard, context) || readInvoices(*pboard, context)
        || readTransactions(*pboard, context) || readContent(*pboard, context) || readAddresses(*pboard, context);
    // Queued only after the readers have added their imports, and only if one of them took the
    // data; otherwise the operation is dropped without running. The session gives up its hold on
    // it in both cases.
    if (QVOperationQueue* queue = module->importQueue(); taken && queue && session->completionOperation)
        queue->addOperation(session->completionOperation);
    session->completionOperation.reset();
    log().info(QStringLiteral("Pasteboard is standard: %1").arg(standard ? "true" : "false"));

    bool handled = taken;
    if (!handled) {
        // Captures the session and `existing` by value, so the callback does not depend on this
        // call's arguments staying alive. The module is a plain pointer and has to outlive the
        // callback.
        const auto promised = [module, session, existing](const QStringList& paths) {
            log().info(QStringLiteral("Pasteboard file names: %1 file(s)").arg(paths.size()));
            for (const QString& path : paths)
                module->addImportFromURL(QUrl::fromLocalFile(path), session, existing);
        };
        // Evaluation stops at the first import that answers true, so the origin changes only who
        // is asked first, not who is asked when the first declines.
        if (standard)
            handled = ZRPasteboardHelper::handlePasteboard(pboard, library, promised)
                || ZRPasteboardHelper::handleStandardPasteboard(pboard, library);
        else
            handled = ZRPasteboardHelper::handleStandardPasteboard(pboard, library)
                || ZRPasteboardHelper::handlePasteboard(pboard, library, promised);
    }
    // A refused drop ends here, which keeps the sidebar's selection where the user left it.
    if (!handled)
        return false;
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectTreeNode(), QStringLiteral("filter/recent"));
    return true;
}
