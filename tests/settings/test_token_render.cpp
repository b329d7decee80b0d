// Rendering tokens and templates: every kind and option in en_US and de_DE, plain and file-path mode,
// failures, previews and option titles.
#include "decimal_text.h"
#include "foundation/log.h"
#include "locale_guard.h"
#include "log_capture.h"
#include "settings/default_templates.h"
#include "settings/template_storage.h"
#include "settings/token.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// These two serve both as the locale set for a pass and as the value compared against to pick the
// expected column of the table.
const QLocale kUS(QLocale::English, QLocale::UnitedStates);
const QLocale kGermany(QLocale::German, QLocale::Germany);

// A document as the model layer presents it: it knows the document keys and nothing else, so asking
// it for "counter" fails the rendering.
class TestDocument : public ZRTemplateRecord {
public:
    // Public so that a test can insert or remove keys between renderings. A document key that is
    // absent here reads as an empty value, not as an unknown key.
    QHash<ZRRecordKey, ZRRecordValue> values;

    TestDocument()
    {
        // A Friday in week 5 and quarter 1. Week 5 holds for weeks that start on Sunday as well as
        // for ISO weeks, so only the payment date below tells the two countings apart.
        values.insert(ZRRecordKey::Date, QDateTime(QDate(2025, 1, 31), QTime(10, 0)));
        values.insert(ZRRecordKey::PaymentDate, QDateTime(QDate(2021, 1, 1), QTime(9, 30)));
        // 24 characters. The last six, "k3m9qz", are what the short option and the export path
        // show.
        values.insert(ZRRecordKey::Uid, QStringLiteral("0123456789abcdefghk3m9qz"));
        values.insert(ZRRecordKey::Title, QStringLiteral("Invoice"));
        values.insert(ZRRecordKey::Name, QStringLiteral("R-7"));
        // The double space and the tab are deliberate input for the collapsing test, which expects
        // "paid in cash".
        values.insert(ZRRecordKey::Notes, QStringLiteral("paid  in\tcash"));
        values.insert(ZRRecordKey::CurrencyCode, QStringLiteral("USD"));
        values.insert(ZRRecordKey::Gross, dec("1234.5"));
        values.insert(ZRRecordKey::AmountNormalized, dec("1100"));
        // Negative and with a third decimal, so one value exercises sign, grouping and rounding:
        // it renders as -1,234.57 in en_US.
        values.insert(ZRRecordKey::Net, dec("-1234.567"));
        // A known key without a value. The net token then gives an empty string, which differs
        // from giving no value at all.
        values.insert(ZRRecordKey::NetNormalized, ZRRecordValue());
        values.insert(ZRRecordKey::Tax, dec("19"));
        // An exact tie at two decimals. Rounding half to even keeps the 2 and gives 0.12, where
        // half up would give 0.13.
        values.insert(ZRRecordKey::TaxNormalized, dec("0.125"));
        // Listed out of order, so the expected "Alpha beta gamma" appears only if the token sorts
        // the titles before joining them with spaces.
        values.insert(ZRRecordKey::Tags,
            ZRTagTitles { { QStringLiteral("gamma"), QStringLiteral("beta"), QStringLiteral("Alpha") } });
        values.insert(ZRRecordKey::ContactTitle, QStringLiteral("ACME"));
        values.insert(ZRRecordKey::CategoryTitle, QStringLiteral("Office"));
    }

    // The result has three states: nullopt means the key is unknown and the rendering fails, a
    // null value means the key is known but empty, and anything else is the value to format.
    std::optional<ZRRecordValue> valueForKey(ZRRecordKey key) const override
    {
        // These two must be refused explicitly, because the lookup below would turn a missing
        // entry into a known but empty value and the rendering would not fail.
        if (key == ZRRecordKey::Counter || key == ZRRecordKey::Today)
            return std::nullopt;
        return values.value(key, ZRRecordValue());
    }
};

// The default title "T" does not reach rendered text, but it shows up in descriptions such as "<#T
// key=nonsense>" in the preview test.
ZRTokenPtr tok(ZRTokenKind kind, const char* key, std::optional<QString> option = std::nullopt, const char* title = "T")
{
    return ZRToken::make(kind, QString::fromUtf8(title), QString::fromUtf8(key), std::move(option));
}

