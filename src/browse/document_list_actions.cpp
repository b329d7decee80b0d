/*
 * Decides which document commands are available and carries them out on the documents the list
 * reports as selected. Validation is a free function of the rows and a few facts, so it needs no
 * library; the class only collects those inputs. Edits of existing documents run through
 * changeDocuments, which puts them in one undo group and then saves. Confirming also notes the
 * list's order beforehand, so that the selection can move on afterwards. New and duplicated
 * documents are announced by uid in a notification once they are saved.
 */
#include "browse/document_list_actions.h"

#include "browse/document_list_controller.h"
#include "browse/info_panel_stack.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "library/quorvel_library.h"
#include "model/document_assets.h"
#include "model/document_json.h"
#include "model/document_tags.h"
#include "model/document_values.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "model/smart_assignment.h"
#include "store/undo_manager.h"
#include "zimkit/date.h"
#include "zimkit/file.h"

#include <QUrl>

#include <algorithm>

namespace {

// Null rows are skipped, and an empty selection gives false, so actions that rest on this test
// alone are off when nothing is selected.
bool any(const QList<DocumentSchema*>& rows, const std::function<bool(const DocumentSchema&)>& test)
{
    return std::any_of(rows.begin(), rows.end(), [&](const DocumentSchema* d) { return d && test(*d); });
}

// Leaves the second member unset; actions that also decide that member build the struct
// themselves.
ZRItemValidation enabledIf(bool enabled) { return { enabled, std::nullopt }; }

} // namespace

std::optional<ZRItemValidation> zrValidateDocumentAction(
    const QString& action, const QList<DocumentSchema*>& rows, const ZRDocumentActionFacts& facts)
{
    // The facts may bring their own file test, which then replaces the look at the disk. A missing
    // or empty path fails before either is asked.
    const auto isFile = [&](const std::optional<QString>& path) {
        return path && !path->isEmpty() && (facts.isFile ? facts.isFile(*path) : zrIsFile(*path));
    };
    const auto sourceFile = [&](const DocumentSchema& d) {
        const std::optional<QUrl> url = originalSourceFileURL(d);
        return url && isFile(url->toLocalFile());
    };
    const bool someRow = any(rows, [](const DocumentSchema&) { return true; });
    const bool someUnconfirmed = any(rows, [](const DocumentSchema& d) { return !d.confirmed(); });
    const bool someTrashed = any(rows, [](const DocumentSchema& d) { return d.archived(); });

    if (action == QLatin1String("copy") || action == QLatin1String("doDuplicateEntry")
        || action == QLatin1String("doFlag"))
        return enabledIf(someRow);
    if (action == QLatin1String("doMenuOpenFiles"))
        return enabledIf(any(rows, [](const DocumentSchema& d) { return !qvAsset(d).isEmpty(); }));
    if (action == QLatin1String("doMenuOpenOriginalFiles"))
        return enabledIf(any(rows, [&](const DocumentSchema& d) { return isFile(qvAssetOriginalFileUrl(d)); }));
    if (action == QLatin1String("doMenuOpenOriginalSourceFiles")
        || action == QLatin1String("doMenuShowOriginalSourceFiles"))
        return enabledIf(any(rows, sourceFile));
    if (action == QLatin1String("doMenuOpenOriginalSourceURL")) {
        const bool some = any(rows, [](const DocumentSchema& d) { return !d.urlString().isEmpty(); });
        return ZRItemValidation { some, some };
    }
    if (action == QLatin1String("doConfirm"))
        return enabledIf(someUnconfirmed);
    // With payments switched off both members are false. Otherwise the second stays true and the
    // rows decide only the first, which needs an unconfirmed receipt.
    if (action == QLatin1String("doConfirmAndPaid")) {
        if (!facts.showPayment)
            return ZRItemValidation { false, false };
        return ZRItemValidation {
            any(rows, [](const DocumentSchema& d) { return !d.confirmed() && qvReadIsReceipt(d); }), true
        };
    }
    if (action == QLatin1String("doUnconfirm"))
        return enabledIf(any(rows, [](const DocumentSchema& d) { return d.confirmed(); }));
    if (action == QLatin1String("doMenuPaid") || action == QLatin1String("doMenuPaidToday"))
        return enabledIf(
            any(rows, [](const DocumentSchema& d) { return !d.paymentDate().isValid() && qvReadIsReceipt(d); }));
    // The first member is fixed and the rows decide the second. A selection mixing archived and
    // other documents gets true for this action and for the two trash actions below.
    if (action == QLatin1String("doTrash"))
        return ZRItemValidation { true, any(rows, [](const DocumentSchema& d) { return !d.archived(); }) };
    if (action == QLatin1String("doTrashRestore") || action == QLatin1String("doTrashDeletePermanently"))
        return ZRItemValidation { true, someTrashed };
    if (action == QLatin1String("doNewEntry"))
        return enabledIf(facts.canAdd);
    static const QStringList always = { QStringLiteral("doMenuCredit"), QStringLiteral("doMenuDebit"),
        QStringLiteral("doMenuDocument"), QStringLiteral("doExport"), QStringLiteral("doReport"),
        QStringLiteral("doPrint"), QStringLiteral("doPrintDocuments"), QStringLiteral("doPrintFormatted"),
        QStringLiteral("doPrintDuplex"), QStringLiteral("doPrintDocumentsDuplex"),
        QStringLiteral("doPrintFormattedDuplex"), QStringLiteral("doMoveUp"), QStringLiteral("doMoveDown"),
        QStringLiteral("doPerformSharedItem"), QStringLiteral("doShowSupportForm") };
    if (always.contains(action))
        return enabledIf(true);
    // Sent by buttons, which are not validated: an item with either action stays off.
    if (action == QLatin1String("doShare") || action == QLatin1String("doShowDashboard"))
        return enabledIf(false);
    // No value means the action is not known here, which differs from known but disabled.
    return std::nullopt;
}

