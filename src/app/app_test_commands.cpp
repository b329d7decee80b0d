#include "app/app_test_commands.h"

#include "app/app_delegate.h"
#include "foundation/log.h"
#include "library/library_modules.h"
#include "model/context_helpers.h"
#include "model/schema.h"
#include "ui/window/library_create_view.h"
#include "ui/window/library_window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSaveFile>
#include <QTimer>

#include <sqlite3.h>

#include <malloc.h>

namespace {

QWidget* visibleWindowNamed(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == name)
            return widget;
    }
    return nullptr;
}

/// A file panel's folder and the names its file list shows there (read so far).
QJsonObject describePanel(QFileDialog* panel)
{
    QJsonArray entries;
    for (QAbstractItemView* view : panel->findChildren<QAbstractItemView*>()) {
        const bool fileList
            = view->objectName() == QLatin1String("treeView") || view->objectName() == QLatin1String("listView");
        if (!fileList || !view->isVisible())
            continue;
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            entries.append(view->model()->index(row, 0, root).data().toString());
    }
    QJsonObject description { { QStringLiteral("name"), panel->objectName() },
        { QStringLiteral("directory"), QDir::cleanPath(panel->directory().absolutePath()) },
        { QStringLiteral("entries"), entries } };
    if (auto* form = panel->findChild<QvLibraryCreateView*>())
        description.insert(QStringLiteral("taxRates"), QJsonArray::fromStringList(form->chipTexts()));
    return description;
}

void dump(CocoaAppDelegate& delegate, const QString& path)
{
    QJsonArray windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        windows.append(QJsonObject { { QStringLiteral("name"), widget->objectName() },
            { QStringLiteral("class"), QString::fromLatin1(widget->metaObject()->className()) },
            { QStringLiteral("title"), widget->windowTitle() }, { QStringLiteral("width"), widget->width() },
            { QStringLiteral("height"), widget->height() } });
    }
    QJsonArray panels;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* panel = qobject_cast<QFileDialog*>(widget); panel && panel->isVisible())
            panels.append(describePanel(panel));
    }
    QJsonObject root { { QStringLiteral("windows"), windows }, { QStringLiteral("panels"), panels } };
    const QList<ZRQuorvelLibrary*> open = delegate.documentController()->documents();
    if (!open.isEmpty()) {
        ZRQuorvelWindowController* controller = delegate.windowControllerFor(open.first());
        // "imports": operations still running, which keep the window from closing.
        const ZRImport* import = open.first()->importModule();
        root.insert(QStringLiteral("library"),
            QJsonObject { { QStringLiteral("path"), open.first()->fileUrl() },
                { QStringLiteral("loading"), controller ? !controller->didFinishLoading() : true },
                { QStringLiteral("imports"), import ? import->importOperationCount() : 0 } });
        // Which batch made each document, and its notes, for the tests of handed-over files.
        QJsonArray documents;
        const auto found = open.first()->moc()
            ? qvFetch(open.first()->moc(), DocumentSchema::schemaEntityName(), [](FetchRequest&) {})
            : std::nullopt;
        for (ManagedObject* object : found.value_or(QList<ManagedObject*>())) {
            if (auto* document = dynamic_cast<DocumentSchema*>(object))
                documents.append(
                    QJsonObject { { QStringLiteral("batch"), document->importGroupDate().toString(Qt::ISODateWithMs) },
                        { QStringLiteral("notes"), document->notes() } });
        }
        root.insert(QStringLiteral("documents"), documents);
    }
    QJsonArray received;
    for (const QStringList& arguments : delegate.receivedArguments())
        received.append(QJsonArray::fromStringList(arguments));
    root.insert(QStringLiteral("received"), received);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(root).toJson());
        file.commit();
    }
}

