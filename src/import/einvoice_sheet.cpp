/*
 * Turns an invoice into a sheet of finished, translated strings, and a sheet into plain text.
 * makeEInvoiceSheet picks the language once, then passes the word chooser, and the language code
 * where numbers or dates are formatted, to one builder per section. The builders mostly drop
 * absent values, while table rows keep one cell per column so that they stay aligned.
 * einvoiceSheetText works from the sheet alone, so its wording is that of the sheet. The only
 * lasting state is a few constant lookup tables.
 */
#include "import/einvoice_sheet.h"

#include <QHash>
#include <QLocale>

namespace {

// Chooses between two literals given side by side, English first. The literals are read as UTF-8,
// which the umlauts and the units m² and m³ depend on.
struct Words {
    bool german = false;
    QString operator()(const char* english, const char* deutsch) const
    {
        return QString::fromUtf8(german ? deutsch : english);
    }
};

// Only exactly "de" is German; any other code, a regional one such as "de-AT" included, gets
// British separators. formatDate and makeEInvoiceSheet compare the same way, so numbers, dates and
// words cannot end up in different languages.
QLocale localeOf(const QString& language)
{
    return language == u"de" ? QLocale(QLocale::German, QLocale::Germany)
                             : QLocale(QLocale::English, QLocale::UnitedKingdom);
}

// Works on the decimal's own digits and never goes through a double, so no binary rounding can
// creep in. minPlaces is a lower limit, not a rounding: with 2, the value 1234.5 becomes
// "1,234.50" in English and "1.234,50" in German, while 0.1234 keeps its four places.
QString formatNumber(const Decimal& value, int minPlaces, const QString& language)
{
    const QString plain = value.scale() >= minPlaces ? value.toString() : value.toFixedString(minPlaces);
    const QLocale locale = localeOf(language);
    // The sign is taken off before grouping, as it would otherwise count as a digit: "-123" would
    // turn into "-,123".
    const bool negative = plain.startsWith(u'-');
    const QString digits = negative ? plain.mid(1) : plain;
    const qsizetype point = digits.indexOf(u'.');
    const QString whole = point < 0 ? digits : digits.left(point);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A separator goes before a digit when the number of digits from there to the end is a
        // multiple of three. For "1234567" that is at index 1 (six left) and index 4 (three left),
        // giving 1,234,567. The test for i > 0 keeps "123" from starting with a separator.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped.append(locale.groupSeparator());
        grouped.append(whole.at(i));
    }
    QString text = (negative ? QStringLiteral("-") : QString()) + grouped;
    if (point >= 0)
        text += locale.decimalPoint() + digits.mid(point + 1);
    return text;
}

// An invalid date gives empty text, which makes add() drop the whole fact. Otherwise 31 January
// 2025 reads "31.01.2025" in German and "2025-01-31" in English.
QString formatDate(const QDate& date, const QString& language)
{
    if (!date.isValid())
        return {};
    return language == u"de" ? date.toString(QStringLiteral("dd.MM.yyyy")) : date.toString(Qt::ISODate);
}

QString optionalDate(const std::optional<QDate>& date, const QString& language)
{
    return date ? formatDate(*date, language) : QString();
}

// No minimum of decimal places, so 19 reads "19 %" and 7.5 reads "7.5 %" or "7,5 %". A rate of
// zero is still a rate and is shown; only an absent one gives empty text.
QString percent(const std::optional<Decimal>& rate, const QString& language)
{
    return rate ? formatNumber(*rate, 0, language) + QStringLiteral(" %") : QString();
}

