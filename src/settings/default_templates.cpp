/*
 * Builds the default templates and the editors' token palettes, and renders reference numbers from
 * a stored template. The defaults are lists of tokens and literal texts that pass through the
 * serializer and leave as text, while the palettes are returned as element lists. Nothing is
 * cached between calls.
 */
#include "settings/default_templates.h"

#include "settings/template_storage.h"
#include "zimkit/string.h"

namespace {

// Only the title goes through the localisation; the key is stored as given, so it stays the same
// in every language. Without an option the token carries none, which differs from an empty one.
ZRTokenPtr token(ZRTokenKind kind, const char* titleKey, const char* key, std::optional<QString> option = std::nullopt)
{
    return ZRToken::make(kind, lc(QLatin1String(titleKey)), QLatin1String(key), std::move(option));
}

QString stored(const ZRTemplate& elements) { return qvQuorvelDataSerialize(elements); }

} // namespace

QString defaultTemplateExport()
{
    // Plain texts between the tokens are literals, and the list order is the order in the
    // template.
    return stored({ token(ZRTokenKind::Plain, "Category", "category"), QStringLiteral("/"),
        token(ZRTokenKind::Date, "Date", "date", QStringLiteral("iso")), QStringLiteral("-"),
        token(ZRTokenKind::Plain, "Contact", "contact"), QStringLiteral("-"),
        token(ZRTokenKind::UID, "Unique ID", "uid", QStringLiteral("short")) });
}

QString defaultTemplatePDFTopLeft() { return stored({ token(ZRTokenKind::Plain, "Reference", "name") }); }

QString defaultTemplatePDFTopRight()
{
    return stored({ token(ZRTokenKind::Date, "Date", "date", QStringLiteral("iso")) });
}

QString defaultTemplatePDFBottomLeft() { return stored({ token(ZRTokenKind::Plain, "Title", "title") }); }

QString defaultTemplatePDFBottomRight() { return stored({ token(ZRTokenKind::Amount, "Amount", "gross") }); }

QString defaultTemplateBankReason() { return stored({ token(ZRTokenKind::Plain, "Title", "title") }); }

QString defaultTemplateReference() { return stored({ token(ZRTokenKind::Counter, "Counter", "counter") }); }

ZRTemplate exportTokenPalette()
{
    const ZRTemplate tokens {
        token(ZRTokenKind::Plain, "Reference", "name"),
        token(ZRTokenKind::Plain, "Title", "title"),
        token(ZRTokenKind::Date, "Date", "date"),
        token(ZRTokenKind::Amount, "Amount", "gross"),
        token(ZRTokenKind::Net, "Net", "net"),
        token(ZRTokenKind::Tax, "Tax", "tax"),
        token(ZRTokenKind::Currency, "Currency", "currencyCode"),
        token(ZRTokenKind::Plain, "Contact", "contact"),
        token(ZRTokenKind::Plain, "Category", "category"),
        token(ZRTokenKind::Tags, "Tags", "tags"),
        token(ZRTokenKind::Plain, "Notes", "notes"),
        token(ZRTokenKind::Date, "Payment Date", "paymentDate"),
        token(ZRTokenKind::UID, "Unique ID", "uid"),
    };
    ZRTemplate palette;
    for (const ZRTemplateElement& element : tokens) {
        // The blank goes in front of every token but the first, so the palette neither starts nor
        // ends with one: 13 tokens take 12 blanks.
        if (!palette.isEmpty())
            palette.append(QStringLiteral(" "));
        palette.append(element);
    }
    return palette;
}

ZRTemplate referenceTokenPalette()
{
    // Unlike the export palette, this one has no blank between its tokens.
    return { token(ZRTokenKind::Counter, "Counter", "counter"), token(ZRTokenKind::Date, "Current Date", "today") };
}

QString zrReferenceNumber(const std::optional<QString>& storedTemplate, qint64 counter, const QDateTime& now)
{
    // Every failure ends as the empty text, so a caller cannot tell a missing template from one
    // that does not decode.
    return ZRToken::stringForObject(zrReferenceDictionary(counter, now), storedTemplate).value_or(QString());
}
