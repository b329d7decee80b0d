// A desktop of the test's own: XDG data and configuration folders in a temporary folder, no
// desktop environment named, and .desktop files registered there as URL-scheme handlers, so
// `xdg-mime` answers from them alone. The environment is restored when the fixture goes.
#pragma once

#include "file_fixture.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTemporaryDir>

class FakeDesktop {
public:
    FakeDesktop()
    {
        for (const char* name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS",
                 "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID" }) {
            m_saved.append(
                { name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt });
            qunsetenv(name);
        }
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_dir.filePath(QStringLiteral("system"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_dir.filePath(QStringLiteral("system-config"))));
    }
    ~FakeDesktop()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    /// Installs `desktopId` (in the user's applications folder) as the default handler of `scheme`.
    void installHandler(const QString& desktopId, const QString& scheme, const QString& name, const QString& icon)
    {
        const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nName[de]=Lokal\nIcon=%2\n"
                                             "Exec=/bin/true %u\nMimeType=x-scheme-handler/%3;\n")
                                  .arg(name, icon, scheme);
        putFile(m_dir.filePath(QStringLiteral("data/applications/") + desktopId), entry.toUtf8());
        m_defaults += QStringLiteral("x-scheme-handler/%1=%2\n").arg(scheme, desktopId);
        putFile(m_dir.filePath(QStringLiteral("config/mimeapps.list")),
            (QStringLiteral("[Default Applications]\n") + m_defaults).toUtf8());
    }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    QList<QPair<const char*, std::optional<QByteArray>>> m_saved;
    QString m_defaults;
};
