/*
 * Lets the user pick a library package, which is a folder on disk, as if it were a single file. An
 * event filter on the file views catches the double click, single click or Enter that would step
 * into a package, and reports the package instead. The normal accept route ends in the same
 * libraryChosen signal, so listeners need just that one. Ordinary folders are still entered as
 * usual.
 */
#include "ui/window/library_chooser.h"

#include "library/library_package.h"
#include "ui/toolkit/localize.h"
#include "zimkit/file.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

namespace {

// The widget panel's own names for its detail and icon views (the sidebar is a view too).
bool isFileView(const QObject* object)
{
    return object->objectName() == QLatin1String("treeView") || object->objectName() == QLatin1String("listView");
}

QString packageAt(const QModelIndex& index)
{
    if (!index.isValid())
        return {};
    // Asks the row's first column, so a click on the size or date in the detail view leads to the
    // same path as a click on the name.
    const QString path = index.sibling(index.row(), 0).data(QFileSystemModel::FilePathRole).toString();
    return isLibraryPackageFolder(path) ? path : QString();
}

} // namespace

QString zrPanelStartFolder(const QString& preferred)
{
    // A path that is missing or names a file fails the isDir test as well and gives the home
    // folder.
    return !preferred.isEmpty() && QFileInfo(preferred).isDir() ? preferred : QDir::homePath();
}

ZRLibraryChooserPanel::ZRLibraryChooserPanel(QWidget* parent)
    : QFileDialog(parent)
{
    setObjectName(QStringLiteral("chooseLibraryPanel"));
    setOption(QFileDialog::DontUseNativeDialog);
    setWindowTitle(localizedText(QStringLiteral("Choose a Library")));
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly);
    setDirectory(zrPanelStartFolder(zrDocumentFolder()));
    resize(780, 480);
    connect(this, &QFileDialog::fileSelected, this, &ZRLibraryChooserPanel::libraryChosen);
    // Comes after the switch to Qt's own dialog, since a native one offers no child views to
    // filter.
    watchFileViews();
}

void ZRLibraryChooserPanel::watchFileViews()
{
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
        if (!isFileView(view))
            continue;
        view->installEventFilter(this);
        // Mouse events arrive at a view's viewport and key events at the view itself, so both are
        // watched.
        view->viewport()->installEventFilter(this);
    }
}

bool ZRLibraryChooserPanel::eventFilter(QObject* watched, QEvent* event)
{
    QString package;
    // For mouse events the watched object is the viewport, so the view is its parent; for events
    // on the view itself this normally stays null.
    auto* view = watched->parent() && isFileView(watched->parent()) ? static_cast<QAbstractItemView*>(watched->parent())
                                                                    : nullptr;
    // Where the desktop opens items on a single click, the release is what would enter the package.
    const bool activates = view
        && (event->type() == QEvent::MouseButtonDblClick
            || (event->type() == QEvent::MouseButtonRelease
                && view->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, view)));
    if (activates) {
        package = packageAt(view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
    } else if (event->type() == QEvent::KeyPress && isFileView(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            package = packageAt(static_cast<QAbstractItemView*>(watched)->currentIndex());
    }
    // No package was hit, so the base class handles the event and folders open normally.
    if (package.isEmpty())
        return QFileDialog::eventFilter(watched, event);
    // Listeners are told before the panel closes. QDialog's accept does not emit fileSelected, so
    // the choice is reported once.
    Q_EMIT libraryChosen(package);
    // The base of the panel: its own accept would read the name field instead.
    QDialog::accept();
    // Consumes the event; otherwise the view would go on to activate the item and enter the
    // package.
    return true;
}