// Keeps a null pointer apart from "": null becomes no value, while "" becomes an empty string. The
// expected columns need both, as in the net row without an option.
std::optional<QString> opt(const char* text)
{
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

} // namespace

TEST(TokenRender, FormatsEveryKindAndOptionPerLocale)
{
    struct Case {
        ZRTokenKind kind;
        const char* key;
        const char* option;
        const char* enUS; // null: the token gives no value
        const char* deDE;
    };
    // An unknown date option falls back to the ISO form. The amount token keyed "whatever" still
    // shows 1,100.00, so the kind and the option pick the field there, not the key. The title read
    // as a date gives no value.
    const std::vector<Case> cases {
        { ZRTokenKind::Plain, "title", nullptr, "Invoice", "Invoice" },
        { ZRTokenKind::Plain, "name", nullptr, "R-7", "R-7" },
        { ZRTokenKind::Plain, "contact", nullptr, "ACME", "ACME" },
        { ZRTokenKind::Plain, "contact.title", nullptr, "ACME", "ACME" },
        { ZRTokenKind::Plain, "sender.title", nullptr, "ACME", "ACME" },
        { ZRTokenKind::Plain, "category.title", nullptr, "Office", "Office" },
        { ZRTokenKind::Plain, "qvCategoryTitle", nullptr, "Office", "Office" },
        { ZRTokenKind::Date, "date", nullptr, "2025-01-31", "2025-01-31" },
        { ZRTokenKind::Date, "date", "iso", "2025-01-31", "2025-01-31" },
        { ZRTokenKind::Date, "date", "no such option", "2025-01-31", "2025-01-31" },
        { ZRTokenKind::Date, "date", "year", "2025", "2025" },
        { ZRTokenKind::Date, "date", "month", "01", "01" },
        { ZRTokenKind::Date, "date", "day", "31", "31" },
        { ZRTokenKind::Date, "date", "week", "05", "05" },
        { ZRTokenKind::Date, "paymentDate", "week", "01", "53" }, // a Friday, 1 January 2021
        { ZRTokenKind::Date, "date", "weekday", "Friday", "Freitag" },
        { ZRTokenKind::Date, "date", "quarter", "01", "01" },
        { ZRTokenKind::Date, "date", "short", "1/31/25", "31.01.25" },
        { ZRTokenKind::Date, "date", "relative", "Jan 31, 2025", "31.01.2025" },
        { ZRTokenKind::Date, "title", "year", nullptr, nullptr },
        { ZRTokenKind::Currency, "currencyCode", nullptr, "USD", "USD" },
        { ZRTokenKind::Currency, "currencyCode", "default", "USD", "USD" },
        { ZRTokenKind::Currency, "currencyCode", "currency", "US Dollar", "US-Dollar" },
        { ZRTokenKind::Currency, "currencyCode", "currencySymbol", "$", "$" },
        { ZRTokenKind::Amount, "gross", "original", "1,234.50", "1.234,50" },
        { ZRTokenKind::Amount, "gross", "normalized", "1,100.00", "1.100,00" },
        { ZRTokenKind::Amount, "whatever", nullptr, "1,100.00", "1.100,00" },
        { ZRTokenKind::Net, "net", "original", "-1,234.57", "-1.234,57" },
        { ZRTokenKind::Net, "net", nullptr, "", "" },
        { ZRTokenKind::Tax, "tax", "original", "19.00", "19,00" },
        { ZRTokenKind::Tax, "tax", nullptr, "0.12", "0,12" }, // half to even
        { ZRTokenKind::UID, "uid", nullptr, "0123456789abcdefghk3m9qz", "0123456789abcdefghk3m9qz" },
        { ZRTokenKind::UID, "uid", "long", "0123456789abcdefghk3m9qz", "0123456789abcdefghk3m9qz" },
        { ZRTokenKind::UID, "uid", "short", "k3m9qz", "k3m9qz" },
        { ZRTokenKind::Tags, "tags", nullptr, "Alpha beta gamma", "Alpha beta gamma" },
    };
    const TestDocument document;
    for (const QLocale& locale : { kUS, kGermany }) {
        // The guard is created once per pass and has to outlive the inner loop, since the tokens
        // take no locale argument and format by the one in force.
        LocaleGuard guard(locale);
        for (const Case& c : cases) {
            const char* expected = locale == kUS ? c.enUS : c.deDE;
            QString failure;
            EXPECT_EQ(tok(c.kind, c.key, opt(c.option))->transformedObject(document, &failure), opt(expected))
                << c.key << " " << (c.option ? c.option : "-") << " " << locale.name().toStdString();
            // Holds for the null rows too: a title that is no date gives no value, yet that is not
            // reported as a failure.
            EXPECT_TRUE(failure.isEmpty());
        }
    }
}

