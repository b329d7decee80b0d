// Default templates of a new library, the editors' palettes and reference numbers.
#include "locale_guard.h"
#include "settings/default_templates.h"
#include "settings/template_storage.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Checks the default template texts, the token palettes and the reference numbers against
// expectations written out by hand. The tests describe a template as a list of Element values,
// build() turns the list into a ZRTemplate, and zrTemplatesEqual compares that with the real one.
// Stored texts first go through zrTemplateFromStoredText, so elements are compared and not encoded
// bytes. The last two tests render instead: one a file path for a record, the other a number from
// a stored template, a counter and a time.
struct Expected {
    ZRTokenKind kind;
    const char* title;
    const char* key;
    // A null pointer means that the token has no option; build() turns it into std::nullopt, so an
    // empty string would be something else.
    const char* option;
};

// Literals are written as a kind-less entry with the text in `title`.
using Element = std::variant<const char*, Expected>;

ZRTemplate build(const std::vector<Element>& elements)
{
    ZRTemplate result;
    for (const Element& element : elements) {
        // std::get_if returns a pointer to the stored pointer, hence the double indirection. It is
        // null when the element holds an Expected, so the std::get in the other branch cannot
        // throw.
        if (const char* const* literal = std::get_if<const char*>(&element)) {
            result.append(QString::fromUtf8(*literal));
        } else {
            const Expected& e = std::get<Expected>(element);
            result.append(ZRToken::make(e.kind, QString::fromUtf8(e.title), QString::fromUtf8(e.key),
                e.option ? std::optional<QString>(QString::fromUtf8(e.option)) : std::nullopt));
        }
    }
    return result;
}

} // namespace

TEST(DefaultTemplates, HoldTheDocumentedElements)
{
    // The builders are kept as functions rather than finished texts, because the loop calls each
    // one twice to compare the results.
    const std::vector<std::pair<std::function<QString()>, std::vector<Element>>> cases {
        { defaultTemplateExport,
            { Expected { ZRTokenKind::Plain, "Category", "category", nullptr }, "/",
                Expected { ZRTokenKind::Date, "Date", "date", "iso" }, "-",
                Expected { ZRTokenKind::Plain, "Contact", "contact", nullptr }, "-",
                Expected { ZRTokenKind::UID, "Unique ID", "uid", "short" } } },
        { defaultTemplatePDFTopLeft, { Expected { ZRTokenKind::Plain, "Reference", "name", nullptr } } },
        { defaultTemplatePDFTopRight, { Expected { ZRTokenKind::Date, "Date", "date", "iso" } } },
        { defaultTemplatePDFBottomLeft, { Expected { ZRTokenKind::Plain, "Title", "title", nullptr } } },
        { defaultTemplatePDFBottomRight, { Expected { ZRTokenKind::Amount, "Amount", "gross", nullptr } } },
        { defaultTemplateBankReason, { Expected { ZRTokenKind::Plain, "Title", "title", nullptr } } },
        { defaultTemplateReference, { Expected { ZRTokenKind::Counter, "Counter", "counter", nullptr } } },
    };
    for (const auto& [builder, elements] : cases) {
        const QString text = builder();
        EXPECT_EQ(builder(), text); // a reset writes exactly what a new library got
        const std::optional<ZRTemplate> read = zrTemplateFromStoredText(text);
        // A fatal check, since the next line dereferences the result.
        ASSERT_TRUE(read);
        EXPECT_TRUE(zrTemplatesEqual(*read, build(elements))) << text.toStdString();
    }
}

