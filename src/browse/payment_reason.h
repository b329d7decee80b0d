// Payment texts as banks take them: the reason (purpose) and names reduced to the SEPA character
// set, and the reason split into the four 35-character lines banking applications offer. Pure
// functions; any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// Whether the character belongs to the SEPA character set (letters, digits, the blank, common
/// punctuation and the Latin-1 accented letters banks accept).
bool isSepaCharacter(QChar c);

/// The text (composed to NFC first) with every character outside the SEPA set, line breaks
/// included, replaced by a blank; runs of blanks stay. None when nothing but blanks is left.
std::optional<QString> normalizeReason(const QString& text);

/// The text as a SEPA name or reason: normalised as `normalizeReason` and cut to `maxLength`
/// characters; none when nothing is left.
std::optional<QString> sepaText(const QString& text, qsizetype maxLength);

/// The reason in lines of at most 35 characters: line breaks collapsed, cut to 140 characters,
/// each line of two or more visible characters cut into chunks of exactly 35 (not at words, not
/// trimmed); a last chunk keeps even a single visible character. Always at least four entries
/// (empty ones fill up); more only when the reason held several lines.
QStringList splitReasonInto4Lines(const std::optional<QString>& reason);
