/*
 * Reads a Cross Industry Invoice, or the older Cross Industry Document, from its XML tree into an
 * EInvoice. The entry point checks the root, then fills the header, agreement, delivery,
 * settlement and lines in turn, with small readers for the repeated structures such as parties,
 * taxes and charges. Names that differ between the two syntaxes are given as alternatives in the
 * path constants, so the same readers serve both. Values are taken as the document states them; no
 * total is computed or checked here.
 */
#include "import/einvoice_cross_industry.h"

namespace {

// Steps whose names differ between the Cross Industry Invoice and the older Cross Industry Document.
constexpr const char* kContext = "ExchangedDocumentContext|SpecifiedExchangedDocumentContext";
constexpr const char* kHeader = "ExchangedDocument|HeaderExchangedDocument";
constexpr const char* kTransaction = "SupplyChainTradeTransaction|SpecifiedSupplyChainTradeTransaction";
constexpr const char* kAgreement = "ApplicableHeaderTradeAgreement|ApplicableSupplyChainTradeAgreement";
constexpr const char* kDelivery = "ApplicableHeaderTradeDelivery|ApplicableSupplyChainTradeDelivery";
constexpr const char* kSettlement = "ApplicableHeaderTradeSettlement|ApplicableSupplyChainTradeSettlement";
constexpr const char* kHeaderSummation
    = "SpecifiedTradeSettlementHeaderMonetarySummation|SpecifiedTradeSettlementMonetarySummation";
constexpr const char* kLineAgreement = "SpecifiedLineTradeAgreement|SpecifiedSupplyChainTradeAgreement";
constexpr const char* kLineDelivery = "SpecifiedLineTradeDelivery|SpecifiedSupplyChainTradeDelivery";
constexpr const char* kLineSettlement = "SpecifiedLineTradeSettlement|SpecifiedSupplyChainTradeSettlement";
// The bar separates alternatives within one step and the slash separates steps, so LineTotalAmount
// is looked up below whichever summation element is present. Being a path, it goes to at() and not
// to child().
constexpr const char* kLineTotal
    = "SpecifiedTradeSettlementLineMonetarySummation|SpecifiedTradeSettlementMonetarySummation/LineTotalAmount";
constexpr const char* kRate = "RateApplicablePercent|ApplicablePercent";
// The newer name comes first, with the plain ID of the older syntax as the alternative.
constexpr const char* kDocumentId = "IssuerAssignedID|ID";
// The alternatives belong to the second step: InvoiceReferencedDocument is fixed, and below it
// either IssuerAssignedID or ID gives the number.
constexpr const char* kPrecedingInvoice = "InvoiceReferencedDocument/IssuerAssignedID|ID";
constexpr const char* kOrder = "BuyerOrderReferencedDocument/IssuerAssignedID|ID";
constexpr const char* kContract = "ContractReferencedDocument/IssuerAssignedID|ID";

// Reads the date at a path that may have several steps. A missing element gives no date.
std::optional<QDate> dateAt(const XmlElement& parent, const char* path)
{
    const XmlElement element = parent.at(path);
    if (!element)
        return std::nullopt;
    // The date sits in a DateTimeString child, or (written loosely) in the element itself.
    const XmlElement string = element.child("DateTimeString|DateString");
    // The format attribute belongs to the child string, so it is passed on just there; text
    // directly in the element is read without one.
    return string ? xmlDate(string.text(), string.attribute("format")) : xmlDate(element.text());
}

/// The amount of `parent`'s child elements of `name` in `currency`: an amount without a currency counts for
/// every currency, and with several matches the first one holds.
std::optional<Decimal> amountIn(const XmlElement& parent, const char* name, const QString& currency)
{
    // With the currency EUR and the amounts 20.00 USD and 19.00 EUR, the first is passed over and
    // 19.00 is returned. The first fitting element ends the search, whatever its text yields.
    for (const XmlElement& element : parent.children(name)) {
        const QString code = element.attribute("currencyID");
        // An invoice that states no currency accepts the first amount, whatever code that carries.
        if (code.isEmpty() || currency.isEmpty() || code.compare(currency, Qt::CaseInsensitive) == 0)
            return xmlDecimal(element);
    }
    return std::nullopt;
}

std::optional<Decimal> amountNotIn(const XmlElement& parent, const char* name, const QString& currency)
{
    for (const XmlElement& element : parent.children(name)) {
        const QString code = element.attribute("currencyID");
        if (!code.isEmpty() && !currency.isEmpty() && code.compare(currency, Qt::CaseInsensitive) != 0)
            return xmlDecimal(element);
    }
    return std::nullopt;
}

// Serves all the party roles, from seller to ship-to. A role absent from the document gives a
// default record, so callers need not test for it.
EInvoiceParty readParty(const XmlElement& party)
{
    EInvoiceParty result;
    if (!party)
        return result;
    result.name = party.value("Name");
    // The plain ID takes precedence; GlobalID fills in when it is empty.
    result.identifier = party.value("ID");
    if (result.identifier.isEmpty())
        result.identifier = party.value("GlobalID");
    result.legalId = party.value("SpecifiedLegalOrganization/ID");
    result.tradingName = party.value("SpecifiedLegalOrganization/TradingBusinessName");
    const XmlElement address = party.child("PostalTradeAddress");
    // Blank lines are skipped, so the list has no gaps: with LineOne and LineThree filled it holds
    // two entries, and an index does not tell which element a text came from.
    for (const char* line : { "LineOne", "LineTwo", "LineThree" }) {
        if (const QString text = address.value(line); !text.isEmpty())
            result.addressLines.append(text);
    }
    result.postalCode = address.value("PostcodeCode");
    result.city = address.value("CityName");
    result.subdivision = address.value("CountrySubDivisionName");
    result.country = address.value("CountryID");
    for (const XmlElement& registration : party.children("SpecifiedTaxRegistration")) {
        const XmlElement id = registration.child("ID");
        const QString scheme = id.attribute("schemeID");
        // The scheme FC marks the tax number. Any other scheme, or none at all, is taken as the
        // VAT number. In both cases the first non-empty entry holds, and a second FC entry is
        // dropped instead of landing in vatId.
        if (scheme.compare(u"FC", Qt::CaseInsensitive) == 0) {
            if (result.taxId.isEmpty())
                result.taxId = id.simplifiedText();
        } else if (result.vatId.isEmpty()) {
            result.vatId = id.simplifiedText();
        }
    }
    const XmlElement contact = party.child("DefinedTradeContact");
    result.contactName = contact.value("PersonName");
    // A contact given just as a department still gets a name to show.
    if (result.contactName.isEmpty())
        result.contactName = contact.value("DepartmentName");
    result.phone = contact.value("TelephoneUniversalCommunication/CompleteNumber");
    result.email = contact.value("EmailURIUniversalCommunication/URIID");
    result.electronicAddress = party.value("URIUniversalCommunication/URIID");
    return result;
}

// Used for the header and for the lines, which share this structure. Percentage, base and amount
// are read independently; an amount that is missing is not worked out from the other two.
EInvoiceAllowanceCharge readAllowanceCharge(const XmlElement& element)
{
    EInvoiceAllowanceCharge result;
    // The indicator tells a charge from an allowance. The amount is kept as written, so code that
    // sums these entries must take the direction from this flag.
    result.charge = xmlBoolean(element.value("ChargeIndicator/Indicator"));
    result.percent = xmlDecimal(element.child("CalculationPercent"));
    result.baseAmount = xmlDecimal(element.child("BasisAmount"));
    result.amount = xmlDecimal(element.child("ActualAmount"));
    result.reasonCode = element.value("ReasonCode");
    result.reason = element.value("Reason");
    const XmlElement tax = element.child("CategoryTradeTax");
    result.taxCategory = tax.value("CategoryCode");
    result.taxRate = xmlDecimal(tax.child(kRate));
    return result;
}

/// A logistics service charge of the older syntax: a charge with a description and its own tax.
EInvoiceAllowanceCharge readServiceCharge(const XmlElement& element)
{
    EInvoiceAllowanceCharge result;
    // This element has no indicator to read, so the flag is set here. Percentage, base amount and
    // reason code keep their defaults.
    result.charge = true;
    result.amount = xmlDecimal(element.child("AppliedAmount"));
    result.reason = element.value("Description");
    const XmlElement tax = element.child("AppliedTradeTax");
    result.taxCategory = tax.value("CategoryCode");
    result.taxRate = xmlDecimal(tax.child(kRate));
    return result;
}

// Reads one entry of the tax breakdown. The rate may be absent and then stays empty, which differs
// from a stated rate of 0.
EInvoiceTax readTax(const XmlElement& element)
{
    EInvoiceTax result;
    result.amount = xmlDecimal(element.child("CalculatedAmount"));
    result.basis = xmlDecimal(element.child("BasisAmount"));
    result.category = element.value("CategoryCode");
    result.rate = xmlDecimal(element.child(kRate));
    result.exemptionReason = element.value("ExemptionReason");
    result.exemptionCode = element.value("ExemptionReasonCode");
    return result;
}

// Reads one means of payment. The reference and the mandate are stated outside this element, so
// readSettlement adds them afterwards.
EInvoicePayment readPayment(const XmlElement& means)
{
    EInvoicePayment result;
    result.meansCode = means.value("TypeCode");
    result.meansText = means.value("Information");
    const XmlElement creditor = means.child("PayeePartyCreditorFinancialAccount");
    // The code and text must be filled before this test, since it asks the record itself. For a
    // direct debit the account that matters is the payer's, from which the money is collected.
    if (result.isDirectDebit())
        result.iban = normalizedIban(means.value("PayerPartyDebtorFinancialAccount/IBANID"));
    // Reached with an empty IBAN for other means of payment, and for a direct debit that names no
    // payer account; both take the creditor's.
    if (result.iban.isEmpty())
        result.iban = normalizedIban(creditor.value("IBANID"));
    result.accountId = creditor.value("ProprietaryID");
    result.accountName = creditor.value("AccountName");
    result.bic = means.value("PayeeSpecifiedCreditorFinancialInstitution/BICID");
    result.cardNumber = means.value("ApplicableTradeSettlementFinancialCard/ID");
    return result;
}

EInvoiceAttachment readAttachment(const XmlElement& document)
{
    EInvoiceAttachment result;
    result.id = document.value(kDocumentId);
    result.description = document.value("Name");
    result.uri = document.value("URIID");
    const XmlElement object = document.child("AttachmentBinaryObject");
    result.filename = object.attribute("filename");
    result.mimeCode = object.attribute("mimeCode");
    // Records just the size of the embedded file, derived from its base64 text. The content itself
    // is not kept in the record.
    result.size = base64Size(object.text());
    return result;
}

// Reads one invoice line. Product, agreement, delivery and settlement are separate branches below
// the item, and the last three have different names in the older syntax.
EInvoiceLine readLine(const XmlElement& item)
{
    EInvoiceLine line;
    const XmlElement document = item.child("AssociatedDocumentLineDocument");
    line.id = document.value("LineID");
    QStringList notes;
    for (const XmlElement& note : document.all("IncludedNote/Content"))
        notes.append(note.text());
    // The line has a single note field, so several notes become one text with a line break between
    // them.
    line.note = notes.join(u'\n');
    const XmlElement product = item.child("SpecifiedTradeProduct");
    line.name = product.value("Name");
    line.description = product.child("Description").text();
    line.sellerItemId = product.value("SellerAssignedID");
    // An attribute becomes one display text, so the description "Colour" with the value "Red"
    // gives "Colour: Red".
    for (const XmlElement& property : product.children("ApplicableProductCharacteristic"))
        line.attributes.append(property.value("Description") + QStringLiteral(": ") + property.value("Value"));
    const XmlElement agreement = item.child(kLineAgreement);
    line.grossPrice = xmlDecimal(agreement.at("GrossPriceProductTradePrice/ChargeAmount"));
    line.netPrice = xmlDecimal(agreement.at("NetPriceProductTradePrice/ChargeAmount"));
    // The net price covers this many units: a price of 5.00 with a base quantity of 100 means 0.05
    // per unit. Both are kept as stated, so whoever multiplies by the line quantity has to divide
    // by the base.
    line.priceBaseQuantity = xmlDecimal(agreement.at("NetPriceProductTradePrice/BasisQuantity"));
    const XmlElement quantity = item.child(kLineDelivery).child("BilledQuantity");
    line.quantity = xmlDecimal(quantity);
    // The unit is an attribute of the quantity element, which is why that element is held and not
    // just its number.
    line.unitCode = quantity.attribute("unitCode");
    const XmlElement settlement = item.child(kLineSettlement);
    const XmlElement tax = settlement.child("ApplicableTradeTax");
    line.taxCategory = tax.value("CategoryCode");
    line.taxRate = xmlDecimal(tax.child(kRate));
    const XmlElement period = settlement.child("BillingSpecifiedPeriod");
    line.periodStart = dateAt(period, "StartDateTime");
    line.periodEnd = dateAt(period, "EndDateTime");
    for (const XmlElement& element : settlement.children("SpecifiedTradeAllowanceCharge"))
        line.allowancesCharges.push_back(readAllowanceCharge(element));
    line.netAmount = xmlDecimal(settlement.at(kLineTotal));
    return line;
}

// Fills the totals in the invoice currency, which the caller must have read already. An empty
// currency would make amountIn take the first amount of any currency and amountNotIn find nothing.
void readTotals(const XmlElement& summation, const QString& currency, EInvoiceTotals& totals)
{
    totals.lineTotal = amountIn(summation, "LineTotalAmount", currency);
    totals.chargeTotal = amountIn(summation, "ChargeTotalAmount", currency);
    totals.allowanceTotal = amountIn(summation, "AllowanceTotalAmount", currency);
    totals.taxBasis = amountIn(summation, "TaxBasisTotalAmount", currency);
    // TaxTotalAmount may occur twice, once per currency. This line takes the one in the invoice
    // currency and the next the one in a different currency; an amount without a code counts here.
    totals.taxTotal = amountIn(summation, "TaxTotalAmount", currency);
    totals.taxTotalTaxCurrency = amountNotIn(summation, "TaxTotalAmount", currency);
    totals.rounding = amountIn(summation, "RoundingAmount", currency);
    totals.grandTotal = amountIn(summation, "GrandTotalAmount", currency);
    totals.prepaid = amountIn(summation, "TotalPrepaidAmount", currency);
    totals.payable = amountIn(summation, "DuePayableAmount", currency);
}

// The order matters in two places: the currency is read before the totals that are selected by it,
// and the payments are collected before the mandate found in the payment terms is written into
// them.
void readSettlement(const XmlElement& settlement, EInvoice& invoice)
{
    invoice.currency = settlement.value("InvoiceCurrencyCode");
    invoice.taxCurrency = settlement.value("TaxCurrencyCode");
    invoice.payee = readParty(settlement.child("PayeeTradeParty"));
    // The reference is stated once for the whole settlement and copied into each payment.
    const QString reference = settlement.value("PaymentReference");
    for (const XmlElement& means : settlement.children("SpecifiedTradeSettlementPaymentMeans")) {
        EInvoicePayment payment = readPayment(means);
        payment.reference = reference;
        invoice.payments.push_back(payment);
    }
    for (const XmlElement& tax : settlement.children("ApplicableTradeTax"))
        invoice.taxes.push_back(readTax(tax));
    const XmlElement period = settlement.child("BillingSpecifiedPeriod");
    invoice.periodStart = dateAt(period, "StartDateTime");
    invoice.periodEnd = dateAt(period, "EndDateTime");
    for (const XmlElement& element : settlement.children("SpecifiedTradeAllowanceCharge"))
        invoice.allowancesCharges.push_back(readAllowanceCharge(element));
    // Service charges join the same list, behind the ordinary allowances and charges, so later
    // code handles them alike.
    for (const XmlElement& element : settlement.children("SpecifiedLogisticsServiceCharge"))
        invoice.allowancesCharges.push_back(readServiceCharge(element));
    // The mandate stands in the payment terms and not with the means of payment, so it is gathered
    // here and handed out after the loop.
    QString mandate;
    for (const XmlElement& terms : settlement.children("SpecifiedTradePaymentTerms")) {
        if (const QString text = terms.child("Description").text(); !text.isEmpty())
            invoice.paymentTerms.append(text);
        // The first terms entry that yields a date sets the due date. With a discount entry
        // without a date followed by one due on the 30th, the 30th is used; later dates are
        // ignored, while the descriptions are all kept.
        if (!invoice.dueDate)
            invoice.dueDate = dateAt(terms, "DueDateDateTime");
        if (mandate.isEmpty())
            mandate = terms.value("DirectDebitMandateID");
    }
    // Iterates by reference because the stored payments are changed. Other means of payment get no
    // mandate, even when the terms name one.
    for (EInvoicePayment& payment : invoice.payments) {
        if (payment.isDirectDebit())
            payment.mandateId = mandate;
    }
    // Passes the currency read at the top of this function, by which the amounts are chosen.
    readTotals(settlement.child(kHeaderSummation), invoice.currency, invoice.totals);
    invoice.precedingInvoice = settlement.value(kPrecedingInvoice);
}

// Reads the parties and the references to other documents. An absent tax representative comes out
// as a default party, not as a missing value.
void readAgreement(const XmlElement& agreement, EInvoice& invoice)
{
    invoice.buyerReference = agreement.value("BuyerReference");
    invoice.seller = readParty(agreement.child("SellerTradeParty"));
    invoice.buyer = readParty(agreement.child("BuyerTradeParty"));
    invoice.taxRepresentative = readParty(agreement.child("SellerTaxRepresentativeTradeParty"));
    invoice.orderReference = agreement.value(kOrder);
    invoice.contractReference = agreement.value(kContract);
    invoice.projectReference = agreement.value("SpecifiedProcuringProject/ID");
    for (const XmlElement& document : agreement.children("AdditionalReferencedDocument"))
        invoice.attachments.push_back(readAttachment(document));
}

} // namespace

