// The e-invoice reader on arbitrary bytes: parsing never crashes, and an invoice it reads turns into the
// analysis facts and the sheet text without failing.
#include "fuzz_support.h"
#include "import/einvoice_info.h"
#include "import/einvoice_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = [] {
        fuzzSilenceLog();
        return true;
    }();
    (void)silenced;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<EInvoice> invoice = readEInvoiceXml(bytes, &error);
    FUZZ_CHECK(invoice.has_value() || !error.isEmpty());
    if (invoice) {
        const QVariantMap info = einvoiceInfo(*invoice, QStringLiteral("en"));
        FUZZ_CHECK(info.value(QStringLiteral("ocr")) == QVariant(false));
    }
    return 0;
}
