/*
 * Translates a search text into one predicate. predicateFromSearchString takes the dates out
 * first, splits the rest into tokens, has termForToken turn each into an amount test, a text test
 * or an option, and joins the terms with AND in the order they were written. Which attributes a
 * text is compared with and which options exist is up to subclasses, through
 * attributeNamesForDomain and predicateForOption.
 */
#include "browse/search_predicate.h"

#include "analysis/value_transformers.h"
#include "browse/period_predicates.h"
#include "browse/search_dates.h"
#include "foundation/log.h"
#include "foundation/regex.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace {

// An amount token needs a blank before it (so "50abc" after a word splits into "50" and "abc");
// otherwise a word: optional sign, optional domain, then a phrase or a run of non-blanks. Blanks
// in the pattern match nothing (free-spacing).
const ZRRegex& tokenExpression()
{
    // Built once, on first use. A number at the very start of the text has no blank before it and
    // is matched by the word branch instead; that makes no difference, because termForToken sees
    // only the token's text and not which branch found it.
    static const ZRRegex expression(QStringLiteral(R"((?:$|\s)((<=|>=|<|>|=)? (\+|\-)? [0-9\.\,]+) | )"
                                                   R"(((\+|\-)?([a-z]+:)?((\"([^\"]*)\")| ([^\s]+))))"),
        ZRRegex::CaseInsensitive | ZRRegex::AllowCommentsAndWhitespace | ZRRegex::AnchorsMatchLines);
    return expression;
}

void logStep(const char* name, const QString& description)
{
    log().debug(QStringLiteral("••• %1 = %2").arg(QLatin1String(name), description));
}

// Amounts are tested on both amount attributes; an absent or zero attribute never matches.
Predicate amountPredicate(Predicate::Op op, const Decimal& number)
{
    const QVariant value = QVariant::fromValue(number);
    // Both exclusions belong to the attribute being compared. Without them a search for "<50"
    // would also find documents whose amount is zero.
    auto one = [&](const QString& key) {
        return Predicate::all(
            { Predicate::notEqual(key, QVariant()), Predicate::notEqual(key, 0), Predicate::compare(key, op, value) });
    };
    return Predicate::any({ one(QStringLiteral("gross")), one(QStringLiteral("amount")) });
}

} // namespace

ZRSearchPredicate::~ZRSearchPredicate() = default;

std::optional<Predicate> ZRSearchPredicate::predicateFromSearchString(const QString& searchString) const
{
    try {
        if (searchString.isEmpty())
            return std::nullopt;
        // Terms by where they stand, so that dates keep their place among the tokens.
        std::vector<std::pair<qsizetype, Predicate>> placed;
        // A date is one term; blanked out, its digits and words are no amounts or texts besides.
        QString rest = searchString;
        // The dates are located in searchString, while the loop changes only the copy.
        for (const ZRSearchDate& date : zrSearchDates(searchString, valueContext())) {
            placed.emplace_back(date.start, dayPredicate(date.day));
            // Each date is replaced by as many blanks as it has characters, so positions in rest
            // stay equal to those in searchString. In "bill 2024-03-15 50" the date is placed at 5
            // and still sorts between the two tokens.
            rest.replace(date.start, date.length, QString(date.length, QLatin1Char(' ')));
        }
        tokenExpression().enumerateMatchesInString(rest, [&](const ZRRegexMatch& match, bool&) {
            const QString token = match.stringValue().trimmed();
            if (token.isEmpty())
                return;
            // A token that gives no term is left out and does not narrow the search.
            if (std::optional<Predicate> term = termForToken(token))
                placed.emplace_back(match.originalStart(), std::move(*term));
        });
        // Needed because all dates were placed before the first token was read.
        std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<Predicate> terms;
        for (auto& [position, term] : placed)
            terms.append(std::move(term));
        // The search text may hold amounts and names: the log gets the term count only.
        logStep("result", QStringLiteral("%1 terms").arg(terms.size()));
        if (terms.isEmpty())
            return std::nullopt;
        if (terms.size() == 1)
            return terms.front();
        return Predicate::all(terms);
    } catch (const std::exception& exception) {
        // A failure is logged and then gives the same result as an empty search text.
        ZimLog::sharedObject().logFatal(exception, __FILE__, __func__, __LINE__, std::nullopt);
        return std::nullopt;
    }
}

