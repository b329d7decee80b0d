/*
 * Keeps window geometry and splitter positions as opaque Qt byte arrays in QSettings, under a
 * group made from the library's uid. Without a uid nothing is read or written, and the window just
 * gets the default size.
 */
#include "ui/toolkit/window_frame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QWidget>

#include <algorithm>

namespace {

QString key(const QString& libraryUid, const QString& name)
{
    return zrWindowFrameGroup(libraryUid) + QLatin1Char('/') + name;
}

} // namespace

QString zrWindowFrameGroup(const QString& libraryUid)
{
    return libraryUid.isEmpty() ? QString() : QStringLiteral("LibraryWindow/%1").arg(libraryUid);
}

void zrRestoreWindowFrame(QWidget* window, const QString& libraryUid)
{
    if (!window)
        return;
    if (!libraryUid.isEmpty()) {
        const QByteArray stored = QSettings().value(key(libraryUid, QStringLiteral("geometry"))).toByteArray();
        // A stored value that Qt rejects falls through to the default size, as if nothing had been
        // stored.
        if (!stored.isEmpty() && window->restoreGeometry(stored))
            return;
    }
    // A first opening: most of the screen, so the PDF beside the list and the inspector can be read.
    QSize size(1240, 780);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableGeometry().size();
        // Three quarters of the screen, but at least 1240 x 780 and never more than the room there
        // is: 1920 x 1040 gives 1440 x 780, while 1024 x 740 gives 1024 x 740.
        size = QSize(std::min(std::max(size.width(), room.width() * 3 / 4), room.width()),
            std::min(std::max(size.height(), room.height() * 3 / 4), room.height()));
    }
    window->resize(size);
}

void zrSaveWindowFrame(const QWidget* window, const QString& libraryUid)
{
    if (window && !libraryUid.isEmpty())
        QSettings().setValue(key(libraryUid, QStringLiteral("geometry")), window->saveGeometry());
}

void zrKeepSplitterState(QSplitter* splitter, const QString& libraryUid, const QString& name)
{
    if (!splitter || libraryUid.isEmpty())
        return;
    const QString where = key(libraryUid, name);
    const QByteArray stored = QSettings().value(where).toByteArray();
    if (!stored.isEmpty())
        splitter->restoreState(stored);
    // The splitter is also the connection's context, so the lambda cannot outlive the pointer it
    // captures.
    QObject::connect(splitter, &QSplitter::splitterMoved, splitter,
        [splitter, where] { QSettings().setValue(where, splitter->saveState()); });
}
