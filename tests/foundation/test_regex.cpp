/*
 * Checks the regex class, which accepts ICU patterns with named groups and runs them on PCRE2.
 * zrTranslateRegexPattern rewrites the pattern, takes the group names out and notes the number of
 * each; matches later find a group by name through these numbers. The first table looks at the
 * rewritten text alone, and the other tests build ZRRegex objects to check matches, ranges,
 * errors, replacement and the shared cache. Text is brought to NFC form before the search, so a
 * match has ranges in both the searched and the original text.
 */
#include <gtest/gtest.h>

#include "foundation/log.h"
#include "foundation/regex.h"
#include "log_capture.h"

#include <QThread>

#include <atomic>
#include <thread>

namespace {

// A translated pattern starts with a mark that says which line ends count. It is cut off here so
// that the table can leave it out; the end of the translation test checks it separately.
QString withoutLinePrefix(const QString& pattern)
{
    for (const auto* prefix : { "(*ANY)", "(*LF)" })
        if (pattern.startsWith(QLatin1String(prefix)))
            return pattern.mid(int(qstrlen(prefix)));
    return pattern;
}

} // namespace

TEST(ZRRegex, TranslationTable)
{
    struct Case {
        const char* pattern;
        // In these rows, 2 allows free spacing and comments, and 4 takes the whole pattern as
        // plain text, so that its special characters are escaped.
        uint options;
        const char* translated;
        // Numbers count unnamed groups as well. In the first row (a) is 1, x is 2, (?:c) takes no
        // number and y is 3.
        std::vector<std::pair<const char*, int>> groups;
    };
    // PCRE2 has no nested sets or set operations in plain classes, so these are rewritten. Nested
    // sets are merged, and two negations cancel out. A negated set inside a normal one becomes an
    // alternative. For && a lookahead tests the character against the first set before the second
    // one consumes it: with [[a-z]&&[^aeiou]] the letter d passes both and e fails the second. For
    // -- the lookahead is negative and comes from the set to be taken away.
    const Case cases[] = {
        { "(a)(?<x>b)(?:c)(?<y>d)", 0, "(a)(b)(?:c)(d)", { { "x", 2 }, { "y", 3 } } },
        // Escaped parentheses, parentheses in sets and non-capturing forms open no group.
        { "\\((?<x>b)", 0, "\\((b)", { { "x", 1 } } },
        { "[(](?<x>b)", 0, "[(](b)", { { "x", 1 } } },
        { "(?i)(?>a)(?=b)(?!c)(?<=d)(?<!e)(?#(f)(?<x>g)", 0, "(?i)(?>a)(?=b)(?!c)(?<=d)(?<!e)(?#(f)(g)",
            { { "x", 1 } } },
        { "# (a\n(?<x>b)", 2, "# (a\n(b)", { { "x", 1 } } },
        // Names PCRE2 refuses are fine, as they are removed.
        { "(?<0>(?<0-DAY>\\d+))|(?<1>x)", 0, "((\\d+))|(x)", { { "0", 1 }, { "0-DAY", 2 }, { "1", 3 } } },
        { "(?<x>a)\\k<x>", 0, "(a)\\g{1}", { { "x", 1 } } },
        // ICU sets.
        { "(?<![[0-9]])", 0, "(?<![0-9])", {} },
        { "[[a-z][0-9]]", 0, "[a-z0-9]", {} },
        { "[^[a-z][0-9]_]", 0, "[^_a-z0-9]", {} },
        { "[[^0-9]]", 0, "[^0-9]", {} },
        { "[^[^0-9]]", 0, "[0-9]", {} },
        { "[a[^b]]", 0, "(?:[a]|[^b])", {} },
        { "(?![[:alpha:]])", 0, "(?![[:alpha:]])", {} },
        { "[:digit:]", 0, "[[:digit:]]", {} },
        { "[[a-z]&&[^aeiou]]", 0, "(?:(?=[a-z])[^aeiou])", {} },
        { "[[a-z]--[aeiou]]", 0, "(?:(?![aeiou])[a-z])", {} },
        { "[\\p{L}&&\\p{Lu}]", 0, "(?:(?=[\\p{L}])[\\p{Lu}])", {} },
        { "[]a]", 0, "[\\]a]", {} },
        { "[a-c&]", 0, "[a-c&]", {} },
        { "[a b]", 2, "[ab]", {} },
        { "[a b]", 0, "[a b]", {} },
        { "[\\ #]", 2, "[\\ #]", {} },
        { "\\u00e4\\U0001F600", 0, "\\x{00e4}\\x{0001F600}", {} },
        { "\\Q[[x]](?<n>\\E", 0, "\\Q[[x]](?<n>\\E", {} },
        { "a.(?<x>b)", 4, "a\\.\\(\\?\\<x\\>b\\)", {} },
    };
    for (const Case& c : cases) {
        const ZRPatternTranslation t = zrTranslateRegexPattern(QString::fromUtf8(c.pattern), c.options);
        EXPECT_EQ(withoutLinePrefix(t.pattern), QString::fromUtf8(c.translated)) << c.pattern;
        // Comparing the size as well catches a name that was recorded but not expected. The
        // default of -1 below keeps a missing name from passing as group 0.
        EXPECT_EQ(t.groupNameMappings.size(), qsizetype(c.groups.size())) << c.pattern;
        for (const auto& [name, number] : c.groups)
            EXPECT_EQ(t.groupNameMappings.value(QString::fromUtf8(name), -1), number) << c.pattern << " " << name;
    }
    EXPECT_TRUE(zrTranslateRegexPattern(QStringLiteral("a"), 0).pattern.startsWith(QStringLiteral("(*ANY)")));
    // With Unix line ends, a line feed alone ends a line; otherwise each Unicode line end does.
    EXPECT_TRUE(zrTranslateRegexPattern(QStringLiteral("a"), ZRRegex::UseUnixLineSeparators)
                    .pattern.startsWith(QStringLiteral("(*LF)")));
}

