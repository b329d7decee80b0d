/*
 * Matches patterns with nested sets, set operators and named groups through QRegularExpression,
 * whose PCRE2 engine takes a different syntax. Translator first rewrites a pattern and numbers its
 * named groups; the ZRRegex constructor then compiles the result. A search brings its text to NFC,
 * runs on that form and hands out ZRRegexMatch objects that share one ZRTextMap, so positions can
 * be led back to the text as given. Replacement also works on the NFC form and returns it. An
 * invalid pattern is logged and leaves an object that matches nothing.
 */
#include "foundation/regex.h"

#include "foundation/log.h"

#include <algorithm>
#include <mutex>

/// The searched text and, when NFC normalisation changed it, how its positions map back.
struct ZRTextMap {
    QString original;
    QString normalized;
    // Starts of the segments normalisation worked on, in both texts, each list ending with the length.
    QList<qsizetype> normStarts;
    // Parallel to normStarts: entry k of both lists belongs to the same segment. For "e", U+0301,
    // "x" the NFC text has 2 units, normStarts is 0, 1, 2 and origStarts is 0, 2, 3. Both stay
    // empty while identity is true.
    QList<qsizetype> origStarts;
    bool identity = true;

    // Finds the last segment start at or before the position, so a position inside a segment moves
    // back to its beginning. With normStarts 0, 1, 2 and position 1, upper_bound stops at index 2,
    // and index 1 gives original position 2.
    qsizetype toOriginalStart(qsizetype position) const
    {
        if (identity)
            return position;
        const auto it = std::upper_bound(normStarts.begin(), normStarts.end(), position);
        return origStarts.at(std::max<qsizetype>(0, (it - normStarts.begin()) - 1));
    }
    // Rounds the other way, to the first segment start at or after the position, so a range that
    // ends inside a segment takes in all of it. In the same example end 1 finds index 1 and gives
    // 2, so a match of the composed letter covers both original characters.
    qsizetype toOriginalEnd(qsizetype position) const
    {
        if (identity)
            return position;
        const auto it = std::lower_bound(normStarts.begin(), normStarts.end(), position);
        return it == normStarts.end() ? original.size() : origStarts.at(it - normStarts.begin());
    }
};

