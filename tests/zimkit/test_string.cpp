/*
 * These cases pin down the string, value and list helpers by fixed inputs and exact expected
 * results. Where one helper has many edge cases, a table of rows is looped over, and each failure
 * message prints the row's input so that the broken row can be found. The helpers are called as
 * free functions and their results compared at once; only the localisation table outlives a call
 * and has to be reset by the test that fills it.
 */
#include <gtest/gtest.h>

#include "zimkit/list.h"
#include "zimkit/string.h"
#include "zimkit/value.h"

#include <QSet>

TEST(ZimString, TrimCollapseSplit)
{
    // Only the ends are trimmed here: the two blanks between a and b survive, while collapse below
    // folds such a run into one blank.
    EXPECT_EQ(strip(QStringLiteral(" \t a  b \n")), QStringLiteral("a  b"));
    EXPECT_EQ(collapse(QStringLiteral("  a \t\n b  ")), QStringLiteral("a b"));
    // QString compares null and empty as equal, so this accepts either result.
    EXPECT_EQ(collapse(QStringLiteral("   ")), QString()) << "only blanks collapse to nothing";
    // A CRLF pair, a lone CR and a blank line each end up as a single newline between c and its
    // neighbours, and every line is collapsed by itself.
    EXPECT_EQ(collapseLines(QStringLiteral(" a   b \r\n\r\n  c\rd ")), QStringLiteral("a b\nc\nd"));
    EXPECT_EQ(
        stripAllBlanks(QStringLiteral("DE89 3704\u00a00044 0532\t0130 00")), QStringLiteral("DE89370400440532013000"));
    // An empty field between two separators is kept, so columns stay in place; split on whitespace
    // yields no empty parts.
    EXPECT_EQ(splitBy(QStringLiteral("a;;b"), QStringLiteral(";")), QStringList({ "a", "", "b" }));
    EXPECT_EQ(split(QStringLiteral("  one two\n three ")), QStringList({ "one", "two", "three" }));
    EXPECT_EQ(replace(QStringLiteral("a.b.c"), QStringLiteral("."), QStringLiteral("--")), QStringLiteral("a--b--c"));
    // An empty search text leaves the input unchanged instead of matching between characters.
    EXPECT_EQ(replace(QStringLiteral("abc"), QString(), QStringLiteral("x")), QStringLiteral("abc"));
    // In plain PCRE the pattern [[0-9]]+ would demand a closing bracket after the digit, so this
    // passes only if the nested set is read as a simple digit class. $0 inserts the whole match.
    EXPECT_EQ(replaceRegEx(QStringLiteral("a1b22c"), QStringLiteral("[[0-9]]+"), QStringLiteral("<$0>")),
        QStringLiteral("a<1>b<22>c"));
    EXPECT_EQ(nilOrNotEmptyObject(QString()), std::nullopt);
    // The control character U+0001 is dropped, not escaped.
    EXPECT_EQ(escape(QStringLiteral("a<b>&\"c'\u0001")), QStringLiteral("a&lt;b&gt;&amp;&quot;c&apos;"));
}

TEST(ZimString, SliceTable)
{
    // A negative bound counts from the end, and a to of 0 means up to the end. For six characters,
    // 0 and -2 give positions 0 to 4, hence "abcd"; -2 and 0 start at 4, hence "ef". Bounds past
    // the end are clamped, and crossed bounds such as 5 and 2 give an empty result.
    struct Case {
        qsizetype from, to;
        const char* expected;
    };
    const Case cases[] = { { 1, 3, "bc" }, { 2, 0, "cdef" }, { 0, -2, "abcd" }, { -2, 0, "ef" }, { 4, 100, "ef" },
        { 5, 2, "" }, { 100, 0, "" } };
    for (const Case& c : cases) {
        EXPECT_EQ(sliceFrom(QStringLiteral("abcdef"), c.from, c.to), QString::fromLatin1(c.expected))
            << c.from << "," << c.to;
        // Lists follow the same bounds as strings; only the length is compared, so one table
        // serves both.
        EXPECT_EQ(sliceFrom(QList<int> { 1, 2, 3, 4, 5, 6 }, c.from, c.to).size(), qsizetype(qstrlen(c.expected)));
    }
}

