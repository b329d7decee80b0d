// Reading a PDF document: any bytes give no document or one whose pages, boxes and attributes can
// be read and which writes again, with a text layer drawn on its first pages, without a fault.
#include "fuzz_support.h"
#include "pdf/found_records.h"
#include "pdf/smart_pdf_document.h"
#include "pdf/smart_pdf_page.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::unique_ptr<SmartPDFDocument> document
        = SmartPDFDocument::fromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!document)
        return 0;
    (void)document->title();
    (void)document->author();
    document->setProducer(QStringLiteral("fuzz"));
    FUZZ_CHECK(document->producer() == QStringLiteral("fuzz"));

    SmartFoundPage layer;
    layer.size.emplace();
    layer.size->w = 100;
    layer.size->h = 100;
    SmartFoundItem item;
    item.text = QStringLiteral("Σ text");
    item.box.emplace();
    item.box->x = 10;
    item.box->y = 10;
    item.box->w = 50;
    item.box->h = 10;
    layer.items = std::vector<SmartFoundItem> { item };
    const qint64 pages = std::min<qint64>(document->pageCount(), 8);
    for (qint64 i = 0; i < pages; ++i) {
        SmartPDFPage* page = document->smartPage(i);
        FUZZ_CHECK(page && page->index() == i);
        (void)page->mediaBox();
        FUZZ_CHECK(page->rotation() % 90 == 0);
        page->setFoundPage(layer);
        page->setTextRotation(90);
    }
    const QByteArray written = document->dataRepresentation();
    if (!written.isEmpty())
        FUZZ_CHECK(SmartPDFDocument::fromData(written) != nullptr);
    return 0;
}
