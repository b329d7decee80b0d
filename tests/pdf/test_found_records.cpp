#include "pdf/found_records.h"

#include "foundation/json_helpers.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

QByteArray plain(const SmartFoundPage& page) { return page.toData(false).value_or("<none>"); }

/// The keys of the outermost object of a pretty JSON text, in the order they stand.
QStringList outerKeys(const QByteArray& pretty)
{
    // Exactly two spaces must stand before the quote, so members of nested objects, which are
    // indented further, don't match. Without the multiline option, ^ would match only at the start
    // of the whole text.
    static const QRegularExpression member(QStringLiteral("^  \"(\\w+)\" :"), QRegularExpression::MultilineOption);
    QStringList keys;
    for (auto it = member.globalMatch(QString::fromUtf8(pretty)); it.hasNext();)
        keys.append(it.next().captured(1));
    return keys;
}

// Gives the encoder the sorted, pretty, unescaped-slash options directly, so records such as a box
// or a font can be checked on their own, outside a page.
template <class Record> QByteArray prettyOf(const Record& record)
{
    return QvJSONEncoder(JsonWritePretty | JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes)
        .encode(record)
        .value_or("<none>");
}

SmartFoundBox fullBox() { return SmartFoundBox(QRectF(1, 2, 3, 4), false); }

// Every field is set and the flags are a mix of true and false, so a writer that dropped false as
// if it were unset would change the expected text.
SmartFoundFont fullFont()
{
    SmartFoundFont font;
    font.name = QStringLiteral("Serif");
    font.size = 9.5;
    font.bold = true;
    font.caps = false;
    font.italic = true;
    font.mono = false;
    font.serif = true;
    font.underline = false;
    return font;
}

// The slash in the text is what tells the two written forms apart. 3.5 and 0.25 are exact in
// binary, so the round trip can compare them with plain equality.
SmartFoundItem fullItem()
{
    SmartFoundItem item(QStringLiteral("1/2"), fullBox());
    item.font = fullFont();
    item.bl = 3.5;
    item.cf = 0.25;
    return item;
}

} // namespace

TEST(FoundRecords, ReadsPagesByTheKindRules)
{
    // What a read page writes back in the plain form shows which fields it holds; "<none>" is a failed read.
    struct Case {
        const char* json;
        const char* written;
    };
    // Null for a field counts as absent, but null as a list element fails the read, and an empty
    // list stays distinct from no list. Keys must match in case: "Items" and "DPI" are skipped
    // whatever they hold, so only dpi 72 remains. Numbers come back in their shortest form, 1.5e2
    // as 150 and 2E-1 as 0.2. Strings and flags are not converted to numbers or the reverse, and
    // 1e400 fails because it lies beyond the range of a double.
    const Case cases[] = {
        { "{}", "{}" },
        { " {\"items\":null,\"size\":null,\"fonts\":null,\"dpi\":null} ", "{}" },
        { "{\"items\":[]}", "{\"items\":[]}" },
        { "{\"items\":[{\"box\":{\"x\":1}}]}", "{\"items\":[{\"box\":{\"x\":1}}]}" },
        { "{\"items\":[{\"box\":{\"x\":12.0,\"y\":1.5e2,\"w\":-0.25,\"h\":2E-1}}]}",
            "{\"items\":[{\"box\":{\"x\":12,\"y\":150,\"w\":-0.25,\"h\":0.2}}]}" },
        { "{\"size\":{\"h\":2,\"H\":5,\"height\":7}}", "{\"size\":{\"h\":2}}" },
        { "{\"Items\":[1],\"DPI\":\"x\",\"dpi\":72}", "{\"dpi\":72}" },
        { "{\"items\":[{\"font\":{\"bold\":true,\"mono\":false}}]}",
            "{\"items\":[{\"font\":{\"bold\":true,\"mono\":false}}]}" },
        { "{\"items\":[{\"text\":\"a/b \\u00e9\",\"cf\":null}]}", "{\"items\":[{\"text\":\"a\\/b \xc3\xa9\"}]}" },
        { "{\"items\":[{\"box\":{\"x\":\"12\"}}]}", "<none>" },
        { "{\"items\":[{\"font\":{\"bold\":1}}]}", "<none>" },
        { "{\"items\":[{\"font\":{\"bold\":\"true\"}}]}", "<none>" },
        { "{\"items\":[{\"text\":7}]}", "<none>" },
        { "{\"items\":[null]}", "<none>" },
        { "{\"items\":[{}, 1]}", "<none>" },
        { "{\"items\":{}}", "<none>" },
        { "{\"size\":[]}", "<none>" },
        { "{\"size\":\"612x792\"}", "<none>" },
        { "{\"dpi\":true}", "<none>" },
        { "{\"dpi\":1e400}", "<none>" },
        { "[]", "<none>" },
        { "\"page\"", "<none>" },
        { "3", "<none>" },
        { "null", "<none>" },
        { "{\"items\":[]", "<none>" },
        { "", "<none>" },
    };
    for (const Case& c : cases) {
        LogCapture capture;
        const auto page = SmartFoundPage::fromJsonData(QByteArrayView(c.json));
        EXPECT_EQ(page ? plain(*page) : QByteArray("<none>"), QByteArray(c.written)) << c.json;
        const bool fails = QByteArray(c.written) == "<none>";
        // A failed read logs exactly one such warning, and a good read logs none.
        EXPECT_EQ(capture.count(QStringLiteral("Thrown error: "), ZimLogLevelWarning), fails ? 1 : 0) << c.json;
    }
}

