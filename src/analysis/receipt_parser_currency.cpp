/*
 * Searches a text for currency names and symbols and turns each hit into a currency code. One
 * table drives both halves: its keys become the alternatives of the expression, and its values
 * give the code for a matched name. A bare "$" or "¥" is settled first by the caller's default
 * currency, and the table decides when that does not fit. While matches come in, the codes are
 * counted, and the leader is kept in m_currencyCode for currencyCode().
 */
#include "analysis/receipt_parser_currency.h"

#include "analysis/pattern_text.h"
#include "foundation/log.h"
#include "foundation/regex.h"

#include <QHash>

#include <algorithm>

namespace {

QString buildPattern()
{
    // The keys of a QHash come in no fixed order, so the sort also makes the expression the same
    // in every run.
    QStringList names = ZRReceiptParserCurrency::nameTable().keys();
    // Longer names first, so "us$" and "$a" win over "$" where both fit at one place.
    std::sort(names.begin(), names.end(),
        [](const QString& a, const QString& b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
    QStringList alternatives;
    for (const QString& name : std::as_const(names)) {
        // A dollar sign is an anchor in an expression, so a name has to be escaped before it can
        // stand there as text.
        const QString literal = analysis::escapedLiteral(name);
        // A single symbol may touch letters, while a longer name may not: "12eur" matches and
        // "neuro" does not. In "$abc" the name "$a" fails because a letter follows, and the plain
        // "$" is found instead. The line breaks inside the pattern end its own comments; without
        // them the rest would be swallowed.
        if (name.size() == 1) {
            alternatives.append(literal);
        } else {
            alternatives.append(QStringLiteral("(?<![[:alpha:]]) # Currency should stand free\n"
                                               "%1 # Here we get EUR, USD, etc.\n"
                                               "(?![[:alpha:]])")
                                    .arg(literal)
                                    .prepend(QLatin1Char('('))
                                    .append(QLatin1Char(')')));
        }
    }
    return QStringLiteral("(%1)").arg(alternatives.join(QLatin1Char('|')));
}

const ZRRegex& currencyRegex()
{
    static const ZRRegex regex(buildPattern(), 19);
    return regex;
}

} // namespace

QVariantMap ZRFoundCurrency::toVariantMap() const
{
    return { { QStringLiteral("currencyCode"), currencyCode ? QVariant(*currencyCode) : QVariant() } };
}

const QHash<QString, QString>& ZRReceiptParserCurrency::nameTable()
{
    static const QHash<QString, QString> table {
        { QStringLiteral("$"), QStringLiteral("USD") },
        { QStringLiteral("$a"), QStringLiteral("AUD") },
        { QStringLiteral("a$"), QStringLiteral("AUD") },
        { QStringLiteral("au$"), QStringLiteral("AUD") },
        { QStringLiteral("aud"), QStringLiteral("AUD") },
        { QStringLiteral("chf"), QStringLiteral("CHF") },
        { QStringLiteral("dm"), QStringLiteral("DEM") },
        { QStringLiteral("eur"), QStringLiteral("EUR") },
        { QStringLiteral("euro"), QStringLiteral("EUR") },
        { QStringLiteral("euros"), QStringLiteral("EUR") },
        { QStringLiteral("gbp"), QStringLiteral("GBP") },
        { QStringLiteral("sfr"), QStringLiteral("CHF") },
        { QStringLiteral("us$"), QStringLiteral("USD") },
        { QStringLiteral("usd"), QStringLiteral("USD") },
        { QStringLiteral("£"), QStringLiteral("GBP") },
        { QStringLiteral("¥"), QStringLiteral("JPY") },
        { QStringLiteral("€"), QStringLiteral("EUR") },
    };
    return table;
}

const QStringList& ZRReceiptParserCurrency::dollarCodes()
{
    static const QStringList codes = QStringLiteral("ARS AUD BBD BMD BND BRL BSD BZD CAD CLP COP CUC CUP DOP FJD GYD "
                                                    "HKD JMD KID KYD LRD MXN NAD NIO NZD SBD SGD SRD TTD TVD TWD USD "
                                                    "UYU XCD ZWL")
                                         .split(QLatin1Char(' '));
    return codes;
}

const QStringList& ZRReceiptParserCurrency::yenCodes()
{
    static const QStringList codes { QStringLiteral("JPY"), QStringLiteral("CNY"), QStringLiteral("CNH"),
        QStringLiteral("RMB") };
    return codes;
}

QList<ZRFoundCurrency> ZRReceiptParserCurrency::findInText(
    const QString& text, bool ocr, const QString& defaultCurrency, const Block& block)
{
    Q_UNUSED(ocr)
    QList<ZRFoundCurrency> found;
    QHash<QString, int> counts;
    int bestCount = 0;
    QString bestCode;
    currencyRegex().enumerateMatchesInString(text, [&](const ZRRegexMatch& match, bool&) {
        // The table's keys are lower case, so "EUR" and "Eur" have to be lowered before the
        // lookup.
        const QString name = match.stringValue().toLower();
        if (name.isEmpty())
            return;
        std::optional<QString> code;
        // With the default "CAD" a "$" becomes CAD; with "EUR", which is no dollar code, it falls
        // through to the table and becomes USD. "us$" and "a$" name their country and ignore the
        // default.
        if (name == QLatin1String("$") && dollarCodes().contains(defaultCurrency)) {
            code = defaultCurrency;
        } else if (name == QStringLiteral("¥") && yenCodes().contains(defaultCurrency)) {
            code = defaultCurrency;
        } else {
            const auto entry = nameTable().constFind(name);
            // The expression is built from the same keys, so the lookup should succeed. If it does
            // not, the match is still reported, without a code and uncounted.
            ZIM_ASSERT(entry != nameTable().constEnd());
            if (entry != nameTable().constEnd())
                code = *entry;
        }
        if (code) {
            const int count = ++counts[*code];
            // Strictly greater, so a tie keeps the earlier leader: in "EUR USD USD EUR" the code
            // USD reaches two first and stays.
            if (count > bestCount) {
                bestCount = count;
                bestCode = *code;
            }
        }
        const qsizetype location = match.originalStart();
        const qsizetype length = match.originalLength();
        if (block)
            block(text, location, length, code);
        found.append({ code, location, length });
    });
    // Set after each search, so a text without currencies clears the result of the one before.
    m_currencyCode = bestCode;
    return found;
}