TEST(ZRRegex, MatchingTable)
{
    struct Case {
        const char* pattern;
        uint options;
        // The texts are UTF-8 bytes. Some literals are split after \xA8 because the b that follows
        // is a hex digit and would be read as part of the escape.
        const char* text;
        QStringList expected;
    };
    // In "112 34 5 67" the pairs 11 and 12 touch a further digit and 5 stands alone, which leaves
    // 34 and 67. The bytes E2 80 A8 are the Unicode line separator: the dot does not match it, and
    // ^ matches after it unless Unix line ends are chosen. The word boundary knows letters beyond
    // ASCII, so there is none inside "Fußwort". The March row searches text with a separate umlaut
    // mark and gets the composed letter back.
    const Case cases[] = {
        { "[[a-z]&&[^aeiou]]+", 0, "education", { "d", "c", "t", "n" } },
        { "[[a-z]--[aeiou]]+", 0, "education", { "d", "c", "t", "n" } },
        { "[^[a-z][0-9]]+", 0, "ab-12_c", { "-", "_" } },
        { "(?<![[0-9]])\\d{2}(?![[0-9]])", 0, "112 34 5 67", { "34", "67" } },
        { "abc", ZRRegex::CaseInsensitive, "xABCx", { "ABC" } },
        { "abc", 0, "xABCx", {} },
        { "a b # comment (\n c", ZRRegex::AllowCommentsAndWhitespace, "abc a b c", { "abc" } },
        { "[a b]+", ZRRegex::AllowCommentsAndWhitespace, "a b", { "a", "b" } },
        { "a.b", ZRRegex::DotMatchesLineSeparators, "a\nb", { "a\nb" } },
        { "a.b", 0,
            "a\nb a\xE2\x80\xA8"
            "b",
            {} },
        { "^b", ZRRegex::AnchorsMatchLines, "a\nb", { "b" } },
        { "^b", 0, "a\nb", {} },
        { "^b", ZRRegex::AnchorsMatchLines,
            "a\xE2\x80\xA8"
            "b",
            { "b" } },
        { "^b", ZRRegex::AnchorsMatchLines | ZRRegex::UseUnixLineSeparators,
            "a\xE2\x80\xA8"
            "b",
            {} },
        { "\\bwort\\b", 0, "Fu\xC3\x9Fwort wort", { "wort" } },
        { "a.b", ZRRegex::IgnoreMetacharacters, "axb a.b", { "a.b" } },
        { "m\xC3\xA4rz", ZRRegex::CaseInsensitive, "12. Ma\xCC\x88rz", { "M\xC3\xA4rz" } },
        { "\\S+", 0, "", {} },
        { "[\\'\xE2\x80\x99]", 0, "l'\xE2\x80\x99", { "'", "\xE2\x80\x99" } },
    };
    for (const Case& c : cases) {
        const ZRRegex regex(QString::fromUtf8(c.pattern), c.options);
        // An invalid pattern would find nothing and so pass the rows that expect no match; this
        // check rules that out.
        ASSERT_TRUE(regex.isValid()) << c.pattern << " " << regex.regex().errorString().toStdString();
        EXPECT_EQ(regex.allStringMatchesInString(QString::fromUtf8(c.text)), c.expected) << c.pattern;
    }
}

