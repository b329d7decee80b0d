// A library store in a temporary folder with its main context and that context's library environment
// (a fixed device identifier, no document library), for the document-operation tests.
#pragma once

#include "foundation/log.h"
#include "log_capture.h"
#include "model/context_helpers.h"
#include "model/library_environment.h"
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
        moc = QuorvelManagedObjectModel::shared().createManagedObjectContext(
            QUrl::fromLocalFile(dir.filePath(QStringLiteral("library.sqlite"))));
        ASSERT_TRUE(moc);
        environment->setDeviceId(QStringLiteral("device0000000000000000000a"));
        moc->setEnvironment(environment);
    }

    DocumentSchema* newDocument(ObjectContext* context = nullptr)
    {
        return DocumentSchema::qvCreateRecordWithMoc(context ? context : moc.get());
    }

    QTemporaryDir dir;
    std::shared_ptr<ZRLibraryEnvironment> environment = std::make_shared<ZRLibraryEnvironment>();
    std::unique_ptr<ObjectContext> moc;
};
