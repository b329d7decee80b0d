// The money values of a document computed from its stored facts: net, normalised (in the library's
// default currency) and signed amounts, and their display texts. Pure functions of a snapshot, so the
// same rules serve the live record, the export and the tests.
#pragma once

#include "analysis/value_context.h"
#include "foundation/decimal.h"

#include <QList>
#include <QString>

#include <optional>

/// The stored facts the money values read.
struct ZRDocumentMoney {
    std::optional<Decimal> gross; ///< in the document's own currency
    std::optional<Decimal> tax; ///< in the document's own currency
    std::optional<Decimal> amount; ///< gross converted into the default currency
    std::optional<Decimal> exchangeRate; ///< default-currency units per unit of the document's currency
    QString currencyCode; ///< null when absent
    bool isDocument = false; ///< `doctype` set: a plain document without money values
    std::optional<bool> credit; ///< unset: no credit, but signed values keep the stored sign
    QString defaultCurrencyCode; ///< the library's default currency

    /// `currencyCode` is present and equals the default currency exactly (case-sensitive).
    bool isDefaultCurrency() const;
    /// True only for a credit; an unset flag is a debit.
    bool isCredit() const { return credit.value_or(false); }
    /// A receipt in another currency (a code that is set and not the default one) without an
    /// exchange rate: none of its amounts can be given in the default currency, so every sum in
    /// that currency leaves it out. A document without a code counts as in the default currency.
    bool lacksExchangeRate() const;

    /// None for a plain document; else the code, or "???" when it is absent or empty.
    std::optional<QString> currencyString() const;

    std::optional<Decimal> net() const;
    /// `gross` in the default currency, else the converted `amount`.
    std::optional<Decimal> amountNormalized() const;
    std::optional<Decimal> exchangeRateNormalized() const;
    /// The net converted with the rate; none without a rate (see lacksExchangeRate).
    std::optional<Decimal> netNormalized() const;
    std::optional<Decimal> taxNormalized() const;

    /// The value negated when `credit` is set and false; unchanged for a credit or an unset flag.
    std::optional<Decimal> signedValue(const std::optional<Decimal>& value) const;
    std::optional<Decimal> signedNet() const { return signedValue(net()); }
    std::optional<Decimal> signedTax() const { return signedValue(tax); }
    std::optional<Decimal> signedAmount() const { return signedValue(amount); }
    std::optional<Decimal> signedGross() const { return signedValue(gross); }
    std::optional<Decimal> signedNetNormalized() const { return signedValue(netNormalized()); }
    std::optional<Decimal> signedTaxNormalized() const { return signedValue(taxNormalized()); }
    std::optional<Decimal> signedAmountNormalized() const { return signedValue(amountNormalized()); }

    /// Not a credit and a gross that is set and not zero.
    bool hasBankPaymentData() const;

    /// Display texts through the amount transformer in `context`; none for a plain document or a
    /// value that is none.
    std::optional<QString> grossString(const ZRValueContext& context) const;
    std::optional<QString> taxString(const ZRValueContext& context) const;
    std::optional<QString> netString(const ZRValueContext& context) const;
    std::optional<QString> amountString(const ZRValueContext& context) const;
    /// "<currency> <gross>"; none for a plain document, empty when there is no gross text.
    std::optional<QString> grossWithCurrencyString(const ZRValueContext& context) const;
    std::optional<QString> netWithCurrencyString(const ZRValueContext& context) const;
    /// "<default currency> <normalised amount>"; none for a plain document, empty without amount.
    std::optional<QString> amountWithCurrencyString(const ZRValueContext& context) const;
    /// The gross, and for a foreign currency " → " and the converted amount.
    std::optional<QString> grossWithAllCurrenciesString(const ZRValueContext& context) const;

private:
    std::optional<QString> amountText(const std::optional<Decimal>& value, const ZRValueContext& context) const;
};

/// How many of the documents lack an exchange rate (see ZRDocumentMoney::lacksExchangeRate).
qsizetype zrCountLackingExchangeRate(const QList<ZRDocumentMoney>& documents);
/// The note beside sums that leave out `count` documents without a rate ("3 documents in other
/// currencies without a rate are not included"); empty for 0.
QString zrLackingExchangeRateNote(qsizetype count);

/// None stays none; otherwise the value negated.
std::optional<Decimal> qvNegative(const std::optional<Decimal>& value);
/// The value itself (a Decimal is never NaN, so nothing is dropped).
std::optional<Decimal> qvValue(const std::optional<Decimal>& value);

/// The number at the end of a name ("RE-2023-0042" gives 42); 0 when there is none or it does not
/// fit in 64 bits.
qint64 referenceNumberFromName(const QString& name);
