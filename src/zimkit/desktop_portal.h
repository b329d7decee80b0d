// Handing files to other applications through the desktop portal (org.freedesktop.portal.Desktop
// on the session bus): a new mail with the files attached, and opening a file with an application
// the user picks. The files are passed as open descriptors, read-only, so the receiver gets exactly
// these files and nothing else of their folder. Main thread; the calls do not wait for the answer.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <functional>

class ZimDesktopPortal {
public:
    explicit ZimDesktopPortal(QDBusConnection bus = QDBusConnection::sessionBus());

    /// A new mail with `attachments`; `done` (optional) learns whether the portal took the request.
    void composeEmail(const QStringList& attachments, std::function<void(bool accepted)> done = {}) const;
    /// Opens `path` with an application the user chooses.
    void openFileAsking(const QString& path, std::function<void(bool accepted)> done = {}) const;

private:
    QDBusConnection m_bus;
};

/// A new mail through xdg-email with the files attached (an argument list, no shell); false when
/// the tool did not start.
bool zimComposeEmailWithXdgEmail(const QStringList& attachments);
