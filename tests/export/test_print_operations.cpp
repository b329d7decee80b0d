/*
 * Runs saves and prints of a document through its operation queue and checks the results, the
 * files and the busy window. A request starts the layout if needed, waits for it, assembles the
 * PDF and reports through a completion. PrintedDocument replaces the window and the print dialog
 * with recorders, so the tests need no screen or printer. Layout and completions need the event
 * loop, hence the waits between a request and its checks. The other helpers cancel the queue in
 * the middle of an assembly, collect results and count the pages of a PDF.
 */
#include "print_kit_fixture.h"

#include "event_wait.h"
#include "export/print_operations.h"
#include "file_fixture.h"
#include "foundation/operation_queue.h"
#include "pdf/document_manager.h"
#include "pdf_info.h"
#include "pdf_tools.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

/// The busy window as the kit drives it, without a screen: what was shown, hidden and reported.
struct WindowLog {
    int made = 0;
    int presented = 0;
    int orderedOut = 0;
    QList<int> progress;
};

class LoggedBusyWindow : public WTPrintBusyWindow {
public:
    explicit LoggedBusyWindow(WindowLog& log)
        : m_log(log)
    {
        // Counts constructed windows apart from shown ones, so a test can tell a reused window
        // from a new one.
        ++m_log.made;
    }
    void present() override { ++m_log.presented; }
    void orderOut() override { ++m_log.orderedOut; }
    // Each call adds one entry, so the length of the list is the number of progress steps.
    void setProgress(int value, int maximum) override
    {
        Q_UNUSED(maximum)
        m_log.progress << value;
    }

private:
    WindowLog& m_log;
};

/// A document of `rows` text rows, one section, about 40 rows to a page.
struct PrintedDocument {
    // Declared before the document and therefore destroyed after it: a window the document still
    // holds refers to this log.
    WindowLog windowLog;
    WTPrintDocument document;
    QList<WTPrintJob> jobs;

    explicit PrintedDocument(int rows)
    {
        // Both handlers capture this object's address, so a PrintedDocument must stay where it was
        // built and must not be copied or moved.
        document.busyWindowFactory = [this] { return std::make_unique<LoggedBusyWindow>(windowLog); };
        document.printHandler = [this](const WTPrintJob& job) { jobs << job; };
        auto section = std::make_shared<WTPrintDocumentSection>();
        section->pageSize = QSizeF(595, 842);
        auto column = WTPrintColumn::columnWithIdentifier("n");
        column->font = pinnedTestFont(10);
        section->setColumns({ column });
        // Counting from 1 makes "Row 1" the first text and "Row <rows>" the last, which the save
        // test uses to show that neither end is missing.
        for (int i = 1; i <= rows; ++i)
            section->values << QVariantMap { { "n", QStringLiteral("Row %1").arg(i) } };
        document.setSections({ section });
    }
};

/// A view that runs an action when it is painted: on the operation's worker thread during assembly.
class ActionWhenPainted : public WTPrintView {
public:
    explicit ActionWhenPainted(std::function<void()> action)
        : m_action(std::move(action))
    {
    }

protected:
    void drawRect(QPainter&) const override { m_action(); }

private:
    std::function<void()> m_action;
};

/// A section whose second page cancels every operation of the document's queue when painted.
class CancelOnSecondPage : public WTPrintDocumentSection {
public:
    void didAddPageView(WTPrintDocument* document, WTPrintPageView& page) override
    {
        // Page indexes start at 0. This hook runs during layout and only plants the view; the
        // cancel itself happens when the page is painted, so the layout finishes and the assembly
        // is already past its first page.
        if (page.index == 1)
            page.addSubview(
                std::make_unique<ActionWhenPainted>([document] { document->operationQueue().cancelAllOperations(); }));
    }
};

/// Collects the results of operations.
struct Results {
    QList<WTPrintResult> list;
    // The returned function refers to this object, which must therefore outlive the operations
    // that hold it. Results are appended in the order in which they arrive.
    WTPrintCompletion completion()
    {
        return [this](const WTPrintResult& result) { list << result; };
    }
};

