/*
 * Reduces payment texts to the characters banks take and cuts them to length. normalizeReason is
 * the base and sepaText adds the limit. Splitting does no character filtering, and a reason
 * already normalised reaches it as one line, since its line breaks became blanks.
 */
#include "browse/payment_reason.h"

#include "zimkit/string.h"

namespace {

const QString& sepaCharacters()
{
    static const QString set = QString::fromUtf8("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 "
                                                 ".,;:'+-/()?*[]{}`´~!\"#%&<>÷=@_$£"
                                                 "àáâäçèéêëìíîïñòóôöùúûüýß"
                                                 "ÀÁÂÄÇÈÉÊËÌÍÎÏÒÓÔÖÙÚÛÜÑ");
    return set;
}

constexpr qsizetype kReasonLength = 140;
constexpr qsizetype kLineLength = 35;

} // namespace

bool isSepaCharacter(QChar c) { return sepaCharacters().contains(c); }

std::optional<QString> normalizeReason(const QString& text)
{
    // Composing comes first so that "e" plus a combining accent becomes "é", which is in the set;
    // otherwise the accent would turn into a blank.
    QString result = text.normalized(QString::NormalizationForm_C);
    for (QChar& c : result)
        if (!isSepaCharacter(c))
            c = QLatin1Char(' ');
    // A surrogate pair became two blanks, one per half: both are outside the set anyway.
    if (collapse(result).isEmpty())
        return std::nullopt;
    return result;
}

std::optional<QString> sepaText(const QString& text, qsizetype maxLength)
{
    std::optional<QString> normalized = normalizeReason(text);
    if (!normalized)
        return std::nullopt;
    // The second pass catches a cut that leaves only blanks: 70 blanks before a name, cut to 70,
    // give none.
    return normalizeReason(normalized->left(maxLength));
}

QStringList splitReasonInto4Lines(const std::optional<QString>& reason)
{
    QStringList lines(4);
    if (!reason || reason->isEmpty())
        return lines;
    qsizetype index = 0;
    for (QString line : splitBy(collapseLines(*reason).left(kReasonLength), QStringLiteral("\n"))) {
        if (strip(line).size() < 2)
            continue;
        do {
            // 80 characters fill three entries with 35, 35 and 10. Three lines of 40 need two
            // each, so the last two of the six are appended.
            if (index < lines.size())
                lines[index] = line.left(kLineLength);
            else
                lines.append(line.left(kLineLength));
            ++index;
            line = line.mid(kLineLength);
            // A single visible character left over is still part of the reason.
        } while (!strip(line).isEmpty());
    }
    return lines;
}
