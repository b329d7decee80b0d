/*
 * Offers text helpers that return new strings, plus one process-wide table of localized strings.
 * That table is the only changing state: lookups share a read lock, while adding and clearing take
 * the write lock. It starts empty, so lc answers the keys themselves until lcAddStrings has filled
 * it. Some helpers build on others: addQuery encodes through urlEncode, and the folder-path
 * sanitizer passes each component through the single-name one.
 */
#include "zimkit/string.h"

#include "foundation/regex.h"
#include "zimkit/list.h"

#include <QRandomGenerator>
#include <QReadWriteLock>
#include <QRegularExpression>
#include <QUrl>

namespace {

QReadWriteLock& stringTableLock()
{
    // A function-local static is built on first use, in a thread-safe way, so it is ready even for
    // calls made during static initialization.
    static QReadWriteLock lock;
    return lock;
}

// The reference is unguarded: hold stringTableLock() for as long as it, or an iterator from it, is
// in use.
QHash<QString, QString>& stringTable()
{
    static QHash<QString, QString> table;
    return table;
}

bool isBlank(QChar c) { return c.isSpace(); }

} // namespace

QString lc(const QString& key)
{
    QReadLocker locker(&stringTableLock());
    // The key doubles as the default. value() returns a copy, which stays good after the lock is
    // released and the table changes.
    return stringTable().value(key, key);
}

// Unlike lc, this tells a missing key from one whose text equals the key.
std::optional<QString> lcLookup(const QString& key)
{
    QReadLocker locker(&stringTableLock());
    const auto it = stringTable().constFind(key);
    if (it == stringTable().constEnd())
        return std::nullopt;
    return *it;
}

void lcAddStrings(const QHash<QString, QString>& table)
{
    QWriteLocker locker(&stringTableLock());
    // Keys already present are overwritten, so the table added last wins.
    stringTable().insert(table);
}

void lcClearStrings()
{
    QWriteLocker locker(&stringTableLock());
    stringTable().clear();
}

QString strip(const QString& text) { return text.trimmed(); }

QString collapse(const QString& text) { return text.simplified(); }

QString collapseLines(const QString& text)
{
    QString unified = text;
    // Line ends are unified before the split because simplified() treats a carriage return as a
    // blank: "a\rb" would otherwise become the single line "a b".
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines;
    for (const QString& line : unified.split(QLatin1Char('\n'))) {
        const QString collapsed = line.simplified();
        if (!collapsed.isEmpty())
            lines.append(collapsed);
    }
    return lines.join(QLatin1Char('\n'));
}

QString stripAllBlanks(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text)
        if (!isBlank(c))
            result += c;
    return result;
}

bool contains(const QString& text, const QString& part) { return text.contains(part); }

QStringList splitBy(const QString& text, const QString& separator)
{
    // QString::split with an empty separator would cut between all characters and add empty parts
    // at both ends.
    if (separator.isEmpty())
        return { text };
    return text.split(separator);
}

QStringList split(const QString& text)
{
    // The Unicode option lets \s match blanks outside ASCII, such as the em space. Text of nothing
    // but blanks gives an empty list.
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.split(blanks, Qt::SkipEmptyParts);
}

QString join(const QStringList& parts, const QString& separator) { return parts.join(separator); }

QString replace(const QString& text, const QString& what, const QString& with)
{
    // An empty search text would match at every position and scatter the replacement through the
    // text.
    if (what.isEmpty())
        return text;
    QString result = text;
    return result.replace(what, with);
}

QString replaceRegEx(const QString& text, const QString& pattern, const QString& with)
{
    return ZRRegex::regexWithPattern(pattern, 0, true)->stringByReplacingMatches(text, with);
}

QString sliceFrom(const QString& text, qsizetype from, qsizetype to)
{
    // For "hello", from -3 to -1 becomes 2 to 4 and gives "ll"; an end of 0 becomes 5 and gives
    // "llo". Crossed bounds give an empty string.
    const auto [start, end] = zimkit_detail::sliceBounds(text.size(), from, to);
    return end > start ? text.mid(start, end - start) : QString();
}

std::optional<QString> nilOrNotEmptyObject(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString escape(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        if (c.isSurrogate()) {
            // Only whole pairs can stand in XML.
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                result += c;
                // Advancing i consumes the low half too; otherwise the next round would see it as
                // unpaired.
                result += text.at(++i);
            }
            continue;
        }
        // XML 1.0 cannot hold these characters even as references, so they are dropped.
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            continue;
        // One pass per character keeps the ampersands written here from being escaped again. Text
        // that is already escaped does gain a level: "&lt;" becomes "&amp;lt;".
        switch (u) {
        case '&':
            result += QStringLiteral("&amp;");
            break;
        case '<':
            result += QStringLiteral("&lt;");
            break;
        case '>':
            result += QStringLiteral("&gt;");
            break;
        case '"':
            result += QStringLiteral("&quot;");
            break;
        case '\'':
            result += QStringLiteral("&apos;");
            break;
        default:
            result += c;
        }
    }
    return result;
}