TEST(FoundRecords, ReadsNumbersAsDoublesAndFlagsAsSet)
{
    const auto page = SmartFoundPage::fromJsonData("{\"items\":[{\"box\":{\"x\":12},\"font\":{\"bold\":true}}]}");
    // The checks run left to right and the assertion ends the test on failure, so the front() call
    // below never touches an absent or empty list.
    ASSERT_TRUE(page && page->items && page->items->size() == 1);
    const SmartFoundItem& item = page->items->front();
    EXPECT_EQ(item.box->x, 12.0);
    EXPECT_FALSE(item.box->y);
    EXPECT_FALSE(item.box->rect()) << "a box without all four values has no rectangle";
    // The flag is optional, so comparing it with true also fails when it is unset.
    EXPECT_EQ(item.font->bold, true);
    EXPECT_FALSE(item.font->name);
    EXPECT_FALSE(item.text);
}

TEST(FoundRecords, ReadsDocumentsWholeOrNotAtAll)
{
    struct Case {
        const char* json;
        const char* written;
    };
    // An empty string is a value and is kept, as creator shows, whereas a null author is dropped.
    // A single box height given as a string, in the second page, is enough to lose the whole
    // document, the good first page included.
    const Case cases[] = {
        { "{\"author\":\"A\",\"creator\":\"\",\"source\":\"pdf\",\"pages\":[{},{\"dpi\":300}]}",
            "{\"author\":\"A\",\"creator\":\"\",\"source\":\"pdf\",\"pages\":[{},{\"dpi\":300}]}" },
        { "{\"pages\":[]}", "{\"pages\":[]}" },
        { "{\"author\":null,\"Source\":\"pdf\"}", "{}" },
        { "{\"pages\":[{},{\"items\":[{\"box\":{\"h\":\"1\"}}]}]}", "<none>" },
        { "{\"pages\":[null]}", "<none>" },
        { "{\"author\":1}", "<none>" },
        { "{\"pages\":{}}", "<none>" },
        { "[{}]", "<none>" },
    };
    for (const Case& c : cases) {
        LogCapture capture;
        const auto document = SmartFoundDocument::fromJsonData(QByteArrayView(c.json));
        EXPECT_EQ(document ? document->toData(false).value_or("<none>") : QByteArray("<none>"), QByteArray(c.written))
            << c.json;
        // All captured lines are counted, not just warnings: a good read must be silent, and a bad
        // one must log a single line even when the error sits several levels deep.
        const QList<ZimLogLine> lines = capture.lines();
        if (QByteArray(c.written) == "<none>") {
            ASSERT_EQ(lines.size(), 1) << c.json;
            EXPECT_EQ(lines[0].level, ZimLogLevelWarning);
            EXPECT_TRUE(lines[0].message.startsWith(QStringLiteral("Thrown error: ")))
                << lines[0].message.toStdString();
            EXPECT_EQ(lines[0].function, QStringLiteral("from(jsonData:)"));
        } else {
            EXPECT_TRUE(lines.isEmpty()) << c.json;
        }
    }
}

