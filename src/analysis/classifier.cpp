/*
 * Reduces a text to a short key taken from its first two usable lines. tokensForText() cleans each
 * line down to lower-case words and joins the first two lines that pass its filters;
 * tokenStringForText() normalises that result and cuts it to a fixed width. Nothing is kept
 * between calls except constants built on first use.
 */
#include "analysis/classifier.h"

#include "foundation/regex.h"
#include "zimkit/string.h"

#include <QSet>

#include <algorithm>

namespace {

const ZRRegex& nonLetters()
{
    // Case-insensitive, dot matches line ends.
    static const ZRRegex regex(QStringLiteral("[^a-z\\s]+"), 9);
    return regex;
}

bool startsExcluded(const QString& line)
{
    static const QStringList starts { QStringLiteral("rechnung"), QStringLiteral("invoice"), QStringLiteral("order"),
        QStringLiteral("bestelln") };
    return std::any_of(starts.begin(), starts.end(), [&](const QString& s) { return line.startsWith(s); });
}

} // namespace

QStringList ZRClassifier::tokensForText(const QString& content)
{
    QString signature;
    int linesTaken = 0;
    const QStringList lines = QString(content).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString cleaned = collapse(strip(nonLetters().stringByReplacingMatches(line, QString()))).toLower();
        QStringList words = split(cleaned);
        words.removeIf([](const QString& word) { return word.size() < 3; });
        const QString joined = words.join(QLatin1Char(' '));
        // The test sees the cleaned words, so "Re: Rechnung Nr. 5" has become "rechnung" and is
        // skipped. Skipped lines do not count towards the two.
        if (joined.isEmpty() || startsExcluded(joined))
            continue;
        signature += joined;
        if (++linesTaken == 1)
            signature += QLatin1Char(' ');
        else
            break;
    }
    return signature.isEmpty() ? QStringList() : QStringList { signature };
}

QString ZRClassifier::tokenStringForText(const QString& content)
{
    const QStringList tokens = tokensForText(content);
    if (tokens.isEmpty())
        return QString();
    QStringList distinct;
    for (const QString& token : tokens) {
        const QString collapsed = collapse(token.toLower());
        if (!distinct.contains(collapsed))
            distinct.append(collapsed);
    }
    std::sort(distinct.begin(), distinct.end(),
        [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    const QString joined = distinct.join(QLatin1Char(' '));
    // The lines "Acme Tools 24" and "Main Street 5" give "acme tools main street", which is cut to
    // "acme tools m".
    return joined.size() >= 9 ? sliceFrom(joined, 0, 12) : QString();
}
