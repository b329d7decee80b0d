// SANE's "test" backend as the only backend: a configuration folder whose dll.conf names only
// "test" and whose test.conf makes two devices plus the lines a test adds. No real or network
// scanner is asked. Make it before the scanner session that should see it.
#pragma once

#include <QByteArray>
#include <QDir>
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