// The library window's loading state only, without reading the store, so a benchmark can poll it
// while the library opens: whether the spinner's overlay shows and how many rows the list shows.
void status(const QString& path)
{
    QJsonObject root;
    if (QWidget* window = visibleWindowNamed(QStringLiteral("libraryWindow"))) {
        const QWidget* overlay = window->findChild<QWidget*>(QStringLiteral("loadingOverlay"));
        // The list and the column table each have one; the one shown counts.
        const QAbstractItemView* table = nullptr;
        for (const auto* view : window->findChildren<QAbstractItemView*>(QStringLiteral("documentTable")))
            if (view->isVisible())
                table = view;
        const bool listed = table && table->model();
        root.insert(QStringLiteral("window"), true);
        root.insert(QStringLiteral("spinner"), overlay && overlay->isVisible());
        root.insert(QStringLiteral("listed"), listed ? table->model()->rowCount() : -1);
    } else {
        root.insert(QStringLiteral("window"), false);
    }
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

// Where the process's heap is: what the allocator hands out and what it keeps freed, and the part
// SQLite holds (its page caches above all), so a benchmark can tell which one grows.
void memory(const QString& path)
{
    const struct mallinfo2 info = mallinfo2();
    const QJsonObject root { { QStringLiteral("heapInUse"), double(info.uordblks + info.hblkhd) },
        { QStringLiteral("heapFree"), double(info.fordblks) },
        { QStringLiteral("sqlite"), double(sqlite3_memory_used()) } };
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

void screenshot(const QString& name, const QString& path)
{
    QWidget* window = visibleWindowNamed(name);
    if (!window) {
        log().warn(QStringLiteral("#test No visible window ") + name);
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    window->grab().save(path, "PNG");
}

void click(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QAbstractButton* button : top->findChildren<QAbstractButton*>(name)) {
            if (button->isVisible() && button->isEnabled()) {
                // Later, so the answer to the sending start goes out first.
                QTimer::singleShot(0, button, &QAbstractButton::click);
                return;
            }
        }
    }
    log().warn(QStringLiteral("#test No visible button ") + name);
}

void typeAndReturn(const QString& name, const QString& text)
{
    QLineEdit* field = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QLineEdit* candidate : top->findChildren<QLineEdit*>(name)) {
            if (top->isVisible() && candidate->isVisible())
                field = candidate;
        }
    }
    if (!field) {
        log().warn(QStringLiteral("#test No visible field ") + name);
        return;
    }
    // Later, so the answer to the sending start goes out first; sent as key events, so every
    // filter and default button sees them as it would a user's typing.
    QPointer<QLineEdit> weak(field);
    QTimer::singleShot(0, field, [weak, text] {
        if (!weak)
            return;
        weak->setFocus(Qt::OtherFocusReason);
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(weak.data(), &press);
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        if (weak)
            QCoreApplication::sendEvent(weak.data(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        if (weak)
            QCoreApplication::sendEvent(weak.data(), &release);
    });
}

void acceptPanel(const QString& name, const QString& path)
{
    auto* panel = qobject_cast<QFileDialog*>(visibleWindowNamed(name));
    if (!panel) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (auto* dialog : top->findChildren<QFileDialog*>(name)) {
                if (dialog->isVisible())
                    panel = dialog;
            }
        }
    }
    if (!panel) {
        log().warn(QStringLiteral("#test No visible panel ") + name);
        return;
    }
    QPointer<QFileDialog> weak(panel);
    QTimer::singleShot(0, panel, [weak, path] {
        if (!weak)
            return;
        const QFileInfo info(path);
        weak->setDirectory(info.absolutePath());
        weak->selectFile(info.fileName());
        // The widget panel keeps a name typed (or proposed) before; the field is what it reads. The
        // whole path, as a user may type it, also reaches a folder that does not exist yet.
        if (auto* field = weak->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            field->setText(info.absoluteFilePath());
        // The panel's own default button, so its checks run as for a user.
        QMetaObject::invokeMethod(weak.data(), "accept");
    });
}

} // namespace

bool testCommandsEnabled() { return qEnvironmentVariable("QUORVEL_TEST_COMMANDS") == QLatin1String("1"); }

void runTestCommands(CocoaAppDelegate& delegate, const QStringList& commands)
{
    if (!testCommandsEnabled()) {
        log().warn(QStringLiteral("#app Test commands are off in this run"));
        return;
    }
    for (const QString& command : commands) {
        const QStringList parts = command.split(QLatin1Char('|'));
        const QString verb = parts.value(0);
        if (verb == QLatin1String("dump"))
            dump(delegate, parts.value(1));
        else if (verb == QLatin1String("status"))
            status(parts.value(1));
        else if (verb == QLatin1String("memory"))
            memory(parts.value(1));
        else if (verb == QLatin1String("screenshot"))
            screenshot(parts.value(1), parts.value(2));
        else if (verb == QLatin1String("click"))
            click(parts.value(1));
        else if (verb == QLatin1String("type-return"))
            typeAndReturn(parts.value(1), parts.value(2));
        else if (verb == QLatin1String("accept-panel"))
            acceptPanel(parts.value(1), parts.value(2));
        else if (verb == QLatin1String("quit"))
            QTimer::singleShot(0, &delegate, [&delegate] { delegate.doQuit(); });
        else
            log().warn(QStringLiteral("#test Unknown command ") + verb);
    }
}