// A code that is not in the table is returned as it stands, so an unusual unit still shows up on
// the sheet instead of vanishing.
QString unitName(const QString& code, const Words& w)
{
    // Built once on first use, which C++ makes safe across threads, and only read afterwards. It
    // holds both languages because the same table serves calls in either one.
    static const QHash<QString, std::pair<const char*, const char*>> units {
        { QStringLiteral("C62"), { "pcs", "Stk." } },
        { QStringLiteral("H87"), { "pcs", "Stk." } },
        { QStringLiteral("XPP"), { "pcs", "Stk." } },
        { QStringLiteral("EA"), { "pcs", "Stk." } },
        { QStringLiteral("HUR"), { "h", "Std." } },
        { QStringLiteral("MIN"), { "min", "Min." } },
        { QStringLiteral("DAY"), { "days", "Tage" } },
        { QStringLiteral("WEE"), { "weeks", "Wochen" } },
        { QStringLiteral("MON"), { "months", "Monate" } },
        { QStringLiteral("ANN"), { "years", "Jahre" } },
        { QStringLiteral("KGM"), { "kg", "kg" } },
        { QStringLiteral("GRM"), { "g", "g" } },
        { QStringLiteral("TNE"), { "t", "t" } },
        { QStringLiteral("MTR"), { "m", "m" } },
        { QStringLiteral("KMT"), { "km", "km" } },
        { QStringLiteral("MTK"), { "m²", "m²" } },
        { QStringLiteral("MTQ"), { "m³", "m³" } },
        { QStringLiteral("LTR"), { "l", "l" } },
        { QStringLiteral("KWH"), { "kWh", "kWh" } },
        { QStringLiteral("SET"), { "sets", "Sätze" } },
        { QStringLiteral("LS"), { "lump sum", "pauschal" } },
        { QStringLiteral("P1"), { "%", "%" } },
    };
    const auto found = units.constFind(code);
    return found == units.constEnd() ? code : w(found->first, found->second);
}

// Combines the name for the code with the invoice's own text, unless the two are equal. Code 30
// with the text "Überweisung" gives just that word in German, but "Credit transfer (Überweisung)"
// in English. Without a code the text stands alone; with neither, the result is empty and the fact
// is dropped.
QString meansName(const EInvoicePayment& payment, const Words& w)
{
    static const QHash<QString, std::pair<const char*, const char*>> means {
        { QStringLiteral("1"), { "Not defined", "Nicht definiert" } },
        { QStringLiteral("10"), { "Cash", "Bar" } },
        { QStringLiteral("20"), { "Cheque", "Scheck" } },
        { QStringLiteral("30"), { "Credit transfer", "Überweisung" } },
        { QStringLiteral("31"), { "Debit transfer", "Lastschrift" } },
        { QStringLiteral("42"), { "Payment to bank account", "Zahlung auf Bankkonto" } },
        { QStringLiteral("48"), { "Bank card", "Bankkarte" } },
        { QStringLiteral("49"), { "Direct debit", "Lastschrift" } },
        { QStringLiteral("54"), { "Credit card", "Kreditkarte" } },
        { QStringLiteral("55"), { "Debit card", "Debitkarte" } },
        { QStringLiteral("57"), { "Standing agreement", "Dauerauftrag" } },
        { QStringLiteral("58"), { "SEPA credit transfer", "SEPA-Überweisung" } },
        { QStringLiteral("59"), { "SEPA direct debit", "SEPA-Lastschrift" } },
        { QStringLiteral("97"), { "Clearing between partners", "Verrechnung" } },
    };
    const auto found = means.constFind(payment.meansCode);
    QString name = found == means.constEnd() ? payment.meansCode : w(found->first, found->second);
    if (!payment.meansText.isEmpty() && payment.meansText != name)
        name = name.isEmpty() ? payment.meansText : name + QStringLiteral(" (") + payment.meansText + u')';
    return name;
}