int pageCountOf(const QByteArray& pdf)
{
    // Reads the "Pages:" line that pdfinfo prints; 6 is the length of that label. A missing line
    // gives -1, which no real page count can match.
    const QString info = QString::fromUtf8(runOnPdf("pdfinfo", {}, pdf).output);
    for (const QString& line : info.split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

} // namespace

TEST(PrintOperations, ASaveAskedWhileRenderingWaitsAndWritesEveryPage)
{
    QTemporaryDir dir;
    PrintedDocument printed(400);
    Results results;
    const QString path = dir.filePath("report.pdf");
    // Nothing has asked for the view yet, so the save has to start the layout itself.
    printed.document.writeToURL(path, results.completion());
    EXPECT_FALSE(printed.document.completed()) << "the save was asked before the render ended";
    EXPECT_EQ(printed.windowLog.presented, 1);
    ASSERT_TRUE(waitUntil([&] { return !results.list.isEmpty(); }, 60000));
    EXPECT_EQ(results.list.first().outcome, WTPrintOutcome::Done);
    const QByteArray pdf = contentOf(path);
    const int pages = int(printed.document.documentView()->pages().size());
    EXPECT_GT(pages, 5);
    // The PDF's own count is compared with the number of laid-out pages, so a page lost during
    // assembly would show.
    EXPECT_EQ(pageCountOf(pdf), pages);
    const QString text = pdftotextOf(pdf);
    // The line break keeps "Row 10" or "Row 100" from matching.
    EXPECT_TRUE(text.contains("Row 1\n")) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains("Row 400")) << "text stays text in the PDF";
    EXPECT_EQ(qpdfCheck(pdf).exitCode, 0);
    EXPECT_EQ(pdfInfoText(pdf, "/Producer"), smartPDFProducer());
    // The result arrives before the window is dropped, so its end needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return printed.document.busyWindow() == nullptr; }));
}

TEST(PrintOperations, ASaveThenAPrintAssembleThePagesOnce)
{
    QTemporaryDir dir;
    PrintedDocument printed(120);
    Results results;
    // Both requests are made before the event loop runs, so the print is already queued while the
    // save waits for the layout.
    printed.document.writeToURL(dir.filePath("a.pdf"), results.completion());
    printed.document.printDocument(results.completion());
    ASSERT_TRUE(waitUntil([&] { return results.list.size() == 2; }, 60000));
    const int pages = int(printed.document.documentView()->pages().size());
    // Assembling the pages a second time for the print would double the number of steps.
    EXPECT_EQ(printed.windowLog.progress.size(), pages) << "one progress step per page, for one assembly";
    ASSERT_EQ(printed.jobs.size(), 1);
    // Equal bytes show that the print was handed the same PDF that the save wrote.
    EXPECT_EQ(printed.jobs.first().pdf, contentOf(dir.filePath("a.pdf")));
    EXPECT_EQ(printed.jobs.first().paperSize, QSizeF(595, 842));
    EXPECT_FALSE(printed.jobs.first().landscape);
    EXPECT_EQ(printed.windowLog.made, 1) << "both ran under one busy window";
}

TEST(PrintOperations, APrintOfWiderPagesIsLandscape)
{
    PrintedDocument printed(3);
    printed.document.sections().first()->pageSize = QSizeF(842, 595);
    // The page size was changed inside a section the document already holds; setting the sections
    // again makes it start from them afresh.
    printed.document.setSections(printed.document.sections());
    printed.document.printDocument();
    ASSERT_TRUE(waitUntil([&] { return !printed.jobs.isEmpty(); }, 60000));
    EXPECT_TRUE(printed.jobs.first().landscape);
    EXPECT_EQ(printed.jobs.first().paperSize, QSizeF(842, 595));
}

TEST(PrintOperations, CancellingDuringAssemblyWritesNothingAndKeepsNoPDF)
{
    QTemporaryDir dir;
    PrintedDocument printed(400);
    // Takes over the rows and columns of the plain section, so the two differ only in the
    // cancelling page.
    auto section = std::make_shared<CancelOnSecondPage>();
    section->pageSize = QSizeF(595, 842);
    section->values = printed.document.sections().first()->values;
    section->setColumns(printed.document.sections().first()->columns());
    printed.document.setSections({ section });
    Results results;
    const QString path = dir.filePath("cancelled.pdf");
    printed.document.writeToURL(path, results.completion());
    printed.document.printDocument(results.completion());
    ASSERT_TRUE(waitUntil([&] { return results.list.size() == 2; }, 60000));
    // The save is first in the list because it was asked for first. It was stopped at work,
    // whereas the print was still waiting behind it.
    EXPECT_EQ(results.list[0].outcome, WTPrintOutcome::Cancelled);
    EXPECT_EQ(results.list[1].outcome, WTPrintOutcome::Cancelled) << "the waiting print is not run";
    EXPECT_FALSE(QFile::exists(path));
    // A half-assembled PDF must not be kept, or a later save would write it as if it were whole.
    EXPECT_FALSE(printed.document.documentView()->keptPDF());
    EXPECT_TRUE(printed.jobs.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return printed.document.busyWindow() == nullptr; }));
    // Hiding may be asked for more than once on this path, so only a lower bound is checked.
    EXPECT_GE(printed.windowLog.orderedOut, 1);
}

