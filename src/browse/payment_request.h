// One payment of a document: the facts every payment method reads (whom to pay, how much, from
// which account, for what) gathered from the document, its contact and the library's shared
// settings, and the checks that refuse a payment a bank would reject. Call on the thread of the
// document's context; the facts themselves are plain data.
#pragma once

#include "foundation/decimal.h"

#include <QString>

#include <optional>

class DocumentSchema;
class SettingsSchema;

/// The ways to pay a document.
enum class ZRPaymentMethodKind {
    sepaFile, ///< a SEPA credit-transfer XML file
    sepaQR, ///< a payment QR code
    bankURL, ///< a "bank://singlepayment" hand-off
    iFinance, ///< an "ifinance://transfer" hand-off
};

/// Why a payment is not made; each is one message to the user.
enum class ZRPaymentRefusal {
    none,
    debtorSetup, ///< no paying account's name or IBAN in the library settings
    ibanMissing, ///< nothing to pay to
    amountInvalid, ///< no gross, or one not between 0.01 and 999,999,999.99
    creditorIbanInvalid,
    debtorIbanInvalid,
    debtorBicInvalid, ///< a paying account's BIC that is given but no BIC
    currencyNotEUR, ///< a EUR-only method (the EU file, the QR code) for another currency
    currencyNotEURorCHF, ///< the Swiss file for a currency it does not carry
};

struct ZRPaymentFacts {
    QString creditorName; ///< the contact's title; empty without one
    QString creditorIban; ///< as stored: the document's, else its contact's
    std::optional<Decimal> gross; ///< in the document's own currency
    QString grossString; ///< the gross as the inspector shows it; "0" without one
    QString currency; ///< the document's, else the library's, else "EUR"
    QString defaultCurrency; ///< the library's
    QString debtorName, debtorIban, debtorBic; ///< the paying account, as typed in the settings
    std::optional<QString> reason; ///< normalised (normalizeReason)
};

/// The IBAN a document is paid to: its own when not empty, else its contact's (may be empty).
QString zrPaymentIban(const DocumentSchema& document);

/// The facts of paying `document` with `reason` (normalised here); `shared` may be null (no
/// paying account then).
ZRPaymentFacts zrPaymentFacts(
    const DocumentSchema& document, const SettingsSchema* shared, const std::optional<QString>& reason);

/// The document's reason from the library's bank-reason template; empty when it renders nothing.
QString zrPaymentTemplateReason(const DocumentSchema& document, const SettingsSchema* shared);

/// The IBAN in its electronic form: ASCII letters (upper case) and digits only.
QString zrElectronicIban(const QString& iban);
/// The BIC in upper case without blanks.
QString zrElectronicBic(const QString& bic);
/// Whether the text is a BIC (4 letters or digits for the bank, 2 letters for the country, 2 for
/// the place, optionally 3 for the branch).
bool zrIsValidBic(const QString& bic);

/// The amount as banks take it: rounded to hundredths (`twoDigits`); none when it is missing or
/// not between 0.01 and 999,999,999.99.
std::optional<Decimal> zrPayableAmount(const std::optional<Decimal>& gross);
/// The amount with "." and two decimals ("119.00").
QString zrAmountText(const Decimal& amount);

/// The first reason the method refuses these facts, or `none`. The checks, in order: the paying
/// account (SEPA file), something to pay to (SEPA file, QR code), the amount, the IBAN paid to
/// (hand-offs check only a given one: the banking application asks for a missing one), the
/// paying account's IBAN and BIC (SEPA file), the currency (EUR; the Swiss file also CHF).
ZRPaymentRefusal zrPaymentRefusal(const ZRPaymentFacts& facts, ZRPaymentMethodKind method);
