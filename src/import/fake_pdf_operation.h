// The PDFs of a new demo library: its "fake.json" lists one invoice description per demo document, and
// the first opening on the machine that generated it renders each through the e-invoice script and
// stores it as the document's PDF.
//
// Threads: `createFakePDFFiles` on the main thread while the library loads; the operations run on the
// library's import queue, one at a time, each in a private context that saves into the library's.
#pragma once

#include "foundation/operation.h"

#include <QPointer>
#include <QVariantMap>

class ZRQuorvelLibrary;

/// Renders one invoice description and attaches it to the document its "id" names.
class FakePdfOperation : public QVOperation {
public:
    FakePdfOperation(ZRQuorvelLibrary* library, QVariantMap pdfInfo);
    void main() override;

private:
    QPointer<ZRQuorvelLibrary> m_library;
    QVariantMap m_pdfInfo;
};

/// Queues one operation per "pdf" entry of the package's "fake.json" and deletes the file. Does nothing
/// (the file stays) when the file is missing, unreadable or has no "pdf" list of objects, or when the
/// library's workspace is not a demo this machine generated.
void createFakePDFFiles(ZRQuorvelLibrary& library);
