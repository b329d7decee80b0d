// A document store whose environment has a EUR library open in a temporary package, for the tests
// of the document's JSON form and of the payloads made from it.
#pragma once

#include "model/document_fixture.h"
#include "model/test_library.h"

#include <memory>

class EuroLibraryDocumentTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        environment->setDefaultCurrencyCode(QStringLiteral("EUR"));
        open = std::make_unique<DocumentLibraryScope>(*environment, dir.filePath(QStringLiteral("One.quorvel")));
    }
    void TearDown() override
    {
        open.reset();
        DocumentTest::TearDown();
    }

    std::unique_ptr<DocumentLibraryScope> open;
};