TEST(TokenRender, CounterPadsToTheOptionsDigits)
{
    struct Case {
        qint64 counter;
        const char* option;
        const char* text;
    };
    // The option is a minimum width, so 1234 with "3" is not cut. The sign does not count: -7 with
    // "3" gives -007. Options outside 1 to 10, such as "12", and non-numbers such as "x" leave the
    // number unpadded.
    const std::vector<Case> cases {
        { 42, "4", "0042" },
        { 42, "1", "42" },
        { 42, nullptr, "42" },
        { 42, "12", "42" },
        { 42, "x", "42" },
        { 7, "3", "007" },
        { 1234, "3", "1234" },
        { 7, "10", "0000000007" },
        { -7, "3", "-007" },
        { 0, "2", "00" },
    };
    for (const Case& c : cases) {
        // The counter comes from a reference dictionary because a document refuses that key. The
        // current time passed along has no bearing on the texts compared.
        const ZRTemplateDictionary values = zrReferenceDictionary(c.counter, QDateTime::currentDateTime());
        EXPECT_EQ(tok(ZRTokenKind::Counter, "counter", opt(c.option))->transformedObject(values), opt(c.text))
            << c.counter << " " << (c.option ? c.option : "-");
    }
}

TEST(TokenRender, CollapsesTrimsAndGivesNoneForEmpty)
{
    const TestDocument document;
    // Collapsing must act on the joined text: in the first case the spaces on both sides of the
    // seam between "b" and "c" shrink to one, giving "a b c". When only whitespace is left, even
    // around an empty net amount, the result is none rather than "".
    const std::vector<std::pair<ZRTemplate, std::optional<QString>>> cases {
        { { QStringLiteral("  a \t b\n "), QStringLiteral(" c  ") }, QStringLiteral("a b c") },
        { { QStringLiteral("   "), QStringLiteral("\n") }, std::nullopt },
        { {}, std::nullopt },
        { { QStringLiteral(" "), tok(ZRTokenKind::Net, "net"), QStringLiteral(" ") }, std::nullopt },
        { { tok(ZRTokenKind::Plain, "notes"), QStringLiteral(" / "), tok(ZRTokenKind::Plain, "title") },
            QStringLiteral("paid in cash / Invoice") },
    };
    for (const auto& [elements, expected] : cases)
        EXPECT_EQ(ZRToken::stringForObject(document, elements), expected);

    TestDocument noTags;
    // Removing the entry leaves the key known, so the token below gives an empty string instead of
    // failing. Only the template as a whole turns that into none.
    noTags.values.remove(ZRRecordKey::Tags);
    EXPECT_EQ(tok(ZRTokenKind::Tags, "tags")->transformedObject(noTags), QString());
    EXPECT_EQ(ZRToken::stringForObject(noTags, ZRTemplate { tok(ZRTokenKind::Tags, "tags") }), std::nullopt);
}