std::optional<int> zrNextUnconfirmedRow(const QList<DocumentSchema*>& arranged, int lastSelectedRow)
{
    const auto unconfirmed = [&](int row) { return arranged.at(row) && !arranged.at(row)->confirmed(); };
    // Looks below the selection first, then starts over from the top. With five rows, row 3
    // selected last, row 4 confirmed and row 1 not, the first loop finds nothing and the second
    // returns 1. The max keeps the index valid when nothing is selected.
    for (int row = std::max(0, lastSelectedRow + 1); row < arranged.size(); ++row)
        if (unconfirmed(row))
            return row;
    for (int row = 0; row < arranged.size(); ++row)
        if (unconfirmed(row))
            return row;
    return std::nullopt;
}

std::optional<ZRSourceTarget> zrSourceTargetForUrlString(const QString& urlString)
{
    // Strict parsing rejects malformed text instead of repairing it. Text without a scheme, such
    // as "folder/page", can still be a valid relative URL; it fails the scheme tests below and
    // gives no target.
    const QUrl url(urlString, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return ZRSourceTarget { ZRSourceTarget::Kind::web, url.toString(QUrl::FullyEncoded) };
    if (scheme == QLatin1String("file") && !url.toLocalFile().isEmpty())
        return ZRSourceTarget { ZRSourceTarget::Kind::file, url.toLocalFile() };
    return std::nullopt;
}

// ---- actions --------------------------------------------------------------------------

ZRDocumentListActions::ZRDocumentListActions(ZRQuorvelLibrary* library, ZRDocumentListController* list)
    : m_library(library)
    , m_list(list)
{
}

QList<DocumentSchema*> ZRDocumentListActions::actingDocuments() const
{
    return m_list ? m_list->selectedDocs() : QList<DocumentSchema*>();
}

std::optional<ZRItemValidation> ZRDocumentListActions::validate(const QString& action) const
{
    SettingsSchema* shared = m_library ? m_library->settingsShare() : nullptr;
    // The file test is left unset, so zrValidateDocumentAction asks the real file system.
    ZRDocumentActionFacts facts;
    facts.showPayment = shared && shared->sShowPayment();
    facts.canAdd = m_library && m_library->moc();
    return zrValidateDocumentAction(action, actingDocuments(), facts);
}

// Runs `change` as one named undo step and saves. Without a context or documents it does nothing,
// so no empty undo group is left behind. `change` has to return normally: the group is opened
// before it and closed after it.
void ZRDocumentListActions::changeDocuments(
    const QString& name, const QList<DocumentSchema*>& documents, const std::function<void()>& change)
{
    ObjectContext* moc = m_library ? m_library->moc() : nullptr;
    if (!moc || documents.isEmpty())
        return;
    ZRUndoManager* undo = moc->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    change();
    // Handles pending changes while the undo group is still open; moved below endUndoGrouping,
    // they would be processed outside the step they belong to.
    moc->processPendingChanges();
    if (undo) {
        undo->setActionName(name);
        undo->endUndoGrouping();
    }
    // Saves after the group is closed, and also when the context has no undo manager.
    qvSaveAndHandleError(moc);
}

void ZRDocumentListActions::change(const QString& name, const std::function<void(DocumentSchema&)>& change)
{
    // The list is taken once, so the loop is unaffected if a change alters the selection.
    const QList<DocumentSchema*> documents = actingDocuments();
    changeDocuments(name, documents, [&] {
        for (DocumentSchema* d : documents)
            if (d)
                change(*d);
    });
}

void ZRDocumentListActions::doTrash()
{
    ZRImport* import = m_library ? m_library->importModule() : nullptr;
    change(QStringLiteral("Move to Trash"), [import](DocumentSchema& d) {
        // Stops the analysis of the document before it is archived; without an import module only
        // the flag is set.
        if (import)
            import->stopAnalyzeOperationForPosition(d);
        d.setArchived(true);
    });
}

void ZRDocumentListActions::doTrashRestore()
{
    change(QStringLiteral("Restore"), [](DocumentSchema& d) { d.setArchived(false); });
}

bool ZRDocumentListActions::showsTrash() const
{
    const ZRTreeNodePtr node = m_list ? m_list->treeObject() : nullptr;
    return node && node->isTrash();
}

void ZRDocumentListActions::deletePermanently(const QList<DocumentSchema*>& documents)
{
    // Checked here again and not left to the menu: unless the list shows the trash node, the call
    // does nothing.
    if (!showsTrash())
        return;
    changeDocuments(QStringLiteral("Delete"), documents, [&] {
        for (DocumentSchema* d : documents)
            if (d)
                d->setQvIsDeleted(true);
    });
}

void ZRDocumentListActions::confirmAndPaid(bool paid)
{
    ZIM_ASSERT_MAIN();
    const QList<DocumentSchema*> documents = actingDocuments();
    if (!m_library || !m_list || documents.isEmpty())
        return;
    // Read before the change, like the position. Rows confirmed through the context menu leave the
    // selection where it is.
    const bool fromContextMenu = m_list->hasContextRows();
    // The position before the change: confirming saves, and a list that hides confirmed documents
    // (the inbox) drops them when a save refills it.
    const ConfirmPosition position = fromContextMenu ? ConfirmPosition() : confirmPosition();
    changeDocuments(QStringLiteral("Confirm"), documents, [&] { qvConfirmDocuments(*m_library, documents, paid); });
    if (!fromContextMenu)
        moveOnAfterConfirm(position);
}

ZRDocumentListActions::ConfirmPosition ZRDocumentListActions::confirmPosition() const
{
    ConfirmPosition position;
    if (!m_list)
        return position;
    ZRDocumentListArrayController* array = m_list->arrayController();
    ZRDocumentListModel* model = array->model();
    // Copies the documents themselves and not just the row numbers, since rows can shift once the
    // change is saved. Null entries may be kept: zrNextUnconfirmedRow passes over them.
    for (int row = 0; row < model->rowCount(); ++row)
        position.arranged.append(model->documentAt(row));
    const QList<int> selected = array->selectionIndexes();
    // Takes the lowest selected row on screen, whatever order the indexes arrive in, so the search
    // continues below the whole selection.
    if (!selected.isEmpty())
        position.lastSelected = *std::max_element(selected.begin(), selected.end());
    return position;
}

void ZRDocumentListActions::moveOnAfterConfirm(const ConfirmPosition& position)
{
    // The order is the old one, but the confirmed state is read now, so the documents just
    // confirmed are skipped.
    const std::optional<int> row = zrNextUnconfirmedRow(position.arranged, position.lastSelected);
    if (!m_list || !row)
        return;
    ZRDocumentListArrayController* array = m_list->arrayController();
    // Selects by document because the row may have moved. If row 2 was confirmed and dropped by
    // the list, the document from row 3 is now at row 2, so the row to reveal is read back from
    // the controller.
    array->setSelectedObjects({ position.arranged.at(*row) });
    const QList<int> rows = array->selectionIndexes();
    // Empty when the document is not among the rows any more; then nothing is revealed.
    if (!rows.isEmpty())
        Q_EMIT m_list->revealRow(rows.first());
}

void ZRDocumentListActions::doConfirm(bool optionDown)
{
    SettingsSchema* shared = m_library ? m_library->settingsShare() : nullptr;
    // The option key marks documents as paid only while the shared payment setting is on;
    // otherwise this is a plain confirm.
    confirmAndPaid(shared && shared->sShowPayment() && optionDown);
}

void ZRDocumentListActions::doUnconfirm()
{
    change(QStringLiteral("Unconfirm"), [](DocumentSchema& d) { d.setConfirmed(false); });
}

void ZRDocumentListActions::doFlag()
{
    // Flips each document on its own, so a mixed selection stays mixed with the stars swapped.
    change(QStringLiteral("Flag"), [](DocumentSchema& d) { d.setStar(!d.star()); });
}

void ZRDocumentListActions::doMenuCredit()
{
    change(QStringLiteral("Credit"), [](DocumentSchema& d) { setQvIsCredit(d, true); });
}

void ZRDocumentListActions::doMenuDebit()
{
    change(QStringLiteral("Debit"), [](DocumentSchema& d) { setQvIsCredit(d, false); });
}

void ZRDocumentListActions::doMenuDocument()
{
    change(QStringLiteral("Document"), [](DocumentSchema& d) { setQvIsDocument(d, true); });
}

void ZRDocumentListActions::doMenuPaid()
{
    change(QStringLiteral("Paid"), [](DocumentSchema& d) {
        // Uses the document's own date as the payment date. An existing payment date is kept, and
        // a document without a date is left as it is.
        if (!d.paymentDate().isValid() && d.date().isValid())
            d.setPaymentDate(d.date());
    });
}

void ZRDocumentListActions::doMenuPaidToday()
{
    // Worked out once before the loop, so the whole selection gets the same day even if midnight
    // passes meanwhile.
    const QDateTime today = dayStart(QDateTime::currentDateTime());
    change(QStringLiteral("Paid Today"), [today](DocumentSchema& d) {
        if (!d.paymentDate().isValid())
            d.setPaymentDate(today);
    });
}

// Creates a document, links it to the record behind the selected node and saves. It does not go
// through changeDocuments, so no named undo group is opened here. Returns null when no document
// could be made.
DocumentSchema* ZRDocumentListActions::doNewEntry(bool modifierHeld)
{
    ObjectContext* moc = m_library ? m_library->moc() : nullptr;
    DocumentSchema* document = qvMakeNewEntryWithMOC(moc);
    if (!document)
        return nullptr;
    // Only a node that stands for a record carries it: "Unassigned" nodes have path uids.
    const ZRTreeNodePtr node = m_list ? m_list->treeObject() : nullptr;
    if (node && !node->entity().isNull() && node->storedUid()) {
        const QString uid = *node->storedUid();
        // The node's class tells which kind of record the uid belongs to; other kinds of node
        // leave the new document unlinked. The modifier key matters only for a tag.
        if (qobject_cast<ZRCategoryTreeObject*>(node.get()))
            qvAssignSmartCategoryWithUid(*document, uid, false);
        else if (qobject_cast<ZRContactTreeObject*>(node.get()))
            qvAssignSmartContactWithUid(*document, uid, false, true);
        else if (qobject_cast<ZRTagTreeObject*>(node.get()))
            qvSetTag(*document, uid, modifierHeld);
    }
    qvSaveAndHandleError(moc);
    // Posted after the save and with the uid instead of a pointer, so a receiver looks the
    // document up itself.
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectDocumentByUID(), QVariant(document->uid()));
    return document;
}