TEST(ZimString, QueriesAndBase64)
{
    // A plus sign decodes to a blank, whereas %2B yields a real plus. A name without a value still
    // counts as present.
    const auto query = parseQuery(QStringLiteral("quorvel://import?content=a%2Bb&x=1+2&flag"));
    EXPECT_EQ(query.value(QStringLiteral("content")), QStringLiteral("a+b"));
    EXPECT_EQ(query.value(QStringLiteral("x")), QStringLiteral("1 2"));
    EXPECT_TRUE(query.contains(QStringLiteral("flag")));
    // The existing parameter stays first, the new ones follow sorted by name (b before ref), and
    // the fragment remains at the end. The ampersand inside the value must become %26, or it would
    // start another parameter.
    EXPECT_EQ(addQuery(QStringLiteral("https://h.example/p?a=1#top"),
                  { { QStringLiteral("ref"), QStringLiteral("1.0 & b") }, { QStringLiteral("b"), 2 } }),
        QStringLiteral("https://h.example/p?a=1&b=2&ref=1.0%20%26%20b#top"));
    EXPECT_EQ(addQuery(QString(), {}), std::nullopt);
    EXPECT_EQ(urlEncode(QStringLiteral("ä/ ?")), QStringLiteral("%C3%A4%2F%20%3F"));
    EXPECT_EQ(dataFromCanonicalBase64(QStringLiteral("aGVsbG8=")), QByteArray("hello"));
    // Qt's default Base64 decoding skips foreign characters such as the asterisk; this decoder has
    // to refuse the whole text.
    EXPECT_EQ(dataFromCanonicalBase64(QStringLiteral("aGVs*bG8=")), std::nullopt);
    EXPECT_EQ(data(QStringLiteral("ä")), QByteArray("\xC3\xA4"));
}

TEST(ZimString, SanitisedFileNames)
{
    // The component result is one file name, so slashes are replaced too; the path result keeps
    // slashes as folder separators.
    struct Case {
        const char* in;
        const char* component;
        const char* path;
    };
    // In "../../etc/passwd" the path form turns each ".." part into "__", while the component form
    // may keep the dots because no separator is left. Empty parts vanish from paths: "/abs//x/./y"
    // becomes "abs/x/_/y", which is also no longer absolute.
    const Case cases[] = {
        { "Invoice 2024/03", "Invoice 2024-03", "Invoice 2024/03" },
        { "a:b*c?\"d\"<e>|f\\g", "a-b-c--d--e--f-g", "a_b_c__d__e__f_g" },
        { "..", "--", "__" },
        { "../../etc/passwd", "..-..-etc-passwd", "__/__/etc/passwd" },
        { "/abs//x/./y", "-abs--x-.-y", "abs/x/_/y" },
        { "tab\there\nnul", "tab-here-nul", "tab_here_nul" },
        { "Müller & Söhne.pdf", "Müller & Söhne.pdf", "Müller & Söhne.pdf" },
    };
    for (const Case& c : cases) {
        const QString in = QString::fromUtf8(c.in);
        EXPECT_EQ(stringBySanitizingFileNameWithReplacement(in, QStringLiteral("-")), QString::fromUtf8(c.component))
            << c.in;
        const QString path = stringBySanitizingFileNameAcceptFolderSlashes(in);
        EXPECT_EQ(path, QString::fromUtf8(c.path)) << c.in;
        // Whatever the row, no part of a path may be empty or step to the current or parent
        // folder.
        for (const QString& part : path.split(QLatin1Char('/')))
            EXPECT_TRUE(part != QLatin1String(".") && part != QLatin1String("..") && !part.isEmpty()) << c.in;
    }
}

TEST(ZimString, LocalisedTextsAndShortUids)
{
    // The translations are shared state, so they are cleared before and after; otherwise "Import"
    // could stay translated for later tests.
    lcClearStrings();
    EXPECT_EQ(lc(QStringLiteral("Import")), QStringLiteral("Import"));
    lcAddStrings({ { QStringLiteral("Import"), QStringLiteral("Importieren") } });
    EXPECT_EQ(lc(QStringLiteral("Import")), QStringLiteral("Importieren"));
    lcClearStrings();

    QSet<QString> seen;
    for (int k = 0; k < 1000; ++k) {
        const QString uid = uidShort();
        EXPECT_EQ(uid.size(), 16);
        // A uid must pass the sanitiser unchanged, so that it can serve as a file name as it is.
        EXPECT_EQ(stringBySanitizingFileNameWithReplacement(uid, QStringLiteral("_")), uid);
        seen.insert(uid);
    }
    EXPECT_EQ(seen.size(), 1000);
}

