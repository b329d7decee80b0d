// IBAN validation (ISO 13616 with the ISO 7064 MOD 97-10 checksum) and IBANs found in free text.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

/// One IBAN found in a text.
struct ZRFoundBankInfo {
    QString iban; ///< without any blanks
    QString account; ///< always empty (kept for the result's fixed key set)
    QString bnc; ///< always empty
    int valid = 1;
    qsizetype location = 0; ///< of the match in the searched text
    qsizetype length = 0;

    /// The dictionary form with the keys "iban", "account", "bnc", "valid" and "range" ("{loc, len}").
    QVariantMap toVariantMap() const;
};

/// Finds and validates IBANs. Instances hold no state; the country table and the finder expression
/// are built once per process and shared, so any thread may call.
class ZRReceiptParserBank {
public:
    /// Called for every match before validation: text, match location and length, the IBAN text,
    /// an empty value (0) and two empty strings.
    using Block = std::function<void(const QString& text, qsizetype location, qsizetype length, const QString& iban,
        int value, const QString& account, const QString& bnc)>;

    /// True for a valid IBAN; blanks, punctuation and lower case are accepted (only ASCII letters and
    /// digits are read). Never true for a text that fails any check.
    bool validateIBAN(const QString& text) const;

    /// The valid IBANs of the text in text order; an empty list when there are none.
    QList<ZRFoundBankInfo> findBankInfoInText(const QString& text, const Block& block = {}) const;

    /// The finder's pattern: one alternative per country, white space allowed between any two characters.
    static QString finderPattern();
};
