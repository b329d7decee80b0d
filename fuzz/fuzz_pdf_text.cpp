// Page text over any bytes: poppler opens them or refuses, the first pages' words and every page's lines
// come out as records with a size and, for every item, a text and a full box, and whatever is found
// writes and reads back the same. Built from the page text and record sources alone (no qpdf).
#include "fuzz_support.h"
#include "pdf/found_records.h"
#include "pdf/page_text.h"

#include <poppler-document.h>

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace {

void checkDocument(const SmartFoundDocument& document, size_t maxPages)
{
    FUZZ_CHECK(document.source == QStringLiteral("pdf") && document.author && document.creator);
    FUZZ_CHECK(document.pages && document.pages->size() <= maxPages);
    for (const SmartFoundPage& page : *document.pages) {
        FUZZ_CHECK(page.size && page.size->h && page.size->w && !page.fonts && !page.dpi);
        for (const SmartFoundItem& item : page.items.value_or(std::vector<SmartFoundItem>())) {
            FUZZ_CHECK(item.text && !item.text->isEmpty());
            FUZZ_CHECK(item.box && item.box->rect() && !item.font && !item.bl && !item.cf);
        }
    }
    // A box poppler gave as not finite cannot be written; anything else reads back as written.
    if (const auto plain = document.toData(false)) {
        const auto back = SmartFoundDocument::fromJsonData(*plain);
        FUZZ_CHECK(back && back->toData(false) == plain);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzSilenceLog();
    routePopplerDiagnostics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(std::numeric_limits<int>::max()))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto words = foundWordsDocument(bytes, 3))
        checkDocument(*words, 3);
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes.constData(), int(bytes.size())));
    if (document && !document->is_locked() && document->pages() <= 20)
        checkDocument(foundLinesDocument(*document), size_t(document->pages()));
    return 0;
}
