// A document as the record templates render: export file names, stamps and bank texts read its
// values through this adapter and nothing else. Use on the thread of the document's context.
#pragma once

#include "settings/template_record.h"

class DocumentSchema;

/// The values of one document for template tokens. A document has no reference counter and no
/// "today": tokens reading those make the rendering fail, as the renderer expects of a document.
class ZRDocumentTemplateRecord : public ZRTemplateRecord {
public:
    /// The document must outlive the adapter.
    explicit ZRDocumentTemplateRecord(const DocumentSchema& document)
        : m_document(document)
    {
    }
    std::optional<ZRRecordValue> valueForKey(ZRRecordKey key) const override;

private:
    const DocumentSchema& m_document;
};