// Unknown category codes are shown unchanged, as with units.
QString categoryName(const QString& code, const Words& w)
{
    static const QHash<QString, std::pair<const char*, const char*>> categories {
        { QStringLiteral("S"), { "Standard rate", "Normalsatz" } },
        { QStringLiteral("AA"), { "Reduced rate", "Ermäßigter Satz" } },
        { QStringLiteral("Z"), { "Zero rated", "Nullsatz" } },
        { QStringLiteral("E"), { "Exempt", "Steuerbefreit" } },
        { QStringLiteral("AE"), { "Reverse charge", "Steuerschuldnerschaft des Leistungsempfängers" } },
        { QStringLiteral("K"), { "Intra-community supply", "Innergemeinschaftliche Lieferung" } },
        { QStringLiteral("G"), { "Export outside the EU", "Ausfuhr" } },
        { QStringLiteral("O"), { "Not subject to VAT", "Nicht steuerbar" } },
        { QStringLiteral("L"), { "Canary Islands tax", "Kanarische Inseln" } },
        { QStringLiteral("M"), { "Ceuta and Melilla tax", "Ceuta und Melilla" } },
    };
    const auto found = categories.constFind(code);
    return found == categories.constEnd() ? code : w(found->first, found->second);
}

// The credit note test comes first and wins over the table. Type codes without an entry, "380"
// among them, get the plain invoice title.
QString titleOf(const EInvoice& invoice, const Words& w)
{
    if (invoice.isCreditNote())
        return w("Credit note", "Gutschrift");
    static const QHash<QString, std::pair<const char*, const char*>> titles {
        { QStringLiteral("384"), { "Corrected invoice", "Rechnungskorrektur" } },
        { QStringLiteral("389"), { "Self-billed invoice", "Gutschrift (Selbstfakturierung)" } },
        { QStringLiteral("386"), { "Prepayment invoice", "Vorauszahlungsrechnung" } },
        { QStringLiteral("326"), { "Partial invoice", "Teilrechnung" } },
        { QStringLiteral("875"), { "Partial construction invoice", "Abschlagsrechnung" } },
        { QStringLiteral("876"), { "Partial final construction invoice", "Teilschlussrechnung" } },
        { QStringLiteral("877"), { "Final construction invoice", "Schlussrechnung" } },
    };
    const auto found = titles.constFind(invoice.typeCode);
    return found == titles.constEnd() ? w("Invoice", "Rechnung") : w(found->first, found->second);
}

// Skips facts without a value, which lets the callers list their fields without testing each one.
void add(EInvoiceFacts& facts, const QString& label, const QString& value)
{
    if (!value.isEmpty())
        facts.emplace_back(label, value);
}

// Empty fields leave no blank line, and the identifiers get a label because the bare numbers could
// not be told apart. withContact is set for the seller and the buyer; the payee, delivery address
// and tax representative go without contact details.
QStringList partyLines(const EInvoiceParty& party, const Words& w, bool withContact)
{
    QStringList lines;
    const auto append = [&lines](const QString& text) {
        if (!text.isEmpty())
            lines.append(text);
    };
    // Name and address come first: the analysis takes a document's first lines for its sender.
    append(party.name);
    for (const QString& line : party.addressLines)
        append(line);
    append(party.cityLine());
    append(party.country);
    // The trading name is printed only when it differs from the name, so the same line does not
    // appear twice.
    if (party.tradingName != party.name)
        append(party.tradingName);
    if (!party.vatId.isEmpty())
        lines.append(w("VAT ID: ", "USt-IdNr.: ") + party.vatId);
    if (!party.taxId.isEmpty())
        lines.append(w("Tax number: ", "Steuernummer: ") + party.taxId);
    if (!party.legalId.isEmpty())
        lines.append(w("Registration: ", "Register: ") + party.legalId);
    if (withContact) {
        if (!party.contactName.isEmpty())
            lines.append(w("Contact: ", "Kontakt: ") + party.contactName);
        if (!party.phone.isEmpty())
            lines.append(w("Phone: ", "Telefon: ") + party.phone);
        if (!party.email.isEmpty())
            lines.append(w("Email: ", "E-Mail: ") + party.email);
    }
    return lines;
}

// With only one end known the dash is kept, so that a start alone reads as an open period. With
// neither, the result is empty and callers leave the period out.
QString period(const std::optional<QDate>& start, const std::optional<QDate>& end, const QString& language)
{
    if (!start && !end)
        return {};
    return optionalDate(start, language) + QStringLiteral(" – ") + optionalDate(end, language);
}