namespace {

// Leaves the start lists empty for a text that is NFC already. Any other text is split into
// segments that are normalised one by one, and the start of each is noted in both texts.
std::shared_ptr<const ZRTextMap> makeTextMap(const QString& text)
{
    auto map = std::make_shared<ZRTextMap>();
    map->original = text;
    // Below U+0300 every text is NFC already (no combining marks there), so most texts skip the work.
    const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
    if (plain || text.normalized(QString::NormalizationForm_C) == text) {
        map->normalized = text;
        return map;
    }
    map->identity = false;

    // Cut before every starter; two neighbours are merged when normalising them together differs from
    // normalising them apart (a starter that composes with the one before, as Hangul jamo do).
    struct Segment {
        qsizetype start;
        qsizetype end;
    };
    QList<Segment> segments;
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length;) {
        char32_t cp = text.at(i).unicode();
        qsizetype width = 1;
        // A surrogate pair is read as one code point, because combiningClass needs the real
        // character and a segment must not split the pair.
        if (text.at(i).isHighSurrogate() && i + 1 < length && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        // A text that begins with a combining mark still needs a first segment; later marks only
        // extend the last one.
        if (segments.isEmpty() || QChar::combiningClass(cp) == 0)
            segments.append({ i, i + width });
        else
            segments.last().end = i + width;
        i += width;
    }
    QList<Segment> merged;
    for (const Segment& segment : segments) {
        if (!merged.isEmpty() && text.at(segment.start).unicode() >= 0x300) {
            // Every second character of a canonical composition lies at or above U+0300.
            Segment& previous = merged.last();
            // The previous segment may itself be a merged run, so chains join step by step: U+1100
            // and U+1161 merge, then U+11A8 joins them, and the three become the single unit
            // U+AC01.
            const QString a = text.mid(previous.start, previous.end - previous.start);
            const QString b = text.mid(segment.start, segment.end - segment.start);
            if ((a + b).normalized(QString::NormalizationForm_C)
                != a.normalized(QString::NormalizationForm_C) + b.normalized(QString::NormalizationForm_C)) {
                previous.end = segment.end;
                continue;
            }
        }
        merged.append(segment);
    }
    for (const Segment& segment : merged) {
        // Noted before the text is appended, so the current size is where this segment begins.
        map->normStarts.append(map->normalized.size());
        map->origStarts.append(segment.start);
        map->normalized
            += text.mid(segment.start, segment.end - segment.start).normalized(QString::NormalizationForm_C);
    }
    // These closing entries let toOriginalEnd lead the end of the normalised text to the end of
    // the original.
    map->normStarts.append(map->normalized.size());
    map->origStarts.append(length);
    return map;
}

// The hyphen is accepted although PCRE2 allows none in a group name; this works because names are
// replaced by numbers.
bool isGroupNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-'); }
bool isPatternSpace(QChar c) { return c.isSpace() || c.unicode() == 0x200E || c.unicode() == 0x200F; }
bool isHex(QChar c) { return c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')); }

/// A character set as one PCRE2 piece: a plain class while possible, otherwise an expression that
/// matches one character.
struct SetExpr {
    bool simple = true;
    bool negated = false;
    QString body; // class contents when simple, the whole expression otherwise

    // An empty class needs a form of its own, since PCRE2 reads the "]" of "[]" as a member.
    // Without members nothing matches, hence "(?!)"; its negation matches any character, line
    // breaks included. "[ ]" in free-spacing mode ends up here.
    QString expr() const
    {
        if (!simple)
            return body;
        if (body.isEmpty())
            return negated ? QStringLiteral("(?s:.)") : QStringLiteral("(?!)");
        return QLatin1Char('[') + (negated ? QStringLiteral("^") : QString()) + body + QLatin1Char(']');
    }
    // A plain class only flips its flag. Any other expression cannot take "^", so a negative
    // lookahead rejects what it matches and one character is consumed after that.
    SetExpr inverted() const
    {
        if (simple)
            return { true, !negated, body };
        return { false, false, QStringLiteral("(?:(?!") + body + QStringLiteral(")(?s:.))") };
    }
};

// Walks the pattern once with the cursor i; the reading helpers start at i and leave it behind
// what they consumed. The pattern is held by reference and must outlive the object, and run is
// good for one call. For example "(a)(?<y>b)\k<y>" becomes "(a)(b)\g{2}", with y mapped to 2.
class Translator {
public:
    Translator(const QString& pattern, uint options)
        : p(pattern)
        , n(pattern.size())
        , extended(options & ZRRegex::AllowCommentsAndWhitespace)
    {
    }

    ZRPatternTranslation run()
    {
        while (i < n) {
            const QChar c = p.at(i);
            if (c == QLatin1Char('\\')) {
                out += escape(false);
            } else if (c == QLatin1Char('[')) {
                // Outside a set PCRE2 does not take "[:alpha:]" as a class, so it gets brackets of
                // its own: "[[:alpha:]]".
                const QString atom = posixAtom();
                out += atom.isEmpty() ? set().expr() : QLatin1Char('[') + atom + QLatin1Char(']');
            } else if (c == QLatin1Char('#') && extended) {
                // Comment text is copied untouched, so a bracket in it neither opens a set nor
                // counts as a group. The line feed that ends it is left to the next round.
                while (i < n && p.at(i) != QLatin1Char('\n'))
                    out += p.at(i++);
            } else if (c == QLatin1Char('(')) {
                openParenthesis();
            } else {
                out += c;
                ++i;
            }
        }
        result.pattern = out;
        return result;
    }

private:
    // Past the end this answers a null character, which equals none of the characters tested for,
    // so looking ahead needs no range check. k must not be negative.
    QChar at(qsizetype k) const { return k < n ? p.at(k) : QChar(); }

    // Counts capturing groups by their opening parenthesis, as PCRE2 numbers them, because the
    // name mappings and rewritten \k references rest on that number. Verbs, lookarounds and "(?:"
    // pass through uncounted.
    void openParenthesis()
    {
        if (at(i + 1) == QLatin1Char('*')) { // (*VERB)
            out += QStringLiteral("(*");
            i += 2;
            return;
        }
        if (at(i + 1) != QLatin1Char('?')) {
            ++groupCount;
            out += QLatin1Char('(');
            ++i;
            return;
        }
        const QChar kind = at(i + 2);
        if (kind == QLatin1Char('<')) {
            qsizetype k = i + 3;
            while (k < n && isGroupNameChar(p.at(k)))
                ++k;
            // The lookbehinds "(?<=" and "(?<!" fail this test, as "=" and "!" are not name
            // characters, and are copied by the lines at the end.
            if (k > i + 3 && at(k) == QLatin1Char('>')) {
                ++groupCount;
                const QString name = p.mid(i + 3, k - i - 3);
                if (result.groupNameMappings.contains(name))
                    result.duplicateNames.append(name);
                // Replaces an earlier entry, so the last group of a repeated name wins; the
                // ZRRegex constructor logs the repetition.
                result.groupNameMappings.insert(name, groupCount);
                out += QLatin1Char('(');
                i = k + 1;
                return;
            }
        } else if (kind == QLatin1Char('#')) { // comment group: copied so its text is not read as syntax
            // Stops on the ")", which run then copies as an ordinary character.
            while (i < n && p.at(i) != QLatin1Char(')'))
                out += p.at(i++);
            return;
        } else if (kind == QLatin1Char('\'') || (kind == QLatin1Char('P') && at(i + 3) == QLatin1Char('<'))) {
            ++groupCount; // PCRE-style named group, left to PCRE2
        }
        out += QStringLiteral("(?");
        i += 2;
    }

    /// "[:name:]" at i (name letters, optionally negated with "^"), consumed; else empty.
    QString posixAtom()
    {
        // Nothing is consumed unless the whole form fits, so the caller can still read the same
        // "[" as the start of a set.
        if (at(i + 1) != QLatin1Char(':'))
            return {};
        qsizetype k = i + 2;
        if (at(k) == QLatin1Char('^'))
            ++k;
        const qsizetype nameStart = k;
        while (k < n && p.at(k).isLetter())
            ++k;
        if (k == nameStart || at(k) != QLatin1Char(':') || at(k + 1) != QLatin1Char(']'))
            return {};
        const QString atom = p.mid(i, k + 2 - i);
        i = k + 2;
        return atom;
    }

    /// Copies through the closing brace of "\p{…}", "\x{…}", "\N{…}" when one follows.
    void copyBraced(QString& to)
    {
        // In a short form such as "\pL" no brace follows, and the letter is copied later as an
        // ordinary character.
        if (at(i) != QLatin1Char('{'))
            return;
        while (i < n && p.at(i) != QLatin1Char('}'))
            to += p.at(i++);
        if (i < n)
            to += p.at(i++);
    }

    QString escape(bool inSet)
    {
        QString to;
        // A lone backslash at the end is passed on for PCRE2 to reject.
        if (i + 1 >= n) {
            ++i;
            return QStringLiteral("\\");
        }
        const QChar c = p.at(i + 1);
        const auto hexRun = [&](qsizetype from, int count) {
            for (int k = 0; k < count; ++k)
                if (!isHex(at(from + k)))
                    return false;
            return true;
        };
        if (c == QLatin1Char('u') && hexRun(i + 2, 4)) {
            to = QStringLiteral("\\x{") + p.mid(i + 2, 4) + QLatin1Char('}');
            i += 6;
        } else if (c == QLatin1Char('U') && hexRun(i + 2, 8)) {
            to = QStringLiteral("\\x{") + p.mid(i + 2, 8) + QLatin1Char('}');
            i += 10;
        } else if (c == QLatin1Char('Q')) {
            // Quoted text is copied whole, \E included, so brackets in it are neither translated
            // nor counted. Without \E the quote runs to the end of the pattern.
            const qsizetype end = p.indexOf(QStringLiteral("\\E"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            to = p.mid(i, stop - i);
            i = stop;
        } else if (c == QLatin1Char('k') && !inSet && at(i + 2) == QLatin1Char('<')) {
            const qsizetype close = p.indexOf(QLatin1Char('>'), i + 3);
            const QString name = close < 0 ? QString() : p.mid(i + 3, close - i - 3);
            if (result.groupNameMappings.contains(name)) {
                // The braces keep a digit that follows the reference apart from the group number.
                to = QStringLiteral("\\g{%1}").arg(result.groupNameMappings.value(name));
                i = close + 1;
            } else {
                to = QStringLiteral("\\k");
                i += 2;
            }
        } else {
            to = QLatin1Char('\\') + c;
            i += 2;
            // Keeps both halves of a character above U+FFFF together behind the one backslash.
            if (c.isHighSurrogate() && i < n)
                to += p.at(i++);
            if (c == QLatin1Char('p') || c == QLatin1Char('P') || c == QLatin1Char('x') || c == QLatin1Char('N'))
                copyBraced(to);
        }
        return to;
    }

    // Joins loose class contents and nested sets, then applies the outer negation. "[a[bc]]"
    // becomes "[abc]", but "[a[^b]]" becomes "(?:[a]|[^b])", because in a shared class "^" would
    // apply to all members.
    static SetExpr unionOf(const QString& raw, const QList<SetExpr>& parts, bool negated)
    {
        if (raw.isEmpty() && parts.size() == 1)
            return negated ? parts.first().inverted() : parts.first();
        const bool flat
            = std::all_of(parts.begin(), parts.end(), [](const SetExpr& s) { return s.simple && !s.negated; });
        if (flat) {
            SetExpr result { true, negated, raw };
            for (const SetExpr& part : parts)
                result.body += part.body;
            return result;
        }
        QStringList alternatives;
        if (!raw.isEmpty())
            alternatives.append(QLatin1Char('[') + raw + QLatin1Char(']'));
        for (const SetExpr& part : parts)
            alternatives.append(part.expr());
        SetExpr result { false, false, QStringLiteral("(?:") + alternatives.join(QLatin1Char('|')) + QLatin1Char(')') };
        return negated ? result.inverted() : result;
    }

    /// The set that starts at i (on "["), consumed through its closing "]".
    SetExpr set()
    {
        // Kept for a set that never closes, whose whole rest is then escaped from here.
        const qsizetype start = i;
        ++i;
        bool negated = false;
        if (at(i) == QLatin1Char('^')) {
            negated = true;
            ++i;
        }
        QString raw;
        QList<SetExpr> parts;
        // Still true when only "^" has been read, so in "[^]a]" the first "]" is a member as well.
        bool first = true;
        while (i < n) {
            const QChar c = p.at(i);
            if (c == QLatin1Char(']')) {
                ++i;
                if (!first)
                    return unionOf(raw, parts, negated);
                raw += QStringLiteral("\\]"); // a "]" right after the opening bracket is literal
                first = false;
                continue;
            }
            first = false;
            if (c == QLatin1Char('[')) {
                // A POSIX name can stay in the class text; any other bracket is read as a nested
                // set by recursion and kept as a separate part.
                const QString atom = posixAtom();
                if (!atom.isEmpty())
                    raw += atom;
                else
                    parts.append(set());
            } else if (c == QLatin1Char('\\')) {
                raw += escape(true);
            } else if ((c == QLatin1Char('&') || c == QLatin1Char('-')) && at(i + 1) == c && operandFollows(i + 2)) {
                // All that was read so far is the left operand, and the result replaces it as the
                // only part, so chains work from left to right and later members are united with
                // it. "[a-z--[aeiou]]" gives "(?:(?![aeiou])[a-z])": the lookahead tests the
                // character without consuming it, then the class consumes it.
                const SetExpr left = unionOf(raw, parts, false);
                raw.clear();
                parts.clear();
                i += 2;
                while (extended && i < n && isPatternSpace(p.at(i)))
                    ++i;
                SetExpr right;
                if (at(i) == QLatin1Char('[')) {
                    right = set();
                } else {
                    // operandFollows has already made sure that a \p or \P escape stands here; it
                    // becomes a class of its own.
                    right = { true, false, escape(true) };
                }
                const QString combined = c == QLatin1Char('&')
                    ? QStringLiteral("(?:(?=") + left.expr() + QLatin1Char(')') + right.expr() + QLatin1Char(')')
                    : QStringLiteral("(?:(?!") + right.expr() + QLatin1Char(')') + left.expr() + QLatin1Char(')');
                parts.append({ false, false, combined });
            } else if (extended && isPatternSpace(c)) {
                ++i; // white space inside a set is not part of it in free-spacing mode
            } else {
                raw += c;
                ++i;
            }
        }
        // Unterminated: an opening bracket whose rest is all escaped, so PCRE2 fails with its own message.
        return { false, false, QLatin1Char('[') + QRegularExpression::escape(p.mid(start + 1)) };
    }

    // Looks ahead without moving i. When neither a set nor a property follows, the doubled sign is
    // literal, so "[a&&b]" holds "a", "&" and "b".
    bool operandFollows(qsizetype k) const
    {
        while (extended && k < n && isPatternSpace(p.at(k)))
            ++k;
        return at(k) == QLatin1Char('[')
            || (at(k) == QLatin1Char('\\') && (at(k + 1) == QLatin1Char('p') || at(k + 1) == QLatin1Char('P')));
    }

    const QString& p;
    const qsizetype n;
    qsizetype i = 0;
    const bool extended;
    int groupCount = 0;
    QString out;
    ZRPatternTranslation result;
};

constexpr qsizetype kCacheLimit = 2000;

} // namespace

ZRPatternTranslation zrTranslateRegexPattern(const QString& pattern, uint options)
{
    // PCRE2 accepts this setting only at the very start of a pattern, so it goes in front after
    // translation. It decides which characters count as line ends for ".", "^" and "$".
    const QString lines
        = (options & ZRRegex::UseUnixLineSeparators) ? QStringLiteral("(*LF)") : QStringLiteral("(*ANY)");
    if (options & ZRRegex::IgnoreMetacharacters)
        return { lines + QRegularExpression::escape(pattern), {}, {} };
    ZRPatternTranslation translation = Translator(pattern, options).run();
    translation.pattern.prepend(lines);
    return translation;
}

QRegularExpression::PatternOptions qRegularExpressionOptions(uint options)
{
    QRegularExpression::PatternOptions result = QRegularExpression::UseUnicodePropertiesOption;
    if (options & ZRRegex::CaseInsensitive)
        result |= QRegularExpression::CaseInsensitiveOption;
    // A literal pattern has neither comments nor free white space, so the mode applies only to
    // patterns that went through Translator.
    if ((options & ZRRegex::AllowCommentsAndWhitespace) && !(options & ZRRegex::IgnoreMetacharacters))
        result |= QRegularExpression::ExtendedPatternSyntaxOption;
    if (options & ZRRegex::DotMatchesLineSeparators)
        result |= QRegularExpression::DotMatchesEverythingOption;
    if (options & ZRRegex::AnchorsMatchLines)
        result |= QRegularExpression::MultilineOption;
    // UseUnicodeWordBoundaries: \b already follows Unicode word characters with Unicode properties on.
    return result;
}

ZRRegex::ZRRegex(const QString& pattern, uint options)
    : m_pattern(pattern)
    , m_options(options)
{
    const ZRPatternTranslation translation = zrTranslateRegexPattern(pattern, options);
    m_groupNameMappings = translation.groupNameMappings;
    for (qsizetype k = 0; k < translation.duplicateNames.size(); ++k)
        zimLogAssertionFailure(
            "!!(!groupNameMappings.contains(name))", QStringLiteral("Only define once!"), ZimSourceLocation::current());
    m_regex = QRegularExpression(translation.pattern, qRegularExpressionOptions(options));
    m_valid = m_regex.isValid(); // compiles now, so that sharing the object later only reads it
    // The object stays usable when invalid: searches find nothing and replacement returns its text
    // unchanged. The logged offset counts in the translated pattern, not in m_pattern.
    if (!m_valid) {
        log().debug(
            QStringLiteral("••• error = %1 (offset %2)").arg(m_regex.errorString()).arg(m_regex.patternErrorOffset()));
        zimLogAssertionFailure("!!(_regex)", QStringLiteral("An important assertion did fail. Please send this error."),
            ZimSourceLocation::current());
        return;
    }
    m_regex.optimize();
}

std::shared_ptr<const ZRRegex> ZRRegex::regexWithPattern(const QString& pattern, uint options, bool cache)
{
    if (!cache)
        return std::make_shared<const ZRRegex>(pattern, options);
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const ZRRegex>> entries;
    const QString key = QStringLiteral("%1/%2").arg(pattern).arg(options);
    {
        // Invalid patterns are stored too, so a later request for one neither compiles nor logs it
        // again while the entry lasts.
        std::lock_guard lock(mutex);
        if (auto found = entries.value(key))
            return found;
    }
    // Compiled outside the lock; when two threads race, the first stored object wins.
    auto made = std::make_shared<const ZRRegex>(pattern, options);
    std::lock_guard lock(mutex);
    if (auto found = entries.value(key))
        return found;
    // The whole cache is dropped once it is full; objects that callers still hold live on through
    // their shared pointers.
    if (entries.size() >= kCacheLimit)
        entries.clear();
    entries.insert(key, made);
    return made;
}

void ZRRegex::enumerateMatchesInString(
    const QString& text, const std::function<void(const ZRRegexMatch& match, bool& stop)>& block) const
{
    // An empty text gives no matches here, even for a pattern such as "x*" that accepts the empty
    // string; stringByReplacingMatches has no such exception.
    if (!m_valid || text.isEmpty())
        return;
    const auto map = makeTextMap(text);
    auto it = m_regex.globalMatch(map->normalized);
    bool stop = false;
    // The flag is read before the next match is fetched, so setting it in the block makes that
    // call the last.
    while (!stop && it.hasNext()) {
        block(ZRRegexMatch(*this, it.next(), map), stop);
    }
}

QList<ZRRegexMatch> ZRRegex::allRegexMatchesInString(const QString& text) const
{
    QList<ZRRegexMatch> matches;
    enumerateMatchesInString(text, [&](const ZRRegexMatch& match, bool&) { matches.append(match); });
    return matches;
}

QStringList ZRRegex::allStringMatchesInString(const QString& text) const
{
    QStringList matches;
    enumerateMatchesInString(text, [&](const ZRRegexMatch& match, bool&) { matches.append(match.stringValue()); });
    return matches;
}

// Copies the stretches between matches and expands the replacement anew for each match. As the
// result is built from the normalised text, parts outside the matches come back in NFC as well.
QString ZRRegex::stringByReplacingMatches(const QString& text, const QString& replacement) const
{
    if (!m_valid)
        return text;
    const auto map = makeTextMap(text);
    const QString& subject = map->normalized;
    const int groups = m_regex.captureCount();
    QString result;
    qsizetype last = 0;
    auto it = m_regex.globalMatch(subject);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(subject).mid(last, match.capturedStart(0) - last);
        for (qsizetype k = 0; k < replacement.size(); ++k) {
            const QChar c = replacement.at(k);
            // A backslash makes the next character plain, so "\$1" inserts "$1" itself; a
            // backslash at the very end is copied as it is.
            if (c == QLatin1Char('\\') && k + 1 < replacement.size()) {
                result += replacement.at(++k);
            } else if (c == QLatin1Char('$') && k + 1 < replacement.size() && replacement.at(k + 1).isDigit()) {
                // As many digits as still name an existing group.
                int group = replacement.at(++k).digitValue();
                // With 3 groups "$12" means group 1 followed by "2", as 12 exceeds 3; with 12
                // groups it means group 12. The first digit is taken without this test, and "$0"
                // is the whole match.
                while (k + 1 < replacement.size() && replacement.at(k + 1).isDigit()
                    && group * 10 + replacement.at(k + 1).digitValue() <= groups)
                    group = group * 10 + replacement.at(++k).digitValue();
                result += match.captured(group);
            } else {
                result += c;
            }
        }
        last = match.capturedEnd(0);
    }
    // The tail after the last match, or the whole text when there was none.
    result += QStringView(subject).mid(last);
    return result;
}

ZRRegexMatch::ZRRegexMatch(
    const ZRRegex& regex, const QRegularExpressionMatch& match, std::shared_ptr<const ZRTextMap> map)
    : m_groups(regex.groupNameMappings())
    , m_match(match)
    , m_map(std::move(map))
{
}

// With a map this is the whole searched text, the one in which m_match counts its positions, and
// not just the matched part.
QString ZRRegexMatch::text() const { return m_map ? m_map->normalized : m_match.captured(0); }

QString ZRRegexMatch::originalText() const { return m_map ? m_map->original : text(); }

// Answers -1 for an unknown name; numbers of real groups start at 1.
int ZRRegexMatch::groupNumberForName(const QString& name) const { return m_groups.value(name, -1); }

int ZRRegexMatch::groupCount() const { return m_match.regularExpression().captureCount(); }

std::optional<QString> ZRRegexMatch::stringForGroupName(const QString& name) const
{
    const int group = groupNumberForName(name);
    // An unknown name and a group that took no part both give nullopt, while a group that matched
    // an empty stretch gives an empty string.
    if (group < 0 || group > m_match.lastCapturedIndex() || m_match.capturedStart(group) < 0)
        return std::nullopt;
    return m_match.captured(group);
}

qsizetype ZRRegexMatch::originalStart(int group) const
{
    const qsizetype start = m_match.capturedStart(group);
    // A group that took no part keeps its start of -1, which must not be passed to the map.
    if (start < 0 || !m_map)
        return start;
    return m_map->toOriginalStart(start);
}

qsizetype ZRRegexMatch::originalLength(int group) const
{
    const qsizetype start = m_match.capturedStart(group);
    if (start < 0 || !m_map)
        return m_match.capturedLength(group);
    const qsizetype length = m_match.capturedLength(group);
    const qsizetype from = m_map->toOriginalStart(start);
    // An empty match stays at 0, because rounding both ends outwards inside a segment would
    // stretch it over the whole segment. For a letter composed of "e" and U+0301 at the start of
    // the text, start 0 and length 1 give 2 - 0 = 2.
    return length == 0 ? 0 : m_map->toOriginalEnd(start + length) - from;
}
