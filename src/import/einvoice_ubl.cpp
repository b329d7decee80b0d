/*
 * Turns a parsed UBL Invoice or CreditNote tree into one EInvoice. readUblInvoice checks the root,
 * reads the header itself and passes subtrees to the helpers above it, which fill parties,
 * payments, lines, taxes and totals. The helpers keep no state; those that return nothing write
 * into the object they are given. Elements are looked up by local name, and one that is absent
 * reads as empty text or no value, so the helpers seldom test for presence. The one fixed order is
 * that the document currency must be known before the tax totals are sorted.
 */
#include "import/einvoice_ubl.h"

namespace {

constexpr const char* kInvoiceNamespace = "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2";
constexpr const char* kCreditNoteNamespace = "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2";

// The element is tested first so that an absent one gives no date; text that xmlDate cannot read
// gives none either.
std::optional<QDate> dateOf(const XmlElement& element) { return element ? xmlDate(element.text()) : std::nullopt; }

// Appends the street lines to what `party` already holds but overwrites its other address fields.
// The order is street, additional street, then the free address lines, and empty ones are left
// out, so that a printed address has no gaps.
void readAddress(const XmlElement& address, EInvoiceParty& party)
{
    for (const char* path : { "StreetName", "AdditionalStreetName" }) {
        if (const QString text = address.value(path); !text.isEmpty())
            party.addressLines.append(text);
    }
    for (const XmlElement& line : address.all("AddressLine/Line")) {
        if (const QString text = line.simplifiedText(); !text.isEmpty())
            party.addressLines.append(text);
    }
    party.postalCode = address.value("PostalZone");
    party.city = address.value("CityName");
    party.subdivision = address.value("CountrySubentity");
    party.country = address.value("Country/IdentificationCode");
}

/// A cac:Party (or a party element of the same content, such as the payee).
EInvoiceParty readParty(const XmlElement& party)
{
    EInvoiceParty result;
    // An absent party gives an empty one, so callers can pass the result of a lookup without
    // checking it.
    if (!party)
        return result;
    const QString partyName = party.value("PartyName/Name");
    const XmlElement legal = party.child("PartyLegalEntity");
    // The registered name wins and the other name becomes the trading name only when it differs.
    // With "Muster Handels GmbH" registered and "Muster" as PartyName, name is the first and
    // tradingName the second; with PartyName alone, it becomes the name and tradingName stays
    // empty.
    result.name = legal.value("RegistrationName");
    if (result.name.isEmpty())
        result.name = partyName;
    else if (partyName != result.name)
        result.tradingName = partyName;
    result.legalId = legal.value("CompanyID");
    result.identifier = party.value("PartyIdentification/ID");
    result.electronicAddress = party.value("EndpointID");
    readAddress(party.child("PostalAddress"), result);
    // A party can have several tax schemes. The first non-empty VAT number goes to vatId and the
    // first non-empty number of a different scheme to taxId; later ones are ignored. A scheme
    // without an ID counts as not VAT, so its number lands in taxId.
    for (const XmlElement& scheme : party.children("PartyTaxScheme")) {
        const QString id = scheme.value("CompanyID");
        if (scheme.value("TaxScheme/ID").compare(u"VAT", Qt::CaseInsensitive) == 0) {
            if (result.vatId.isEmpty())
                result.vatId = id;
        } else if (result.taxId.isEmpty()) {
            result.taxId = id;
        }
    }
    const XmlElement contact = party.child("Contact");
    result.contactName = contact.value("Name");
    result.phone = contact.value("Telephone");
    result.email = contact.value("ElectronicMail");
    return result;
}

// Serves both the document's own allowances and those of a line. The amount is taken as written,
// and `charge` alone tells whether it is added or deducted, so whoever sums these up must look at
// it.
EInvoiceAllowanceCharge readAllowanceCharge(const XmlElement& element)
{
    EInvoiceAllowanceCharge result;
    result.charge = xmlBoolean(element.value("ChargeIndicator"));
    result.reasonCode = element.value("AllowanceChargeReasonCode");
    result.reason = element.value("AllowanceChargeReason");
    result.percent = xmlDecimal(element.child("MultiplierFactorNumeric"));
    result.amount = xmlDecimal(element.child("Amount"));
    result.baseAmount = xmlDecimal(element.child("BaseAmount"));
    const XmlElement category = element.child("TaxCategory");
    result.taxCategory = category.value("ID");
    result.taxRate = xmlDecimal(category.child("Percent"));
    return result;
}

EInvoicePayment readPayment(const XmlElement& means)
{
    EInvoicePayment result;
    const XmlElement code = means.child("PaymentMeansCode");
    result.meansCode = code.simplifiedText();
    result.meansText = code.attribute("name");
    result.reference = means.value("PaymentID");
    const XmlElement account = means.child("PayeeFinancialAccount");
    const QString accountId = account.value("ID");
    // The means code has to be set before this call, because isDirectDebit() takes no argument and
    // can judge only by what the result already holds. For a direct debit the account of interest
    // is the payer's, named in the mandate.
    if (result.isDirectDebit())
        result.iban = normalizedIban(means.value("PaymentMandate/PayerFinancialAccount/ID"));
    // Reached for other kinds of payment and for a direct debit whose mandate names no account.
    // When the mandate did give one, the payee's account number is not kept in the result.
    if (result.iban.isEmpty()) {
        // UBL has one identifier for every kind of account; an IBAN starts with its country code.
        const QString iban = normalizedIban(accountId);
        // A test of the shape only: no check digits are computed. 15 characters is the length of
        // the shortest IBANs, and testing the size first also keeps the three at() calls within
        // the string. An account number such as "1234567890" has ten characters, fails the test
        // and is kept in accountId as it was written.
        if (iban.size() >= 15 && iban.at(0).isLetter() && iban.at(1).isLetter() && iban.at(2).isDigit())
            result.iban = iban;
        else
            result.accountId = accountId;
    }
    result.accountName = account.value("Name");
    result.bic = account.value("FinancialInstitutionBranch/ID");
    result.cardNumber = means.value("CardAccount/PrimaryAccountNumberID");
    result.mandateId = means.value("PaymentMandate/ID");
    return result;
}

// Describes the attachment without keeping its content: of the embedded Base64 text only the size
// computed by base64Size is stored. A reference may have an embedded object, a URI, both or
// neither; the fields of what is absent stay empty.
EInvoiceAttachment readAttachment(const XmlElement& reference)
{
    EInvoiceAttachment result;
    result.id = reference.value("ID");
    result.description = reference.value("DocumentDescription");
    const XmlElement attachment = reference.child("Attachment");
    const XmlElement object = attachment.child("EmbeddedDocumentBinaryObject");
    result.filename = object.attribute("filename");
    result.mimeCode = object.attribute("mimeCode");
    result.size = base64Size(object.text());
    result.uri = attachment.value("ExternalReference/URI");
    return result;
}

EInvoiceLine readLine(const XmlElement& element)
{
    EInvoiceLine line;
    line.id = element.value("ID");
    QStringList notes;
    // Several notes become one text with a line break between them; a line without notes gets an
    // empty string.
    for (const XmlElement& note : element.children("Note"))
        notes.append(note.text());
    line.note = notes.join(u'\n');
    // Invoices and credit notes name the quantity differently; accepting either name lets one
    // function read the lines of both.
    const XmlElement quantity = element.child("InvoicedQuantity|CreditedQuantity");
    line.quantity = xmlDecimal(quantity);
    line.unitCode = quantity.attribute("unitCode");
    line.netAmount = xmlDecimal(element.child("LineExtensionAmount"));
    line.periodStart = dateOf(element.at("InvoicePeriod/StartDate"));
    line.periodEnd = dateOf(element.at("InvoicePeriod/EndDate"));
    for (const XmlElement& charge : element.children("AllowanceCharge"))
        line.allowancesCharges.push_back(readAllowanceCharge(charge));
    const XmlElement item = element.child("Item");
    line.name = item.value("Name");
    // text() trims only the ends, so line breaks inside a description survive, which
    // simplifiedText() would turn into spaces.
    line.description = item.child("Description").text();
    line.sellerItemId = item.value("SellersItemIdentification/ID");
    for (const XmlElement& property : item.children("AdditionalItemProperty"))
        line.attributes.append(property.value("Name") + QStringLiteral(": ") + property.value("Value"));
    const XmlElement category = item.child("ClassifiedTaxCategory");
    line.taxCategory = category.value("ID");
    line.taxRate = xmlDecimal(category.child("Percent"));
    const XmlElement price = element.child("Price");
    line.netPrice = xmlDecimal(price.child("PriceAmount"));
    line.priceBaseQuantity = xmlDecimal(price.child("BaseQuantity"));
    // The base amount of the price's own allowance is the price before the discount. With a
    // PriceAmount of 90 and a BaseAmount of 100, netPrice is 90 and grossPrice 100; without such
    // an allowance there is no gross price.
    line.grossPrice = xmlDecimal(price.at("AllowanceCharge/BaseAmount"));
    return line;
}

/// The tax totals: the one in the invoice currency gives the total and the breakdown; one in another
/// currency (the tax currency) only its total.
void readTaxTotals(const XmlElement& root, EInvoice& invoice)
{
    for (const XmlElement& total : root.children("TaxTotal")) {
        const XmlElement amount = total.child("TaxAmount");
        const QString currency = amount.attribute("currencyID");
        // A total without a currency, or an invoice without one, counts as being in the invoice
        // currency, so that its breakdown is not lost. For an invoice in EUR with one total in EUR
        // and one in PLN, the first fills taxTotal and taxes, the second only taxTotalTaxCurrency.
        const bool invoiceCurrency = currency.isEmpty() || invoice.currency.isEmpty()
            || currency.compare(invoice.currency, Qt::CaseInsensitive) == 0;
        if (!invoiceCurrency) {
            if (!invoice.totals.taxTotalTaxCurrency)
                invoice.totals.taxTotalTaxCurrency = xmlDecimal(amount);
            continue;
        }
        // The first readable total is kept, while the subtotals of each total in the invoice
        // currency are appended to the breakdown.
        if (!invoice.totals.taxTotal)
            invoice.totals.taxTotal = xmlDecimal(amount);
        for (const XmlElement& subtotal : total.children("TaxSubtotal")) {
            EInvoiceTax tax;
            tax.basis = xmlDecimal(subtotal.child("TaxableAmount"));
            tax.amount = xmlDecimal(subtotal.child("TaxAmount"));
            const XmlElement category = subtotal.child("TaxCategory");
            tax.category = category.value("ID");
            tax.rate = xmlDecimal(category.child("Percent"));
            tax.exemptionCode = category.value("TaxExemptionReasonCode");
            tax.exemptionReason = category.value("TaxExemptionReason");
            invoice.taxes.push_back(tax);
        }
    }
}

// Copies the stated sums and computes nothing. A sum that is not stated stays without a value,
// which keeps it apart from a stated zero; with no totals element at all, none has a value.
void readTotals(const XmlElement& total, EInvoiceTotals& totals)
{
    totals.lineTotal = xmlDecimal(total.child("LineExtensionAmount"));
    totals.taxBasis = xmlDecimal(total.child("TaxExclusiveAmount"));
    totals.grandTotal = xmlDecimal(total.child("TaxInclusiveAmount"));
    totals.allowanceTotal = xmlDecimal(total.child("AllowanceTotalAmount"));
    totals.chargeTotal = xmlDecimal(total.child("ChargeTotalAmount"));
    totals.prepaid = xmlDecimal(total.child("PrepaidAmount"));
    totals.rounding = xmlDecimal(total.child("PayableRoundingAmount"));
    totals.payable = xmlDecimal(total.child("PayableAmount"));
}

void readReferences(const XmlElement& root, EInvoice& invoice)
{
    invoice.buyerReference = root.value("BuyerReference");
    invoice.orderReference = root.value("OrderReference/ID");
    // A preceding invoice is looked for first; a preceding credit note is taken only when that
    // gives nothing.
    invoice.precedingInvoice = root.value("BillingReference/InvoiceDocumentReference/ID");
    if (invoice.precedingInvoice.isEmpty())
        invoice.precedingInvoice = root.value("BillingReference/CreditNoteDocumentReference/ID");
    invoice.contractReference = root.value("ContractDocumentReference/ID");
    invoice.projectReference = root.value("ProjectReference/ID");
    // Each additional reference becomes an attachment entry, also when it has only an ID and a
    // description.
    for (const XmlElement& reference : root.children("AdditionalDocumentReference"))
        invoice.attachments.push_back(readAttachment(reference));
}

} // namespace

