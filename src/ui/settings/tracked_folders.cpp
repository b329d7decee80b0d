/*
 * Shows a library's watched folders in a two-column table and turns the user's clicks into changes
 * of the source records. reload() does all the filling: it fetches the active sources, sorts them
 * by title and notes their uids in m_uids, row by row. The other methods go from a row to its uid
 * and from there to a freshly looked-up record, so no record pointer is kept between calls. While
 * the view is visible, a folder notification leads through handleFolderUpdate() to reload().
 */
#include "ui/settings/tracked_folders.h"

#include "foundation/constants.h"
#include "foundation/log.h"
#include "import/source_values.h"
#include "import/sources.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/schema.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/main_thread_observer.h"
#include "ui/toolkit/open_url.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The values are the table's column indexes and must match the order of the header labels in
// loadView().
enum Column { FolderColumn = 0, DeleteAfterImportColumn = 1 };

// The desktop theme's icon comes first and the bundled SVG stands in where the theme has none. A
// mode other than 0, 1 or 2 gives a null icon, so that row shows text alone.
QIcon sourceIcon(qint64 mode)
{
    switch (mode) {
    case 0:
        return QIcon::fromTheme(
            QStringLiteral("document-multiple"), QIcon(QStringLiteral(":/icons/document-open.svg")));
    case 1:
        return QIcon::fromTheme(QStringLiteral("mail-message"), QIcon(QStringLiteral(":/icons/document-send.svg")));
    case 2:
        return QIcon::fromTheme(QStringLiteral("folder"), QIcon(QStringLiteral(":/icons/folder.svg")));
    default:
        return {};
    }
}

} // namespace

ZRSettingsTrackedFolders::ZRSettingsTrackedFolders(ZRQuorvelLibrary* library, QObject* parent)
    : ZRViewController(library, parent)
    , m_library(library)
{
}

// Drops the subscription while the rest of the object still exists.
ZRSettingsTrackedFolders::~ZRSettingsTrackedFolders() { m_folderUpdates.reset(); }

// The table is filled last because reload() ends in updateButtons(), which sets the state of both
// buttons. The view is returned without a parent.
QWidget* ZRSettingsTrackedFolders::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("trackedFoldersPane"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);

    m_table = new QTableWidget(0, 2, view);
    m_table->setObjectName(QStringLiteral("trackedFoldersTable"));
    m_table->setHorizontalHeaderLabels(
        { localize(QStringLiteral("Folder")), localize(QStringLiteral("Move to Trash after import")) });
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Bars text editing only; a check box still reacts, since that depends on the item's flags and
    // not on the edit triggers.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setSectionResizeMode(FolderColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(DeleteAfterImportColumn, QHeaderView::ResizeToContents);
    // Though hidden, the vertical header still sets the row heights, and a folder cell may hold
    // two lines.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    auto* add
        = new QPushButton(QIcon(QStringLiteral(":/icons/list-add.svg")), localize(QStringLiteral("Add...")), view);
    add->setObjectName(QStringLiteral("addSourceButton"));
    m_removeButton
        = new QPushButton(QIcon(QStringLiteral(":/icons/list-remove.svg")), localize(QStringLiteral("Remove")), view);
    m_removeButton->setObjectName(QStringLiteral("removeSourceButton"));
    m_helpButton = new QPushButton(localize(QStringLiteral("Help")), view);
    m_helpButton->setObjectName(QStringLiteral("trackedFoldersHelpButton"));
    buttons->addWidget(add);
    buttons->addWidget(m_removeButton);
    buttons->addStretch(1);
    buttons->addWidget(m_helpButton);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, [this] { doAddSource(); });
    connect(m_removeButton, &QPushButton::clicked, this, [this] { doRemoveSource(); });
    connect(m_helpButton, &QPushButton::clicked, this, [this] { doOpenHelp(); });
    connect(m_table, &QTableWidget::itemDoubleClicked, this, [this] { doDoubleClick(); });
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!m_reloading && item->column() == DeleteAfterImportColumn)
            deleteAfterImportToggled(item->row());
    });
    // Installed before the view is handed out, so that its first Show already reaches
    // eventFilter().
    view->installEventFilter(this);
    reload({});
    return view;
}