TEST(TokenRender, FilePathsStayInsideTheExportFolder)
{
    LocaleGuard guard(kUS);
    // The template is parsed once and used for most paths below. The overload that takes the
    // stored text directly has to agree with it.
    const std::optional<ZRTemplate> exportTemplate = zrTemplateFromStoredText(defaultTemplateExport());
    ASSERT_TRUE(exportTemplate);

    TestDocument document;
    // A slash in the template's own text separates folders: the category is the folder, and date,
    // contact and short uid make up the file name.
    EXPECT_EQ(ZRToken::filePathForObject(document, *exportTemplate), QStringLiteral("Office/2025-01-31-ACME-k3m9qz"));
    EXPECT_EQ(
        ZRToken::filePathForObject(document, defaultTemplateExport()), QStringLiteral("Office/2025-01-31-ACME-k3m9qz"));

    // A slash inside a value must not open a further folder. In file-path mode it becomes "-", so
    // "A/B" is written as "A-B".
    document.values.insert(ZRRecordKey::ContactTitle, QStringLiteral("A/B"));
    EXPECT_EQ(ZRToken::filePathForObject(document, *exportTemplate), QStringLiteral("Office/2025-01-31-A-B-k3m9qz"));
    // The same template in both modes shows that the replacement belongs to file paths alone: the
    // plain string keeps "A/B".
    const ZRTemplate contactOnly { tok(ZRTokenKind::Plain, "contact") };
    EXPECT_EQ(ZRToken::stringForObject(document, contactOnly), QStringLiteral("A/B"));
    EXPECT_EQ(ZRToken::filePathForObject(document, contactOnly), QStringLiteral("A-B"));

    // No category: no empty first folder, so never a path from the root.
    document.values.remove(ZRRecordKey::CategoryTitle);
    EXPECT_EQ(ZRToken::filePathForObject(document, *exportTemplate), QStringLiteral("2025-01-31-A-B-k3m9qz"));

    // Captures the document by reference, so the title changed further down is seen by later
    // calls.
    const auto path = [&](const ZRTemplate& elements) { return ZRToken::filePathForObject(document, elements); };
    const ZRTokenPtr title = tok(ZRTokenKind::Plain, "title");
    // Components made up only of dots vanish, so a template cannot climb out of the folder.
    EXPECT_EQ(path({ QStringLiteral("../../"), title }), QStringLiteral("Invoice"));
    // Leading, doubled and trailing separators yield empty components, which are dropped:
    // "/a//Invoice/" becomes "a/Invoice".
    EXPECT_EQ(path({ QStringLiteral("/a//"), title, QStringLiteral("/") }), QStringLiteral("a/Invoice"));
    // The joined text is ".hidden/.Invoice". Leading dots are stripped from each component, not
    // just from the start of the path.
    EXPECT_EQ(path({ QStringLiteral(".hidden/."), title }), QStringLiteral("hidden/Invoice"));
    // Control characters are removed without a substitute, unlike the slash in a value, which
    // leaves a "-".
    EXPECT_EQ(path({ QStringLiteral("a\x01/b\x7f"), title }), QStringLiteral("a/bInvoice"));
    // With nothing but spaces and separators no component survives, and the answer is none rather
    // than an empty path.
    EXPECT_EQ(path({ QStringLiteral(" / / ") }), std::nullopt);

    document.values.insert(ZRRecordKey::Title, QStringLiteral(".."));
    const std::optional<QString> dots = path({ title, QStringLiteral("/x") });
    ASSERT_TRUE(dots);
    // Checks the rule instead of one exact text: whatever a title of ".." turns into, no component
    // may be empty or start with a dot.
    for (const QString& component : dots->split(QLatin1Char('/'))) {
        EXPECT_FALSE(component.isEmpty());
        EXPECT_FALSE(component.startsWith(QLatin1Char('.'))) << dots->toStdString();
    }
}

TEST(TokenRender, UnknownKeysFailOnDocumentsButNotOnDictionaries)
{
    const TestDocument document;
    const ZRTemplate counter { QStringLiteral("No. "), tok(ZRTokenKind::Counter, "counter", QStringLiteral("3")) };
    const ZRTemplate misspelt { QStringLiteral("x "), tok(ZRTokenKind::Plain, "titel") };
    for (const ZRTemplate& elements : { counter, misspelt }) {
        // A fresh capture for each template, so the two errors counted below belong to its two
        // renderings, one per mode.
        LogCapture logs;
        EXPECT_EQ(ZRToken::stringForObject(document, elements), std::nullopt);
        EXPECT_EQ(ZRToken::filePathForObject(document, elements), std::nullopt);
        EXPECT_EQ(logs.levels(), (QList<int> { ZimLogLevelError, ZimLogLevelError }));
    }

    // A dictionary treats a key it lacks as empty. The misspelt token adds nothing and "x " is
    // trimmed to "x", while a lone title token leaves no text and gives none.
    const ZRTemplateDictionary values = zrReferenceDictionary(5, QDateTime::currentDateTime());
    EXPECT_EQ(ZRToken::stringForObject(values, counter), QStringLiteral("No. 005"));
    EXPECT_EQ(ZRToken::stringForObject(values, misspelt), QStringLiteral("x"));
    EXPECT_EQ(ZRToken::stringForObject(values, ZRTemplate { tok(ZRTokenKind::Plain, "title") }), std::nullopt);
}

