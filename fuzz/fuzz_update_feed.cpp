// The update feed's answer: any bytes read or are refused without a fault, and an answer that reads
// only ever names a web page.
#include "fuzz_support.h"
#include "zimkit/update_feed.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<ZimUpdateFeedAnswer> answer = zimParseUpdateFeedAnswer(bytes);
    if (!answer)
        return 0;
    const QString scheme = answer->url.scheme();
    FUZZ_CHECK(scheme == QLatin1String("https") || scheme == QLatin1String("http"));
    FUZZ_CHECK(!answer->url.host().isEmpty());
    ZimUpdateFeedFacts facts;
    (void)zimIsNewerUpdate(*answer, facts);
    return 0;
}
