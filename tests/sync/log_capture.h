// Collects the log lines written while it lives, for tests that check what was logged.
#pragma once

#include "foundation/zim_log.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

// The registered handler holds a pointer to this object, which is why it cannot be copied and
// takes the handler out before its members go. The mutex lets lines arrive on one thread while a
// test reads on another.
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

    // Hands out a copy made under the lock, so callers can go through it while new lines arrive.
    QList<ZimLogLine> lines() const
    {
        QMutexLocker locker(&m_mutex);
        return m_lines;
    }
    // Level 0 takes every line; another value keeps only lines of exactly that level.
    QStringList messages(int level = 0) const
    {
        QStringList result;
        for (const ZimLogLine& line : lines()) {
            if (level == 0 || line.level == level)
                result.append(line.message);
        }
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
    void clear()
    {
        QMutexLocker locker(&m_mutex);
        m_lines.clear();
    }

private:
    mutable QMutex m_mutex;
    QList<ZimLogLine> m_lines;
    int m_token = 0;
};
