// The runs of words a search text highlights.
#include "pdfview/pdf_search_matches.h"

#include <gtest/gtest.h>

TEST(PDFSearchMatches, FindsEachCaseInsensitiveOccurrence)
{
    std::vector<SmartFoundItem> words;
    for (const char* w : { "Invoice", "ACME", "Office", "Supplies,", "office", "chairs", "(Office" })
        words.emplace_back(QString::fromLatin1(w), std::nullopt);
    struct Case {
        QString search;
        QList<std::pair<int, int>> matches;
    };
    const QList<Case> cases {
        { "office", { { 2, 2 }, { 4, 4 }, { 6, 6 } } }, { "FFIC", { { 2, 2 }, { 4, 4 }, { 6, 6 } } },
        { "office supplies", { { 2, 3 } } }, { "  Office   chairs ", { { 4, 5 } } },
        { "acme office supplies", { { 1, 3 } } },
        { "me off", { { 1, 2 } } }, // the first word's end, the last word's start
        { "acme supplies", {} }, { "", {} }, { "   ", {} },
        { "chairs (office extra", {} }, // longer than the words left
    };
    for (const Case& c : cases)
        EXPECT_EQ(pdfSearchMatches(words, c.search), c.matches) << c.search.toStdString();
}