// The encoded form is pure ASCII, so fromLatin1 loses nothing: "a b&c" becomes "a%20b%26c".
QString urlEncode(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

QMap<QString, QString> parseQuery(const QString& query)
{
    QString q = query;
    // Accepts a bare query or a whole URL: "x?a=1+2&b#top" gives a as "1 2" and b as an empty
    // value.
    const qsizetype mark = q.indexOf(QLatin1Char('?'));
    if (mark >= 0)
        q = q.mid(mark + 1);
    const qsizetype fragment = q.indexOf(QLatin1Char('#'));
    if (fragment >= 0)
        q.truncate(fragment);
    QMap<QString, QString> result;
    for (const QString& pair : q.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const auto decode = [](QString part) {
            // Plus signs must turn into blanks before percent-decoding, or an encoded "%2B" would
            // end up as a blank too.
            part.replace(QLatin1Char('+'), QLatin1Char(' '));
            return QUrl::fromPercentEncoding(part.toUtf8());
        };
        // Only the first equals sign splits, so "a=b=c" has the value "b=c". For a repeated key
        // the last value stays.
        const QString key = decode(eq < 0 ? pair : pair.left(eq));
        if (!key.isEmpty())
            result.insert(key, eq < 0 ? QString() : decode(pair.mid(eq + 1)));
    }
    return result;
}

std::optional<QString> addQuery(const QString& url, const QMap<QString, QVariant>& parameters)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (url.isEmpty() || !parsed.isValid())
        return std::nullopt;
    // The text itself is extended, not rebuilt from the parsed URL, so its existing spelling is
    // kept.
    QString result = url;
    bool hasQuery = parsed.hasQuery();
    QString fragment;
    const qsizetype hash = result.indexOf(QLatin1Char('#'));
    // The fragment is set aside because parameters put after it would belong to it: "x?a=1#top"
    // plus b=2 gives "x?a=1&b=2#top".
    if (hash >= 0) {
        fragment = result.mid(hash);
        result.truncate(hash);
    }
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        result += hasQuery ? QLatin1Char('&') : QLatin1Char('?');
        hasQuery = true;
        result += urlEncode(it.key()) + QLatin1Char('=') + urlEncode(it.value().toString());
    }
    return result + fragment;
}

QByteArray data(const QString& text) { return text.toUtf8(); }

std::optional<QByteArray> dataFromCanonicalBase64(const QString& text)
{
    QByteArray ascii;
    ascii.reserve(text.size());
    for (QChar c : text) {
        // Checked before narrowing to char, which would cut U+0141 down to 0x41, a valid "A".
        if (c.unicode() > 0x7F)
            return std::nullopt;
        ascii += char(c.unicode());
    }
    // With this option a character outside the alphabet fails the decoding; by default it would be
    // skipped.
    auto result = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

QString stringBySanitizingFileNameWithReplacement(const QString& text, const QString& replacement)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        // Control characters, Unicode line and paragraph separators and the listed punctuation are
        // each replaced: "a/b:c" with "_" gives "a_b_c".
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029 || forbidden.contains(c))
            result += replacement;
        else
            result += c;
    }
    // "." and ".." name folders, so a name of dots alone is replaced dot by dot, ".." giving "__".
    // The emptiness test is needed because all_of is true for an empty range.
    if (!result.isEmpty() && std::all_of(result.begin(), result.end(), [](QChar c) { return c == QLatin1Char('.'); }))
        result = replacement.repeated(result.size());
    return result;
}

QString stringBySanitizingFileNameAcceptFolderSlashes(const QString& text)
{
    QStringList components;
    // Skipping empty parts drops leading, doubled and trailing slashes, so "/a//b/" comes out as
    // the relative "a/b".
    for (const QString& component : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QString safe = stringBySanitizingFileNameWithReplacement(component, QStringLiteral("_"));
        if (safe.isEmpty() || std::all_of(safe.begin(), safe.end(), [](QChar c) { return c == QLatin1Char('.'); }))
            safe = QStringLiteral("_").repeated(std::max<qsizetype>(1, safe.size()));
        components.append(safe);
    }
    return components.join(QLatin1Char('/'));
}

QString uidShort()
{
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QString result;
    result.reserve(16);
    auto* random = QRandomGenerator::system();
    for (int k = 0; k < 16; ++k)
        result += QLatin1Char(alphabet[random->bounded(62)]);
    return result;
}
