// Collects the log lines written while it lives, for tests that check what was logged. Lines may
// arrive from any thread; every accessor is safe to call meanwhile.
#pragma once

#include "foundation/log.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <utility>

class LogCapture {
public:
    LogCapture()
    {
        m_token = ZimLog::sharedObject().addLogHandler([this](const ZimLogLine& line) {
            QMutexLocker locker(&m_mutex);
            m_lines.append(line);
        });
    }
    ~LogCapture() { ZimLog::sharedObject().removeLogHandler(m_token); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<ZimLogLine> lines() const
    {
        QMutexLocker locker(&m_mutex);
        return m_lines;
    }
    /// The messages of the lines at `level`, or of every line for 0.
    QStringList messages(int level = 0) const { return messagesOf(lines(), level); }
    QList<int> levels() const
    {
        QList<int> result;
        for (const ZimLogLine& line : lines())
            result.append(line.level);
        return result;
    }
    bool contains(const QString& fragment, int level = 0) const
    {
        for (const QString& message : messages(level)) {
            if (message.contains(fragment))
                return true;
        }
        return false;
    }
    QStringList startingWith(const QString& prefix, int level = 0) const
    {
        QStringList result;
        for (const QString& message : messages(level)) {
            if (message.startsWith(prefix))
                result.append(message);
        }
        return result;
    }
    int count(const QString& prefix, int level = 0) const { return int(startingWith(prefix, level).size()); }
    void clear()
    {
        QMutexLocker locker(&m_mutex);
        m_lines.clear();
    }
    /// The lines so far; the capture starts over empty.
    QList<ZimLogLine> take()
    {
        QMutexLocker locker(&m_mutex);
        return std::exchange(m_lines, {});
    }
    /// Like take(), keeping only the messages at `level` (0: all).
    QStringList takeMessages(int level = 0) { return messagesOf(take(), level); }

private:
    static QStringList messagesOf(const QList<ZimLogLine>& lines, int level)
    {
        QStringList result;
        for (const ZimLogLine& line : lines) {
            if (level == 0 || line.level == level)
                result.append(line.message);
        }
        return result;
    }

    mutable QMutex m_mutex;
    QList<ZimLogLine> m_lines;
    int m_token = 0;
};
