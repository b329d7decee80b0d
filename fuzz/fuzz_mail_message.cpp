// Mail messages, from dropped or pasted mail content and opened .eml and .emlx files: any bytes read
// or are refused without a fault, within the reader's caps on parts.
#include "fuzz_support.h"
#include "import/mail_message.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bool emlx : { false, true }) {
        const std::optional<MailMessage> mail = parseMailMessage(bytes, emlx);
        if (mail)
            FUZZ_CHECK(mail->attachments.size() <= kMailMaxParts);
    }
    return 0;
}