// A written reason takes precedence over the reason code. With a percentage and its base the text
// reads, for example, "Allowance: Loyalty, 10 % of 200.00"; a base without a percentage is not
// mentioned. The amount itself is added by the caller.
QString allowanceText(const EInvoiceAllowanceCharge& item, const Words& w, const QString& language)
{
    QString text = item.charge ? w("Charge", "Zuschlag") : w("Allowance", "Nachlass");
    if (!item.reason.isEmpty())
        text += QStringLiteral(": ") + item.reason;
    else if (!item.reasonCode.isEmpty())
        text += QStringLiteral(" (") + item.reasonCode + u')';
    if (item.percent && item.baseAmount)
        text += QStringLiteral(", ") + percent(item.percent, language) + w(" of ", " von ")
            + formatNumber(*item.baseAmount, 2, language);
    else if (item.percent)
        text += QStringLiteral(", ") + percent(item.percent, language);
    return text;
}

// An allowance is negated and a charge is not, so an amount of 20 reads "-20.00" or "20.00" and
// the direction shows in the figure as well as in the label.
QString signedAmount(const EInvoiceAllowanceCharge& item, const QString& language)
{
    if (!item.amount)
        return {};
    return formatNumber(item.charge ? *item.amount : item.amount->negated(), 2, language);
}

EInvoiceSheetTable linesTable(const EInvoice& invoice, const Words& w, const QString& language)
{
    EInvoiceSheetTable table;
    // The order of these six columns must match the cells pushed at the end of the loop.
    table.columns = { { w("Pos.", "Pos."), 0.6, false }, { w("Description", "Bezeichnung"), 4.4, false },
        { w("Quantity", "Menge"), 1.4, true }, { w("Unit price", "Einzelpreis"), 1.5, true },
        { w("Tax", "USt."), 0.9, true }, { w("Amount", "Betrag"), 1.6, true } };
    for (const EInvoiceLine& line : invoice.lines) {
        QStringList description;
        // The first entry of a cell matters: appendTable puts it on the row's main line and the
        // later entries below it. The description therefore moves up when there is no name.
        description.append(line.name.isEmpty() ? line.description : line.name);
        // A description that only repeats the name is left out; otherwise each of its lines
        // becomes an entry of its own.
        if (!line.name.isEmpty() && !line.description.isEmpty() && line.description != line.name)
            description.append(line.description.split(u'\n'));
        if (!line.sellerItemId.isEmpty())
            description.append(w("Item no. ", "Art.-Nr. ") + line.sellerItemId);
        description.append(line.attributes);
        if (const QString text = period(line.periodStart, line.periodEnd, language); !text.isEmpty())
            description.append(w("Period ", "Zeitraum ") + text);
        for (const EInvoiceAllowanceCharge& item : line.allowancesCharges)
            description.append(allowanceText(item, w, language) + QStringLiteral(": ") + signedAmount(item, language));
        if (!line.note.isEmpty())
            description.append(line.note.split(u'\n'));
        QStringList quantity;
        // Trimming removes the space left over when the line has no unit code: "3 " becomes "3".
        if (line.quantity)
            quantity.append((formatNumber(*line.quantity, 0, language) + u' ' + unitName(line.unitCode, w)).trimmed());
        QStringList price;
        if (line.netPrice) {
            QString text = formatNumber(*line.netPrice, 2, language);
            // A price can apply to several units: 4.50 per 100 reads "4.50 / 100". A base quantity
            // of 1 is the ordinary case and is not printed.
            if (line.priceBaseQuantity && *line.priceBaseQuantity != Decimal::fromInt(1))
                text += QStringLiteral(" / ") + formatNumber(*line.priceBaseQuantity, 0, language);
            price.append(text);
        }
        // The list price appears as a second entry, and only where it differs from the net price.
        if (line.grossPrice && line.netPrice && *line.grossPrice != *line.netPrice)
            price.append(w("list ", "Liste ") + formatNumber(*line.grossPrice, 2, language));
        QStringList tax;
        // The rate is preferred and the category is the fallback, here as the bare code; the tax
        // breakdown spells it out.
        if (line.taxRate)
            tax.append(percent(line.taxRate, language));
        else if (!line.taxCategory.isEmpty())
            tax.append(line.taxCategory);
        QStringList amount;
        if (line.netAmount)
            amount.append(formatNumber(*line.netAmount, 2, language));
        // Absent values are passed as empty lists rather than left out, since a missing cell would
        // shift the later ones into the wrong column.
        table.rows.push_back({ QStringList { line.id }, description, quantity, price, tax, amount });
    }
    return table;
}

