/*
 * Keeps a marker file named "running" in the private application folder between start() and
 * stop(): start() looks for a leftover one before it writes its own, and stop() deletes it.
 */
#include "app/zim_manager.h"

#include "foundation/zim_log.h"
#include "zimkit/zim_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

ZimManager& ZimManager::sharedManager()
{
    static ZimManager manager;
    return manager;
}

QString ZimManager::markerPath() const
{
    return QDir(zrPrivateApplicationSupportFolder()).filePath(QStringLiteral("running"));
}

void ZimManager::start()
{
    if (m_started)
        return;
    m_started = true;
    m_endpoint = QSettings().value(QStringLiteral("CrashReporterURL")).toString().trimmed();
    // Has to be asked before the marker is written below, or each start would look like one after
    // a crash.
    m_didCrashLastTime = QFileInfo::exists(markerPath());
    QFile marker(markerPath());
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        marker.write(QByteArray::number(QCoreApplication::applicationPid()));
    log().info(isReporting() ? QStringLiteral("#app Crash reporter on") : QStringLiteral("#app Crash reporter off"));
}

void ZimManager::stop()
{
    if (m_started)
        QFile::remove(markerPath());
    m_started = false;
}