TEST(PrintOperations, TheBusyWindowsCancelEndsTheOperationsAndHidesIt)
{
    PrintedDocument printed(400);
    Results results;
    printed.document.printDocument(results.completion());
    // The window exists as soon as the request returns, before any turn of the event loop.
    ASSERT_NE(printed.document.busyWindow(), nullptr);
    printed.document.busyWindow()->cancelOperation();
    // Hiding happens inside the cancel call; the operation's own result comes later and needs the
    // wait below.
    EXPECT_EQ(printed.windowLog.orderedOut, 1);
    ASSERT_TRUE(waitUntil([&] { return results.list.size() == 1; }));
    EXPECT_EQ(results.list[0].outcome, WTPrintOutcome::Cancelled);
    EXPECT_TRUE(printed.jobs.isEmpty()) << "no print dialog";
}

TEST(PrintOperations, TwoSavesRunOneAfterTheOtherUnderOneWindowAndALaterOneGetsANewWindow)
{
    QTemporaryDir dir;
    PrintedDocument printed(60);
    Results results;
    printed.document.writeToURL(dir.filePath("1.pdf"), results.completion());
    printed.document.writeToURL(dir.filePath("2.pdf"), results.completion());
    ASSERT_TRUE(waitUntil([&] { return results.list.size() == 2; }, 60000));
    EXPECT_EQ(contentOf(dir.filePath("1.pdf")), contentOf(dir.filePath("2.pdf")));
    EXPECT_EQ(printed.windowLog.made, 1);
    EXPECT_EQ(printed.windowLog.presented, 1) << "not shown again for the second save";
    // The third save must start after the old window is gone. Asked earlier, it could join that
    // window and the count of windows would stay at 1.
    ASSERT_TRUE(waitUntil([&] { return printed.document.busyWindow() == nullptr; }));

    printed.document.writeToURL(dir.filePath("3.pdf"), results.completion());
    EXPECT_EQ(printed.windowLog.made, 2);
    ASSERT_TRUE(waitUntil([&] { return results.list.size() == 3; }, 60000));
}

TEST(PrintOperations, FailuresAreReportedAndNothingCountsAsSaved)
{
    QTemporaryDir dir;
    PrintedDocument printed(5);
    Results results;
    // The folder doesn't exist, so the failure comes at the writing step, after layout and
    // assembly.
    printed.document.writeToURL(dir.filePath("missing-folder/report.pdf"), results.completion());
    ASSERT_TRUE(waitUntil([&] { return results.list.size() == 1; }, 60000));
    EXPECT_EQ(results.list[0].outcome, WTPrintOutcome::WriteFailed);

    // A cancelled document never completes its render: later operations end at once.
    PrintedDocument cancelled(400);
    // Asking for the view starts the layout, and the cancel comes before the event loop can finish
    // it.
    cancelled.document.documentView();
    cancelled.document.cancel();
    cancelled.document.writeToURL(dir.filePath("late.pdf"), results.completion());
    // There is no wait here: the completion has to run inside the call. The count of 2 includes
    // the failed write above.
    ASSERT_EQ(results.list.size(), 2);
    EXPECT_EQ(results.list[1].outcome, WTPrintOutcome::DocumentCancelled);
    EXPECT_EQ(cancelled.windowLog.made, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("late.pdf")));
}

TEST(PrintOperations, CancellingTheDocumentEndsTheOperationsWaitingForItsRender)
{
    QTemporaryDir dir;
    PrintedDocument printed(400);
    Results results;
    printed.document.writeToURL(dir.filePath("waiting.pdf"), results.completion());
    printed.document.cancel();
    ASSERT_TRUE(waitUntil([&] { return results.list.size() == 1; }));
    // A request made before the cancel ends as Cancelled; one made after it, as in the test above,
    // ends as DocumentCancelled.
    EXPECT_EQ(results.list[0].outcome, WTPrintOutcome::Cancelled);
    ASSERT_TRUE(waitUntil([&] { return printed.document.busyWindow() == nullptr; }));
    EXPECT_FALSE(QFile::exists(dir.filePath("waiting.pdf")));
}