bool ZRSettingsTrackedFolders::eventFilter(QObject* watched, QEvent* event)
{
    if (isViewLoaded() && watched == view()) {
        // The isActive() test keeps a second Show without a Hide from subscribing again.
        // Subscribing comes before the refresh, so a change between the two is not missed.
        if (event->type() == QEvent::Show && !m_folderUpdates.isActive()) {
            m_folderUpdates = QVNotificationCenter::defaultCenter().addObserver(
                QStringLiteral("NOTIFICATION_willUpdateWatchedFoldersList"),
                zrOnMain<ZRSettingsTrackedFolders>(
                    this, [](ZRSettingsTrackedFolders* pane, const QVNotification&) { pane->handleFolderUpdate(); }));
            // What changed while the pane was hidden shows at once.
            handleFolderUpdate();
        } else if (event->type() == QEvent::Hide) {
            m_folderUpdates.reset();
        }
    }
    return ZRViewController::eventFilter(watched, event);
}

QTableWidget* ZRSettingsTrackedFolders::tableView() const { return m_table; }

QFileDialog* ZRSettingsTrackedFolders::openPanel() const { return m_panel; }

// Looks the records up anew and skips a uid that has none. With uids A, B, C and B's record gone
// the result is A, C, so an index into it is not a table row.
QList<SourceSchema*> ZRSettingsTrackedFolders::shownSources() const
{
    QList<SourceSchema*> sources;
    if (!m_library || !m_library->moc())
        return sources;
    for (const QString& uid : m_uids)
        if (auto* source = SourceSchema::qvGetRecordWithMoc(m_library->moc(), uid))
            sources.append(source);
    return sources;
}

// The selection is read before reload() runs, because reload() empties the uids that give the rows
// their meaning.
void ZRSettingsTrackedFolders::handleFolderUpdate()
{
    if (m_table)
        reload(selectedUids());
}

// The selection is passed as uids and not as rows, since a new or renamed source can shift the
// sorted order. Without a library or its import module the table ends up empty.
void ZRSettingsTrackedFolders::reload(const QStringList& selected)
{
    if (!m_table)
        return;
    // Putting items into the table can raise itemChanged; until the flag is cleared the handler in
    // loadView() ignores it, so filling is not taken for the user's ticking.
    m_reloading = true;
    m_uids.clear();
    m_table->clearContents();
    m_table->setRowCount(0);
    QList<SourceSchema*> sources;
    if (m_library) {
        if (auto* module = dynamic_cast<ZRImportSources*>(m_library->sources()))
            sources = module->activeSources();
    }
    std::sort(sources.begin(), sources.end(),
        [](const SourceSchema* a, const SourceSchema* b) { return a->title().localeAwareCompare(b->title()) < 0; });
    m_table->setRowCount(int(sources.size()));
    for (int row = 0; row < sources.size(); ++row) {
        const SourceSchema& source = *sources[row];
        // The uid is added before the row can be selected, so m_uids[row] is already valid when
        // the selection signal asks for it.
        m_uids.append(source.uid());
        const QString subTitle = sourceSubTitle(source);
        auto* folder = new QTableWidgetItem(sourceIcon(source.mode()),
            subTitle.isEmpty() ? source.title() : source.title() + QLatin1Char('\n') + subTitle);
        folder->setToolTip(sourceFolderPath(source));
        folder->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        m_table->setItem(row, FolderColumn, folder);
        auto* trash = new QTableWidgetItem;
        Qt::ItemFlags flags = Qt::ItemIsSelectable;
        // Switching it on for a folder that still holds files would move them to the Trash at the
        // next import of the folder, so it is offered only for empty folders.
        if (sourceCanDeleteAfterImport(source))
            flags |= Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
        trash->setFlags(flags);
        // The box shows the stored setting even where the flags forbid changing it.
        trash->setCheckState(source.deleteAfterImport() ? Qt::Checked : Qt::Unchecked);
        m_table->setItem(row, DeleteAfterImportColumn, trash);
        if (selected.contains(source.uid()))
            m_table->selectRow(row);
    }
    m_reloading = false;
    updateButtons();
}

