// A library store with a receipt to pay, its contact and the paying account in the shared
// settings, for the payment tests; and the small pain.001.001.09 schema the SEPA files are checked
// against with xmllint.
#pragma once

#include "browse_fixture.h"

#include "browse/payment_request.h"
#include "model/document_values.h"
#include "pdf_tools.h"

#include <QDateTime>
#include <QTemporaryDir>

/// Valid IBANs, an invalid one and a BIC.
inline const QString kCreditorIban = QStringLiteral("DE89370400440532013000");
// This differs from the IBAN set on the receipt, so a test can tell whether a payment took its
// account from the receipt or from the contact.
inline const QString kContactIban = QStringLiteral("AT611904300234573201");
// The groups of four are deliberate input: the IBAN pattern in painSchema() admits no spaces, so
// this value cannot go into a file as it stands.
inline const QString kDebtorIban = QStringLiteral("DE02 1203 0000 0000 2020 51");
// Only the last digit differs from kCreditorIban, so country, length and characters all look right
// and just the check digits give it away. In the modulo 97 test that digit has the weight 10^6,
// which leaves 27, so the remainder becomes 1 + 27 = 28 where a valid IBAN gives 1.
inline const QString kBadIban = QStringLiteral("DE89370400440532013001");
// Eleven characters: four for the bank, DE for the country, two for the place and three for the
// branch. The schema also takes the form of eight without the branch.
inline const QString kDebtorBic = QStringLiteral("BYLADEM1001");

// Puts one payable receipt, its contact and the debtor's account into the store of BrowseTest.
// Tests change these records, call facts() to see what a payment would be made of, and call
// reset() to go back to the starting values between cases.
class PaymentTest : public BrowseTest {
protected:
    void SetUp() override
    {
        // The base class opens the store and fetches the shared settings, and everything below
        // needs both.
        BrowseTest::SetUp();
        contact = record<ContactSchema>(QStringLiteral("c-shop"), QStringLiteral("Müller Bürobedarf GmbH"));
        // The date is set only here. reset() leaves it alone, so a test that changes it has to put
        // it back itself.
        receipt = document(QStringLiteral("r1"), at(2024, 5, 17));
        reset();
    }

    /// The receipt, its contact and the settings as the tests start from.
    void reset()
    {
        // The default currency and the receipt's own code are both EUR at the start, so a test can
        // change either one and see its effect alone.
        DocumentSchema::setDefaultCurrencyCode(moc.get(), QStringLiteral("EUR"));
        contact->setTitle(QStringLiteral("Müller Bürobedarf GmbH"));
        contact->setIban(kContactIban);
        receipt->setTitle(QStringLiteral("Invoice 2024-117"));
        // The receipt refers to its contact by uid and not by pointer, so the link holds only as
        // long as a contact with this uid is in the store.
        receipt->setContact(contact->uid());
        receipt->setIban(kCreditorIban);
        receipt->setCurrencyCode(QStringLiteral("EUR"));
        // The amount is parsed from text into a Decimal, which keeps it exact. The result is
        // dereferenced unchecked because "119" is a plain number.
        receipt->setGross(*Decimal::fromString(QStringLiteral("119")));
        shared->setSSepaDebitorName(QStringLiteral("Erika Mustermann"));
        shared->setSSepaDebitorIBAN(kDebtorIban);
        shared->setSSepaDebitorBIC(kDebtorBic);
        // Saving makes the starting values visible to fetches that read the file, not just to the
        // objects in memory.
        save();
    }

    // Leaving the argument out gives a reason equal to the receipt's title. Passing nullopt means
    // no reason at all, which is not the same as passing an empty one.
    ZRPaymentFacts facts(const std::optional<QString>& reason = QStringLiteral("Invoice 2024-117"))
    {
        return zrPaymentFacts(*receipt, shared, reason);
    }

    // Both records are created in the context and belong to it, so the fixture never deletes them.
    ContactSchema* contact = nullptr;
    DocumentSchema* receipt = nullptr;
};