// Covers allowances and charges of the whole invoice; those of a single line are listed inside
// that line's description. With none, the table has columns but no rows, and einvoiceSheetText
// writes nothing for it.
EInvoiceSheetTable allowancesTable(const EInvoice& invoice, const Words& w, const QString& language)
{
    EInvoiceSheetTable table;
    table.columns = { { w("Allowances and charges", "Nachlässe und Zuschläge"), 6.4, false },
        { w("Tax", "USt."), 1.4, true }, { w("Amount", "Betrag"), 1.6, true } };
    for (const EInvoiceAllowanceCharge& item : invoice.allowancesCharges) {
        QStringList tax;
        if (item.taxRate)
            tax.append(percent(item.taxRate, language));
        else if (!item.taxCategory.isEmpty())
            tax.append(item.taxCategory);
        table.rows.push_back(
            { QStringList { allowanceText(item, w, language) }, tax, QStringList { signedAmount(item, language) } });
    }
    return table;
}

EInvoiceSheetTable taxTable(const EInvoice& invoice, const Words& w, const QString& language)
{
    EInvoiceSheetTable table;
    table.columns = { { w("Tax category", "Steuerkategorie"), 4.4, false }, { w("Rate", "Satz"), 1.2, true },
        { w("Net amount", "Nettobetrag"), 2.2, true }, { w("Tax", "Steuer"), 1.6, true } };
    for (const EInvoiceTax& tax : invoice.taxes) {
        QStringList category { categoryName(tax.category, w) };
        // The exemption goes under the category name as a second entry, as written text if there
        // is one and as its code otherwise.
        if (!tax.exemptionReason.isEmpty())
            category.append(tax.exemptionReason);
        else if (!tax.exemptionCode.isEmpty())
            category.append(tax.exemptionCode);
        // A missing basis or amount becomes an empty string, so the row still has its four cells.
        table.rows.push_back({ category, QStringList { percent(tax.rate, language) },
            QStringList { tax.basis ? formatNumber(*tax.basis, 2, language) : QString() },
            QStringList { tax.amount ? formatNumber(*tax.amount, 2, language) : QString() } });
    }
    return table;
}

EInvoiceFacts totals(const EInvoice& invoice, const Words& w, const QString& language)
{
    EInvoiceFacts facts;
    // The space belongs to the suffix, so an invoice without a currency gets no trailing blank
    // after its amounts.
    const QString currency = invoice.currency.isEmpty() ? QString() : u' ' + invoice.currency;
    // Only a missing total is skipped; a total of zero is printed.
    const auto amount = [&](const char* english, const char* deutsch, const std::optional<Decimal>& value) {
        if (value)
            facts.emplace_back(w(english, deutsch), formatNumber(*value, 2, language) + currency);
    };
    const EInvoiceTotals& t = invoice.totals;
    amount("Sum of lines", "Summe der Positionen", t.lineTotal);
    amount("Allowances", "Nachlässe",
        t.allowanceTotal ? std::optional<Decimal>(t.allowanceTotal->negated()) : std::nullopt);
    amount("Charges", "Zuschläge", t.chargeTotal);
    amount("Total without tax", "Gesamtbetrag netto", t.taxBasis);
    amount("Tax", "Umsatzsteuer", invoice.taxTotal());
    // Needs both the amount and its currency, because this figure is not in the invoice currency
    // and would mislead without a code.
    if (t.taxTotalTaxCurrency && !invoice.taxCurrency.isEmpty())
        facts.emplace_back(w("Tax in ", "Umsatzsteuer in ") + invoice.taxCurrency,
            formatNumber(*t.taxTotalTaxCurrency, 2, language) + u' ' + invoice.taxCurrency);
    amount("Total with tax", "Gesamtbetrag brutto", invoice.gross());
    amount(
        "Paid in advance", "Bereits gezahlt", t.prepaid ? std::optional<Decimal>(t.prepaid->negated()) : std::nullopt);
    amount("Rounding", "Rundung", t.rounding);
    // Without a stated payable amount the gross total is used.
    amount("Amount due", "Zahlbetrag", t.payable ? t.payable : invoice.gross());
    return facts;
}

