/*
 * Collects what a payment needs into plain facts and decides whether a method may use them. The
 * facts keep IBANs and the BIC as stored; the electronic forms are made only when a payment is
 * checked or written out. zrPayableAmount serves both the refusal check and the amounts written,
 * so what was checked is what is paid. Callers gather the facts, ask zrPaymentRefusal, and only
 * then build a file or code.
 */
#include "browse/payment_request.h"

#include "analysis/receipt_parser_bank.h"
#include "analysis/value_context.h"
#include "browse/payment_reason.h"
#include "browse/payment_sepa.h"
#include "model/document_links.h"
#include "model/document_template_record.h"
#include "model/document_values.h"
#include "model/library_environment.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "settings/token.h"
#include "zimkit/decimal.h"

#include <QRegularExpression>

QString zrPaymentIban(const DocumentSchema& document)
{
    // Only an empty IBAN falls back to the contact's. A malformed one is kept, so that
    // zrPaymentRefusal reports it instead of money going to another account.
    if (!document.iban().isEmpty())
        return document.iban();
    const ContactSchema* contact = qvContact(document);
    return contact ? contact->iban() : QString();
}

ZRPaymentFacts zrPaymentFacts(
    const DocumentSchema& document, const SettingsSchema* shared, const std::optional<QString>& reason)
{
    ZRPaymentFacts facts;
    facts.creditorName = qvContactTitle(document);
    facts.creditorIban = zrPaymentIban(document);
    const ZRDocumentMoney money = documentMoney(document);
    facts.gross = money.gross;
    facts.grossString = money.grossString(zrValueContext(document.context())).value_or(QStringLiteral("0"));
    facts.defaultCurrency = defaultCurrencyCode(document);
    // The library's currency is also kept on its own: it selects the Swiss or the EU file, while
    // this one is the currency of the payment.
    facts.currency = !document.currencyCode().isEmpty() ? document.currencyCode()
        : !facts.defaultCurrency.isEmpty()              ? facts.defaultCurrency
                                                        : QStringLiteral("EUR");
    if (shared) {
        facts.debtorName = shared->sSepaDebitorName();
        facts.debtorIban = shared->sSepaDebitorIBAN();
        facts.debtorBic = shared->sSepaDebitorBIC();
    }
    // A reason of nothing but blanks becomes none here, so later code has a single case for "no
    // reason".
    facts.reason = reason ? normalizeReason(*reason) : std::nullopt;
    return facts;
}

QString zrPaymentTemplateReason(const DocumentSchema& document, const SettingsSchema* shared)
{
    if (!shared)
        return QString();
    return ZRToken::stringForObject(ZRDocumentTemplateRecord(document), shared->sTemplateBankReason())
        .value_or(QString());
}

QString zrElectronicIban(const QString& iban)
{
    QString result;
    for (const QChar c : iban) {
        const char16_t u = c.unicode();
        // ASCII ranges are tested by hand so that letters such as "ä" are dropped, not
        // upper-cased: "de89 3704-0044" gives "DE8937040044".
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z'))
            result.append(c);
        else if (u >= 'a' && u <= 'z')
            result.append(QChar(u - 'a' + 'A'));
    }
    return result;
}

QString zrElectronicBic(const QString& bic)
{
    QString result = bic.toUpper();
    result.removeIf([](QChar c) { return c.isSpace(); });
    return result;
}

bool zrIsValidBic(const QString& bic)
{
    // Exactly 8 or 11 characters match, and only in upper case, so text as typed has to pass
    // through zrElectronicBic first.
    static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9]{4}[A-Z]{2}[A-Z0-9]{2}([A-Z0-9]{3})?$"));
    return pattern.match(bic).hasMatch();
}

std::optional<Decimal> zrPayableAmount(const std::optional<Decimal>& gross)
{
    if (!gross)
        return std::nullopt;
    // Rounding comes before the range test, so the limits apply to the amount really sent: 0.004
    // becomes 0.00 and is refused, as is a negative gross.
    const Decimal amount = twoDigits(*gross);
    static const Decimal smallest = *Decimal::fromString(QStringLiteral("0.01"));
    static const Decimal largest = *Decimal::fromString(QStringLiteral("999999999.99"));
    if (amount < smallest || largest < amount)
        return std::nullopt;
    return amount;
}

QString zrAmountText(const Decimal& amount) { return stringValueWithPeriod(twoDigits(amount)); }

ZRPaymentRefusal zrPaymentRefusal(const ZRPaymentFacts& facts, ZRPaymentMethodKind method)
{
    const bool file = method == ZRPaymentMethodKind::sepaFile;
    const bool handOff = method == ZRPaymentMethodKind::bankURL || method == ZRPaymentMethodKind::iFinance;
    // The order of these checks decides which single message the user sees. Missing data is
    // reported before malformed data, so an empty paying IBAN asks for the setup and not for a
    // correction.
    if (file && (facts.debtorName.isEmpty() || facts.debtorIban.isEmpty()))
        return ZRPaymentRefusal::debtorSetup;
    if (!handOff && facts.creditorIban.isEmpty())
        return ZRPaymentRefusal::ibanMissing;
    if (!zrPayableAmount(facts.gross))
        return ZRPaymentRefusal::amountInvalid;
    const ZRReceiptParserBank bank;
    if (!facts.creditorIban.isEmpty() && !bank.validateIBAN(facts.creditorIban))
        return ZRPaymentRefusal::creditorIbanInvalid;
    if (file && !bank.validateIBAN(facts.debtorIban))
        return ZRPaymentRefusal::debtorIbanInvalid;
    // A BIC of blanks counts as not given. Otherwise the cleaned form is tested, as that is what
    // the file carries: "abcd de ff" passes as "ABCDDEFF".
    if (file && !facts.debtorBic.trimmed().isEmpty() && !zrIsValidBic(zrElectronicBic(facts.debtorBic)))
        return ZRPaymentRefusal::debtorBicInvalid;
    // The library's currency sets the rule for the file, not the payment's: a CHF library may pay
    // EUR or CHF, any other library only EUR. Hand-offs match neither branch, so their currency is
    // not checked.
    if (method == ZRPaymentMethodKind::sepaQR
        || (file && zrSepaTemplateFor(facts.defaultCurrency) == ZRSepaTemplate::EU)) {
        if (facts.currency != QLatin1String("EUR"))
            return ZRPaymentRefusal::currencyNotEUR;
    } else if (file && facts.currency != QLatin1String("EUR") && facts.currency != QLatin1String("CHF")) {
        return ZRPaymentRefusal::currencyNotEURorCHF;
    }
    return ZRPaymentRefusal::none;
}