TEST(FoundRecords, WritesEveryPresentFieldAndReadsItBack)
{
    SmartFoundPage page(SmartFoundSize(QSizeF(612, 792)));
    // The second item has no box and the second font has nothing set here, so gaps have to survive
    // the round trip as well as values do.
    page.items = std::vector { fullItem(), SmartFoundItem(QStringLiteral(" two  "), std::nullopt) };
    page.fonts = std::vector { fullFont(), SmartFoundFont() };
    page.dpi = 300;

    for (const bool pretty : { false, true }) {
        const auto back = SmartFoundPage::fromJsonData(page.toData(pretty).value_or("<none>"));
        ASSERT_TRUE(back) << pretty;
        EXPECT_EQ(plain(*back), plain(page)) << pretty;
        const SmartFoundItem& item = back->items->at(0);
        EXPECT_EQ(item.bl, 3.5);
        EXPECT_EQ(item.cf, 0.25);
        EXPECT_EQ(back->items->at(1).text, QStringLiteral(" two  ")) << "texts are kept as found";
        EXPECT_FALSE(back->items->at(1).box);
    }
}

TEST(FoundRecords, PlainFormIsCompactWithSlashesEscapedAndPrettyFormIsSortedWithSlashesAsIs)
{
    SmartFoundPage page(SmartFoundSize(QSizeF(612, 792)));
    page.items = std::vector { fullItem() };
    const QByteArray plainForm = plain(page);
    // The plain form has a fixed order of its own rather than a sorted one: size comes before
    // items, and x, y, w, h stay in that order. Fonts and dpi are unset and leave no key behind,
    // and whole numbers are written without a fraction.
    EXPECT_EQ(plainForm,
        "{\"size\":{\"h\":792,\"w\":612},\"items\":[{\"box\":{\"x\":1,\"y\":2,\"w\":3,\"h\":4},\"font\":{\"name\":"
        "\"Serif\",\"size\":9.5,\"bold\":true,\"caps\":false,\"italic\":true,\"mono\":false,\"serif\":true,"
        "\"underline\":false},\"text\":\"1\\/2\",\"bl\":3.5,\"cf\":0.25}]}");

    const QByteArray prettyForm = page.toData(true).value_or("<none>");
    EXPECT_TRUE(prettyForm.contains("\"text\" : \"1/2\"")) << prettyForm.constData();
    EXPECT_FALSE(prettyForm.contains("\\/"));
    // The page has 2 members, its size 2, the item 5, the box 4 and the font 8. With one to a
    // line, these 21 alone give more than 20 line breaks.
    EXPECT_GT(prettyForm.count('\n'), 20) << "one member per line";
    EXPECT_EQ(page.toJSONString(true), QString::fromUtf8(prettyForm));
    EXPECT_EQ(page.toJSONString(false), QString::fromUtf8(plainForm));
}