QList<DocumentSchema*> ZRDocumentListActions::doDuplicateEntry()
{
    const QList<DocumentSchema*> documents = actingDocuments();
    ObjectContext* moc = m_library ? m_library->moc() : nullptr;
    QList<DocumentSchema*> copies;
    if (!moc)
        return copies;
    // All copies are made in one undo step, so a single undo covers the whole set.
    changeDocuments(QStringLiteral("Duplicate"), documents, [&] {
        for (DocumentSchema* d : documents) {
            if (!d)
                continue;
            // The copy keeps its own new uid: the JSON form's id is not read back.
            const JsonObject json = toJSONObject(*d);
            // Each copy is a fresh record filled from the source's JSON form. A source that is
            // null or whose record cannot be created is skipped, so the result can be shorter than
            // the selection.
            DocumentSchema* copy = DocumentSchema::qvCreateRecordWithMoc(moc);
            if (!copy)
                continue;
            fromJSONObject(*copy, json);
            copies.append(copy);
        }
    });
    // Only the last copy is announced for selection, and only after changeDocuments has saved.
    // With three copies the third one's uid is sent.
    if (!copies.isEmpty())
        QVNotificationCenter::defaultCenter().post(
            NOTIFICATION_shouldSelectDocumentByUID(), QVariant(copies.last()->uid()));
    log().info(QStringLiteral("#list duplicated %1 documents").arg(copies.size()));
    return copies;
}
