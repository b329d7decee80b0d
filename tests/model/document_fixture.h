// A library store in a temporary folder with its main context, and a capture of the log lines
// written meanwhile, for the document-operation tests.
#pragma once

#include "foundation/zim_log.h"
#include "model/context_helpers.h"
#include "model/schema.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

class DocumentLogCapture {
public:
    DocumentLogCapture()
    {
        m_token = ZimLog::sharedObject().addLogHandler([this](const ZimLogLine& line) {
            QMutexLocker locker(&m_mutex);
            m_lines.append(line.message);
        });
    }
    ~DocumentLogCapture() { ZimLog::sharedObject().removeLogHandler(m_token); }
    DocumentLogCapture(const DocumentLogCapture&) = delete;
    DocumentLogCapture& operator=(const DocumentLogCapture&) = delete;

    QStringList starting(const QString& prefix) const
    {
        QMutexLocker locker(&m_mutex);
        QStringList out;
        for (const QString& line : m_lines)
            if (line.startsWith(prefix))
                out.append(line);
        return out;
    }
    void clear()
    {
        QMutexLocker locker(&m_mutex);
        m_lines.clear();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
    int m_token = 0;
};

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setDeviceIdProvider([] { return QStringLiteral("device0000000000000000000a"); });
        moc = QuorvelManagedObjectModel::shared().createManagedObjectContext(
            QUrl::fromLocalFile(dir.filePath(QStringLiteral("library.sqlite"))));
        ASSERT_TRUE(moc);
    }
    void TearDown() override { setDeviceIdProvider(nullptr); }

    DocumentSchema* newDocument(ObjectContext* context = nullptr)
    {
        return DocumentSchema::qvCreateRecordWithMoc(context ? context : moc.get());
    }

    QTemporaryDir dir;
    std::unique_ptr<ObjectContext> moc;
};
