/*
 * Sends user notices to the desktop's notification server over D-Bus and routes a click back to
 * the activation handler. A notice first joins a queue; the server is asked once whether it
 * renders markup, and the answer releases the queue, since the body text depends on it. The
 * server's reply to a sent notice carries the id under which its user info is kept, and the later
 * action and close signals look that id up or drop it. Failed calls end in one log line for the
 * object's lifetime and the notices concerned are dropped.
 */
#include "zimkit/dbus_notification_center.h"

#include "foundation/log.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPainter>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
const QString kOpenAction = QStringLiteral("open");

// Joins subtitle and informative text with a line break and leaves out an empty one, so no blank
// line appears. With markup the text is escaped, because a server that parses markup would read
// "<" or "&" in it as syntax: "A & B" is sent as "A &amp; B".
QString bodyText(const ZimUserNotification& notification, bool markup)
{
    QStringList lines;
    for (const QString& line : { notification.subtitle, notification.informativeText }) {
        if (!line.isEmpty())
            lines.append(markup ? line.toHtmlEscaped() : line);
    }
    return lines.join(QLatin1Char('\n'));
}

// The "image-data" hint, (iiibiiay): width, height, row stride, has alpha, bits per sample,
// channels, pixels. Transparent parts are drawn on white, since servers show the image on their
// own background, which is often dark.
QDBusArgument imageData(const QImage& image)
{
    QImage source = image;
    if (source.width() > ZimDBusNotificationCenter::maximumImageSide
        || source.height() > ZimDBusNotificationCenter::maximumImageSide) {
        // Fits the image into the square and keeps its proportions: 512 × 128 becomes 256 × 64.
        // Smaller images keep their size.
        source = source.scaled(ZimDBusNotificationCenter::maximumImageSide, ZimDBusNotificationCenter::maximumImageSide,
            Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // Four bytes per pixel in the fixed order red, green, blue, alpha, whatever the byte order of
    // the machine; the 8 bits and 4 channels announced below must match this format.
    QImage pixels(source.size(), QImage::Format_RGBA8888);
    pixels.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read, so that drawing is finished
        // and the image is no longer in use as a paint device.
        QPainter painter(&pixels);
        painter.drawImage(0, 0, source);
    }
    QDBusArgument argument;
    argument.beginStructure();
    // The order of these fields is the wire signature, so none may be moved or change its integer
    // type. For a 256 × 64 image the stride is 1024 and the pixel array holds 65536 bytes.
    argument << pixels.width() << pixels.height() << int(pixels.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(pixels.constBits()), pixels.sizeInBytes());
    argument.endStructure();
    return argument;
}

} // namespace

ZimDBusNotificationCenter::ZimDBusNotificationCenter(QDBusConnection connection, QString openLabel, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_openLabel(std::move(openLabel))
{
    // Naming the service makes the bus deliver only the server's own signals, not another
    // client's forgeries.
    m_connection.connect(
        kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    m_connection.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
        SLOT(onNotificationClosed(uint, uint)));
}

void ZimDBusNotificationCenter::deliver(const ZimUserNotification& notification)
{
    // Without a bus no reply would ever empty the queue, so the notice is dropped before it is
    // queued.
    if (!m_connection.isConnected()) {
        serviceMissing(QStringLiteral("no session bus"));
        return;
    }
    m_waiting.append(notification);
    // Tests whether the answer is known, not what it is: a server without markup also gets its
    // notices at once. While the question is under way, further notices just wait in the queue.
    if (m_bodyMarkup)
        sendWaiting();
    else if (!m_askingCapabilities)
        askCapabilities();
}

void ZimDBusNotificationCenter::askCapabilities()
{
    m_askingCapabilities = true;
    const QDBusMessage call
        = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        // Cleared before the error check, so that after a failure the next notice can ask again,
        // and `isDelivering` does not stay true.
        m_askingCapabilities = false;
        const QDBusPendingReply<QStringList> reply = *finished;
        if (reply.isError()) {
            // Asked again with the next notice: the server may start later.
            serviceMissing(reply.error().name());
            m_waiting.clear();
            return;
        }
        m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        sendWaiting();
    });
}

void ZimDBusNotificationCenter::sendWaiting()
{
    // The queue is emptied before anything is sent, so no notice can go out twice.
    const QList<ZimUserNotification> waiting = std::exchange(m_waiting, {});
    for (const ZimUserNotification& notification : waiting)
        send(notification);
}

void ZimDBusNotificationCenter::send(const ZimUserNotification& notification)
{
    // Every notice can be clicked (one without user info shows the recent documents); one that
    // names something also gets a button for it.
    const QString openTitle = notification.actionTitle.isEmpty() ? m_openLabel : notification.actionTitle;
    // Actions are a flat list of key and title pairs, so both must be appended together.
    QStringList actions { kDefaultAction, openTitle };
    if (!notification.userInfo.isEmpty())
        actions << kOpenAction << openTitle;
    QVariantMap hints { { QStringLiteral("desktop-entry"), QStringLiteral("quorvel") } };
    if (!notification.contentImage.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(imageData(notification.contentImage)));
    if (!notification.defaultSound)
        hints.insert(QStringLiteral("suppress-sound"), true);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The zero id asks for a new notice instead of replacing one, and -1 leaves the display time
    // to the server.
    call << QStringLiteral("Quorvel Space") << uint(0) << QStringLiteral("quorvel") << notification.title
         << bodyText(notification, m_bodyMarkup.value_or(false)) << actions << hints << -1;
    ++m_inFlight;
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    // Copied for the reply handler, because the notice itself is gone with the local list in
    // `sendWaiting` by the time the reply arrives.
    const QVariantMap userInfo = notification.userInfo;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, userInfo](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        // Counted down before the error check, so a refused notice does not keep `isDelivering`
        // true.
        --m_inFlight;
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            serviceMissing(reply.error().name());
            return;
        }
        m_userInfoById.insert(reply.value(), userInfo);
    });
}

void ZimDBusNotificationCenter::serviceMissing(const QString& reason)
{
    if (m_missingLogged)
        return;
    m_missingLogged = true;
    log().info(QStringLiteral("#notify Notification service not available (%1); notices are dropped").arg(reason));
}

void ZimDBusNotificationCenter::onActionInvoked(uint id, const QString& actionKey)
{
    if (actionKey != kDefaultAction && actionKey != kOpenAction)
        return;
    // The server's signals also concern notices of other programs; an id that is not in the table
    // is ignored.
    const auto it = m_userInfoById.constFind(id);
    if (it == m_userInfoById.constEnd() || !m_activate)
        return;
    // A copy, so that the handler may run while the entry is removed or the table changes.
    const QVariantMap userInfo = it.value();
    m_activate(userInfo);
}

void ZimDBusNotificationCenter::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    m_userInfoById.remove(id);
}
