#include "import/ocr_pdf_conversion.h"

#include "foundation/log.h"
#include "import/text_recognition.h"
#include "pdf/document_manager.h"
#include "pdf/page_model.h"
#include "pdf/smart_pdf_document.h"
#include "pdf/smart_pdf_page.h"
#include "zimkit/defaults.h"
#include "zimkit/zim.h"

#include <QBuffer>
#include <QImageReader>

#include <memory>
#include <mutex>

namespace {

// Recognition costs seconds a page; the first pages hold what the analysis reads.
constexpr qint64 recognisedPageLimit = 3;
constexpr qint64 unitsPerPage = 100;
// Qt refuses to decode images above its allocation limit (128 MB unless set), which a 600-dpi A4
// scan already exceeds. The limit is process-wide; it is raised to what the largest image taken
// needs at 8 bytes a pixel (16-bit colour), never lowered.
void allowRecognisedImages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const int needed = int((maximumRecognisedPixels * 8) / (1024 * 1024)) + 1;
        const int current = QImageReader::allocationLimit();
        if (current != 0 && current < needed)
            QImageReader::setAllocationLimit(needed);
    });
}

void setFailure(QString* failure, const QString& text)
{
    if (failure)
        *failure = text;
}

// The image as a viewer shows it (turned by its orientation tag); none when it does not decode or
// is larger than any page scan.
std::optional<QImage> decodedImage(const QByteArray& data, QString* failure)
{
    allowRecognisedImages();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * qint64(size.height()) > maximumRecognisedPixels) {
        log().warn(
            QStringLiteral("Image of %1 × %2 pixels is too large to recognise").arg(size.width()).arg(size.height()));
        setFailure(failure, QStringLiteral("the image is larger than %1 pixels").arg(maximumRecognisedPixels));
        return std::nullopt;
    }
    QImage image = reader.read();
    if (image.isNull()) {
        log().warn(QStringLiteral("Image does not decode: %1").arg(reader.errorString()));
        setFailure(failure, QStringLiteral("the image cannot be read"));
        return std::nullopt;
    }
    return image;
}

} // namespace

std::optional<QByteArray> convertToOCRPDF(const QByteArray& data, const QString& uti, SmartConversionProgress* progress,
    QString* failure, const QStringList& languageHints)
{
    SmartPDFDocumentManager manager;
    SmartConversionProgress ownProgress;
    if (!progress)
        progress = &ownProgress;

    // A type identifier the table does not know conforms to neither.
    if (Zim::conformsTo(uti, QStringLiteral("com.adobe.pdf"))) {
        std::unique_ptr<SmartPDFDocument> document = SmartPDFDocument::fromData(data);
        // Without a page the result would be an empty PDF standing in for the file.
        if (!document || document->pageCount() < 1) {
            setFailure(failure, QStringLiteral("no page of the PDF can be read"));
            return std::nullopt;
        }
        manager.setOriginalBytes(data.size());
        manager.load(std::shared_ptr<SmartPDFDocument>(std::move(document)));
        manager.setDocumentBytes(data.size());
    } else if (Zim::conformsTo(uti, QStringLiteral("public.image"))) {
        const std::optional<QImage> image = decodedImage(data, failure);
        if (!image)
            return std::nullopt;
        manager.insertPage(*image, -1, SmartPDFPageMeta());
    } else {
        setFailure(failure, QStringLiteral("the content is neither an image nor a PDF"));
        return std::nullopt;
    }
    TextRecognitionOptions options = TextRecognitionOptions::fromDefaults();
    options.hintLanguages = languageHints;
    options.cancelled = [progress] { return progress->isCancelled(); };

    const QList<SmartPDFPageMeta> models = manager.pagesMeta();
    progress->setTotalUnitCount(unitsPerPage * models.size());
    qint64 handled = 0;
    for (const SmartPDFPageMeta& model : models) {
        if (progress->isCancelled()) {
            setFailure(failure, QStringLiteral("the conversion was cancelled"));
            return std::nullopt;
        }
        if (manager.indexOfMeta(model.id) == SmartPDFDocumentManager::notFound)
            continue;
        if (handled >= recognisedPageLimit)
            continue;
        const std::optional<SmartPDFPageMeta> current = manager.meta(model.id);
        const std::optional<QImage> image = current ? smartOCRImage(*current) : std::nullopt;
        if (image) {
            // A recognition that cannot start leaves the page with an empty layer, as one that
            // found nothing.
            const std::optional<SmartFoundPage> found = recognizeText(*image, options);
            SmartPDFPageMeta changed = *current;
            changed.foundPage = found.value_or(SmartFoundPage());
            changed.updateTextRotation();
            if (std::shared_ptr<SmartPDFPage> page = manager.buildPage(changed)) {
                const qint64 index = manager.indexOfMeta(changed.id);
                if (index != SmartPDFDocumentManager::notFound)
                    manager.replace(index, *page, changed, true);
            }
        }
        ++handled;
        progress->setCompletedUnitCount(unitsPerPage * handled);
    }

    // A recognition stopped on the last page read must not be stored as a page without text.
    if (progress->isCancelled()) {
        setFailure(failure, QStringLiteral("the conversion was cancelled"));
        return std::nullopt;
    }

    // With the archival setting the recognised PDF is PDF/A; one that cannot be (a font the file
    // does not carry, for one) is stored as plain PDF rather than not at all.
    const bool archival = zrDefaultsBool(QLatin1String(SmartSaveAsPDFADefaultsKey));
    QByteArray bytes = manager.documentData(archival);
    if (archival && bytes.isEmpty())
        bytes = manager.documentData(false);
    log().info(
        QStringLiteral("Recognised %1 of %2 pages, %3 bytes of PDF").arg(handled).arg(models.size()).arg(bytes.size()));
    if (bytes.isEmpty()) {
        setFailure(failure, QStringLiteral("the PDF cannot be written"));
        return std::nullopt;
    }
    return bytes;
}