TEST(ZimValue, ConversionTable)
{
    // asBool and truth differ on purpose: the text "0" converts to false yet is true as a value,
    // and a list with one element does the same.
    struct Case {
        QVariant value;
        bool asBool;
        qint64 asInt;
        double asDouble;
        const char* asString;
        bool truth;
    };
    // Numbers are read from the start of a text, so " 12abc" gives 12, and fractions are cut
    // towards zero, so -3.75 gives -3.
    const Case cases[] = {
        { QVariant(), false, 0, 0, "", false },
        { QStringLiteral(""), false, 0, 0, "", false },
        { QStringLiteral("yes"), true, 0, 0, "yes", true },
        { QStringLiteral(" 12abc"), true, 12, 12, " 12abc", true },
        { QStringLiteral("-3.75"), true, -3, -3.75, "-3.75", true },
        { QStringLiteral("0"), false, 0, 0, "0", true },
        { 2.5, true, 2, 2.5, "2.5", true },
        { 0, false, 0, 0, "0", false },
        { true, true, 1, 1, "1", true },
        { QVariantList {}, false, 0, 0, "", false },
        { QVariantList { 1 }, false, 0, 0, "", true },
        { QByteArray("7"), true, 7, 7, "7", true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toBool(c.value), c.asBool) << c.asString;
        EXPECT_EQ(toInt(c.value), c.asInt) << c.asString;
        EXPECT_DOUBLE_EQ(toDouble(c.value), c.asDouble) << c.asString;
        // For list rows asString only labels failures; their text conversion is left unchecked.
        if (c.value.typeId() != QMetaType::QVariantList) {
            EXPECT_EQ(toString(c.value), QString::fromUtf8(c.asString));
        }
        EXPECT_EQ(isTrue(c.value), c.truth) << c.asString;
    }
}

TEST(ZimList, MapFilterGroupSort)
{
    const QList<int> numbers { 5, 2, 8, 3, 2 };
    EXPECT_EQ(zrMap(numbers, [](int n) { return n * 10; }), QList<int>({ 50, 20, 80, 30, 20 }));
    // A callback returning an optional also filters: 5 and 3 yield nothing and leave no gap.
    EXPECT_EQ(zrMap(numbers,
                  [](int n) -> std::optional<QString> {
                      if (n % 2)
                          return std::nullopt;
                      return QString::number(n);
                  }),
        QStringList({ "2", "8", "2" }));
    EXPECT_EQ(zrFilter(numbers, [](int n) { return n > 2; }), QList<int>({ 5, 8, 3 }));
    const QList<QString> words { "bb", "a", "cc", "d" };
    // Equal keys keep their input order, so "a" stays before "d" and "bb" before "cc".
    EXPECT_EQ(zrSortBy(words, [](const QString& w) { return w.size(); }), QStringList({ "a", "d", "bb", "cc" }));
    // Groups appear in the order their key is first met, not sorted: "bb" comes first, so size 2
    // precedes size 1.
    const auto groups = zrGroupBy(
        words, [](const QString& w) { return w.size(); },
        [](int size, const QList<QString>& members) {
            return QStringLiteral("%1:%2").arg(size).arg(members.join(','));
        });
    EXPECT_EQ(groups, QStringList({ "2:bb,cc", "1:a,d" }));
    EXPECT_EQ(at(numbers, 4), 2);
    EXPECT_EQ(at(numbers, 5), std::nullopt);
    // A negative index is out of range here and does not count from the end as in sliceFrom.
    EXPECT_EQ(at(numbers, -1), std::nullopt);
    QHash<QString, int> counts;
    // A missing key counts from zero, and the returned number is the count after the increment.
    EXPECT_EQ(incrementCounterForKey(counts, QStringLiteral("EUR")), 1);
    EXPECT_EQ(incrementCounterForKey(counts, QStringLiteral("EUR")), 2);
}
