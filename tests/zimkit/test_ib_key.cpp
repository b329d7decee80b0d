/*
 * Checks that a key runs the first matching action only, and that a missing translation can be
 * told from one equal to its key.
 */
#include <gtest/gtest.h>

#include "zimkit/ib_key.h"
#include "zimkit/string.h"

TEST(ZimIBKey, FirstListHoldingTheKeyRunsWhateverTheCase)
{
    QStringList ran;
    const auto run = [&](const QString& key) {
        return handleIBKey(key,
            { { { "color", "bg" }, [&] { ran << "color"; } }, { { "border" }, [&] { ran << "border"; } },
                { { "bg" }, [&] { ran << "second bg"; } } });
    };
    // BG matches the first list whatever its case, so the third list, which also holds bg, does
    // not run.
    EXPECT_TRUE(run(QStringLiteral("BG")));
    EXPECT_TRUE(run(QStringLiteral("border")));
    EXPECT_FALSE(run(QStringLiteral("unknown")));
    EXPECT_EQ(ran, QStringList({ "color", "border" }));
}

TEST(ZimString, LookupTellsMissingFromTranslatedAsItself)
{
    lcAddStrings({ { "zim.lookup.same", "zim.lookup.same" } });
    EXPECT_EQ(lcLookup(QStringLiteral("zim.lookup.same")), QStringLiteral("zim.lookup.same"));
    EXPECT_EQ(lcLookup(QStringLiteral("zim.lookup.missing")), std::nullopt);
    // lc falls back to the key itself, so only lcLookup reveals the gap.
    EXPECT_EQ(lc(QStringLiteral("zim.lookup.missing")), QStringLiteral("zim.lookup.missing"));
}
