/*
 * Hands files to other programs through the desktop portal, as mail attachments or to an
 * application the user picks, and can start xdg-email as a separate way to compose mail. The
 * portal calls pass open read-only descriptors rather than paths, so the receiver needs no access
 * to the path itself. Both go through one asynchronous helper that logs a refusal and reports to
 * the caller's callback.
 */
#include "zimkit/desktop_portal.h"

#include "foundation/log.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString portalService() { return QStringLiteral("org.freedesktop.portal.Desktop"); }
const QString portalPath() { return QStringLiteral("/org/freedesktop/portal/desktop"); }

/// A read-only descriptor of the file; invalid when it cannot be opened.
QDBusUnixFileDescriptor readOnlyDescriptor(const QString& path)
{
    // Close-on-exec keeps the descriptor out of child processes started meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QDBusUnixFileDescriptor descriptor(fd); // duplicates it
    ::close(fd);
    return descriptor;
}

void send(const QDBusConnection& bus, const QDBusMessage& call, const QString& what, std::function<void(bool)> done)
{
    // The watcher has no parent, so the callback still comes when the portal object is already
    // gone; it deletes itself after the reply. An accepted call means that the portal took the
    // request, not that the user completed it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [what, done](QDBusPendingCallWatcher* self) {
        const bool accepted = !self->isError();
        if (!accepted)
            log().warn(QStringLiteral("#share the portal refused %1: %2").arg(what, self->error().name()));
        if (done)
            done(accepted);
        self->deleteLater();
    });
}

} // namespace

ZimDesktopPortal::ZimDesktopPortal(QDBusConnection bus)
    : m_bus(std::move(bus))
{
    // D-Bus can marshal a list of descriptors inside a variant only once its type is registered,
    // which `composeEmail` relies on.
    qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
}

void ZimDesktopPortal::composeEmail(const QStringList& attachments, std::function<void(bool)> done) const
{
    QList<QDBusUnixFileDescriptor> descriptors;
    // A file that cannot be opened is left out, so the count logged below is that of descriptors
    // passed, not of paths given.
    for (const QString& path : attachments)
        if (QDBusUnixFileDescriptor d = readOnlyDescriptor(path); d.isValid())
            descriptors.append(d);
    QDBusMessage call = QDBusMessage::createMethodCall(
        portalService(), portalPath(), QStringLiteral("org.freedesktop.portal.Email"), QStringLiteral("ComposeEmail"));
    QVariantMap options;
    options.insert(QStringLiteral("attachment_fds"), QVariant::fromValue(descriptors));
    call << QString() << options;
    log().info(QStringLiteral("#share mail with %1 attachments").arg(descriptors.size()));
    send(m_bus, call, QStringLiteral("ComposeEmail"), std::move(done));
}

void ZimDesktopPortal::openFileAsking(const QString& path, std::function<void(bool)> done) const
{
    const QDBusUnixFileDescriptor descriptor = readOnlyDescriptor(path);
    if (!descriptor.isValid()) {
        log().warn(QStringLiteral("#share cannot open the file to hand over"));
        // Here the callback runs before the method returns, while on the normal path it comes
        // later from the event loop; callers must cope with both.
        if (done)
            done(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        portalService(), portalPath(), QStringLiteral("org.freedesktop.portal.OpenURI"), QStringLiteral("OpenFile"));
    // Asks the portal to let the user choose the application, and offers the file for reading
    // only.
    call << QString() << QVariant::fromValue(descriptor)
         << QVariantMap { { QStringLiteral("ask"), true }, { QStringLiteral("writable"), false } };
    send(m_bus, call, QStringLiteral("OpenFile"), std::move(done));
}

bool zimComposeEmailWithXdgEmail(const QStringList& attachments)
{
    QStringList arguments;
    // Each path is an argument of its own and no shell is involved, so blanks in names need no
    // quoting: two files give --attach a.pdf --attach b.pdf.
    for (const QString& path : attachments)
        arguments << QStringLiteral("--attach") << path;
    // The program runs on independently; true means that it started, not that a mail was composed.
    const bool started = QProcess::startDetached(QStringLiteral("xdg-email"), arguments);
    if (!started)
        log().warn(QStringLiteral("#share xdg-email did not start"));
    return started;
}
