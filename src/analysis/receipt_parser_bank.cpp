/*
 * Finds IBANs in running text and checks them. One country table feeds both halves:
 * finderPattern() turns its rows into a search expression that tolerates white space between
 * characters, and validateIBAN() uses the same rows for length, character classes and checksum.
 * findBankInfoInText() runs the search, hands each match to the caller's block and keeps those
 * that validate. The parsed table, the lookup by code and the compiled expression are built once,
 * on first use, and then shared.
 */
#include "analysis/receipt_parser_bank.h"

#include "foundation/regex.h"

#include <QHash>

namespace {

struct IbanCountry {
    QString code;
    int length = 0;
    QString structure; ///< class letter and count runs, e.g. "F08A12"
};

// Country code, length of the whole IBAN and the structure after the check digits:
// F = digit, A = letter or digit, U = letter.
constexpr const char* kCountryTable
    = "AD 24 F08A12; AE 23 F19; AL 28 F08A16; AT 20 F16; AZ 28 U04A20; BA 20 F16; BE 16 F12; BG 22 U04F06A08; "
      "BH 22 U04A14; BR 29 F23U01A01; CH 21 F05A12; CR 21 F17; CY 28 F08A16; CZ 24 F20; DE 22 F18; DK 18 F14; "
      "DO 28 U04F20; EE 20 F16; ES 24 F20; FI 18 F14; FO 18 F14; FR 27 F10A11F02; GB 22 U04F14; GE 22 U02F16; "
      "GI 23 U04A15; GL 18 F14; GR 27 F07A16; GT 28 A24; HR 21 F17; HU 28 F24; IE 22 U04F14; IL 23 F19; IS 26 F22; "
      "IT 27 U01F10A12; KW 30 U04A22; KZ 20 F03A13; LB 28 F04A20; LC 32 U04F24; LI 21 F05A12; LT 20 F16; "
      "LU 20 F03A13; LV 21 U04A13; MC 27 F10A11F02; MD 24 U02A18; ME 22 F18; MK 19 F03A10F02; MR 27 F23; "
      "MT 31 U04F05A18; MU 30 U04F19U03; NL 18 U04F10; NO 15 F11; PK 24 U04A16; PL 28 F24; PS 29 U04A21; PT 25 F21; "
      "RO 24 U04A16; RS 22 F18; SA 24 F02A18; SE 24 F20; SI 19 F15; SK 24 F20; SM 27 U01F10A12; ST 25 F21; "
      "TL 23 F19; TN 24 F20; TR 26 F06A16; VG 24 U04F16; XK 20 F16; AO 25 F21; BF 27 F23; BI 16 F12; BJ 28 F24; "
      "CI 28 U01F23; CM 27 F23; CV 25 F21; DZ 24 F20; IR 26 F22; JO 30 A04F22; MG 27 F23; ML 28 U01F23; MZ 25 F21; "
      "QA 29 U04A21; SN 28 U01F23; UA 29 F25";

const QList<IbanCountry>& countries()
{
    static const QList<IbanCountry> table = [] {
        QList<IbanCountry> rows;
        const QStringList entries = QString::fromLatin1(kCountryTable).split(QLatin1Char(';'));
        for (const QString& entry : entries) {
            // After the split at ";" an entry still starts with a space, which would make the
            // first field empty without simplified(). Each entry needs its three fields; a
            // trailing ";" in the table would leave an empty entry and send at(1) out of range.
            const QStringList parts = entry.simplified().split(QLatin1Char(' '));
            rows.append({ parts.at(0), parts.at(1).toInt(), parts.at(2) });
        }
        return rows;
    }();
    return table;
}

const QHash<QString, IbanCountry>& countriesByCode()
{
    static const QHash<QString, IbanCountry> map = [] {
        QHash<QString, IbanCountry> byCode;
        for (const IbanCountry& country : countries())
            byCode.insert(country.code, country);
        return byCode;
    }();
    return map;
}

/// The structure expanded to one class letter per character ("F02A01" → "FFA").
QString expandedStructure(const QString& structure)
{
    QString expanded;
    // Each run is exactly three characters, so counts need two digits ("F08", not "F8"); an
    // incomplete run at the end is ignored.
    for (qsizetype i = 0; i + 2 < structure.size(); i += 3)
        expanded += QString(structure.mid(i + 1, 2).toInt(), structure.at(i));
    return expanded;
}

bool fitsClass(QChar c, QChar cls)
{
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const bool letter = c >= QLatin1Char('A') && c <= QLatin1Char('Z');
    switch (cls.unicode()) {
    case 'F':
        return digit;
    case 'U':
        return letter;
    // Covers class A. Lower-case letters fit no class, so callers must convert to upper case
    // first.
    default:
        return digit || letter;
    }
}

/// ISO 7064 MOD 97-10 over the rearranged IBAN, digit by digit so no big number is needed.
int mod97(const QString& rearranged)
{
    int remainder = 0;
    for (const QChar c : rearranged) {
        if (c.isDigit())
            remainder = (remainder * 10 + (c.unicode() - '0')) % 97;
        else
            remainder = (remainder * 100 + (c.unicode() - 'A' + 10)) % 97;
    }
    return remainder;
}

const ZRRegex& finderRegex()
{
    static const ZRRegex regex(ZRReceiptParserBank::finderPattern());
    return regex;
}

} // namespace

