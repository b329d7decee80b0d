// The invoice record reader (records kept in a demo library's "fake.json"): any JSON text reads or is
// refused without a fault, and a record that reads is written again and reads back the same.
#include "foundation/json_value.h"
#include "fuzz_support.h"
#include "import/invoice_record.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<JsonValue> json
        = JsonValue::parse(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!json)
        return 0;
    const std::optional<InvoiceRecord> record = InvoiceRecord::fromJson(*json);
    if (!record)
        return 0;
    const JsonValue written = record->toJson();
    const std::optional<InvoiceRecord> again = InvoiceRecord::fromJson(written);
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->toJson() == written);
    return 0;
}
