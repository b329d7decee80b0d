// Reading and rendering the small hand-written invoices of each syntax, and refusing hostile XML.
#include "import/einvoice_hybrid.h"
#include "import/einvoice_info.h"
#include "import/einvoice_pdf.h"
#include "import/einvoice_reader.h"
#include "import/einvoice_sheet.h"
#include "pdf/document_manager.h"
#include "zimkit/date.h"

#include "einvoice_files.h"
#include "pdf_info.h"

#include <gtest/gtest.h>

namespace {

// One fixture file with the facts expected from it. The names are UTF-8, since some contain
// umlauts, and have to be decoded as such. The tax list holds one pair for each rate.
struct SyntaxCase {
    const char* file;
    EInvoiceSyntax syntax;
    bool creditNote;
    const char* number;
    QDate issueDate;
    double gross;
    double payable;
    double tax;
    QVariantList taxes;
    const char* iban;
    const char* seller; ///< first line of the text
    const char* street; ///< second line of the text
    const char* language;
    QStringList printed; ///< texts the rendered PDF shows
};

// Builds one entry of the "taxes" list: 7 % with 1.40 becomes the inner list { 7, 1.40 }.
QVariantList pair(double rate, double amount) { return { rate, amount }; }

} // namespace

TEST(EInvoiceReader, EachSyntaxReadsIntoInfoAndRendersItsFacts)
{
    // The first file appears twice, in English and in German. Its facts stay the same and only the
    // printed form changes, as from "134.45 EUR" and "2024-04-11" to "134,45 EUR" and
    // "11.04.2024". Its payable amount of 100 differs from its gross of 134.45, so mixing up the
    // two would be noticed. Its taxes add up as 1.40 + 18.05 = 19.45.
    const SyntaxCase cases[] = {
        { "cii_invoice.xml", EInvoiceSyntax::CrossIndustryInvoice, false, "RE-2024-0815", QDate(2024, 3, 12), 134.45,
            100, 19.45, { pair(7, 1.40), pair(19, 18.05) }, "DE02120300000000202051", "Lindenhof Druckerei GmbH",
            "Hauptstraße 5", "en",
            { "RE-2024-0815", "Lindenhof Druckerei GmbH", "134.45 EUR", "100.00 EUR", "Loyalty discount", "-10.00",
                "Shipping", "timesheet.csv", "Payable within 30 days", "2024-04-11", "BYLADEM1001" } },
        { "cii_invoice.xml", EInvoiceSyntax::CrossIndustryInvoice, false, "RE-2024-0815", QDate(2024, 3, 12), 134.45,
            100, 19.45, { pair(7, 1.40), pair(19, 18.05) }, "DE02120300000000202051", "Lindenhof Druckerei GmbH",
            "Hauptstraße 5", "de", { "Rechnung", "134,45 EUR", "Zahlbetrag", "11.04.2024", "Seite 1 von 1" } },
        { "ubl_invoice.xml", EInvoiceSyntax::UblInvoice, false, "INV-77", QDate(2024, 5, 2), 1010, 1010, 160,
            { pair(0, 0), pair(20, 160) }, "GB33BUKB20201555555555", "Nordwind Consulting Ltd", "12 Harbour Road", "en",
            { "INV-77", "Nordwind Consulting Ltd", "1,010.00 EUR", "Framework discount", "Zero rated", "30 days net",
                "Seniority: senior" } },
        { "ubl_credit_note.xml", EInvoiceSyntax::UblCreditNote, true, "CN-5", QDate(2024, 6, 1), 216, 216, 36,
            { pair(20, 36) }, "", "Nordwind Consulting Ltd", "12 Harbour Road", "en",
            { "Credit note", "CN-5", "216.00 EUR", "INV-77", "2024-06-15" } },
        { "cid_invoice.xml", EInvoiceSyntax::CrossIndustryDocument, false, "ZF1-42", QDate(2013, 6, 2), 130.9, 130.9,
            20.9, { pair(19, 20.9) }, "DE89370400440532013000", "Alte Mühle OHG", "Mühlweg 3", "en",
            { "ZF1-42", "Alte Mühle OHG", "130.90 EUR", "Delivery", "Rye flour type 1150", "25 kg", "4.00" } },
    };
    for (const SyntaxCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.language);
        QString error;
        const std::optional<EInvoice> invoice = readEInvoiceXml(einvoiceFixture(c.file), &error);
        ASSERT_TRUE(invoice) << error.toStdString();
        EXPECT_EQ(invoice->syntax, c.syntax);
        EXPECT_EQ(invoice->isCreditNote(), c.creditNote);

        const QVariantMap info = einvoiceInfo(*invoice, QString::fromLatin1(c.language));
        EXPECT_EQ(info.value(QStringLiteral("number")).toString(), QString::fromUtf8(c.number));
        // The info stores the date as a day number, so the expected date goes through the same
        // days() conversion.
        EXPECT_EQ(info.value(QStringLiteral("date")).toLongLong(), days(c.issueDate.startOfDay()));
        EXPECT_DOUBLE_EQ(info.value(QStringLiteral("gross")).toDouble(), c.gross);
        EXPECT_DOUBLE_EQ(info.value(QStringLiteral("payable")).toDouble(), c.payable);
        EXPECT_DOUBLE_EQ(info.value(QStringLiteral("tax")).toDouble(), c.tax);
        EXPECT_EQ(info.value(QStringLiteral("taxes")).toList(), c.taxes);
        EXPECT_EQ(info.value(QStringLiteral("iban")).toString(), QString::fromLatin1(c.iban));
        EXPECT_EQ(info.value(QStringLiteral("currency")).toString(), QStringLiteral("EUR"));
        // Compared as a QVariant and not through toBool(), because a missing key would also read
        // as false there.
        EXPECT_EQ(info.value(QStringLiteral("ocr")), QVariant(false));
        const QStringList text = info.value(QStringLiteral("text")).toString().split(u'\n');
        // at() needs an existing index, so a text with fewer than two lines has to end the test
        // here.
        ASSERT_GE(text.size(), 2);
        EXPECT_EQ(text.at(0), QString::fromUtf8(c.seller));
        EXPECT_EQ(text.at(1), QString::fromUtf8(c.street));

        // Rendering takes two steps: the sheet is made from the invoice and the language, and the
        // PDF is drawn from the sheet alone.
        const QByteArray pdf = renderEInvoicePdf(makeEInvoiceSheet(*invoice, QString::fromLatin1(c.language)));
        ASSERT_TRUE(pdf.startsWith("%PDF"));
        EXPECT_TRUE(passesQpdfCheck(pdf));
        const QString printed = pdfText(pdf);
        // The whole extracted text is added to the failure message, so a changed label or number
        // format can be seen at once.
        for (const QString& expected : c.printed)
            EXPECT_TRUE(printed.contains(expected)) << expected.toStdString() << "\n" << printed.toStdString();
    }
}

