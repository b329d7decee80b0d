// The worker's side of zrPdfWorkerMain: one request per process, the PDF on standard input, the
// answer on standard output, nothing else written (the application discards standard error).
#include "pdf/page_text.h"
#include "pdf/pdf_worker.h"
#include "pdf/pdf_worker_format.h"
#include "pdf/smart_pdf_page.h"

#include <poppler-document.h>
#include <poppler-qt6.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// zrPdfWorkerMain returns one of these. `unreadable` covers a PDF that does not load, a locked one
// and a page that gives no image.
enum Status { answered = 0, badRequest = 2, unreadable = 3, cannotWrite = 4 };

// A pipe hands over its data in pieces, so a short read is no end of input: the loop goes on until
// read returns 0, and a call broken by a signal (EINTR) is tried again.
QByteArray readStandardInput()
{
    QByteArray bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count > 0)
            bytes.append(buffer, count);
        else if (count == 0 || errno != EINTR)
            return bytes;
    }
}

// One write may take only part of the bytes. Of 100000 bytes with 65536 taken, the next round
// starts at offset 65536 and offers the other 34464. No bytes at all count as written.
bool writeStandardOutput(const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(STDOUT_FILENO, bytes.constData() + written, size_t(bytes.size() - written));
        if (count > 0)
            written += count;
        else if (count < 0 && errno != EINTR)
            return false;
    }
    return true;
}

int render(const QByteArray& pdf, int pageIndex, double dpi)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document || document->isLocked())
        return unreadable;
    const QImage image = smartRenderedPopplerPage(*document, pageIndex, dpi);
    if (image.isNull())
        return unreadable;
    return writeStandardOutput(pdfWorkerImageData(image)) ? answered : cannotWrite;
}

// The raw data is not copied by poppler, so `pdf` has to outlive `document`; the caller's array
// does.
int text(const QByteArray& pdf, int maxPages)
{
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(pdf.constData(), int(pdf.size())));
    if (!document || document->is_locked())
        return unreadable;
    const std::optional<QByteArray> answer
        = pdfWorkerTextData({ foundWordsDocument(*document, maxPages), foundLinesDocument(*document) });
    // Without both records nothing is written, so the reader never gets half an answer.
    if (!answer)
        return cannotWrite;
    return writeStandardOutput(*answer) ? answered : cannotWrite;
}

} // namespace

// The first argument is the verb, not a program name. The arguments are checked before standard
// input is read, so a bad request returns at once.
int zrPdfWorkerMain(const QStringList& arguments)
{
    bool numberOk = false;
    if (arguments.size() == 3 && arguments[0] == QLatin1String("render")) {
        const int pageIndex = arguments[1].toInt(&numberOk);
        bool dpiOk = false;
        const double dpi = arguments[2].toDouble(&dpiOk);
        if (!numberOk || !dpiOk || pageIndex < 0 || !(dpi > 0))
            return badRequest;
        return render(readStandardInput(), pageIndex, dpi);
    }
    if (arguments.size() == 2 && arguments[0] == QLatin1String("text")) {
        const int maxPages = arguments[1].toInt(&numberOk);
        if (!numberOk)
            return badRequest;
        return text(readStandardInput(), maxPages);
    }
    std::fputs("quorvel-pdf-worker: render <page> <dpi> | text <pages>, the PDF on standard input\n", stderr);
    return badRequest;
}