// Requires the local name and the namespace to fit together, so an element that merely shares the
// name is refused. The prefix used in the document plays no part.
bool isCrossIndustryRoot(const XmlElement& root)
{
    const QString name = root.localName();
    const QString uri = root.namespaceUri();
    if (name == u"CrossIndustryInvoice")
        return uri.startsWith(u"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice");
    if (name == u"CrossIndustryDocument")
        return uri.contains(u"CrossIndustryDocument");
    return false;
}

// Gives no result just for a root of another kind. Once the root fits, an invoice is returned even
// if sections are missing, so callers must check the fields they need.
std::optional<EInvoice> readCrossIndustryInvoice(const XmlElement& root)
{
    if (!isCrossIndustryRoot(root))
        return std::nullopt;
    EInvoice invoice;
    // The root check above leaves two possible names, so testing for one of them decides the
    // syntax.
    invoice.syntax = root.localName() == u"CrossIndustryDocument" ? EInvoiceSyntax::CrossIndustryDocument
                                                                  : EInvoiceSyntax::CrossIndustryInvoice;
    invoice.profile = root.child(kContext).value("GuidelineSpecifiedDocumentContextParameter/ID");
    const XmlElement header = root.child(kHeader);
    invoice.number = header.value("ID");
    invoice.typeCode = header.value("TypeCode");
    // The issue date is not optional in the record; a missing or unreadable one becomes a null
    // QDate, to be tested with isNull() or isValid().
    invoice.issueDate = dateAt(header, "IssueDateTime").value_or(QDate());
    for (const XmlElement& note : header.children("IncludedNote")) {
        // A note may hold several Content elements. Each non-empty one becomes its own entry,
        // unlike the notes of a line, which are joined.
        for (const XmlElement& content : note.children("Content")) {
            if (const QString text = content.text(); !text.isEmpty())
                invoice.notes.append(text);
        }
    }

    const XmlElement transaction = root.child(kTransaction);
    readAgreement(transaction.child(kAgreement), invoice);
    const XmlElement delivery = transaction.child(kDelivery);
    invoice.shipTo = readParty(delivery.child("ShipToTradeParty"));
    invoice.deliveryDate = dateAt(delivery, "ActualDeliverySupplyChainEvent/OccurrenceDateTime");
    readSettlement(transaction.child(kSettlement), invoice);
    // Lines are appended in document order, and an invoice without items keeps an empty list.
    for (const XmlElement& item : transaction.children("IncludedSupplyChainTradeLineItem"))
        invoice.lines.push_back(readLine(item));
    return invoice;
}
