/*
 * Runs PDF rendering and text reading in a separate worker process and compares the results with
 * the same work done by poppler in this process. Both calls return a variant holding either the
 * result or a stop reason, which tells a failure from a cancel. The process table is checked too,
 * because the worker must be gone once a call has returned. The cancel test also uses that lookup
 * while a call is running, to learn when there is a worker to stop.
 */
#include "hostile_pdfs.h"
#include "pdf/page_text.h"
#include "pdf/pdf_worker.h"
#include "pdf/smart_pdf_page.h"
#include "text_pdf_builder.h"

#include <poppler-qt6.h>

#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

/// The worker processes this process started that are still there (zombies included).
int workerChildren()
{
    int count = 0;
    // Entries that are not processes have no stat file to open, and a process may end after the
    // listing; both are skipped when the open fails.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // A stat line reads "pid (name) state parent ...". The name may itself hold spaces or
        // brackets, so the split starts after the last bracket: field 0 is the state and field 1
        // the parent's pid.
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        // Linux keeps 15 characters of a process name, so the text to match stops there, without a
        // closing bracket.
        if (line.contains("(quorvel-pdf-wor") && fields.size() > 1 && fields[1].toLongLong() == ::getpid())
            ++count;
    }
    return count;
}

} // namespace

TEST(PdfWorker, RendersAndReadsTextAsPopplerDoesInProcess)
{
    ASSERT_FALSE(zrPdfWorkerProgram().isEmpty());
    const QByteArray pdf = buildTextPdf({ { {}, {}, 0, "72 700 Td (Total 12.50 EUR) Tj" },
        { QStringLiteral("0 0 300 200"), {}, 90, "20 20 Td (Second page) Tj" } });
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    ASSERT_TRUE(document);
    // Page indexes count from 0. The second pair adds another page size, a quarter turn and a
    // scale at which a point is not one pixel.
    for (const auto& [page, dpi] : { std::pair { 0, 72.0 }, std::pair { 1, 150.0 } }) {
        std::variant<QImage, ZRPdfWorkerStop> drawn = zrWorkerRenderPage(pdf, page, dpi, {});
        ASSERT_TRUE(std::holds_alternative<QImage>(drawn)) << page;
        const QImage expected = smartRenderedPopplerPage(*document, page, dpi);
        EXPECT_EQ(std::get<QImage>(drawn), expected) << "the same pixels, page " << page;
    }

    // The 1 limits the words to the first page, while the lines are compared for the whole
    // document.
    const std::variant<ZRWorkerText, ZRPdfWorkerStop> read = zrWorkerReadText(pdf, 1, {});
    ASSERT_TRUE(std::holds_alternative<ZRWorkerText>(read));
    const OpenTextPdf open(pdf);
    EXPECT_EQ(std::get<ZRWorkerText>(read).words.toData(false), foundWordsDocument(*open.document, 1).toData(false));
    EXPECT_EQ(std::get<ZRWorkerText>(read).lines.toData(false), foundLinesDocument(*open.document).toData(false));
    // An exited child stays in /proc until its parent waits for it, so zero also means that the
    // workers were reaped.
    EXPECT_EQ(workerChildren(), 0);
}

TEST(PdfWorker, BytesPopplerCannotOpenAndMissingPagesFail)
{
    const QByteArray pdf = buildTextPdf({ { {}, {}, 0, "72 700 Td (One page) Tj" } });
    const struct {
        const char* what;
        QByteArray bytes;
        int page;
    } cases[] = {
        { "no PDF", "these bytes were never a PDF", 0 },
        { "nothing", {}, 0 },
        { "a page past the end", pdf, 1 },
    };
    for (const auto& c : cases) {
        const auto drawn = zrWorkerRenderPage(c.bytes, c.page, 72, {});
        ASSERT_TRUE(std::holds_alternative<ZRPdfWorkerStop>(drawn)) << c.what;
        EXPECT_EQ(std::get<ZRPdfWorkerStop>(drawn), ZRPdfWorkerStop::failed) << c.what;
    }
    const auto read = zrWorkerReadText("these bytes were never a PDF", 3, {});
    ASSERT_TRUE(std::holds_alternative<ZRPdfWorkerStop>(read));
    EXPECT_EQ(std::get<ZRPdfWorkerStop>(read), ZRPdfWorkerStop::failed);
}

TEST(PdfWorker, ACancelKillsTheWorkerInsideOneLongRenderOrTextRead)
{
    // Expanding 255 MiB of content keeps poppler in one call for seconds, drawing and reading alike.
    const QByteArray pdf = hostilePdf({ { 0, 0, false, 255 } });
    for (const bool render : { true, false }) {
        QElapsedTimer asked;
        asked.start();
        // The cancel comes once the worker is well inside poppler; the time counted is from then,
        // as the worker's start on a loaded machine is no part of what the cancel must cut short.
        QElapsedTimer sinceCancel;
        const ZRPdfWorkerCancel cancelled = [&asked, &sinceCancel] {
            // This holds the cancel back until 500 ms have passed and a worker is seen. Once
            // sinceCancel runs, the worker count no longer matters, so the answer stays true after
            // the worker has died.
            if (asked.elapsed() <= 500 || (!sinceCancel.isValid() && workerChildren() == 0))
                return false;
            if (!sinceCancel.isValid())
                sinceCancel.start();
            return true;
        };
        bool stopped = false;
        if (render) {
            const auto drawn = zrWorkerRenderPage(pdf, 0, 300, cancelled);
            stopped = std::holds_alternative<ZRPdfWorkerStop>(drawn)
                && std::get<ZRPdfWorkerStop>(drawn) == ZRPdfWorkerStop::cancelled;
        } else {
            const auto read = zrWorkerReadText(pdf, 3, cancelled);
            stopped = std::holds_alternative<ZRPdfWorkerStop>(read)
                && std::get<ZRPdfWorkerStop>(read) == ZRPdfWorkerStop::cancelled;
        }
        EXPECT_TRUE(stopped) << (render ? "render" : "text");
        // If the call ended before any cancel, this timer never started and its elapsed time would
        // mean nothing.
        ASSERT_TRUE(sinceCancel.isValid()) << (render ? "render" : "text");
        EXPECT_LT(sinceCancel.elapsed(), 2000) << "far less than the uninterrupted call";
        EXPECT_EQ(workerChildren(), 0) << "the worker is gone";
    }
}
