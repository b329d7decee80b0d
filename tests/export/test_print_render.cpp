/*
 * Checks how a document is laid out page by page on the event loop. Asking for the view only
 * schedules the work; each turn then adds at most one page, and the view, the sections and the
 * delegate are told as it goes. The tests use empty rows and chosen margins, so the number of
 * pages is known beforehand. They cover page positions, frame updates, the end of a layout, and
 * cancelling followed by a second layout of the same section.
 */
#include "print_kit_fixture.h"

#include "event_wait.h"

#include <gtest/gtest.h>

namespace {

/// Records what the document tells its delegate.
struct RecordingDelegate : WTPrintDocumentDelegate {
    int finished = 0;
    // Starts at -1 so that a notice with zero pages differs from no notice at all.
    qsizetype finishedPages = -1;
    int sectionsAdded = 0;
    void printDocumentDidFinishRenderingPages(WTPrintDocument&, const QList<WTPrintPageView*>& pages) override
    {
        ++finished;
        finishedPages = pages.size();
    }
    void printDocumentDidAddSection(WTPrintDocument&, WTPrintDocumentSection&) override { ++sectionsAdded; }
};

/// A section of `rows` empty rows, `perPage` to a page.
std::shared_ptr<WTPrintDocumentSection> sectionOfPages(int rows, int perPage, QSizeF size = QSizeF(595, 842))
{
    auto section = std::make_shared<WTPrintDocumentSection>();
    section->pageSize = size;
    // The third value is the bottom margin, chosen to leave 10 points for each empty row. For one
    // row on an 842 point page it is 842 - 20 - 10 = 812, so the next row needs a new page.
    section->pageMargins = WTPrintMargins { 20, 20, size.height() - 20 - 10 * perPage, 20 };
    section->values = WTPrintRows(rows, QVariantMap {});
    return section;
}

/// Cancels its document when its third page is laid out, the first time.
class CancelOnThirdPage : public WTPrintDocumentSection {
public:
    void didAddPageView(WTPrintDocument* document, WTPrintPageView& page) override
    {
        // The flag lets the same section be laid out again: without it the second layout would be
        // cancelled at its third page too.
        if (page.index == 2 && !m_cancelled) {
            m_cancelled = true;
            document->cancel();
        }
    }

private:
    bool m_cancelled = false;
};

} // namespace

TEST(PrintRender, SectionsWithoutRowsGiveNoPageAndTheRenderStillCompletes)
{
    RecordingDelegate delegate;
    WTPrintDocument document(&delegate);
    document.setSections({ sectionOfPages(0, 1, QSizeF(595, 842)), sectionOfPages(0, 1, QSizeF(842, 595)) });
    auto view = document.documentView();
    ASSERT_TRUE(waitUntil([&] { return document.completed(); }));
    EXPECT_TRUE(view->completed());
    EXPECT_FALSE(document.hasPages());
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_EQ(delegate.finishedPages, 0);
    EXPECT_EQ(delegate.sectionsAdded, 2);
    // The width follows the widest section even though there are no pages: 842 plus 20 on both
    // sides. The height is a single gap of 20.
    EXPECT_EQ(view->frame(), QRectF(0, 0, 842 + 40, 20));
}

TEST(PrintRender, NarrowerPagesAreCentredOnTheWidest)
{
    WTPrintDocument document;
    document.setSections({ sectionOfPages(1, 1, QSizeF(595, 842)), sectionOfPages(1, 1, QSizeF(842, 595)) });
    auto view = document.documentView();
    ASSERT_TRUE(waitUntil([&] { return view->completed(); }));
    const auto pages = view->pages();
    ASSERT_EQ(pages.size(), 2);
    // Half the difference in width is (842 - 595) / 2 = 123.5, and the offset is the whole number
    // below it.
    EXPECT_EQ(pages[0]->frame.x() - pages[1]->frame.x(), 123);
    EXPECT_EQ(pages[1]->frame.x(), 20);
    EXPECT_EQ(pages[1]->frame.y(), pages[0]->frame.bottom() + 20);
    EXPECT_EQ(pages[1]->index, 1) << "pages are counted across sections";
    // The height is one gap before, between and after the pages: 20 + 842 + 20 + 595 + 20 = 1497.
    EXPECT_EQ(view->frame().size(), QSizeF(882, 20 + 842 + 20 + 595 + 20));
}

TEST(PrintRender, TheFrameGrowsAfterTheFirstFivePagesEveryTwentyFifthAndAtTheEnd)
{
    WTPrintDocument document;
    document.setSections({ sectionOfPages(60, 1) });
    auto view = document.documentView();
    QList<qsizetype> pagesAtRefresh;
    // Connecting after the view was made misses nothing, because the layout starts on a later
    // turn.
    QObject::connect(view.get(), &WTPrintDocumentView::frameRefreshed, [&] { pagesAtRefresh << view->pages().size(); });
    ASSERT_TRUE(waitUntil([&] { return view->completed(); }));
    // After page 5 the next updates come at 26 and 51, one past a multiple of 25. The one at 60
    // belongs to the end of the layout.
    EXPECT_EQ(pagesAtRefresh, (QList<qsizetype> { 1, 2, 3, 4, 5, 26, 51, 60 }));
    EXPECT_EQ(document.sections().first()->pages.size(), 60);
}

TEST(PrintRender, OnePageIsLaidOutPerEventLoopTurn)
{
    WTPrintDocument document;
    document.setSections({ sectionOfPages(10, 1) });
    auto view = document.documentView();
    EXPECT_TRUE(view->pages().isEmpty()) << "the render starts on a later turn";
    QCoreApplication::processEvents();
    // One call need not reach the first page, so the check allows 0 as well as 1.
    EXPECT_LE(view->pages().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return view->completed(); }));
    EXPECT_EQ(view->pages().size(), 10);
}

TEST(PrintRender, CancellingStopsTheRenderWithoutCompletionNotices)
{
    RecordingDelegate delegate;
    WTPrintDocument document(&delegate);
    auto section = std::make_shared<CancelOnThirdPage>();
    section->pageMargins = WTPrintMargins { 20, 20, 842 - 30, 20 };
    section->values = WTPrintRows(50, QVariantMap {});
    document.setSections({ section });
    auto view = document.documentView();
    ASSERT_TRUE(waitUntil([&] { return document.cancelled(); }));
    // Gives a layout that had not really stopped the chance to add more pages before they are
    // counted.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    // The page whose hook cancelled the document stays in the view.
    EXPECT_EQ(view->pages().size(), 3);
    EXPECT_FALSE(view->completed());
    EXPECT_FALSE(document.completed());
    EXPECT_EQ(delegate.finished, 0);
    EXPECT_EQ(delegate.sectionsAdded, 0);

    // Setting the very same sections clears the cancelled state, and a new view is needed for the
    // new layout.
    document.setSections(document.sections());
    EXPECT_FALSE(document.cancelled()) << "new sections render again";
    auto again = document.documentView();
    ASSERT_TRUE(waitUntil([&] { return again->completed(); }));
    EXPECT_EQ(again->pages().size(), 50);
    // Pages left over from the cancelled layout would make this 53.
    EXPECT_EQ(document.sections().first()->pages.size(), 50) << "the section lists only the new pages";
}