// Peels the token from the left: comparison, sign, then a phrase, an option, or a domain and its
// text. What is left is tried as an amount unless the token was a phrase, and as text. For
// example, ">=+50" asks for credit documents with an amount of at least 50.
std::optional<Predicate> ZRSearchPredicate::termForToken(const QString& token) const
{
    logStep("found", QStringLiteral("token of %1 characters").arg(token.size()));
    QString rest = token;

    // The two-character operators must stand before their first characters: with "<" ahead of
    // "<=", the token "<=50" would not end up as LessOrEqual.
    static const std::pair<QLatin1String, Predicate::Op> operators[] = {
        { QLatin1String("<="), Predicate::Op::LessOrEqual },
        { QLatin1String(">="), Predicate::Op::GreaterOrEqual },
        { QLatin1String("<"), Predicate::Op::Less },
        { QLatin1String(">"), Predicate::Op::Greater },
        { QLatin1String("="), Predicate::Op::Equal },
    };
    std::optional<Predicate::Op> op;
    for (const auto& [prefix, prefixOp] : operators)
        if (rest.startsWith(prefix)) {
            rest.remove(0, prefix.size());
            op = prefixOp;
        }

    // The sign has two uses. With an amount, plus asks for credit being true and minus for it not
    // being true; with an option or a text, minus negates and plus changes nothing.
    QChar sign;
    bool negated = false;
    if (rest.startsWith(QLatin1Char('+'))) {
        rest.remove(0, 1);
        sign = QLatin1Char('+');
    } else if (rest.startsWith(QLatin1Char('-'))) {
        rest.remove(0, 1);
        sign = QLatin1Char('-');
        negated = true;
    }

    // A quote that was never closed (the token ended at a blank) leaves the last character alone.
    auto unquoted = [](QString text) {
        text.remove(0, 1);
        if (text.endsWith(QLatin1Char('"')))
            text.chop(1);
        return text;
    };
    QString domain;
    QString text;
    // Tested before the slash and the colon, so both are plain characters inside a phrase. The
    // flag also keeps a quoted "50" from being read as an amount.
    const bool phrase = rest.startsWith(QLatin1Char('"'));
    if (phrase) {
        text = unquoted(rest);
    } else if (rest.startsWith(QLatin1Char('/'))) {
        std::optional<Predicate> option = predicateForOption(rest.mid(1).toLower());
        if (option && negated)
            option = Predicate::negate(*option);
        // An option never goes on to the amount or text tests; one that predicateForOption does
        // not know drops the token.
        return option;
    } else if (rest.contains(QLatin1Char(':'))) {
        const QStringList pieces = rest.split(QLatin1Char(':'));
        text = pieces.at(1);
        if (!text.isEmpty()) {
            domain = pieces.front().toLower();
            if (text.startsWith(QLatin1Char('"')))
                text = unquoted(text);
        }
    } else {
        text = rest;
    }

    std::optional<Predicate> amount;
    if (!phrase) {
        const std::optional<Decimal> number = ZRDecimalTransformer::decimalFromTypedText(text);
        logStep("n", number ? QStringLiteral("a number") : QStringLiteral("none"));
        // Zero is no useful amount, since amountPredicate rules out zero attributes; such a number
        // can still be searched as text.
        if (number && !number->isZero() && !number->isNegative()) {
            amount = amountPredicate(op.value_or(Predicate::Op::Equal), *number);
            if (sign == QLatin1Char('+'))
                amount = Predicate::all({ Predicate::equal(QStringLiteral("credit"), true), *amount });
            else if (sign == QLatin1Char('-'))
                amount = Predicate::all({ Predicate::notEqual(QStringLiteral("credit"), true), *amount });
            // An operator or a sign settles that an amount is meant, so ">50" ends here, while a
            // plain "50" goes on to be searched as text too.
            if (op || !sign.isNull())
                return amount;
        }
    }

    // Empty text (a lone operator, a bare prefix, an empty phrase) is no text term: it would
    // otherwise match nothing and empty the whole search.
    std::optional<Predicate> textTerm;
    if (!text.isEmpty()) {
        // The text is passed by reference and an override may change it, even to nothing, which is
        // why it is tested for being empty again below.
        const QStringList keyPaths = attributeNamesForDomain(domain, text);
        if (!keyPaths.isEmpty() && !text.isEmpty()) {
            textTerm = textPredicate(keyPaths, text);
            if (negated)
                textTerm = Predicate::negate(*textTerm);
        }
    }

    // Both exist only for a number without operator or sign: "2024" finds documents with that
    // amount or with that text.
    if (amount && textTerm)
        return Predicate::any({ *amount, *textTerm });
    return amount ? amount : textTerm;
}

// Subclasses have to override this. Here the assertion failure is logged, and the empty list makes
// termForToken leave out the text term.
QStringList ZRSearchPredicate::attributeNamesForDomain(const QString&, QString&) const
{
    zimLogAssertionFailure("0", QStringLiteral("Do overwrite"), ZimSourceLocation::current());
    return {};
}

// Has to be overridden as well; having no predicate here means the option token is dropped.
std::optional<Predicate> ZRSearchPredicate::predicateForOption(const QString&) const
{
    zimLogAssertionFailure("0", QStringLiteral("Do overwrite"), ZimSourceLocation::current());
    return std::nullopt;
}

// A single attribute must begin with the text, while among several it is enough that one contains
// it: "ake" finds "Baker" only in the second case.
Predicate ZRSearchPredicate::textPredicate(const QStringList& keyPaths, const QString& text) const
{
    if (keyPaths.size() == 1)
        return keyPathPredicate(keyPaths.front(), Predicate::Op::BeginsWith, text);
    QList<Predicate> parts;
    for (const QString& keyPath : keyPaths)
        parts.append(keyPathPredicate(keyPath, Predicate::Op::Contains, text));
    return Predicate::any(parts);
}

Predicate ZRSearchPredicate::dayPredicate(const QDate& day) const
{
    // Runs from the start of the day to the start of the next calendar day, not over 24 hours, so
    // days with a clock change are covered whole. The false selects the "date" key, not the
    // payment date.
    return qvBetweenWithStart(day.startOfDay(), day.addDays(1).startOfDay(), false);
}

// Supplies the locale, the month order and the current year with which zrSearchDates reads the
// text.
ZRValueContext ZRSearchPredicate::valueContext() const { return ZRValueContext::withoutLibrary(); }

Predicate ZRSearchPredicate::keyPathPredicate(const QString& keyPath, Predicate::Op op, const QString& text) const
{
    // Both branches of textPredicate end here, so BeginsWith and Contains ignore case and
    // diacritics alike.
    return Predicate::compare(keyPath, op, text, Predicate::CaseDiacriticInsensitive);
}