TEST(FoundRecords, PrettyFormOrdersTheKeysOfEveryRecord)
{
    SmartFoundPage page(SmartFoundSize(QSizeF(612, 792)));
    // An empty list is still written, so its key appears. A field left unset would drop out, and
    // the key list compared below would come out short; a field added to a record has to be set
    // here too.
    page.items = std::vector<SmartFoundItem>();
    page.fonts = std::vector<SmartFoundFont>();
    page.dpi = 72;
    SmartFoundDocument document;
    document.author = QStringLiteral("a");
    document.creator = QStringLiteral("c");
    document.source = QStringLiteral("pdf");
    document.pages = std::vector<SmartFoundPage>();
    SmartFoundFeature feature;
    feature.box = fullBox();
    feature.score = 0.5;
    feature.string = QStringLiteral("12.00");
    feature.type = QStringLiteral("amount");
    SmartFoundExtraction extraction;
    extraction.features = std::vector { feature };
    extraction.text = QStringLiteral("total 12.00");

    struct Case {
        const char* record;
        QByteArray pretty;
        QStringList keys;
    };
    // Sorting shows best in the box, whose plain order x, y, w, h becomes h, w, x, y.
    const Case cases[] = {
        { "document", document.toData(true).value_or("<none>"),
            { QStringLiteral("author"), QStringLiteral("creator"), QStringLiteral("pages"),
                QStringLiteral("source") } },
        { "page", page.toData(true).value_or("<none>"),
            { QStringLiteral("dpi"), QStringLiteral("fonts"), QStringLiteral("items"), QStringLiteral("size") } },
        { "item", prettyOf(fullItem()),
            { QStringLiteral("bl"), QStringLiteral("box"), QStringLiteral("cf"), QStringLiteral("font"),
                QStringLiteral("text") } },
        { "box", prettyOf(fullBox()),
            { QStringLiteral("h"), QStringLiteral("w"), QStringLiteral("x"), QStringLiteral("y") } },
        { "size", prettyOf(SmartFoundSize(QSizeF(1, 2))), { QStringLiteral("h"), QStringLiteral("w") } },
        { "font", prettyOf(fullFont()),
            { QStringLiteral("bold"), QStringLiteral("caps"), QStringLiteral("italic"), QStringLiteral("mono"),
                QStringLiteral("name"), QStringLiteral("serif"), QStringLiteral("size"),
                QStringLiteral("underline") } },
        { "extraction", prettyOf(extraction), { QStringLiteral("features"), QStringLiteral("text") } },
        { "feature", prettyOf(feature),
            { QStringLiteral("box"), QStringLiteral("score"), QStringLiteral("string"), QStringLiteral("type") } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(outerKeys(c.pretty), c.keys) << c.record << "\n" << c.pretty.constData();
}

TEST(FoundRecords, NumbersThatAreNotFiniteFailTheWholeWrite)
{
    const double notFinite[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity() };
    for (const double value : notFinite) {
        // Only the width is spoiled; the other three values stay finite, so one bad number nested
        // in an item must be enough to fail both the page and the document around it.
        SmartFoundBox box = fullBox();
        box.w = value;
        SmartFoundPage page(SmartFoundSize(QSizeF(612, 792)));
        page.items = std::vector { SmartFoundItem(QStringLiteral("word"), box) };
        SmartFoundDocument document;
        document.pages = std::vector { page };
        for (const bool pretty : { false, true }) {
            LogCapture capture;
            EXPECT_FALSE(page.toData(pretty)) << value;
            // Where toData returns nothing, toJSONString falls back to an empty object, so its
            // caller can't tell a failed write from an empty record without the log.
            EXPECT_EQ(page.toJSONString(pretty), QStringLiteral("{}"));
            EXPECT_FALSE(document.toData(pretty));
            EXPECT_EQ(document.toJSONString(pretty), QStringLiteral("{}"));
            const QList<ZimLogLine> lines = capture.lines();
            // Each of the four calls above logs one line. The two toJSONString calls also report
            // toData(pretty:) as the function.
            ASSERT_EQ(lines.size(), 4);
            for (const ZimLogLine& line : lines) {
                EXPECT_EQ(line.level, ZimLogLevelWarning);
                EXPECT_TRUE(line.message.startsWith(QStringLiteral("Thrown error: "))) << line.message.toStdString();
                EXPECT_EQ(line.function, QStringLiteral("toData(pretty:)"));
            }
        }
    }
}

TEST(FoundRecords, ConstructionHelpers)
{
    struct BoxCase {
        QRectF rect; // left, bottom, width, height
        bool flip;
        std::optional<QSizeF> pageSize;
        QRectF box;
    };
    // Flipping gives y = page height - bottom - height: 792 - 700 - 20 = 72. With no page size the
    // height counts as 0, which gives -720. Left, width and height never change, and without the
    // flip the page size has no effect.
    const BoxCase boxes[] = {
        { QRectF(10, 700, 100, 20), true, QSizeF(612, 792), QRectF(10, 72, 100, 20) },
        { QRectF(10, 700, 100, 20), true, std::nullopt, QRectF(10, -720, 100, 20) },
        { QRectF(10, 700, 100, 20), false, QSizeF(612, 792), QRectF(10, 700, 100, 20) },
        { QRectF(-5, 0, 0, 0), true, QSizeF(10, 50), QRectF(-5, 50, 0, 0) },
    };
    for (const BoxCase& c : boxes)
        EXPECT_EQ(SmartFoundBox(c.rect, c.flip, c.pageSize).rect(), c.box) << testing::PrintToString(c.rect);

    const SmartFoundSize size(QSizeF(612, 792));
    EXPECT_EQ(size.h, 792.0);
    EXPECT_EQ(size.w, 612.0);
    EXPECT_EQ(size.size(), QSizeF(612, 792));
    // One of the two values is not enough to make a size, just as a box needs all four for a
    // rectangle.
    SmartFoundSize heightOnly;
    heightOnly.h = 2;
    EXPECT_FALSE(heightOnly.size());

    const SmartFoundPage page(size);
    EXPECT_TRUE(page.size && !page.items && !page.fonts && !page.dpi);
    const SmartFoundItem item(QStringLiteral("x"), std::nullopt);
    EXPECT_TRUE(item.text && !item.box && !item.font && !item.bl && !item.cf);
}