TEST(ZRRegex, NamedGroupsOfAMatch)
{
    // The shape the date finder builds: template number and "number-KEY" names, default options.
    const ZRRegex regex(
        QStringLiteral("(?<![[0-9]]) # Not prefixed by\n"
                       "(?: (?<0>(?<0-DAY>\\d{1,2}) \\ *\\.\\ * (?<0-MONTH>\\d{1,2}) (\\.(?<0-YEAR>\\d{4}))?)"
                       " | (?<1>(?<1-DAY>\\d{1,2})(st|nd)) )"
                       "(?![[0-9]]) # Not suffixed by"));
    ASSERT_TRUE(regex.isValid()) << regex.regex().errorString().toStdString();
    // Counting opening parentheses gives 0 = 1, 0-DAY = 2, 0-MONTH = 3, the unnamed optional part
    // = 4 and 0-YEAR = 5. Then 1 is 6 and 1-DAY is 7; the (?: groups are left out.
    EXPECT_EQ(regex.groupNameMappings().value(QStringLiteral("0-YEAR")), 5);
    EXPECT_EQ(regex.groupNameMappings().value(QStringLiteral("1-DAY")), 7);

    const auto matches = regex.allRegexMatchesInString(QStringLiteral("am 12 . 03.2024, 3.4 und 21st, 112.3"));
    // The last piece, 112.3, gives no match: 11 is not followed by a dot, and both 12.3 and 2.3
    // have a digit in front.
    ASSERT_EQ(matches.size(), 3);
    EXPECT_EQ(matches[0].stringValue(), QStringLiteral("12 . 03.2024"));
    EXPECT_EQ(matches[0][QStringLiteral("0-DAY")], QStringLiteral("12"));
    EXPECT_EQ(matches[0].stringForGroupName(QStringLiteral("0-YEAR")), QStringLiteral("2024"));
    EXPECT_EQ(matches[0].stringForGroupName(QStringLiteral("1")), std::nullopt) << "other alternative";
    EXPECT_EQ(matches[1].stringForGroupName(QStringLiteral("0-YEAR")), std::nullopt) << "optional, not matched";
    EXPECT_EQ(matches[1].stringForGroupName(QStringLiteral("0-MONTH")), QStringLiteral("4"));
    EXPECT_EQ(matches[2].stringForGroupName(QStringLiteral("1-DAY")), QStringLiteral("21"));
    EXPECT_EQ(matches[2].stringForGroupName(QStringLiteral("nope")), std::nullopt) << "undefined name";
    EXPECT_EQ(matches[2].capturedStart(0), 25);

    const ZRRegex empty(QStringLiteral("a(?<e>x?)b"), 0);
    const auto m = empty.allRegexMatchesInString(QStringLiteral("ab"));
    ASSERT_EQ(m.size(), 1);
    // A group that matched no characters gives an empty text, whereas one that took no part gives
    // no value at all. Callers can tell the two apart.
    EXPECT_EQ(m[0].stringForGroupName(QStringLiteral("e")), QString()) << "took part with empty text";
}