QStringList ZRSettingsTrackedFolders::selectedUids() const
{
    QStringList uids;
    if (!m_table)
        return uids;
    // The bounds check matters during reload(), which clears m_uids before it removes the rows: a
    // selection signal in between finds rows without a uid.
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        if (index.row() < m_uids.size())
            uids.append(m_uids.at(index.row()));
    return uids;
}

void ZRSettingsTrackedFolders::updateButtons()
{
    if (m_removeButton)
        m_removeButton->setEnabled(!selectedUids().isEmpty());
    if (m_helpButton)
        m_helpButton->setVisible(zrHelpPageUrl(QStringLiteral("observe")).has_value());
}

void ZRSettingsTrackedFolders::deleteAfterImportToggled(int row)
{
    if (!m_library || row < 0 || row >= m_uids.size())
        return;
    auto* source = SourceSchema::qvGetRecordWithMoc(m_library->moc(), m_uids.at(row));
    QTableWidgetItem* item = m_table->item(row, DeleteAfterImportColumn);
    if (!source || !item)
        return;
    const bool on = item->checkState() == Qt::Checked;
    // A change that leaves the tick equal to the stored setting ends here, without a write or a
    // save.
    if (source->deleteAfterImport() == on)
        return;
    source->setDeleteAfterImport(on);
    qvSaveAndHandleError(m_library->moc());
}

// Returns once the dialog is open; the choice is handled later in the finished handler. While
// m_panel is set, a further call does nothing.
void ZRSettingsTrackedFolders::doAddSource()
{
    if (m_panel)
        return;
    QWidget* window = isViewLoaded() ? view()->window() : nullptr;
    auto* panel = new QFileDialog(window);
    panel->setObjectName(QStringLiteral("trackedFolderPanel"));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setFileMode(QFileDialog::Directory);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // Closing deletes the dialog, which clears the QPointer m_panel and so lets the next call open
    // a new one.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    m_panel = panel;
    // A directory dialog can name a folder in selectedFiles() even after a cancel, so the result
    // code has to be tested as well.
    connect(panel, &QDialog::finished, this, [this, panel](int result) {
        const QStringList chosen = panel->selectedFiles();
        if (result != QDialog::Accepted || chosen.isEmpty() || !m_library || !m_library->sources())
            return;
        if (SourceSchema* source = m_library->sources()->addTrackedFolder(chosen.first()))
            reload({ source->uid() });
        else
            reload(selectedUids());
    });
    panel->open();
}

void ZRSettingsTrackedFolders::doRemoveSource()
{
    if (!m_library || !m_library->moc())
        return;
    const QStringList uids = selectedUids();
    if (uids.isEmpty())
        return;
    for (const QString& uid : uids)
        if (auto* source = SourceSchema::qvGetRecordWithMoc(m_library->moc(), uid))
            m_library->moc()->deleteObject(source);
    log().info(QStringLiteral("#import Removed %1 watched folders").arg(uids.size()));
    if (auto* module = dynamic_cast<ZRImportSources*>(m_library->sources()))
        module->updateFileObservers();
    else
        qvSaveAndHandleError(m_library->moc());
    // The removed sources cannot stay selected, so nothing is passed on, and updateButtons() then
    // disables Remove.
    reload({});
}

// With several rows selected, the first one the selection model lists is opened. A source whose
// record is gone counts as one without a folder.
bool ZRSettingsTrackedFolders::doDoubleClick()
{
    const QStringList uids = selectedUids();
    if (uids.isEmpty() || !m_library)
        return false;
    auto* source = SourceSchema::qvGetRecordWithMoc(m_library->moc(), uids.first());
    const QString path = source ? sourceFolderPath(*source) : QString();
    if (path.isEmpty())
        return false;
    // fromLocalFile() takes the text as a path and not as a URL: in "/data/a#1" the "#1" stays
    // part of the folder's name.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool ZRSettingsTrackedFolders::doOpenHelp()
{
    const std::optional<QUrl> url = zrHelpPageUrl(QStringLiteral("observe"));
    return url && qvOpenUrl(*url);
}
