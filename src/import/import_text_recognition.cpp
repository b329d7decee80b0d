#include "import/import_text_recognition.h"

#include "import/import_operation.h"
#include "import/ocr_pdf_conversion.h"
#include "model/schema.h"

std::optional<QString> convertImageToPDF(ZRImportOperation& operation)
{
    if (!operation.data)
        return QStringLiteral("Data missing");
    if (!operation.uti)
        return QStringLiteral("UTI missing");
    std::optional<QByteArray> pdf = convertToOCRPDF(*operation.data, *operation.uti);
    // Without a PDF there is nothing recognised to mark: the item fails with this text instead of
    // going on without content.
    if (!pdf)
        return QStringLiteral("Text recognition conversion did fail");
    operation.data = std::move(*pdf);
    operation.textRecognized = true;
    if (operation.doc)
        operation.doc->setOcr(true);
    return std::nullopt;
}