TEST(ZRRegex, RangesMapBackFromNormalisedText)
{
    // "Cafe\u0301 und Ba\u0308r": NFC composes both marks, so the searched text is two shorter.
    const QString text = QStringLiteral("Cafe\u0301 und Ba\u0308r");
    // The pattern uses composed letters while the text has separate marks, so it can match just
    // because the text is normalised first.
    const ZRRegex regex(QStringLiteral("(?<word>b\u00e4r)|caf\u00e9"), ZRRegex::CaseInsensitive);
    const auto matches = regex.allRegexMatchesInString(text);
    ASSERT_EQ(matches.size(), 2);
    EXPECT_EQ(matches[0].capturedStart(), 0);
    // "Café" has four units in the searched text and five in the original, where the accent is a
    // unit of its own.
    EXPECT_EQ(matches[0].capturedLength(), 4);
    EXPECT_EQ(matches[0].originalLength(), 5);
    EXPECT_EQ(matches[1].stringValue(), QStringLiteral("B\u00e4r"));
    // One mark has been merged before this word, so it starts at 9 in the searched text and at 10
    // in the original. Its own merged mark makes it three units long in one and four in the other.
    EXPECT_EQ(matches[1].capturedStart(), 9);
    EXPECT_EQ(matches[1].originalStart(), 10);
    EXPECT_EQ(matches[1].originalLength(), 4);
    EXPECT_EQ(matches[1].originalStart(1), 10);
    EXPECT_EQ(matches[1].originalText().mid(matches[1].originalStart(), matches[1].originalLength()),
        QStringLiteral("Ba\u0308r"));
    // The first match came from the second alternative, so the named group has no range, which is
    // shown as -1.
    EXPECT_EQ(matches[0].originalStart(1), -1) << "group not in this match";

    // A match that ends inside a sequence normalisation merged covers the whole sequence: e + acute +
    // dot below becomes U+1EB9 (e with dot below) + acute, and the match takes only the first.
    const ZRRegex e(QStringLiteral("\u1eb9"), 0);
    const auto cut = e.allRegexMatchesInString(QStringLiteral("xe\u0301\u0323y"));
    ASSERT_EQ(cut.size(), 1);
    EXPECT_EQ(cut[0].capturedLength(), 1);
    EXPECT_EQ(cut[0].originalStart(), 1);
    // The one matched unit stands for the e and both of its marks, at 1 to 3 in the original text.
    EXPECT_EQ(cut[0].originalLength(), 3);

    // Already-normalised text: identical ranges.
    const auto plain = regex.allRegexMatchesInString(QStringLiteral("x b\u00e4r"));
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain[0].originalStart(), plain[0].capturedStart());
}

TEST(ZRRegex, DuplicateNameIsReportedAndTheLaterWins)
{
    LogCapture captured;
    const ZRRegex regex(QStringLiteral("(?<x>a)(?<x>b)"), 0);
    // Both groups stay in the pattern as numbers 1 and 2, and the name ends up pointing to 2. That
    // is why the match on "ab" gives "b" at the end.
    EXPECT_EQ(regex.groupNameMappings().value(QStringLiteral("x")), 2);
    const auto lines = captured.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, ZimLogLevelWarning);
    EXPECT_TRUE(lines[0].message.startsWith(QStringLiteral("Only define once!")));
    EXPECT_EQ(regex.allRegexMatchesInString(QStringLiteral("ab"))[0][QStringLiteral("x")], QStringLiteral("b"));
}