TEST(EInvoiceReader, LongInvoicesContinueOnFurtherPages)
{
    QString lines;
    // Each added line has only an id and a product name. The number fills both "%1" places with a
    // single arg() call.
    for (int i = 1; i <= 90; ++i)
        lines
            += QStringLiteral("<ram:IncludedSupplyChainTradeLineItem><ram:AssociatedDocumentLineDocument><ram:LineID>%1"
                              "</ram:LineID></ram:AssociatedDocumentLineDocument><ram:SpecifiedTradeProduct><ram:Name>"
                              "Article number %1</ram:Name></ram:SpecifiedTradeProduct>"
                              "</ram:IncludedSupplyChainTradeLineItem>")
                   .arg(i);
    // The new lines go directly in front of the header agreement, behind the lines the fixture
    // already has. It has two of its own, which makes 92 in total.
    QString xml = QString::fromUtf8(einvoiceFixture("cii_invoice.xml"));
    xml.replace(QStringLiteral("<ram:ApplicableHeaderTradeAgreement>"),
        lines + QStringLiteral("<ram:ApplicableHeaderTradeAgreement>"));
    const std::optional<EInvoice> invoice = readEInvoiceXmlText(xml);
    ASSERT_TRUE(invoice);
    ASSERT_EQ(invoice->lines.size(), 92u);
    const QByteArray pdf = renderEInvoicePdf(makeEInvoiceSheet(*invoice, QStringLiteral("en")));
    EXPECT_TRUE(passesQpdfCheck(pdf));
    EXPECT_EQ(pdfInfoText(pdf, "/Producer"), smartPDFProducer()) << "the renderer that makes the demo PDFs";
    const QString printed = pdfText(pdf);
    // The table goes on under its header, and the totals follow the last line.
    EXPECT_TRUE(printed.contains(QStringLiteral("Page 3 of 3"))) << printed.toStdString();
    // The column title has to show up at least once for each of the three pages.
    EXPECT_GE(printed.count(QStringLiteral("Unit price")), 3);
    EXPECT_TRUE(printed.contains(QStringLiteral("Article number 90")));
    // The article was found above, so its position is valid. If "Amount due" were missing,
    // indexOf() would give -1 and this check would fail as well.
    EXPECT_GT(printed.indexOf(QStringLiteral("Amount due")), printed.indexOf(QStringLiteral("Article number 90")));
}

