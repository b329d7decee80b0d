// Drawing a page and reading a PDF's text for an import, in a child process that can be killed.
// Poppler cannot be interrupted inside one page: an image of a hundred megapixels or a content
// stream of hundreds of megabytes holds its thread for seconds, and with it Cancel, Quit and
// SIGTERM. The child ("quorvel-pdf-worker", built and installed beside the application) gets the
// PDF on its standard input and answers on its standard output; it runs under an address-space
// and a CPU-time limit, so a PDF built to exhaust memory ends the child, never the application,
// and it dies with the process that started it.
//
// Threads: any thread, one call per thread at a time; a call blocks its thread until the child
// answers or `cancelled` says yes (polled every 50 ms), then kills the child.
#pragma once

#include "pdf/found_records.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

/// Asked while a child works; true ends the call at once with `ZRPdfWorkerStop::cancelled`.
using ZRPdfWorkerCancel = std::function<bool()>;

/// Why a call gave no answer.
enum class ZRPdfWorkerStop {
    cancelled, ///< the caller cancelled; the child was killed
    failed, ///< the child could not start, ended by its limits, or answered with something unusable
};

/// Address space (1 GiB) and CPU seconds a child may use.
inline constexpr qint64 pdfWorkerAddressSpace = qint64(1) << 30;
inline constexpr int pdfWorkerCpuSeconds = 120;

/// The worker program: $QUORVEL_PDF_WORKER when it names an executable file (a build tree's tests
/// run the one they built), else "quorvel-pdf-worker" beside the running executable, else in
/// ../libexec/quorvel/ from it; empty when there is none.
QString zrPdfWorkerProgram();
/// Whether zrPdfWorkerProgram() finds one. Without it (a program of the build tree other than
/// the application and its tests) the callers draw and read in their own process, as before
/// there was a worker; that is logged once as an error.
bool zrPdfWorkerAvailable();

/// How many worker processes this process has started so far.
qint64 zrPdfWorkerStarts();

/// Page `pageIndex` of `pdf` rendered as poppler does at `dpi` (antialiased, lowered to stay
/// within pageRenderMaximumPixels), in the child.
std::variant<QImage, ZRPdfWorkerStop> zrWorkerRenderPage(
    const QByteArray& pdf, int pageIndex, double dpi, const ZRPdfWorkerCancel& cancelled);

/// What the feature analysis reads of a PDF: the words of its first `maxPages` pages and the lines
/// of all (`foundWordsDocument` and `foundLinesDocument`).
struct ZRWorkerText {
    SmartFoundDocument words;
    SmartFoundDocument lines;
};

/// The text of `pdf`, read in the child; `failed` also when poppler cannot open it (damaged or
/// encrypted).
std::variant<ZRWorkerText, ZRPdfWorkerStop> zrWorkerReadText(
    const QByteArray& pdf, int maxPages, const ZRPdfWorkerCancel& cancelled);

/// The child's side: runs the request `arguments` (the worker's command line without the
/// program) with the PDF read from standard input; the exit status.
int zrPdfWorkerMain(const QStringList& arguments);