TEST(TokenRender, StoredTextsRenderAndBadOnesGiveNone)
{
    const TestDocument document;
    // The default texts are passed in stored form, so these calls cover reading the template as
    // well as rendering it.
    EXPECT_EQ(ZRToken::stringForObject(document, defaultTemplatePDFBottomLeft()), QStringLiteral("Invoice"));
    EXPECT_EQ(ZRToken::stringForObject(document, defaultTemplatePDFTopLeft()), QStringLiteral("R-7"));
    EXPECT_EQ(ZRToken::stringForObject(document, std::optional<QString>()), std::nullopt);
    EXPECT_EQ(ZRToken::stringForObject(document, QString()), std::nullopt);
    EXPECT_EQ(ZRToken::stringForObject(document, QStringLiteral("bm90IGEgdGVtcGxhdGU")), std::nullopt);
    // A stored single token is not a template.
    EXPECT_EQ(
        ZRToken::stringForObject(document, qvQuorvelDataSerialize(*tok(ZRTokenKind::Plain, "title"))), std::nullopt);
}

TEST(TokenEditorSupport, OptionsAndDisplayStrings)
{
    LocaleGuard guard(kUS);
    // 41 and CHF appear in the option titles below, which tells values taken from the library
    // apart from built-in ones.
    const ZRTemplateLibraryInfo library { 41, QStringLiteral("CHF") };
    struct Case {
        ZRTokenKind kind;
        qsizetype count; // 0: no options
        const char* firstId;
    };
    const std::vector<Case> cases {
        { ZRTokenKind::Plain, 0, nullptr },
        { ZRTokenKind::Tags, 0, nullptr },
        { ZRTokenKind::Date, 8, "iso" },
        { ZRTokenKind::Currency, 3, "default" },
        { ZRTokenKind::Amount, 2, "normalized" },
        { ZRTokenKind::Net, 2, "normalized" },
        { ZRTokenKind::Tax, 2, "normalized" },
        { ZRTokenKind::UID, 2, "long" },
        { ZRTokenKind::Counter, 10, "1" },
    };
    for (const Case& c : cases) {
        // The key "k" means nothing to any kind, so the list of options depends on the kind alone.
        const std::optional<QList<ZRTokenOption>> records = tok(c.kind, "k")->options(library);
        // A kind without options gives no list at all, not an empty one. This has to be an
        // assertion because the list is read right after it.
        ASSERT_EQ(records.has_value(), c.count > 0);
        if (records) {
            EXPECT_EQ(records->size(), c.count);
            EXPECT_EQ(records->first().id, QLatin1String(c.firstId));
        }
    }

    // The option title shows the current year, so the expected text is computed rather than fixed.
    const QString year = QString::number(QDate::currentDate().year());
    const auto display = [&library](const char* option) {
        return tok(ZRTokenKind::Date, "date", opt(option), "Date")->displayString(library);
    };
    EXPECT_EQ(display(nullptr), QStringLiteral("Date"));
    // The default option leaves the title bare, just as no option does. Parentheses appear only
    // for a listed option other than the default.
    EXPECT_EQ(display("iso"), QStringLiteral("Date"));
    EXPECT_EQ(display("year"), QStringLiteral("Date (Year: %1)").arg(year));
    EXPECT_EQ(display("relative"), QStringLiteral("Date")); // accepted, but not in the menu

    const QList<ZRTokenOption> amount = *tok(ZRTokenKind::Amount, "gross")->options(library);
    // The normalized choice is titled with the library's currency code, the original one with a
    // fixed word.
    EXPECT_EQ(amount[0].title, QStringLiteral("CHF"));
    EXPECT_EQ(amount[1].title, QStringLiteral("Original"));
    EXPECT_EQ(tok(ZRTokenKind::Tax, "tax", QStringLiteral("original"), "Tax")->displayString(library),
        QStringLiteral("Tax (Original)"));

    const QList<ZRTokenOption> counter = *tok(ZRTokenKind::Counter, "counter")->options(library);
    EXPECT_EQ(counter[0].title, QStringLiteral("41"));
    // Index 4 is the option "5", so 41 is padded to five digits.
    EXPECT_EQ(counter[4].title, QStringLiteral("00041"));
    const QList<ZRTokenOption> uid = *tok(ZRTokenKind::UID, "uid")->options(library);
    EXPECT_EQ(uid[1].title, QStringLiteral("Short: d4027e"));
    const QList<ZRTokenOption> currency = *tok(ZRTokenKind::Currency, "currencyCode")->options(library);
    // Name and symbol show the euro although the library says CHF: these titles do not follow the
    // library.
    EXPECT_EQ(currency[1].title, QStringLiteral("Name: Euro"));
    EXPECT_EQ(currency[2].title, QStringLiteral("Symbol: €"));

    // Without a library: counter 1 and the currency "EUR".
    EXPECT_EQ((*tok(ZRTokenKind::Amount, "gross")->options())[0].title, QStringLiteral("EUR"));
    EXPECT_EQ((*tok(ZRTokenKind::Counter, "counter")->options())[2].title, QStringLiteral("001"));
}

