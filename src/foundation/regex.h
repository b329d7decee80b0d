// Regular expressions with named groups, over PCRE2 (QRegularExpression).
//
// Patterns are written in the ICU dialect the application's finders use. Before compiling, a pattern
// is translated where PCRE2 reads it differently: named groups "(?<name>…)" become plain groups (the
// names are kept in groupNameMappings, so any name works, "6-DAY" or "0" too), nested character sets
// ("[[0-9]]", "[[a-z][0-9]]", "[[a-z]&&[^aeiou]]", "[[a-z]--[aeiou]]") become PCRE2 classes or
// look-ahead forms, white space inside sets is dropped in free-spacing mode (ICU ignores it there),
// "\uhhhh" becomes "\x{hhhh}", "\k<name>" becomes a numbered back reference, and the ICU line
// separators (or only "\n" with ZRRegex::UseUnixLineSeparators) are selected.
//
// Subject texts are normalised to NFC before matching, so that decomposed text (common in PDF text
// layers) matches precomposed patterns. Ranges of a ZRRegexMatch (capturedStart/Length) refer to
// text(), the normalised text; originalStart/Length map them back to the caller's text. A range that
// begins or ends inside a character sequence that normalisation merged is widened to the whole
// sequence. For text that is already NFC (the usual case) both are the same and no copy is made.
#pragma once

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ZRRegex;
struct ZRTextMap;

/// One match of a ZRRegex in one text. Cheap to copy; immutable.
class ZRRegexMatch {
public:
    ZRRegexMatch(const ZRRegex& regex, const QRegularExpressionMatch& match, std::shared_ptr<const ZRTextMap> map);

    /// The PCRE2 match (groups by number; offsets in text()).
    const QRegularExpressionMatch& match() const { return m_match; }
    /// The searched text: the caller's text normalised to NFC.
    QString text() const;
    /// The caller's text as passed in.
    QString originalText() const;

    /// Text of the named group; none for a name the pattern does not define or a group that took no
    /// part in the match.
    std::optional<QString> stringForGroupName(const QString& name) const;
    std::optional<QString> operator[](const QString& name) const { return stringForGroupName(name); }
    /// Text of the whole match.
    QString stringValue() const { return m_match.captured(0); }

    /// Number of the named group, or -1.
    int groupNumberForName(const QString& name) const;
    /// Highest group number of the pattern.
    int groupCount() const;
    /// Start and length of a group in text(); -1 and 0 for a group that took no part.
    qsizetype capturedStart(int group = 0) const { return m_match.capturedStart(group); }
    qsizetype capturedLength(int group = 0) const { return m_match.capturedLength(group); }
    /// Start and length of a group in originalText(); -1 and 0 for a group that took no part.
    qsizetype originalStart(int group = 0) const;
    qsizetype originalLength(int group = 0) const;

private:
    QHash<QString, int> m_groups;
    QRegularExpressionMatch m_match;
    std::shared_ptr<const ZRTextMap> m_map;
};

/// A compiled pattern with named groups. Immutable after construction and safe to share between
/// threads; regexWithPattern's cache is thread-safe.
class ZRRegex {
public:
    /// Option bits, with the values the stored options use.
    enum Option : uint {
        CaseInsensitive = 1,
        AllowCommentsAndWhitespace = 2,
        IgnoreMetacharacters = 4,
        DotMatchesLineSeparators = 8,
        AnchorsMatchLines = 16,
        UseUnixLineSeparators = 32,
        UseUnicodeWordBoundaries = 64,
    };
    /// Case-insensitive, free-spacing with comments, anchors at line breaks.
    static constexpr uint DefaultOptions = 19;

    /// With `cache`, the shared object for ("pattern/options"), made on first request; without, a new
    /// object each time. The cache may drop entries at any time (it is cleared when it grows large).
    static std::shared_ptr<const ZRRegex> regexWithPattern(const QString& pattern, uint options, bool cache);

    /// Compiles at once. An invalid pattern is logged (level 16 and an assertion line); the object then
    /// has no compiled expression and finds nothing.
    explicit ZRRegex(const QString& pattern, uint options = DefaultOptions);

    const QString& pattern() const { return m_pattern; }
    uint options() const { return m_options; }
    /// Capture-group number of each named group.
    const QHash<QString, int>& groupNameMappings() const { return m_groupNameMappings; }
    /// The translated pattern compiled by PCRE2 (invalid when the pattern did not compile).
    const QRegularExpression& regex() const { return m_regex; }
    bool isValid() const { return m_valid; }

    /// Texts of all matches, in order; empty when nothing matches.
    QStringList allStringMatchesInString(const QString& text) const;
    /// All matches, in order.
    QList<ZRRegexMatch> allRegexMatchesInString(const QString& text) const;
    /// Calls `block` for each match in text order until it sets `stop`.
    void enumerateMatchesInString(
        const QString& text, const std::function<void(const ZRRegexMatch& match, bool& stop)>& block) const;
    /// `text` with every match replaced by `replacement`, in which "$n" stands for group n and a
    /// backslash makes the next character literal. The result is NFC.
    QString stringByReplacingMatches(const QString& text, const QString& replacement) const;

private:
    QString m_pattern;
    uint m_options = DefaultOptions;
    QHash<QString, int> m_groupNameMappings;
    QRegularExpression m_regex;
    bool m_valid = false;
};

/// The result of translating an ICU-dialect pattern for PCRE2.
struct ZRPatternTranslation {
    QString pattern; ///< PCRE2 pattern without group names
    QHash<QString, int> groupNameMappings;
    QStringList duplicateNames; ///< names defined more than once (the later definition wins)
};

/// Translates an ICU-dialect pattern for PCRE2 as described at the top of this file. Finders that
/// compile a QRegularExpression themselves use it with qRegularExpressionOptions.
ZRPatternTranslation zrTranslateRegexPattern(const QString& pattern, uint options);
/// The QRegularExpression options for ZRRegex option bits (always with Unicode properties).
QRegularExpression::PatternOptions qRegularExpressionOptions(uint options);
