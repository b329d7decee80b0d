// A library store in a temporary folder with its main context, and a capture of the log lines
// written meanwhile, for the document-operation tests.
#pragma once

#include "foundation/zim_log.h"
#include "log_capture.h"
#include "model/context_helpers.h"
#include "model/schema.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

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