TEST(TokenEditorSupport, PreviewsUseTheSample)
{
    LocaleGuard guard(kUS);
    EXPECT_EQ(ZRToken::sample().size(), 18);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // The two spaces after "Word" must survive, because a preview does not collapse whitespace the
    // way stringForObject does.
    const ZRTemplate elements { QStringLiteral("Word  "), tok(ZRTokenKind::Date, "date") };
    EXPECT_EQ(ZRTokenTransformer::applyFormat(elements), QStringLiteral("Word  ") + today);
    // The stored form of the same template has to give the same preview, and a text that cannot be
    // read gives none.
    EXPECT_EQ(ZRTokenTransformer::transformedValue(qvQuorvelDataSerialize(elements)), QStringLiteral("Word  ") + today);
    EXPECT_EQ(ZRTokenTransformer::transformedValue(QStringLiteral("!!")), std::nullopt);

    struct Case {
        ZRTokenKind kind;
        const char* key;
        // Null stands for today's date, which cannot be written into a constant table.
        const char* preview;
    };
    const std::vector<Case> cases {
        { ZRTokenKind::Plain, "name", "123" },
        { ZRTokenKind::Plain, "contact", "Contact" },
        { ZRTokenKind::Amount, "gross", "119.00" },
        { ZRTokenKind::Net, "net", "100.00" },
        { ZRTokenKind::Tax, "tax", "19.00" },
        { ZRTokenKind::Currency, "currencyCode", "EUR" },
        { ZRTokenKind::Tags, "tags", "tag1 tag2 tag3" },
        { ZRTokenKind::Counter, "counter", "1" },
        { ZRTokenKind::Date, "paymentDate", nullptr },
        { ZRTokenKind::Plain, "nonsense", "<#T key=nonsense>" },
    };
    for (const Case& c : cases) {
        const QString expected = c.preview ? QString::fromUtf8(c.preview) : today;
        EXPECT_EQ(tok(c.kind, c.key)->sampleString(), expected) << c.key;
    }
    // A key the sample lacks previews as the token's description.
    EXPECT_EQ(
        tok(ZRTokenKind::UID, "nothing", std::nullopt, "Odd")->sampleString(), QStringLiteral("<#Odd key=nothing>"));
    // Without an option the whole sample uid is shown, all 26 characters of it.
    EXPECT_EQ(tok(ZRTokenKind::UID, "uid")->sampleString().size(), 26);
}