QVariantMap ZRFoundBankInfo::toVariantMap() const
{
    return {
        { QStringLiteral("iban"), iban },
        { QStringLiteral("account"), account },
        { QStringLiteral("bnc"), bnc },
        { QStringLiteral("valid"), valid },
        { QStringLiteral("range"), QStringLiteral("{%1, %2}").arg(location).arg(length) },
    };
}

QString ZRReceiptParserBank::finderPattern()
{
    QStringList alternatives;
    for (const IbanCountry& country : countries()) {
        QStringList items { country.code.at(0), country.code.at(1), QStringLiteral("\\d"), QStringLiteral("\\d") };
        for (const QChar cls : expandedStructure(country.structure)) {
            if (cls == QLatin1Char('F'))
                items.append(QStringLiteral("[0-9]"));
            else if (cls == QLatin1Char('U'))
                items.append(QStringLiteral("[A-Z]"));
            else
                items.append(QStringLiteral("[0-9A-Za-z]"));
        }
        // The underscore is only a placeholder between items and becomes "\s*" in the last step,
        // so no item may contain one itself.
        alternatives.append(QLatin1Char('(') + items.join(QLatin1Char('_')) + QLatin1Char(')'));
    }
    return alternatives.join(QLatin1Char('|')).replace(QLatin1Char('_'), QStringLiteral("\\s*"));
}

bool ZRReceiptParserBank::validateIBAN(const QString& text) const
{
    QString iban;
    iban.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z'))
            iban.append(c);
        else if (u >= 'a' && u <= 'z')
            iban.append(QChar(u - 'a' + 'A'));
    }
    // Guards the reads of the country code and the two check digits below.
    if (iban.size() < 4)
        return false;
    const auto country = countriesByCode().constFind(iban.left(2));
    if (country == countriesByCode().constEnd() || iban.size() != country->length)
        return false;
    if (!fitsClass(iban.at(2), QLatin1Char('F')) || !fitsClass(iban.at(3), QLatin1Char('F')))
        return false;
    const QString structure = expandedStructure(country->structure);
    // Keeps at(i + 4) within bounds in the loop: for DE, F18 expands to 18 classes and 22 - 4 =
    // 18.
    if (structure.size() != iban.size() - 4)
        return false;
    for (qsizetype i = 0; i < structure.size(); ++i) {
        if (!fitsClass(iban.at(i + 4), structure.at(i)))
            return false;
    }
    // The country code and check digits move to the end before the remainder is taken; a valid
    // IBAN leaves 1.
    return mod97(iban.mid(4) + iban.left(4)) == 1;
}

QList<ZRFoundBankInfo> ZRReceiptParserBank::findBankInfoInText(const QString& text, const Block& block) const
{
    QList<ZRFoundBankInfo> found;
    finderRegex().enumerateMatchesInString(text, [&](const ZRRegexMatch& match, bool&) {
        QString iban = match.stringValue();
        iban.removeIf([](QChar c) { return c.isSpace(); });
        // The range covers the match as it stands in the text, white space included: 22 characters
        // in groups of four span 27, while iban holds 22.
        const qsizetype location = match.originalStart();
        const qsizetype length = match.originalLength();
        // The block sees each match before validation, including those rejected below.
        if (block)
            block(text, location, length, iban, 0, QString(), QString());
        if (!validateIBAN(iban))
            return;
        found.append({ iban, QString(), QString(), 1, location, length });
    });
    return found;
}
