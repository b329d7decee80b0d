// What the document list's actions do to the documents they act on, and which of their menu and
// toolbar items are enabled and shown, without a display: the widgets (menus, alerts, the print
// dialog, the share menu) sit on top of it. Every changing action is one undo step and ends with
// one save of the library's main context. GUI thread, with the library's main context.
#pragma once

#include "browse/tree_object.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class DocumentSchema;
class ZRDocumentListController;
class ZRQuorvelLibrary;

/// How a menu or toolbar item should look: enabled, and shown or hidden (none: left as it is).
struct ZRItemValidation {
    bool enabled = false;
    std::optional<bool> visible;
    bool operator==(const ZRItemValidation&) const = default;
};

/// The facts the validation reads besides the acting documents.
struct ZRDocumentActionFacts {
    bool showPayment = false; ///< the shared setting sShowPayment
    bool canAdd = false; ///< the list can make a new document (it has a store)
    /// Whether a path names an existing file (the default looks at the disk).
    std::function<bool(const QString& path)> isFile;
};

/// The item state of a document action, by its action name ("doTrash", "doConfirm", …) for the
/// acting documents `rows`; none for an action the list's document actions do not answer (the
/// sort items and everything else decide elsewhere).
std::optional<ZRItemValidation> zrValidateDocumentAction(
    const QString& action, const QList<DocumentSchema*>& rows, const ZRDocumentActionFacts& facts);

/// The row to select after confirming: the first unconfirmed document after `lastSelectedRow`,
/// else the first unconfirmed one from the top; none when every document is confirmed.
std::optional<int> zrNextUnconfirmedRow(const QList<DocumentSchema*>& arranged, int lastSelectedRow);

/// The source URL a document may be opened with: http and https as they are, a file URL as its
/// local path (opened like an asset: documents in their application, anything else shown in its
/// folder); none for any other scheme.
struct ZRSourceTarget {
    enum class Kind { web, file } kind = Kind::web;
    QString target; ///< the URL for web, the local path for file
};
std::optional<ZRSourceTarget> zrSourceTargetForUrlString(const QString& urlString);

/// The document actions on a list, acting on its context rows when a context menu is open,
/// otherwise on its selection. The library and the list must outlive it.
class ZRDocumentListActions {
public:
    ZRDocumentListActions(ZRQuorvelLibrary* library, ZRDocumentListController* list);

    /// The context rows while a context menu is open, else the selected documents.
    QList<DocumentSchema*> actingDocuments() const;
    /// The item state for the acting documents (see zrValidateDocumentAction).
    std::optional<ZRItemValidation> validate(const QString& action) const;

    /// Each stops its import (no longer busy) and goes to the trash.
    void doTrash();
    void doTrashRestore();
    /// Deletes for good; only `documents` (taken when the action was invoked), only while the list
    /// shows the trash.
    void deletePermanently(const QList<DocumentSchema*>& documents);
    /// Whether the list shows the trash node.
    bool showsTrash() const;
    /// Confirms (marking paid when `paid`), numbers references, saves; from a context menu the
    /// selection stays, otherwise the next unconfirmed document is selected.
    void confirmAndPaid(bool paid);
    /// Where the list stands before a confirmation: its rows and the last selected row.
    struct ConfirmPosition {
        QList<DocumentSchema*> arranged;
        int lastSelected = -1;
    };
    ConfirmPosition confirmPosition() const;
    /// Selects the next unconfirmed document after the position (see zrNextUnconfirmedRow); the
    /// selection stays when there is none.
    void moveOnAfterConfirm(const ConfirmPosition& position);
    /// `optionDown`: marks paid as well while payments are shown.
    void doConfirm(bool optionDown);
    void doUnconfirm();
    /// Flips each document's star on its own.
    void doFlag();
    void doMenuCredit();
    void doMenuDebit();
    void doMenuDocument();
    /// A receipt without payment date gets its date (none stays none).
    void doMenuPaid();
    /// A receipt without payment date gets the start of today.
    void doMenuPaidToday();
    /// A new document carrying the shown contact or category, or the shown tag when
    /// `modifierHeld` (Option or Shift); selected through NOTIFICATION_shouldSelectDocumentByUID.
    DocumentSchema* doNewEntry(bool modifierHeld);
    /// Copies of the acting documents with new uids, one save; the copy of the last is selected.
    QList<DocumentSchema*> doDuplicateEntry();

private:
    /// Runs `change` on the acting documents as one named undo step, then saves; nothing for none.
    void change(const QString& name, const std::function<void(DocumentSchema&)>& change);
    void changeDocuments(
        const QString& name, const QList<DocumentSchema*>& documents, const std::function<void()>& change);

    ZRQuorvelLibrary* m_library;
    ZRDocumentListController* m_list;
};