TEST(EInvoiceReader, MalformedAndHostileXmlGivesNoInvoice)
{
    // Far beyond the reader's limit of 256 levels. The markup itself is well-formed, so only the
    // depth can be the reason for refusing it.
    const QString deep = QStringLiteral("<a>").repeated(100000) + QStringLiteral("</a>").repeated(100000);
    // Each entity holds the previous one ten times, so lol9 would expand to 10^9 copies of "lol",
    // about three billion characters. The expected reason is the document type, which means the
    // text is refused for having one and not after expansion.
    const QString laughs
        = QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
                         "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
                         "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
                         "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
                         "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
                         "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
                         "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
                         "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
                         "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
                         "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">]>"
                         "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
                         "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">"
                         "<cbc:ID>&lol9;</cbc:ID><cbc:IssueDate>2024-01-01</cbc:IssueDate></Invoice>");
    // The entity stands where the invoice number belongs, so if it were resolved, the content of a
    // local file would end up as the number. The end tag is untouched, because the replaced text
    // starts with "<CreditNote ".
    QString external = QString::fromUtf8(einvoiceFixture("ubl_credit_note.xml"));
    external.replace(QStringLiteral("<CreditNote "),
        QStringLiteral("<!DOCTYPE CreditNote [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]><CreditNote "));
    external.replace(QStringLiteral("<cbc:ID>CN-5</cbc:ID>"), QStringLiteral("<cbc:ID>&secret;</cbc:ID>"));
    // There is no document type here, so this case gets past that check and has to fail on the
    // unknown entity itself.
    QString undeclared = QString::fromUtf8(einvoiceFixture("ubl_invoice.xml"));
    undeclared.replace(QStringLiteral("INV-77</cbc:ID>"), QStringLiteral("&undeclared;</cbc:ID>"));
    // Cutting 200 characters off the end takes the root's end tag with it, so the document stays
    // open.
    QString truncated = QString::fromUtf8(einvoiceFixture("cii_invoice.xml"));
    truncated.chop(200);
    // The reason is a part of the expected message. Checking it makes sure that an input is
    // refused for its own defect and not by some other check that happens to come first.
    const struct {
        const char* name;
        QString xml;
        const char* reason;
    } cases[] = {
        { "billion laughs", laughs, "document type" },
        { "external entity", external, "document type" },
        { "undeclared entity", undeclared, "not well-formed" },
        { "100,000-deep nesting", deep, "deeper than 256" },
        { "truncated", truncated, "not well-formed" },
        { "empty", QString(), "empty" },
        { "not XML", QStringLiteral("%PDF-1.7 binary"), "not well-formed" },
        { "another vocabulary", QStringLiteral("<html><body>Invoice 42 Total 10.00</body></html>"),
            "no invoice syntax" },
        { "invoice root without content",
            QStringLiteral("<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\"/>"),
            "no invoice number" },
    };
    // Every input goes through both entry points, as text and as UTF-8 bytes, which must agree on
    // the reason.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(readEInvoiceXmlText(c.xml, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        // Without clearing, the message of the first call could satisfy the check of the second.
        error.clear();
        EXPECT_FALSE(readEInvoiceXml(c.xml.toUtf8(), &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
}

TEST(EInvoiceReader, HybridPdfsAreRecognisedByNameOrRelationship)
{
    // This invoice is the visible page and has the number INV-77. The embedded files come from
    // other fixtures with other numbers, which shows later which of the two was read.
    const std::optional<EInvoice> plain = readEInvoiceXml(einvoiceFixture("ubl_invoice.xml"));
    ASSERT_TRUE(plain);
    const QByteArray base = renderEInvoicePdf(makeEInvoiceSheet(*plain, QStringLiteral("en")));
    const QByteArray cii = einvoiceFixture("cii_invoice.xml");
    // Known file names count in upper or lower case and without a relationship, and an unknown
    // name counts with the relationship "Data". A valid invoice named "notes.xml" and marked
    // "Supplement" is passed over, and a known name does not help when the content is no invoice.
    const struct {
        EmbeddedFileSpec spec;
        QByteArray xml;
        bool recognised;
    } cases[] = {
        { { "factur-x.xml", "Alternative", true, true }, cii, true },
        { { "ZUGFeRD-invoice.xml", "", true, false }, einvoiceFixture("cid_invoice.xml"), true },
        { { "zugferd-invoice.xml", "", true, false }, cii, true },
        { { "XRECHNUNG.XML", "", true, false }, cii, true },
        { { "invoice-data.xml", "Data", false, true }, cii, true },
        { { "notes.xml", "Supplement", true, true }, cii, false },
        { { "factur-x.xml", "Alternative", true, true }, QByteArray("<notes>none</notes>"), false },
        // An invoice past the size limit is not decoded whole (trailing blanks keep it well-formed).
        { { "factur-x.xml", "Alternative", true, true }, cii + QByteArray(maxEmbeddedInvoiceBytes, ' '), false },
    };
    // The rendered PDF alone gives no invoice, so what the cases below recognise must come from
    // the embedded file.
    EXPECT_FALSE(readHybridInvoice(base));
    EXPECT_FALSE(readHybridInvoice(QByteArray("not a PDF")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec.name);
        // Each case starts again from the plain PDF, so it carries just its own embedded file.
        const QByteArray hybrid = withEmbeddedFile(base, c.xml, c.spec);
        // Checked for the refused cases too, so that a damaged PDF cannot be the reason why no
        // invoice was found.
        EXPECT_TRUE(passesQpdfCheck(hybrid));
        const std::optional<EInvoice> invoice = readHybridInvoice(hybrid);
        EXPECT_EQ(invoice.has_value(), c.recognised);
        if (invoice) {
            EXPECT_NE(invoice->number, plain->number); // the embedded invoice, not the visible one
        }
    }
}

TEST(EInvoiceReader, BytesFollowTheirDeclarationAndTextIgnoresIt)
{
    const QString utf8 = QString::fromUtf8(einvoiceFixture("cid_invoice.xml"));
    QString latin1Declared = utf8;
    // Only the declaration changes, not the characters. As text it is now wrong and must be
    // ignored; turned into Latin-1 bytes it is right and must be followed, since "ü" is then the
    // single byte FC instead of C3 BC.
    latin1Declared.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"ISO-8859-1\""));
    // These two bytes are the little-endian byte order mark.
    QByteArray utf16 = QByteArray("\xff\xfe");
    QString utf16Declared = utf8;
    utf16Declared.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"UTF-16\""));
    // utf16() gives the code units in the machine's own byte order, which matches the mark on a
    // little-endian machine. Each unit takes two bytes, hence the doubled size.
    utf16.append(reinterpret_cast<const char*>(utf16Declared.utf16()), utf16Declared.size() * 2);
    // The invoices are read while the table is built, so a failed reading only shows in the loop,
    // under the name of its case.
    const struct {
        const char* name;
        std::optional<EInvoice> invoice;
    } cases[] = {
        { "text declared as Latin-1", readEInvoiceXmlText(latin1Declared) },
        { "Latin-1 bytes", readEInvoiceXml(latin1Declared.toLatin1()) },
        { "UTF-16 bytes", readEInvoiceXml(utf16) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.invoice);
        // The umlauts are what makes this test work: UTF-8 bytes read as Latin-1 would turn
        // "Mühle" into "MÃ¼hle", while a name in plain ASCII would look right either way.
        EXPECT_EQ(c.invoice->seller.name, QStringLiteral("Alte Mühle OHG"));
        EXPECT_EQ(c.invoice->buyer.name, QStringLiteral("Bäckerei Korn"));
    }
}