// Several payments run on in one flat list, in invoice order, each with its means first where that
// is known.
EInvoiceFacts payment(const EInvoice& invoice, const Words& w)
{
    EInvoiceFacts facts;
    for (const EInvoicePayment& p : invoice.payments) {
        add(facts, w("Payment means", "Zahlungsart"), meansName(p, w));
        add(facts, w("Account holder", "Kontoinhaber"), p.accountName);
        // For a direct debit the IBAN is the account the money is taken from, not one to pay into,
        // so it needs a different label.
        add(facts, p.isDirectDebit() ? w("Debited account", "Belastetes Konto") : QStringLiteral("IBAN"), p.iban);
        add(facts, w("Account", "Konto"), p.accountId);
        add(facts, QStringLiteral("BIC"), p.bic);
        add(facts, w("Card", "Karte"), p.cardNumber);
        add(facts, w("Mandate", "Mandat"), p.mandateId);
        add(facts, w("Payment reference", "Verwendungszweck"), p.reference);
    }
    return facts;
}

// Absent references and dates fall away in add(), so a sparse invoice gives a short list. The
// label of the number follows the credit note test, as the title does.
EInvoiceFacts documentFacts(const EInvoice& invoice, const Words& w, const QString& language)
{
    EInvoiceFacts facts;
    add(facts, invoice.isCreditNote() ? w("Credit note no.", "Gutschrift-Nr.") : w("Invoice no.", "Rechnungsnr."),
        invoice.number);
    add(facts, w("Issue date", "Rechnungsdatum"), formatDate(invoice.issueDate, language));
    add(facts, w("Delivery date", "Lieferdatum"), optionalDate(invoice.deliveryDate, language));
    add(facts, w("Billing period", "Leistungszeitraum"), period(invoice.periodStart, invoice.periodEnd, language));
    add(facts, w("Due date", "Fällig am"), optionalDate(invoice.dueDate, language));
    add(facts, w("Buyer reference", "Käuferreferenz"), invoice.buyerReference);
    add(facts, w("Order", "Bestellung"), invoice.orderReference);
    add(facts, w("Contract", "Vertrag"), invoice.contractReference);
    add(facts, w("Project", "Projekt"), invoice.projectReference);
    add(facts, w("Preceding invoice", "Bezug auf Rechnung"), invoice.precedingInvoice);
    add(facts, w("Currency", "Währung"), invoice.currency);
    return facts;
}

void appendFacts(QStringList& text, const EInvoiceFacts& facts)
{
    for (const auto& [label, value] : facts)
        text.append(label + QStringLiteral(": ") + value);
}

// Writes the first entry of each cell as one line and then the remaining entries on lines of their
// own. A row with "1", "Desk" above "Item no. 7", "2 pcs", "50.00", "19 %" and "100.00" gives "1
// Desk 2 pcs 50.00 19 % 100.00", followed by "Item no. 7". Column headings are not written.
void appendTable(QStringList& text, const EInvoiceSheetTable& table)
{
    for (const std::vector<QStringList>& row : table.rows) {
        QStringList first;
        // value(0) gives an empty string for a cell without entries, where at(0) would be out of
        // range.
        for (const QStringList& cell : row)
            first.append(cell.value(0));
        // Empty cells leave double spaces in the joined line; simplified() reduces them to one.
        text.append(first.join(u' ').simplified());
        for (const QStringList& cell : row) {
            for (qsizetype i = 1; i < cell.size(); ++i)
                text.append(cell.at(i));
        }
    }
}

} // namespace

