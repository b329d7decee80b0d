// The sidebar's actions on its entries, the rows' context menu and the validation of the menu
// items that reach the sidebar.
#include "browse/sidebar_records.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/notification_center.h"
#include "import/pasteboard_acceptance.h"
#include "import/pasteboard_helper.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/settings_schema.h"
#include "ui/settings/library_settings_page.h"
#include "ui/sidebar/settings_popover.h"
#include "ui/sidebar/tree_cell_delegate.h"
#include "ui/sidebar/tree_controller.h"
#include "ui/sidebar/tree_model.h"
#include "ui/window/library_actions.h"
#include "ui/window/main_view_controller.h"
#include "zimkit/count_text.h"
#include "zimkit/string.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTreeView>

namespace {

// Yields null for a missing context, for a node that stands for no stored entity, and for an
// entity that is not a BaseSchema, so callers test one pointer instead of three conditions. The
// node keeps just the entity's id; the record is looked up anew on each call, which is what lets
// deleteItem ask again after its dialog.
BaseSchema* recordOf(ObjectContext* moc, const ZRTreeObject* node)
{
    if (!moc || !node || node->entity().isNull())
        return nullptr;
    return dynamic_cast<BaseSchema*>(moc->existingObject(node->entity()));
}

} // namespace

void ZRMainViewController::doAddSender()
{
    log().debug(QStringLiteral("#tree add contact"));
    addRecord(int(ZRSidebarRecordKind::Contact));
}

void ZRMainViewController::doAddCategory() { addRecord(int(ZRSidebarRecordKind::Category)); }

void ZRMainViewController::doAddTag() { addRecord(int(ZRSidebarRecordKind::Tag)); }

// Shared by the three add actions, which pass a ZRSidebarRecordKind as an int. Without a library,
// or when no record comes back, it returns before touching the tree controller, so no pending edit
// request is left behind for some later rebuild.
void ZRMainViewController::addRecord(int kind)
{
    ZRQuorvelLibrary* own = library();
    BaseSchema* record = own ? zrCreateSidebarRecord(own->moc(), ZRSidebarRecordKind(kind)) : nullptr;
    if (!record)
        return;
    // The save brings a rebuilt tree, which selects the new row and edits its title.
    if (m_treeController) {
        m_treeController->setNextActivateEditing(true);
        m_treeController->setNextUIDToBeSelected(record->uid());
    }
    // Must come after the two requests above: the rebuild that follows the save is what uses them.
    qvSaveAndHandleError(record->context());
}

// Works on the node menuForIndex remembered. The reference is weak, so a node that went away while
// the menu was open makes this do nothing. The row is found again by uid, because a rebuild may
// have moved it since the click.
void ZRMainViewController::doRenameFromMenu()
{
    const ZRTreeNodePtr node = m_contextNode.lock();
    if (!node || node->entity().isNull() || !m_treeController)
        return;
    m_treeController->becomeFirstResponderAtIndex(m_treeController->model()->indexForUid(node->uid()));
}

