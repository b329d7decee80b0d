/*
 * Turns a count into a D-Bus signal for the launcher icon and remembers the last number sent, so
 * that repeats stay off the bus.
 */
#include "ui/window/dock_badge.h"

#include <QDBusMessage>
#include <QVariantMap>

ZRDockBadge::ZRDockBadge(QDBusConnection connection, QString desktopId)
    : m_connection(std::move(connection))
    , m_desktopId(std::move(desktopId))
{
}

void ZRDockBadge::setCount(qint64 count)
{
    const qint64 shown = count >= 1 ? count : 0;
    // An empty m_sent equals no number, so a first call with 0 still sends a hidden badge; a
    // following -3 is also taken as 0 and sends nothing.
    if (m_sent == shown)
        return;
    m_sent = shown;
    QDBusMessage signal = QDBusMessage::createSignal(path(), interface(), QStringLiteral("Update"));
    signal << QStringLiteral("application://") + m_desktopId
           << QVariantMap { { QStringLiteral("count"), shown }, { QStringLiteral("count-visible"), shown >= 1 } };
    m_connection.send(signal);
}

std::optional<QString> ZRDockBadge::label() const
{
    if (!m_sent || *m_sent < 1)
        return std::nullopt;
    return QString::number(*m_sent);
}