TEST(ZRRegex, InvalidPatternFindsNothing)
{
    // The three patterns fail for different reasons: an open group, an open nested set, and a
    // repeat whose minimum is above its maximum.
    for (const char* pattern : { "(a", "[[0-9]", "a{2,1}" }) {
        // A new capture for each pattern keeps the lines of one round out of the count of the
        // next.
        LogCapture captured;
        const ZRRegex regex(QString::fromUtf8(pattern), 0);
        EXPECT_FALSE(regex.isValid()) << pattern;
        EXPECT_FALSE(regex.regex().isValid()) << "callers of regex() find nothing either";
        EXPECT_TRUE(regex.allStringMatchesInString(QStringLiteral("a 0 aa")).isEmpty());
        EXPECT_TRUE(regex.allRegexMatchesInString(QStringLiteral("a 0 aa")).isEmpty());
        // Replacing with an invalid pattern gives the text back unchanged.
        EXPECT_EQ(regex.stringByReplacingMatches(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a"));
        const auto lines = captured.take();
        // The lines are taken after the searches, so a count of two also shows that searching with
        // an invalid pattern logs nothing more. The first line carries the error and the second
        // the failed assertion.
        ASSERT_EQ(lines.size(), 2u) << pattern;
        EXPECT_EQ(lines[0].level, ZimLogLevelDebug);
        EXPECT_TRUE(lines[0].message.startsWith(QStringLiteral("••• error = "))) << lines[0].message.toStdString();
        EXPECT_EQ(lines[1].level, ZimLogLevelWarning);
        EXPECT_TRUE(lines[1].message.contains(QStringLiteral("!!(_regex)")));
    }
}

TEST(ZRRegex, EnumerationStopsAndReplacementTemplates)
{
    const ZRRegex regex(QStringLiteral("(\\d+)-(\\d+)"), 0);
    int calls = 0;
    regex.enumerateMatchesInString(QStringLiteral("1-2 3-4 5-6"), [&](const ZRRegexMatch& match, bool& stop) {
        ++calls;
        if (match.stringValue() == QStringLiteral("3-4"))
            stop = true;
    });
    // The callback stops at the second match, so 5-6 is not visited.
    EXPECT_EQ(calls, 2);
    // The template reads as $2/$1 \$1 $12. An escaped dollar stays as plain text, and as there is
    // no group 12, $12 means group 1 followed by the digit 2: for 12-34 that gives 34/12 $1 122.
    EXPECT_EQ(regex.stringByReplacingMatches(QStringLiteral("a 12-34 b 5-6"), QStringLiteral("$2/$1 \\$1 $12")),
        QStringLiteral("a 34/12 $1 122 b 6/5 $1 52"));
}

TEST(ZRRegex, CacheSharesByPatternAndOptions)
{
    const QString pattern = QStringLiteral("(?<n>\\d+)");
    const auto a = ZRRegex::regexWithPattern(pattern, 19, true);
    const auto b = ZRRegex::regexWithPattern(pattern, 19, true);
    const auto c = ZRRegex::regexWithPattern(pattern, 1, true);
    const auto d = ZRRegex::regexWithPattern(pattern, 19, false);
    // These compare the objects themselves: asking twice with the cache on gives the same one,
    // while other options give another.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, d);
    // With the last argument false each call builds a new object, even for a pattern that is
    // already cached.
    EXPECT_NE(d, ZRRegex::regexWithPattern(pattern, 19, false));
    EXPECT_EQ(c->options(), 1u);

    // Shared between threads: each thread asks the cache and matches at once.
    std::atomic<int> good { 0 };
    std::vector<std::thread> threads;
    // Each thread searches numbers of its own, for example 3005 for t = 3 and k = 5, so a result
    // mixed up between threads would not equal the expected text.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 200; ++k) {
                const auto regex = ZRRegex::regexWithPattern(QStringLiteral("(?<n>[[0-9]]+)x"), 0, true);
                const auto matches = regex->allRegexMatchesInString(QStringLiteral("a %1x b").arg(t * 1000 + k));
                if (matches.size() == 1 && matches[0][QStringLiteral("n")] == QString::number(t * 1000 + k))
                    ++good;
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Each of the 8 * 200 = 1600 rounds must find exactly its own number; a failed round just
    // leaves the counter lower.
    EXPECT_EQ(good.load(), 8 * 200);
}
