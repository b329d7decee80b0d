// SANE's "test" backend as the only backend: a configuration folder whose dll.conf names only
// "test" and whose test.conf makes two devices plus the lines a test adds. No real or network
// scanner is asked. Make it before the scanner session that should see it.
#pragma once

#include "event_wait.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

struct SaneTestBackend {
    explicit SaneTestBackend(const QByteArray& testConf = {})
    {
        write(QStringLiteral("dll.conf"), "test\n");
        write(QStringLiteral("test.conf"), "number_of_devices 2\n" + testConf);
    }

    /// One folder for the whole test run: SANE looks the configuration folder up once per process,
    /// and reads the files in it at every start. Without a trailing ":" SANE reads this folder only.
    static QString folder()
    {
        static QTemporaryDir dir;
        static const bool set = [] {
            EXPECT_TRUE(dir.isValid());
            qputenv("SANE_CONFIG_DIR", QFile::encodeName(dir.path()));
            return true;
        }();
        Q_UNUSED(set)
        return dir.path();
    }
    static void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(QDir(folder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
};

/// The test backend cancels its reader thread asynchronously; cancelled while that thread still
/// allocates its buffer at the start of a page, it leaves the allocator locked and the process hangs.
/// Tests that cancel a started page give the reader time to reach its delay loop first (nothing
/// outside the backend can observe it).
inline void letTheTestBackendsReaderStart()
{
    QElapsedTimer settling;
    settling.start();
    waitUntil([&] { return settling.elapsed() > 1000; });
}