// Returns true once the record has been handed over for deletion; false means there was no record,
// the user declined, or the record vanished while the question was open. A record that no document
// uses is deleted without a question.
bool ZRMainViewController::deleteItem(const ZRTreeNodePtr& node)
{
    ZRQuorvelLibrary* own = library();
    ObjectContext* moc = own ? own->moc() : nullptr;
    BaseSchema* record = recordOf(moc, node.get());
    if (!record)
        return false;
    // Deleting clears a contact or category on its documents; the user confirms that first.
    if (const qint64 using_ = zrDocumentsUsingRecord(moc, *record); using_ > 0) {
        QMessageBox box(m_treeView ? m_treeView->window() : nullptr);
        // Blocks input to the sidebar's own window; other windows go on working while the question
        // is open.
        box.setWindowModality(Qt::WindowModal);
        box.setIcon(QMessageBox::Warning);
        box.setText(
            lc(QStringLiteral("Are you sure you want to delete \"%@\"?")).replace(QStringLiteral("%@"), node->title()));
        box.setInformativeText(lcCount(QStringLiteral("%d document"), QStringLiteral("%d documents"), using_));
        QPushButton* remove = box.addButton(lc(QStringLiteral("Delete")), QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(lc(QStringLiteral("Cancel")), QMessageBox::RejectRole);
        // Return and Escape both end in Cancel, so deleting takes a deliberate choice of the other
        // button.
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        // Compares with the delete button instead of testing for Cancel, so whatever else closes
        // the box counts as a refusal.
        if (box.clickedButton() != remove)
            return false;
        // The question ran an event loop: the record may have gone meanwhile.
        record = recordOf(moc, node.get());
        if (!record)
            return false;
    }
    zrDeleteSidebarRecord(moc, record);
    return true;
}

void ZRMainViewController::doDeleteFromContextMenu() { deleteItem(m_contextNode.lock()); }

// Flips the flag as it stands when the item is triggered. The menu's wording, Archive or
// Unarchive, was chosen from the same flag when the menu was built.
void ZRMainViewController::doToggleArchive()
{
    ZRQuorvelLibrary* own = library();
    const ZRTreeNodePtr node = m_contextNode.lock();
    BaseSchema* record = recordOf(own ? own->moc() : nullptr, node.get());
    if (!record)
        return;
    record->setQvIsArchived(!record->qvIsArchived());
    qvSaveAndHandleError(record->context());
}

// Takes seconds since the epoch as the start of the recent list, saves it in the library's shared
// settings and then selects the list, so the user sees the outcome. Without shared settings
// neither happens.
void ZRMainViewController::resetRecentList(double seconds)
{
    ZRQuorvelLibrary* own = library();
    SettingsSchema* shared = own ? own->settingsShare() : nullptr;
    if (!shared)
        return;
    // Stored as the attribute's single-precision value, as the other readers of it expect.
    shared->setSImportDateRecent(double(float(seconds)));
    qvSaveAndHandleError(own->moc());
    if (m_treeController)
        m_treeController->selectNodeByUID(QStringLiteral("filter/recent"));
}

void ZRMainViewController::doResetRecentList() { resetRecentList(double(QDateTime::currentSecsSinceEpoch())); }

// Stores 0 in place of a moment, the value that goes with the menu's "Last 24h group"; zero passes
// through the float unchanged.
void ZRMainViewController::doResetRecentList24h() { resetRecentList(0); }

void ZRMainViewController::doJournalView(int periods)
{
    ZRQuorvelLibrary* own = library();
    SettingsSchema* shared = own ? own->settingsShare() : nullptr;
    if (!shared)
        return;
    // The setting is 16 bits wide, so the number must fit that range. validateUserInterfaceItem
    // later compares it with each menu item's data to place the check mark.
    shared->setSJournalViewPerYear(qint16(periods));
    qvSaveAndHandleError(own->moc());
}

// Tests the clipboard with the same check that enables the menu item, since the Ctrl+V shortcut
// gets here without that validation. False means nothing usable was found or the import helper
// turned it down.
bool ZRMainViewController::paste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !ZRPasteboardHelper::containsSupportedType(data))
        return false;
    return PasteboardHelper::shared().read(data, library());
}

void ZRMainViewController::doEmptyTrash() { zrAskAndEmptyTrash(m_treeView, library()); }

// The mode is an application setting, not one of the library, so other library windows read the
// same value. It is written first and the selected node shown again afterwards, so that the view
// is built with the new mode.
void ZRMainViewController::doUpdateViewMode(int mode)
{
    QSettings settings;
    settings.setValue(ZRTreeDestination::viewModeKey(), mode);
    settings.sync();
    if (m_treeDestination)
        m_treeDestination->doShowViewController(m_treeController ? m_treeController->selectedNode() : nullptr);
}

// Decided by the class of the controller on display, with no flag of its own that could fall out
// of step when something else replaces the page.
bool ZRMainViewController::isLibrarySettingsActive() const
{
    return m_treeDestination
        && qobject_cast<LibrarySettingsViewController*>(m_treeDestination->destinationViewController());
}

// Acts as a toggle: a second call while the settings are up brings back the selected node's view.
// Callers that want the page open whatever the state use showLibrarySettings.
void ZRMainViewController::doShowLibrarySettings()
{
    if (!m_treeDestination)
        return;
    if (isLibrarySettingsActive()) {
        m_treeDestination->doShowViewController(m_treeController ? m_treeController->selectedNode() : nullptr);
        return;
    }
    m_treeDestination->showOtherViewController(ZRViewController::create<LibrarySettingsViewController>(library()));
}

void ZRMainViewController::showLibrarySettings()
{
    if (!isLibrarySettingsActive())
        doShowLibrarySettings();
}

// The return value says whether the item is enabled; for the items that show a state it also sets
// the check mark, despite being const. An action name not listed here counts as enabled. Without a
// library the add items are disabled, while the journal items stay enabled but unchecked.
bool ZRMainViewController::validateUserInterfaceItem(QAction* item) const
{
    if (!item)
        return false;
    ZRQuorvelLibrary* own = library();
    const SettingsSchema* shared = own ? own->settingsShare() : nullptr;
    const QString action = item->objectName();
    if (action == QLatin1String("doAddSender"))
        return shared && shared->sShowContact();
    if (action == QLatin1String("doAddCategory"))
        return shared && shared->sShowCategory();
    if (action == QLatin1String("doAddTag"))
        return shared && shared->sShowTag();
    if (action == QLatin1String("paste")) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && ZRPasteboardHelper::containsSupportedType(data);
    }
    if (action == QLatin1String("doJournalView")) {
        item->setChecked(shared && item->data().toInt() == shared->sJournalViewPerYear());
        return true;
    }
    if (action == QLatin1String("doUpdateViewMode")) {
        // A mode that was never stored reads as 0, so the item with data 0 is checked until the
        // user picks one.
        item->setChecked(item->data().toInt() == QSettings().value(ZRTreeDestination::viewModeKey()).toInt());
        return true;
    }
    if (action == QLatin1String("doToggleArchiveVisibility")) {
        const LocalSchema* local = own ? own->settingsLocal() : nullptr;
        item->setChecked(local && local->lShowArchived());
        return true;
    }
    return true;
}

