// The library settings' pane of this machine's watched folders ("tracked folders"): the list of
// sources made on this machine, Add… (a folder dialog), Remove, a double click that shows the
// folder in the file manager, and the help page. While the pane is shown, every report of new
// files in a watched folder fetches the list again, so whether a source may move its files to the
// Trash stays current. GUI thread.
#pragma once

#include "foundation/notification_center.h"
#include "ui/toolkit/view_controller.h"

#include <QList>
#include <QPointer>

class QFileDialog;
class QPushButton;
class QTableWidget;
class SourceSchema;
class ZRQuorvelLibrary;

class ZRSettingsTrackedFolders : public ZRViewController {
    Q_OBJECT
public:
    /// The pane of `library`'s watched folders; the view is built on first use and is meant to be
    /// embedded (about 200 px high).
    explicit ZRSettingsTrackedFolders(ZRQuorvelLibrary* library, QObject* parent = nullptr);
    ~ZRSettingsTrackedFolders() override;

    /// Fetches the list again (keeping the selected sources selected).
    void handleFolderUpdate();
    /// Shows the folder dialog as a sheet on the pane's window; a chosen folder becomes a new
    /// source whose present files are imported. Cancelling does nothing.
    void doAddSource();
    /// Removes the selected sources from the library and renews the watched folders.
    void doRemoveSource();
    /// Shows the first selected source's folder in the file manager; false (nothing done) without
    /// a selection or a folder.
    bool doDoubleClick();
    /// Opens the help page on watched folders; false while no help site is configured.
    bool doOpenHelp();

    /// The sources the list shows, in its order.
    QList<SourceSchema*> shownSources() const;
    QTableWidget* tableView() const;
    /// The folder dialog while it is shown.
    QFileDialog* openPanel() const;
    /// Whether the pane listens for reports of watched folders (it does while shown).
    bool isObservingFolders() const { return m_folderUpdates.isActive(); }

protected:
    QWidget* loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reload(const QStringList& selectedUids);
    QStringList selectedUids() const;
    void deleteAfterImportToggled(int row);
    void updateButtons();

    QPointer<ZRQuorvelLibrary> m_library;
    QPointer<QTableWidget> m_table;
    QPointer<QPushButton> m_removeButton;
    QPointer<QPushButton> m_helpButton;
    QPointer<QFileDialog> m_panel;
    QStringList m_uids;
    bool m_reloading = false;
    QVObserverToken m_folderUpdates;
};