TEST(DefaultTemplates, PalettesOfferTheirTokens)
{
    const ZRTemplate palette = exportTokenPalette();
    // Thirteen tokens with a blank between neighbours make 13 + 12 = 25 elements: tokens at the
    // even positions 0 to 24, blanks at the odd ones.
    ASSERT_EQ(palette.size(), 25);
    QStringList keys;
    for (qsizetype i = 0; i < palette.size(); ++i) {
        if (i % 2) {
            EXPECT_EQ(std::get<QString>(palette[i]), QStringLiteral(" "));
            continue;
        }
        const ZRTokenPtr& token = std::get<ZRTokenPtr>(palette[i]);
        EXPECT_EQ(token->option(), std::nullopt);
        keys << token->key();
    }
    EXPECT_EQ(keys,
        (QStringList { "name", "title", "date", "gross", "net", "tax", "currencyCode", "contact", "category", "tags",
            "notes", "paymentDate", "uid" }));
    EXPECT_TRUE(zrTemplatesEqual(referenceTokenPalette(),
        build({ Expected { ZRTokenKind::Counter, "Counter", "counter", nullptr },
            Expected { ZRTokenKind::Date, "Current Date", "today", nullptr } })));
}

TEST(DefaultTemplates, NewLibraryExportStartsWithCategoryAndDate)
{
    class Travel : public ZRTemplateRecord {
    public:
        std::optional<ZRRecordValue> valueForKey(ZRRecordKey key) const override
        {
            switch (key) {
            case ZRRecordKey::CategoryTitle:
                return QStringLiteral("Travel");
            case ZRRecordKey::Date:
                return QDateTime(QDate(2024, 3, 12), QTime(8, 0));
            case ZRRecordKey::Uid:
                return QStringLiteral("abcdefghijklmnopqrstuvwxyz");
            case ZRRecordKey::Counter:
            case ZRRecordKey::Today:
                return std::nullopt;
            default:
                // An empty value that is present, unlike the std::nullopt above. The contact of
                // the export template ends up here.
                return ZRRecordValue();
            }
        }
    };
    // Category, "/", ISO date, "-", contact, "-", short id. The empty contact leaves its two
    // dashes side by side, and the short id is the last six letters of the 26.
    EXPECT_EQ(
        ZRToken::filePathForObject(Travel(), defaultTemplateExport()), QStringLiteral("Travel/2024-03-12--uvwxyz"));
}

TEST(ReferenceNumbers, RenderTheCounterTemplate)
{
    // The expected year and the rendered one come from the same moment, so the test also holds
    // around New Year.
    const QDateTime now = QDateTime::currentDateTime();
    const QString year = QString::number(now.date().year());
    const auto stored = [](const ZRTemplate& elements) { return qvQuorvelDataSerialize(elements); };
    const ZRTokenPtr counter5 = ZRToken::make(ZRTokenKind::Counter, "Counter", "counter", QStringLiteral("5"));
    const ZRTokenPtr counter4 = ZRToken::make(ZRTokenKind::Counter, "Counter", "counter", QStringLiteral("4"));
    const ZRTokenPtr year_ = ZRToken::make(ZRTokenKind::Date, "Current Date", "today", QStringLiteral("year"));

    // The counter's option is its minimum width: 41 with "5" gives 00041 and 7 with "4" gives
    // 0007. The default template has no option, so 12 stays 12.
    EXPECT_EQ(zrReferenceNumber(stored({ counter5 }), 41, now), QStringLiteral("00041"));
    EXPECT_EQ(
        zrReferenceNumber(stored({ year_, QStringLiteral("-"), counter4 }), 7, now), year + QStringLiteral("-0007"));
    EXPECT_EQ(zrReferenceNumber(defaultTemplateReference(), 12, now), QStringLiteral("12"));
    // No template and a text that cannot be read both give an empty number.
    EXPECT_EQ(zrReferenceNumber(std::nullopt, 12, now), QString());
    EXPECT_EQ(zrReferenceNumber(QStringLiteral("garbage"), 12, now), QString());
    // A document token in a reference template has nothing to read: the number is empty, not a failure.
    const ZRTokenPtr title = ZRToken::make(ZRTokenKind::Plain, "Title", "title");
    EXPECT_EQ(zrReferenceNumber(stored({ title }), 12, now), QString());
}
