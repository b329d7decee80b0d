// Values a document record shows beyond its stored attributes: its currency, computed money values,
// flags and guarded reads of a receipt, the status icon and the tax lines. Every value is computed on
// each read from the stored attributes; nothing is cached. Call on the record's context thread.
#pragma once

#include "model/document_money.h"
#include "model/tax_details.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>

class DocumentSchema;
class ObjectContext;
using ZRDocumentRecord = DocumentSchema;

/// A new document in the context, with the insertion defaults (uid, dates, currency, flags); unsaved.
DocumentSchema* qvMakeDocumentSchemaWithMOC(ObjectContext* moc);
/// A new empty entry the user makes by hand: dated now, in a batch of its own, not busy; unsaved.
DocumentSchema* qvMakeNewEntryWithMOC(ObjectContext* moc);

// MARK: held values

// How the reads below turn an attribute's value into what they give, for values read otherwise (such
// as several attributes of many records at once, see ManagedObject::values).

/// None when absent; a text that is no number counts as absent, never as NaN.
std::optional<Decimal> zrDecimalOfValue(const QVariant& value);
/// Null when absent.
QString zrTextOfValue(const QVariant& value);
/// None when absent.
std::optional<bool> zrFlagOfValue(const QVariant& value);
/// Invalid when absent.
QDateTime zrDateOfValue(const QVariant& value);

// MARK: currency

/// The default currency code of the record's library ("USD" without one).
QString defaultCurrencyCode(const ZRDocumentRecord& document);
/// `currencyCode` is present and equals the default currency code exactly.
bool isDefaultCurrency(const ZRDocumentRecord& document);
/// None for a plain document; the code, or "???" when it is absent or empty.
std::optional<QString> currencyString(const ZRDocumentRecord& document);
QString qvCurrencyCode(const ZRDocumentRecord& document);
/// Stores the code for a typed or imported currency (aliases resolved, upper case, none → default),
/// then asks the exchange-rate module for a new rate when that is due.
void setQvCurrencyCode(ZRDocumentRecord& document, const std::optional<QString>& value);
/// Stores the value only when it differs, then asks for a new rate when that is due: the document is
/// saved and changed, not busy, in a foreign currency, and its library has a module.
void setExchangeRateRelatedPrimitiveValue(ZRDocumentRecord& document, const QVariant& value, const QString& key);

// MARK: computed values

/// The stored money facts of the record, with its library's default currency.
ZRDocumentMoney documentMoney(const ZRDocumentRecord& document);
/// `urlString` when it is a URL with the scheme "file"; none otherwise.
std::optional<QUrl> originalSourceFileURL(const ZRDocumentRecord& document);
qint64 referenceNumber(const ZRDocumentRecord& document);
QDateTime dayDate(const ZRDocumentRecord& document);
/// Stores the date reduced to its day into `date`; an invalid date clears it.
void setDayDate(ZRDocumentRecord& document, const QDateTime& date);
/// `date` in the short date form; none when that gives no text.
std::optional<QString> dateString(const ZRDocumentRecord& document, const ZRValueContext& context);
/// `paymentDate` when the record's library counts payment dates and one is set; otherwise `date`.
QDateTime significantDate(const ZRDocumentRecord& document);
/// The year of `dateCreated`, or of now when it is unset.
qint64 year(const ZRDocumentRecord& document);
QVariant grossMagic(const ZRDocumentRecord& document);
/// A decimal sets `gross`; a dictionary sets `gross` from "value" and `currencyCode` from
/// "currencyCode" (each unset when missing); anything else unsets `gross`.
void setGrossMagic(ZRDocumentRecord& document, const QVariant& value);
/// "ListStar" for a starred record, else empty.
QString flagImageName(const ZRDocumentRecord& document);
/// "ListDocument", "ListCredit" or "ListDebit".
QString creditImageName(const ZRDocumentRecord& document);

/// The stored keys a computed value depends on, so observers of the value refresh when one changes;
/// empty for a value that declares none.
QStringList keyPathsForValuesAffecting(const QString& key);

// MARK: flags and reads

bool qvIsDocument(const ZRDocumentRecord& document);
bool qvReadIsReceipt(const ZRDocumentRecord& document);
/// For a receipt the credit flag (false when unset); none for a plain document.
std::optional<bool> qvReadIsCredit(const ZRDocumentRecord& document);
bool qvIsCredit(const ZRDocumentRecord& document);
/// Makes the record a receipt and stores the flag.
void setQvIsCredit(ZRDocumentRecord& document, bool credit);
/// True gives the record the default document type of its context (fetched or created; unset when
/// that has no uid); false makes it a receipt.
void setQvIsDocument(ZRDocumentRecord& document, bool isDocument);
std::optional<QString> qvReadCurrencyCode(const ZRDocumentRecord& document);
QDateTime qvPaymentDate(const ZRDocumentRecord& document);
/// Ignored for a plain document.
void setQvPaymentDate(ZRDocumentRecord& document, const QDateTime& date);
std::optional<Decimal> qvReadNet(const ZRDocumentRecord& document);
std::optional<Decimal> qvReadTax(const ZRDocumentRecord& document);
std::optional<Decimal> qvGross(const ZRDocumentRecord& document);
/// Ignored for a plain document.
void setQvGross(ZRDocumentRecord& document, const std::optional<Decimal>& gross);
/// The status icon's image name for the record's library (empty for none).
QString qvConfirmedImageName(const ZRDocumentRecord& document);

// MARK: tax lines

ZRTaxDetailsMap qvTaxDetailsObject(const ZRDocumentRecord& document);
/// Stores the lines; a failed encoding keeps the previous data.
void setQvTaxDetailsObject(ZRDocumentRecord& document, const ZRTaxDetailsMap& lines);
QList<TaxDetail> qvTaxDetailsList(const ZRDocumentRecord& document);
/// Sets, replaces or (with none) removes the line of one rate; `tax` is left as it is.
void qvSetTaxDetailWithPercent(ZRDocumentRecord& document, double percent, const std::optional<Decimal>& amount);
/// `tax` becomes the sum of the rounded lines (0 without lines).
void qvTaxUpdateSum(ZRDocumentRecord& document);
/// No lines afterwards; `tax` is left as it is.
void removeAllTaxValues(ZRDocumentRecord& document);
/// The amount as the only line, at the rate, and as the total.
void setTaxForRate(ZRDocumentRecord& document, const std::optional<Decimal>& tax, double rate);
/// The unrounded amount of one rate; with `isSigned`, negated for a debit. None without that line.
std::optional<Decimal> taxForRate(const ZRDocumentRecord& document, double rate, bool isSigned = false);

// MARK: classifier

/// The token signature of the record's `content`.
QStringList tokensForPosition(const ZRDocumentRecord& document);
QString tokenStringForPosition(const ZRDocumentRecord& document);
