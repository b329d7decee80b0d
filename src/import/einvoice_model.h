// An electronic invoice as read from one of its XML syntaxes (or made from an invoice record): the parties,
// references, lines, allowances and charges, the tax breakdown, totals, payment and attachments. Every
// member a syntax does not carry stays empty. Amounts keep the exact digits of the XML.
//
// Threads: plain values.
#pragma once

#include "foundation/decimal.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

enum class EInvoiceSyntax {
    CrossIndustryInvoice, ///< UN/CEFACT CII (hybrid PDFs of the second generation, stand-alone XML)
    CrossIndustryDocument, ///< the older Cross Industry Document of the first hybrid generation
    UblInvoice, ///< OASIS UBL 2.1 Invoice
    UblCreditNote, ///< OASIS UBL 2.1 CreditNote
    Record, ///< the application's own invoice record (JSON)
};

struct EInvoiceParty {
    QString name;
    QString tradingName;
    QStringList addressLines; ///< street lines in their order
    QString postalCode;
    QString city;
    QString subdivision;
    QString country; ///< ISO 3166 alpha-2
    QString vatId;
    QString taxId; ///< a tax number other than the VAT identifier
    QString legalId; ///< registration number
    QString identifier; ///< the party's own identifier (supplier or customer number, global id)
    QString electronicAddress;
    QString contactName;
    QString phone;
    QString email;

    bool isEmpty() const;
    /// The city line: postal code and city, with the subdivision after a comma when there is one.
    QString cityLine() const;
};

struct EInvoiceAllowanceCharge {
    bool charge = false; ///< false: an allowance (reduces the amount)
    std::optional<Decimal> amount;
    std::optional<Decimal> baseAmount;
    std::optional<Decimal> percent;
    QString reason;
    QString reasonCode;
    QString taxCategory;
    std::optional<Decimal> taxRate;
};

struct EInvoiceLine {
    QString id;
    QString name;
    QString description;
    QString sellerItemId;
    QStringList attributes; ///< the item's properties, "name: value"
    QString note;
    std::optional<Decimal> quantity;
    QString unitCode;
    std::optional<Decimal> netPrice;
    std::optional<Decimal> grossPrice;
    std::optional<Decimal> priceBaseQuantity;
    std::optional<Decimal> netAmount;
    QString taxCategory;
    std::optional<Decimal> taxRate;
    std::optional<QDate> periodStart;
    std::optional<QDate> periodEnd;
    std::vector<EInvoiceAllowanceCharge> allowancesCharges;
};

struct EInvoiceTax {
    QString category; ///< UNTDID 5305: S, Z, E, AE, K, G, O, L, M
    std::optional<Decimal> rate;
    std::optional<Decimal> basis;
    std::optional<Decimal> amount;
    QString exemptionReason;
    QString exemptionCode;
};

struct EInvoiceTotals {
    std::optional<Decimal> lineTotal;
    std::optional<Decimal> allowanceTotal;
    std::optional<Decimal> chargeTotal;
    std::optional<Decimal> taxBasis; ///< total without tax
    std::optional<Decimal> taxTotal; ///< in the invoice currency
    std::optional<Decimal> taxTotalTaxCurrency; ///< in the tax currency, when that differs
    std::optional<Decimal> grandTotal; ///< total with tax
    std::optional<Decimal> prepaid;
    std::optional<Decimal> rounding;
    std::optional<Decimal> payable;
};

struct EInvoicePayment {
    QString meansCode; ///< UNTDID 4461: 30/58 credit transfer, 59 direct debit, 48 card …
    QString meansText;
    QString iban; ///< the payee's account (for a direct debit: the debited account)
    QString accountId; ///< an account number that is no IBAN
    QString accountName;
    QString bic;
    QString cardNumber; ///< as the invoice gives it (usually the last digits)
    QString mandateId;
    QString reference; ///< remittance information

    /// Whether the account is the buyer's (direct debit) rather than the seller's.
    bool isDirectDebit() const;
};

struct EInvoiceAttachment {
    QString id;
    QString description;
    QString filename;
    QString mimeCode;
    QString uri; ///< an external location instead of content
    qint64 size = 0; ///< bytes of the embedded content
};

struct EInvoice {
    EInvoiceSyntax syntax = EInvoiceSyntax::CrossIndustryInvoice;
    QString profile; ///< the identifier of the profile (customisation) the invoice follows
    QString number;
    QString typeCode; ///< UNTDID 1001: 380 invoice, 381 credit note, 384 corrected …
    QDate issueDate;
    std::optional<QDate> dueDate;
    std::optional<QDate> deliveryDate;
    std::optional<QDate> periodStart;
    std::optional<QDate> periodEnd;
    QString currency;
    QString taxCurrency;
    QStringList notes;
    QString buyerReference;
    QString orderReference;
    QString contractReference;
    QString projectReference;
    QString precedingInvoice;
    EInvoiceParty seller;
    EInvoiceParty buyer;
    EInvoiceParty payee;
    EInvoiceParty taxRepresentative;
    EInvoiceParty shipTo;
    std::vector<EInvoiceLine> lines;
    std::vector<EInvoiceAllowanceCharge> allowancesCharges;
    std::vector<EInvoiceTax> taxes;
    EInvoiceTotals totals;
    std::vector<EInvoicePayment> payments;
    QStringList paymentTerms;
    std::vector<EInvoiceAttachment> attachments;

    /// A credit note: the UBL credit note syntax, or a credit-note type code of UNTDID 1001.
    bool isCreditNote() const;
    /// The total with tax: the grand total, else the tax basis plus the tax total, else the payable amount.
    std::optional<Decimal> gross() const;
    /// The tax total: as stated, else the sum of the tax breakdown.
    std::optional<Decimal> taxTotal() const;
    /// The account to pay into: the IBAN of the first payment that is not a direct debit.
    QString payeeIban() const;
    /// Whether the reading found what makes an invoice: a number or date, and a total or a line.
    bool isUsable() const;
};

/// Whether `code` is a credit-note type of UNTDID 1001 (81, 83, 261, 262, 296, 308, 381, 396, 420, 458, 532).
bool isCreditNoteTypeCode(const QString& code);
/// The IBAN without blanks, in capitals.
QString normalizedIban(const QString& text);
/// The number of bytes Base64 `text` decodes to (white space ignored), without decoding it.
qint64 base64Size(const QString& text);