/// The parts of pain.001.001.09 the files use, with the ISO 20022 types of their values.
inline QByteArray painSchema()
{
    // The text begins right after the parenthesis because an XML declaration must be the very
    // first thing in a document. Sequences fix the order of elements, and without maxOccurs each
    // may occur once, so a file with two transfers fails. The debtor's agent is a choice: either a
    // BIC or an Othr identifier, never both. Lengths are limited too, to 70 characters for a name
    // and 140 for the remittance text. An amount of zero passes, as the minimum is inclusive, so
    // validation alone does not prove that a sum is payable.
    return R"xsd(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns="urn:iso:std:iso:20022:tech:xsd:pain.001.001.09"
    targetNamespace="urn:iso:std:iso:20022:tech:xsd:pain.001.001.09" elementFormDefault="qualified">
  <xs:element name="Document">
    <xs:complexType><xs:sequence><xs:element name="CstmrCdtTrfInitn" type="Initiation"/></xs:sequence></xs:complexType>
  </xs:element>
  <xs:complexType name="Initiation"><xs:sequence>
    <xs:element name="GrpHdr" type="GroupHeader"/><xs:element name="PmtInf" type="PaymentInstruction"/>
  </xs:sequence></xs:complexType>
  <xs:complexType name="GroupHeader"><xs:sequence>
    <xs:element name="MsgId" type="Max35Text"/><xs:element name="CreDtTm" type="ISODateTime"/>
    <xs:element name="NbOfTxs" type="Max15NumericText"/><xs:element name="CtrlSum" type="DecimalNumber"/>
    <xs:element name="InitgPty" type="Party"/>
  </xs:sequence></xs:complexType>
  <xs:complexType name="PaymentInstruction"><xs:sequence>
    <xs:element name="PmtInfId" type="Max35Text"/>
    <xs:element name="PmtMtd"><xs:simpleType><xs:restriction base="xs:string"><xs:enumeration value="TRF"/></xs:restriction></xs:simpleType></xs:element>
    <xs:element name="BtchBookg" type="xs:boolean" minOccurs="0"/>
    <xs:element name="NbOfTxs" type="Max15NumericText"/><xs:element name="CtrlSum" type="DecimalNumber"/>
    <xs:element name="PmtTpInf" minOccurs="0"><xs:complexType><xs:sequence><xs:element name="SvcLvl"><xs:complexType><xs:sequence>
      <xs:element name="Cd" type="ExternalServiceLevel1Code"/></xs:sequence></xs:complexType></xs:element></xs:sequence></xs:complexType></xs:element>
    <xs:element name="ReqdExctnDt"><xs:complexType><xs:sequence><xs:element name="Dt" type="ISODate"/></xs:sequence></xs:complexType></xs:element>
    <xs:element name="Dbtr" type="Party"/><xs:element name="DbtrAcct" type="Account"/>
    <xs:element name="DbtrAgt" type="Agent"/>
    <xs:element name="ChrgBr" minOccurs="0"><xs:simpleType><xs:restriction base="xs:string">
      <xs:enumeration value="DEBT"/><xs:enumeration value="CRED"/><xs:enumeration value="SHAR"/><xs:enumeration value="SLEV"/>
    </xs:restriction></xs:simpleType></xs:element>
    <xs:element name="CdtTrfTxInf" type="Transaction"/>
  </xs:sequence></xs:complexType>
  <xs:complexType name="Transaction"><xs:sequence>
    <xs:element name="PmtId"><xs:complexType><xs:sequence>
      <xs:element name="InstrId" type="Max35Text"/><xs:element name="EndToEndId" type="Max35Text"/>
    </xs:sequence></xs:complexType></xs:element>
    <xs:element name="Amt"><xs:complexType><xs:sequence><xs:element name="InstdAmt" type="ActiveOrHistoricCurrencyAndAmount"/></xs:sequence></xs:complexType></xs:element>
    <xs:element name="Cdtr" type="Party"/><xs:element name="CdtrAcct" type="Account"/>
    <xs:element name="RmtInf"><xs:complexType><xs:sequence><xs:element name="Ustrd" type="Max140Text"/></xs:sequence></xs:complexType></xs:element>
  </xs:sequence></xs:complexType>
  <xs:complexType name="Party"><xs:sequence><xs:element name="Nm" type="Max70Text"/></xs:sequence></xs:complexType>
  <xs:complexType name="Account"><xs:sequence><xs:element name="Id"><xs:complexType><xs:sequence>
    <xs:element name="IBAN" type="IBAN2007Identifier"/></xs:sequence></xs:complexType></xs:element></xs:sequence></xs:complexType>
  <xs:complexType name="Agent"><xs:sequence><xs:element name="FinInstnId"><xs:complexType><xs:choice>
    <xs:element name="BICFI" type="BICFIDec2014Identifier"/>
    <xs:element name="Othr"><xs:complexType><xs:sequence><xs:element name="Id" type="Max35Text"/></xs:sequence></xs:complexType></xs:element>
  </xs:choice></xs:complexType></xs:element></xs:sequence></xs:complexType>
  <xs:complexType name="ActiveOrHistoricCurrencyAndAmount"><xs:simpleContent>
    <xs:extension base="ActiveOrHistoricCurrencyAndAmount_SimpleType">
      <xs:attribute name="Ccy" type="ActiveOrHistoricCurrencyCode" use="required"/>
    </xs:extension></xs:simpleContent></xs:complexType>
  <xs:simpleType name="ActiveOrHistoricCurrencyAndAmount_SimpleType"><xs:restriction base="xs:decimal">
    <xs:fractionDigits value="5"/><xs:totalDigits value="18"/><xs:minInclusive value="0"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="ActiveOrHistoricCurrencyCode"><xs:restriction base="xs:string"><xs:pattern value="[A-Z]{3,3}"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="DecimalNumber"><xs:restriction base="xs:decimal"><xs:fractionDigits value="17"/><xs:totalDigits value="18"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="IBAN2007Identifier"><xs:restriction base="xs:string"><xs:pattern value="[A-Z]{2,2}[0-9]{2,2}[a-zA-Z0-9]{1,30}"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="BICFIDec2014Identifier"><xs:restriction base="xs:string"><xs:pattern value="[A-Z0-9]{4,4}[A-Z]{2,2}[A-Z0-9]{2,2}([A-Z0-9]{3,3}){0,1}"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="ExternalServiceLevel1Code"><xs:restriction base="xs:string"><xs:minLength value="1"/><xs:maxLength value="4"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="ISODate"><xs:restriction base="xs:date"/></xs:simpleType>
  <xs:simpleType name="ISODateTime"><xs:restriction base="xs:dateTime"/></xs:simpleType>
  <xs:simpleType name="Max15NumericText"><xs:restriction base="xs:string"><xs:pattern value="[0-9]{1,15}"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="Max35Text"><xs:restriction base="xs:string"><xs:minLength value="1"/><xs:maxLength value="35"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="Max70Text"><xs:restriction base="xs:string"><xs:minLength value="1"/><xs:maxLength value="70"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="Max140Text"><xs:restriction base="xs:string"><xs:minLength value="1"/><xs:maxLength value="140"/></xs:restriction></xs:simpleType>
</xs:schema>
)xsd";
}

/// xmllint on `xml` with `options` (a schema validation, say).
inline ToolRun xmllint(const QByteArray& xml, const QStringList& options)
{
    // runOnPdf() is used as a general tool runner here, with the XML bytes in the place of a PDF.
    return runOnPdf(QStringLiteral("xmllint"), options, xml);
}

/// What xmllint answers for the XPath `expression` on `xml`, without its closing line break.
inline QString xpathValue(const QByteArray& xml, const QString& expression)
{
    // Decoding as UTF-8 keeps names such as "Müller" comparable. Elements of a payment file are in
    // a namespace, and a bare name in XPath 1.0 means no namespace, so expressions have to test
    // local-name() to find them. Only the output is kept; a test that needs more of the run calls
    // xmllint() itself.
    QString answer = QString::fromUtf8(xmllint(xml, { QStringLiteral("--xpath"), expression }).output);
    // One line break at most is removed: "119.00" followed by a break becomes "119.00", an empty
    // answer stays empty, and a further break that belongs to the value is kept.
    if (answer.endsWith(QLatin1Char('\n')))
        answer.chop(1);
    return answer;
}
