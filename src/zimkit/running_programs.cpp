#include "zimkit/running_programs.h"

#include "zimkit/date.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readSmall(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

qint64 bootTime()
{
    for (const QByteArray& line : readSmall(QStringLiteral("/proc/stat")).split('\n')) {
        if (line.startsWith("btime "))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// Clock ticks from boot to the process's start: field 22 of its stat line, counted after the
// name in parentheses (which may hold blanks and parentheses of its own).
qint64 startTicks(const QString& pid)
{
    const QByteArray stat = readSmall(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // After the name come the state (field 3) and the rest; field 22 is at index 19.
    return fields.size() > 19 ? fields[19].toLongLong() : -1;
}

bool isSystemHelper(const QString& executable)
{
    for (const char* folder : { "/usr/lib/", "/usr/libexec/", "/lib/" }) {
        if (executable.startsWith(QLatin1String(folder)))
            return true;
    }
    return false;
}

} // namespace

QString zimRunningProgramsList()
{
    const qint64 boot = bootTime();
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (boot < 0 || ticksPerSecond <= 0)
        return {};
    const uid_t me = getuid();
    QHash<QString, qint64> started; // executable → earliest start, in ticks
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        struct stat info { };
        if (::stat(QFile::encodeName(QStringLiteral("/proc/") + pid).constData(), &info) != 0 || info.st_uid != me)
            continue;
        // Kernel threads and processes that went meanwhile have no executable to read.
        const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        const qint64 ticks = startTicks(pid);
        if (executable.isEmpty() || ticks < 0 || isSystemHelper(executable))
            continue;
        const auto known = started.constFind(executable);
        if (known == started.constEnd() || ticks < *known)
            started.insert(executable, ticks);
    }
    QStringList lines;
    for (auto it = started.constBegin(); it != started.constEnd(); ++it) {
        const QDateTime start = QDateTime::fromSecsSinceEpoch(boot + it.value() / ticksPerSecond, QTimeZone::utc());
        lines.append(QStringLiteral("%1 %2 | %3@(%4), %5")
                         .arg(QFileInfo(it.key()).fileName(), QString(), it.key(), QString(), descriptionDate(start)));
    }
    std::sort(lines.begin(), lines.end(),
        [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return lines.join(u'\n');
}