// Gives other code the same amount format as the sheet, with at least two decimal places.
QString formatEInvoiceAmount(const Decimal& amount, const QString& language)
{
    return formatNumber(amount, 2, language);
}

// Fills the sheet completely, whatever the invoice lacks: missing parts become empty strings,
// lists or tables. The language stored in the sheet is reduced to "de" or "en", the same choice
// the builders make from the code passed in.
EInvoiceSheet makeEInvoiceSheet(const EInvoice& invoice, const QString& language)
{
    const Words w { language == u"de" };
    EInvoiceSheet sheet;
    sheet.language = language == u"de" ? QStringLiteral("de") : QStringLiteral("en");
    sheet.title = titleOf(invoice, w);
    sheet.seller = partyLines(invoice.seller, w, true);
    // The buyer's block is added even when it has no lines; the other parties below appear only
    // when they hold something.
    sheet.parties.push_back({ invoice.isCreditNote() ? w("Credited to", "Gutschrift an") : w("Bill to", "Rechnung an"),
        partyLines(invoice.buyer, w, true) });
    if (!invoice.payee.isEmpty())
        sheet.parties.push_back({ w("Payee", "Zahlungsempfänger"), partyLines(invoice.payee, w, false) });
    if (!invoice.shipTo.isEmpty())
        sheet.parties.push_back({ w("Deliver to", "Lieferanschrift"), partyLines(invoice.shipTo, w, false) });
    if (!invoice.taxRepresentative.isEmpty())
        sheet.parties.push_back(
            { w("Tax representative", "Steuerlicher Vertreter"), partyLines(invoice.taxRepresentative, w, false) });
    sheet.facts = documentFacts(invoice, w, language);
    sheet.notes = invoice.notes;
    sheet.lines = linesTable(invoice, w, language);
    sheet.allowancesCharges = allowancesTable(invoice, w, language);
    sheet.taxes = taxTable(invoice, w, language);
    sheet.totals = totals(invoice, w, language);
    sheet.paymentTitle = w("Payment", "Zahlung");
    sheet.payment = payment(invoice, w);
    sheet.paymentTerms = invoice.paymentTerms;
    sheet.attachmentsTitle = w("Attached documents", "Anhänge");
    for (const EInvoiceAttachment& attachment : invoice.attachments) {
        QStringList parts;
        // Repeated values are dropped, as an id is often also the file name: id "A1", description
        // "Timesheet" and file name "A1" give "A1 · Timesheet". An attachment with none of the
        // four is left out.
        for (const QString& part : { attachment.id, attachment.description, attachment.filename, attachment.uri }) {
            if (!part.isEmpty() && !parts.contains(part))
                parts.append(part);
        }
        if (!parts.isEmpty())
            sheet.attachments.append(parts.join(QStringLiteral(" · ")));
    }
    sheet.footer = (sheet.title + u' ' + invoice.number).trimmed();
    // The placeholders stay unfilled here, since the page count is known only once the pages have
    // been laid out.
    sheet.pageFormat = w("Page %1 of %2", "Seite %1 von %2");
    return sheet;
}

// The seller comes before the title, so that the sender's name and address open the text. The
// payment and attachment headings, the footer and the page format belong to the painted page and
// are not included.
QString einvoiceSheetText(const EInvoiceSheet& sheet)
{
    QStringList text = sheet.seller;
    text.append(sheet.title);
    for (const EInvoiceSheetParty& party : sheet.parties) {
        text.append(party.label);
        text.append(party.lines);
    }
    appendFacts(text, sheet.facts);
    text.append(sheet.notes);
    appendTable(text, sheet.lines);
    appendTable(text, sheet.allowancesCharges);
    appendTable(text, sheet.taxes);
    appendFacts(text, sheet.totals);
    appendFacts(text, sheet.payment);
    text.append(sheet.paymentTerms);
    text.append(sheet.attachments);
    return text.join(u'\n');
}
