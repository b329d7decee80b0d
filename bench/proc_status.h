// A process's memory figures as the kernel reports them in /proc/<pid>/status.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

/// The figure of `field` ("VmRSS:", "VmHWM:", …) of process `pid` in MB; 0 when it cannot be read.
inline double statusMegabytes(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0;
}