// Builds the menu for one row and remembers its node for the slots, which take no argument. The
// result is never null, but it may be empty: for a point beside the rows, or for a node that has
// neither a fixed entry below nor a record.
QMenu* ZRMainViewController::menuForIndex(const QModelIndex& index)
{
    ZRTreeModel* model = m_treeController ? m_treeController->model() : nullptr;
    const ZRTreeNodePtr node = model ? model->sharedNodeForIndex(index) : nullptr;
    m_contextNode = node;
    auto* menu = new QMenu(m_treeView);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (!node)
        return menu;
    auto add = [&](const QString& key, const QString& action, void (ZRMainViewController::*slot)()) {
        QAction* item = menu->addAction(lc(key));
        // The name has to be set before the next line, because validation picks its rule by object
        // name.
        item->setObjectName(action);
        item->setEnabled(validateUserInterfaceItem(item));
        connect(item, &QAction::triggered, this, slot);
    };
    const QString uid = node->uid();
    if (uid == QLatin1String("journal/trash")) {
        add(QStringLiteral("Empty Trash"), QStringLiteral("doEmptyTrash"), &ZRMainViewController::doEmptyTrash);
    } else if (uid == QLatin1String("senders") || uid == QLatin1String("senders/unassigned")) {
        add(QStringLiteral("New Contact"), QStringLiteral("doAddSender"), &ZRMainViewController::doAddSender);
    } else if (uid == QLatin1String("categories") || uid == QLatin1String("category/unassigned")) {
        add(QStringLiteral("New Category"), QStringLiteral("doAddCategory"), &ZRMainViewController::doAddCategory);
    } else if (uid == QLatin1String("tags") || uid == QLatin1String("tags/unassigned")) {
        add(QStringLiteral("New Tag"), QStringLiteral("doAddTag"), &ZRMainViewController::doAddTag);
    } else if (uid == QLatin1String("filter/recent")) {
        add(QStringLiteral("Reset List"), QStringLiteral("doResetRecentList"),
            &ZRMainViewController::doResetRecentList);
        add(QStringLiteral("Last 24h group"), QStringLiteral("doResetRecentList24h"),
            &ZRMainViewController::doResetRecentList24h);
    } else if (ZRQuorvelLibrary* own = library();
               const BaseSchema* record = recordOf(own ? own->moc() : nullptr, node.get())) {
        // Reached when no fixed uid matched, so these three items appear for rows that stand for a
        // stored record.
        add(record->qvIsArchived() ? QStringLiteral("Unarchive") : QStringLiteral("Archive"),
            QStringLiteral("doToggleArchive"), &ZRMainViewController::doToggleArchive);
        add(QStringLiteral("Rename"), QStringLiteral("doRenameFromMenu"), &ZRMainViewController::doRenameFromMenu);
        add(QStringLiteral("Delete"), QStringLiteral("doDeleteFromContextMenu"),
            &ZRMainViewController::doDeleteFromContextMenu);
    }
    return menu;
}

// The position is in viewport coordinates, hence both the lookup and the mapping go through the
// viewport.
void ZRMainViewController::showContextMenu(const QPoint& position)
{
    if (!m_treeView)
        return;
    QMenu* menu = menuForIndex(m_treeView->indexAt(position));
    if (menu->isEmpty()) {
        // An empty menu is never shown and so never closed, which means delete-on-close would not
        // free it.
        delete menu;
        return;
    }
    // Returns at once with the menu still open; the menu frees itself when it closes.
    menu->popup(m_treeView->viewport()->mapToGlobal(position));
}

// Returns null, leaving an open popover alone, when the row has no settings or no record.
// Otherwise the previous popover is closed first, so one is open at a time.
ZRSettingsPopover* ZRMainViewController::openSettingsPopover(const QModelIndex& index)
{
    ZRQuorvelLibrary* own = library();
    ZRTreeModel* model = m_treeController ? m_treeController->model() : nullptr;
    ZRTreeObject* node = model ? model->nodeForIndex(index) : nullptr;
    if (!node || !node->hasSettingsViewController() || !m_treeView)
        return nullptr;
    BaseSchema* record = recordOf(own ? own->moc() : nullptr, node);
    if (!record)
        return nullptr;
    if (m_popover)
        m_popover->close();
    m_popover = new ZRSettingsPopover(record, m_treeView);
    // Anchored at the viewport's right edge, level with the row's middle: with a viewport 220 wide
    // and a row at y 40 that is 24 high, the point is (220, 51).
    const QRect cell = m_treeView->visualRect(index);
    m_popover->showBeside(
        m_treeView->viewport()->mapToGlobal(QPoint(m_treeView->viewport()->width(), cell.center().y())));
    return m_popover;
}
