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
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <vector>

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

// Runs `read(i)` for every i below `count`, each on a thread of the recognition pool, and returns
// when all have run. The pool's threads keep their engines between pages (and let them go when
// idle), so the callers' threads hold none.
void recognizeInParallel(size_t count, const std::function<void(size_t)>& read)
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool; // lives as long as the process: threads may still end at exit
        made->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return made;
    }();
    std::latch done { std::ptrdiff_t(count) };
    for (size_t i = 0; i < count; ++i)
        pool->start([&read, &done, i] {
            read(i);
            done.count_down();
        });
    done.wait();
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
    QString* failure, const QStringList& languageHints, bool inWorker)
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
        // Which pages have text is read in the PDF worker, which the import's cancel kills.
        const ZRPdfWorkerCancel cancelled = [progress] { return progress->isCancelled(); };
        manager.load(std::shared_ptr<SmartPDFDocument>(std::move(document)), inWorker ? &cancelled : nullptr);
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
    // Pages are drawn in the PDF worker: a cancel ends a render of any length at once. A cheap
    // page is drawn here, between the cancel checks of the page loop.
    const ZRPdfWorkerCancel renderCancelled = options.cancelled;

    const QList<SmartPDFPageMeta> models = manager.pagesMeta();
    progress->setTotalUnitCount(unitsPerPage * models.size());
    // The pages to recognise, in order, each with the image it is read from (none: a page that
    // gives no image keeps its empty layer).
    struct Recognised {
        SmartPDFPageMeta meta;
        std::optional<QImage> image;
        std::optional<SmartFoundPage> found;
    };
    std::vector<Recognised> pages;
    qsizetype next = 0;
    for (; next < models.size() && qint64(pages.size()) < recognisedPageLimit; ++next) {
        if (progress->isCancelled()) {
            setFailure(failure, QStringLiteral("the conversion was cancelled"));
            return std::nullopt;
        }
        if (const std::optional<SmartPDFPageMeta> current = manager.meta(models[next].id))
            pages.push_back({ *current, smartOCRImage(*current, inWorker ? &renderCancelled : nullptr), std::nullopt });
    }
    // Each page is read on a thread of its own, one engine thread a page, all at once.
    recognizeInParallel(pages.size(), [&](size_t i) {
        if (pages[i].image)
            pages[i].found = recognizeText(*pages[i].image, options);
    });
    qint64 handled = 0;
    for (Recognised& recognised : pages) {
        if (progress->isCancelled()) {
            setFailure(failure, QStringLiteral("the conversion was cancelled"));
            return std::nullopt;
        }
        if (recognised.image) {
            // A recognition that cannot start leaves the page with an empty layer, as one that
            // found nothing.
            SmartPDFPageMeta changed = recognised.meta;
            changed.foundPage = recognised.found.value_or(SmartFoundPage());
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
    if (next < models.size() && progress->isCancelled()) {
        setFailure(failure, QStringLiteral("the conversion was cancelled"));
        return std::nullopt;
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
