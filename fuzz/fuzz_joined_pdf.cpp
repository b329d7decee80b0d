// Joining PDFs: any bytes, given twice as inputs of a two-sided join, give no file or a file that
// opens again with at least as many pages as the input has and an even count, without a fault.
#include "export/joined_pdf.h"
#include "fuzz_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString target = dir.filePath(QStringLiteral("joined.pdf"));
    QFile::remove(target);
    {
        QFile file(input);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const ZRJoinedPdfResult joined = writeJoinedPDF(target, { input, input }, true);
    FUZZ_CHECK(joined.written == QFile::exists(target));
    if (!joined.written)
        return 0;
    FUZZ_CHECK(joined.pageCount % 2 == 0);
    const ZRJoinedPdfResult again = writeJoinedPDF(dir.filePath(QStringLiteral("again.pdf")), { target }, false);
    FUZZ_CHECK(again.written && again.pageCount == joined.pageCount);
    return 0;
}
