/*
 * Runs the PDF worker program once per request and turns its output into an image or a text
 * record. Both requests go through one runner, which finds the program, starts it under resource
 * limits, feeds it the PDF and polls for cancellation while collecting the answer. A stop reason
 * from the runner is passed on unchanged; output that cannot be decoded becomes a failure of its
 * own. Apart from the count of started workers and a flag for a one-time log message, calls share
 * no state here.
 */
#include "pdf/pdf_worker.h"

#include "foundation/log.h"
#include "pdf/pdf_worker_format.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <csignal>
#include <mutex>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

const QString kProgramName = QStringLiteral("quorvel-pdf-worker");

// Atomic because calls may come from several threads at once.
std::atomic<qint64> startedWorkers { 0 };

bool isProgram(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

// Runs one request; the child's standard output, or why there is none.
std::variant<QByteArray, ZRPdfWorkerStop> runWorker(
    const QStringList& arguments, const QByteArray& pdf, const ZRPdfWorkerCancel& cancelled)
{
    const QString program = zrPdfWorkerProgram();
    if (program.isEmpty()) {
        log().error(QStringLiteral("#pdf The PDF worker %1 is not installed").arg(kProgramName));
        return ZRPdfWorkerStop::failed;
    }
    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments);
    // poppler's complaints quote PDF bytes; they are not kept.
    child.setStandardErrorFile(QProcess::nullDevice());
    child.setChildProcessModifier([] {
        // Between fork and exec: async-signal-safe calls only. The child dies with the thread that
        // waits for it, also when the whole application is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Soft and hard limit are equal, so allocations beyond the limit fail in the child. The
        // limits are set after the fork and do not touch the application.
        const rlimit space { rlim_t(pdfWorkerAddressSpace), rlim_t(pdfWorkerAddressSpace) };
        ::setrlimit(RLIMIT_AS, &space);
        // At 120 CPU seconds the kernel sends SIGXCPU, and at the hard limit of 125 it sends
        // SIGKILL, which cannot be ignored. Time spent waiting does not count.
        const rlimit cpu { rlim_t(pdfWorkerCpuSeconds), rlim_t(pdfWorkerCpuSeconds + 5) };
        ::setrlimit(RLIMIT_CPU, &cpu);
    });
    child.start(QIODevice::ReadWrite);
    if (!child.waitForStarted(10000)) {
        log().error(QStringLiteral("#pdf The PDF worker cannot be started: ") + child.errorString());
        return ZRPdfWorkerStop::failed;
    }
    ++startedWorkers;
    // This only queues the bytes; they flow out during the waits below. Closing the channel takes
    // effect once all are written and gives the child its end of input.
    child.write(pdf);
    child.closeWriteChannel();
    QByteArray output;
    for (;;) {
        // An empty function means the call cannot be cancelled, and calling it would throw, so it
        // is tested first. Asking before the wait lets a request that is already cancelled end
        // without a delay.
        if (cancelled && cancelled()) {
            child.kill();
            // Gives the killed child up to 5 seconds to be reaped before `child` is destroyed.
            child.waitForFinished(5000);
            return ZRPdfWorkerStop::cancelled;
        }
        // Waiting also writes the PDF and reads the answer as they flow.
        const bool finished = child.waitForFinished(50);
        output += child.readAllStandardOutput();
        // waitForFinished also answers false when the process has already ended, not just on a
        // timeout; without the state test the loop could go on forever.
        if (finished || child.state() == QProcess::NotRunning)
            break;
    }
    output += child.readAllStandardOutput();
    // A child killed by a signal, for example at its CPU limit, has no normal exit. Output
    // collected up to then may be incomplete and is dropped.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        log().warn(QStringLiteral("#pdf The PDF worker gave no answer for %1 bytes (%2 %3)")
                       .arg(pdf.size())
                       .arg(child.exitStatus() == QProcess::NormalExit ? QStringLiteral("status")
                                                                       : QStringLiteral("ended by a signal,"))
                       .arg(child.exitCode()));
        return ZRPdfWorkerStop::failed;
    }
    return output;
}

} // namespace

qint64 zrPdfWorkerStarts() { return startedWorkers.load(); }

QString zrPdfWorkerProgram()
{
    // The variable is only a preference: when it is unset or does not name an executable file, the
    // search goes on below.
    const QString named = qEnvironmentVariable("QUORVEL_PDF_WORKER");
    if (isProgram(named))
        return QFileInfo(named).absoluteFilePath();
    const QDir folder(QCoreApplication::applicationDirPath());
    for (const QString& candidate :
        { folder.filePath(kProgramName), folder.filePath(QStringLiteral("../libexec/quorvel/") + kProgramName) }) {
        // cleanPath resolves the dots in the text of the path: /usr/bin/../libexec/quorvel becomes
        // /usr/libexec/quorvel.
        if (isProgram(candidate))
            return QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
    }
    return {};
}

bool zrPdfWorkerAvailable()
{
    const bool found = !zrPdfWorkerProgram().isEmpty();
    static std::once_flag told;
    // Only the message is limited to once. The search runs on every call, so a worker installed
    // later is found.
    if (!found) {
        std::call_once(told, [] {
            log().error(QStringLiteral("#pdf The PDF worker %1 is not installed: imports draw pages and read "
                                       "text in the application, and Cancel waits for each page")
                            .arg(kProgramName));
        });
    }
    return found;
}

std::variant<QImage, ZRPdfWorkerStop> zrWorkerRenderPage(
    const QByteArray& pdf, int pageIndex, double dpi, const ZRPdfWorkerCancel& cancelled)
{
    // Seventeen significant digits are enough for a double to survive the trip through text
    // exactly, so the child can recover the same dpi.
    std::variant<QByteArray, ZRPdfWorkerStop> answer = runWorker(
        { QStringLiteral("render"), QString::number(pageIndex), QString::number(dpi, 'g', 17) }, pdf, cancelled);
    if (const auto* stop = std::get_if<ZRPdfWorkerStop>(&answer))
        return *stop;
    // Exit status 0 does not prove that the output decodes, so that is checked separately.
    std::optional<QImage> image = pdfWorkerImageFromData(std::get<QByteArray>(answer));
    if (!image) {
        log().warn(QStringLiteral("#pdf The PDF worker's page is not an image"));
        return ZRPdfWorkerStop::failed;
    }
    return std::move(*image);
}

std::variant<ZRWorkerText, ZRPdfWorkerStop> zrWorkerReadText(
    const QByteArray& pdf, int maxPages, const ZRPdfWorkerCancel& cancelled)
{
    std::variant<QByteArray, ZRPdfWorkerStop> answer
        = runWorker({ QStringLiteral("text"), QString::number(maxPages) }, pdf, cancelled);
    if (const auto* stop = std::get_if<ZRPdfWorkerStop>(&answer))
        return *stop;
    // As with a page, undecodable output is reported as `failed`, so callers have just two stop
    // reasons to handle.
    std::optional<ZRWorkerText> text = pdfWorkerTextFromData(std::get<QByteArray>(answer));
    if (!text) {
        log().warn(QStringLiteral("#pdf The PDF worker's text is not a text record"));
        return ZRPdfWorkerStop::failed;
    }
    return std::move(*text);
}