// Name and namespace must belong together: an Invoice element in the credit note namespace is
// refused. This is the only place where the reader looks at a namespace, since lookups below the
// root compare local names. An absent root has an empty name and is refused too.
bool isUblRoot(const XmlElement& root)
{
    const QString name = root.localName();
    const QString uri = root.namespaceUri();
    return (name == u"Invoice" && uri == QLatin1String(kInvoiceNamespace))
        || (name == u"CreditNote" && uri == QLatin1String(kCreditNoteNamespace));
}

std::optional<EInvoice> readUblInvoice(const XmlElement& root)
{
    if (!isUblRoot(root))
        return std::nullopt;
    EInvoice invoice;
    // The two document types share nearly all their structure; this flag chooses the syntax and
    // the element that holds the type code.
    const bool creditNote = root.localName() == u"CreditNote";
    invoice.syntax = creditNote ? EInvoiceSyntax::UblCreditNote : EInvoiceSyntax::UblInvoice;
    invoice.profile = root.value("CustomizationID");
    invoice.number = root.value("ID");
    invoice.typeCode = root.value(creditNote ? "CreditNoteTypeCode" : "InvoiceTypeCode");
    // The issue date is a plain QDate, so a missing or unreadable one becomes a null date; the due
    // date stays optional.
    invoice.issueDate = dateOf(root.child("IssueDate")).value_or(QDate());
    invoice.dueDate = dateOf(root.child("DueDate"));
    for (const XmlElement& note : root.children("Note")) {
        if (const QString text = note.text(); !text.isEmpty())
            invoice.notes.append(text);
    }
    // Must stay ahead of readTaxTotals, which compares each total's currency with this one. While
    // it is empty, every total would count as being in the invoice currency.
    invoice.currency = root.value("DocumentCurrencyCode");
    invoice.taxCurrency = root.value("TaxCurrencyCode");
    invoice.periodStart = dateOf(root.at("InvoicePeriod/StartDate"));
    invoice.periodEnd = dateOf(root.at("InvoicePeriod/EndDate"));
    readReferences(root, invoice);

    invoice.seller = readParty(root.at("AccountingSupplierParty/Party"));
    invoice.buyer = readParty(root.at("AccountingCustomerParty/Party"));
    // PayeeParty and TaxRepresentativeParty hold the party's content directly, whereas supplier
    // and customer wrap it in a Party element.
    invoice.payee = readParty(root.child("PayeeParty"));
    invoice.taxRepresentative = readParty(root.child("TaxRepresentativeParty"));
    // Only the first Delivery is read. The ship-to party gets just a name and an address from it.
    const XmlElement delivery = root.child("Delivery");
    invoice.deliveryDate = dateOf(delivery.child("ActualDeliveryDate"));
    invoice.shipTo.name = delivery.value("DeliveryParty/PartyName/Name");
    readAddress(delivery.at("DeliveryLocation/Address"), invoice.shipTo);

    for (const XmlElement& means : root.children("PaymentMeans")) {
        invoice.payments.push_back(readPayment(means));
        // The document's own due date has precedence; otherwise the first payment means with a
        // readable date supplies it, and later ones do not replace it.
        if (!invoice.dueDate)
            invoice.dueDate = dateOf(means.child("PaymentDueDate"));
    }
    for (const XmlElement& terms : root.children("PaymentTerms")) {
        for (const XmlElement& note : terms.children("Note")) {
            if (const QString text = note.text(); !text.isEmpty())
                invoice.paymentTerms.append(text);
        }
    }
    for (const XmlElement& charge : root.children("AllowanceCharge"))
        invoice.allowancesCharges.push_back(readAllowanceCharge(charge));
    readTaxTotals(root, invoice);
    readTotals(root.child("LegalMonetaryTotal"), invoice.totals);
    // Lines keep the order of the document. Either element name is accepted whatever the root is.
    for (const XmlElement& line : root.children("InvoiceLine|CreditNoteLine"))
        invoice.lines.push_back(readLine(line));
    return invoice;
}
