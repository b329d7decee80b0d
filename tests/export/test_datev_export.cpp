/*
 * Checks the DATEV export by writing real ZIP archives and reading them back with zipinfo, unzip
 * and xmllint. DatevArchive fills a library with two documents that can be booked and five that
 * cannot, and exports them all in its constructor, so the first two tests only inspect the
 * outcome. They start at document.xml, whose records name the ledger and PDF files of each
 * document. The last test builds its own documents, holds the XML files against the interface
 * schemas and adds up the ledger entries.
 */
#include "export/datev_export.h"

#include "decimal_text.h"
#include "export_library.h"
#include "model/document_values.h"
#include "output_fixture.h"
#include "zimkit/build_facts.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

/// An archive written from a library of eligible and ineligible documents.
struct DatevArchive {
    // The order matters: records first, then the removal of one stored PDF, and the export last,
    // because the result and the archive show the state at that moment.
    DatevArchive()
    {
        const QByteArray pdf = drawnPdf(a4Pages(1));
        expense = open.documentWithPdf(QStringLiteral("Office chair"), pdf);
        // Only the part before the space is expected as the invoice id: "RE-2024/0815".
        expense->setName(QStringLiteral("RE-2024/0815 Mueller"));
        expense->setDate(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
        expense->setGross(dec("226.00"));
        expense->setCurrencyCode(QStringLiteral("EUR"));
        expense->setIban(QStringLiteral("DE02120300000000202051"));
        // Sixty characters, ten more than the ledger is expected to keep in supplierName.
        expense->setContact(open.contact(QString(60, u'M')));
        // The two taxes account for the whole gross: 19.00 at 19 % belongs to 119.00, 7.00 at 7 %
        // to 107.00, together 226.00. No remainder without tax is left to book.
        qvSetTaxDetailWithPercent(*expense, 19, dec("19.00"));
        qvSetTaxDetailWithPercent(*expense, 7, dec("7.00"));

        income = open.documentWithPdf(QStringLiteral("Consulting"), pdf);
        // Nothing in this name can serve as an invoice id, which leads to the fallback the ledger
        // test expects.
        income->setName(QStringLiteral("### ~~~"));
        income->setCredit(true);
        income->setCurrencyCode(QString());
        income->setDate(QDateTime(QDate(2024, 11, 30), QTime(12, 0)));
        // Tax of 19 at 19 % explains only 119 of the 150, so 31 must turn up as an entry of its
        // own without tax.
        income->setGross(dec("150"));
        qvSetTaxDetailWithPercent(*income, 19, dec("19"));

        zeroGross = open.documentWithPdf(QStringLiteral("zero"), pdf);
        // A gross that is set but zero, as opposed to the next document, where none is set at all.
        // Both must be skipped.
        zeroGross->setGross(Decimal());
        zeroGross->setDate(expense->date());
        noGross = open.documentWithPdf(QStringLiteral("no gross"), pdf);
        noGross->setDate(expense->date());
        noDate = open.documentWithPdf(QStringLiteral("no date"), pdf);
        noDate->setGross(dec("1"));
        noPdf = open.document(QStringLiteral("no pdf"));
        noPdf->setGross(dec("1"));
        noPdf->setDate(expense->date());
        missingFile = open.documentWithPdf(QStringLiteral("missing file"), drawnPdf(a4Pages(2)));
        missingFile->setGross(dec("1"));
        missingFile->setDate(expense->date());
        // The record keeps its PDF entry while the file is gone from disk. This differs from
        // noPdf, which never had one.
        EXPECT_TRUE(QFile::remove(*pdfFileUrl(*missingFile))) << pdfFileUrl(*missingFile)->toStdString();

        // Bookable and skipped documents are mixed, so the tests can tell that both the index and
        // the list of skipped uids keep the order given here. The fixed time makes the header date
        // predictable.
        result = ZRExportDATEV::exportDATEVForPositions(
            { zeroGross, expense, noGross, noDate, noPdf, income, missingFile }, archive(),
            QStringLiteral("quorvel.test"), QDateTime(QDate(2024, 12, 1), QTime(9, 30, 5)));
    }
    QString archive() const { return open.package.dir.filePath(QStringLiteral("DATEV.zip")); }
    QStringList entries() const
    {
        const QString listing
            = QString::fromUtf8(toolOutput(QStringLiteral("zipinfo"), { QStringLiteral("-1"), archive() }));
        QStringList names = listing.split(u'\n', Qt::SkipEmptyParts);
        names.sort();
        return names;
    }
    // Extracts one entry and has it parsed twice: xmllint judges whether it is well formed,
    // QDomDocument delivers the tree. A failure is reported with the entry's name, and the test
    // goes on.
    QDomDocument xml(const QString& entry) const
    {
        const QByteArray bytes = toolOutput(QStringLiteral("unzip"), { QStringLiteral("-p"), archive(), entry });
        QProcess lint;
        lint.start(QStringLiteral("xmllint"), { QStringLiteral("--noout"), QStringLiteral("-") });
        lint.write(bytes);
        // xmllint reads standard input to its end; without closing the channel it would keep
        // waiting until the timeout.
        lint.closeWriteChannel();
        EXPECT_TRUE(lint.waitForFinished(60000));
        EXPECT_EQ(lint.exitCode(), 0) << entry.toStdString();
        QDomDocument document;
        // The second argument turns on namespace processing. Without it localName() is empty, and
        // childNames and childText would find nothing.
        EXPECT_TRUE(bool(document.setContent(bytes, true))) << entry.toStdString();
        return document;
    }

    // The document pointers below come from this library and are not deleted here; use them only
    // while this object lives.
    OutputLibrary open;
    DocumentSchema* expense = nullptr;
    DocumentSchema* income = nullptr;
    DocumentSchema* zeroGross = nullptr;
    DocumentSchema* noGross = nullptr;
    DocumentSchema* noDate = nullptr;
    DocumentSchema* noPdf = nullptr;
    DocumentSchema* missingFile = nullptr;
    ZRDatevResult result;
};

// Names without namespace prefix, in document order, so a comparison also checks the sequence of
// the fields.
QStringList childNames(const QDomElement& element)
{
    QStringList names;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        names.append(child.localName());
    return names;
}

/// The application's version for one test (the test runner sets none).
struct AppVersion {
    // The member initializer of m_previous runs before this body, so it still sees the old
    // version.
    explicit AppVersion(const QString& version) { QCoreApplication::setApplicationVersion(version); }
    ~AppVersion() { QCoreApplication::setApplicationVersion(m_previous); }
    const QString m_previous = QCoreApplication::applicationVersion();
};

QString childText(const QDomElement& element, const QString& name)
{
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.localName() == name)
            return child.text();
    }
    return QStringLiteral("<none>");
}

} // namespace

TEST(DatevExport, ArchiveHoldsTheIndexAndOnePdfAndLedgerPerEligibleDocument)
{
    DatevArchive datev;
    ASSERT_TRUE(datev.result.written);
    // Two of the seven documents passed in: expense and income.
    EXPECT_EQ(datev.result.exported, 2);
    EXPECT_EQ(datev.result.skippedUids,
        (QStringList { datev.zeroGross->uid(), datev.noGross->uid(), datev.noDate->uid(), datev.noPdf->uid(),
            datev.missingFile->uid() }));
    const QStringList entries = datev.entries();
    // One index plus a PDF and a ledger for each of the two documents: 1 + 2 * 2 = 5.
    ASSERT_EQ(entries.size(), 5) << entries.join(u' ').toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("document.xml")));
    for (const QString& entry : entries) {
        EXPECT_FALSE(entry.contains(u'/')) << entry.toStdString();
        if (entry != QStringLiteral("document.xml")) {
            // Fourteen characters of name plus four for ".pdf" or ".xml".
            EXPECT_EQ(entry.size(), 14 + 4) << entry.toStdString();
        }
    }

    QDomDocument index = datev.xml(QStringLiteral("document.xml"));
    const QDomElement root = index.documentElement();
    EXPECT_EQ(root.attribute(QStringLiteral("generatingSystem")), QStringLiteral("quorvel.test"));
    EXPECT_EQ(root.attribute(QStringLiteral("version")), QStringLiteral("6.0"));
    EXPECT_EQ(childNames(root), (QStringList { "header", "content" }));
    EXPECT_EQ(childText(root.firstChildElement(), QStringLiteral("date")), QStringLiteral("2024-12-01T09:30:05"));
    const QDomNodeList documents = index.elementsByTagNameNS(root.namespaceURI(), QStringLiteral("document"));
    ASSERT_EQ(documents.size(), 2);
    // Expected in the order of export, expense before income. The credit flag decides between
    // receivable and payable, and the month comes from the document's date.
    const struct {
        const char* type;
        const char* month;
        const char* kind;
    } expected[] = { { "accountsPayableLedger", "2024-03", "Eingangsrechnungen" },
        { "accountsReceivableLedger", "2024-11", "Ausgangsrechnungen" } };
    for (int index = 0; index < 2; ++index) {
        // Each document element holds the ledger reference first and the PDF reference right after
        // it; the checks below rely on that order.
        const QDomElement ledger = documents.at(index).firstChildElement();
        const QDomElement file = ledger.nextSiblingElement();
        EXPECT_EQ(
            ledger.attributeNS(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("type")),
            QString::fromLatin1(expected[index].type));
        EXPECT_EQ(
            ledger.firstChildElement().attribute(QStringLiteral("value")), QString::fromLatin1(expected[index].month));
        EXPECT_EQ(
            ledger.lastChildElement().attribute(QStringLiteral("value")), QString::fromLatin1(expected[index].kind));
        EXPECT_EQ(file.attributeNS(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("type")),
            QStringLiteral("File"));
        // Cutting off ".pdf" leaves the id shared by both files of a document, which ties the
        // ledger's datafile to its PDF.
        const QString id = file.attribute(QStringLiteral("name")).chopped(4);
        EXPECT_EQ(ledger.attribute(QStringLiteral("datafile")), id + QStringLiteral(".xml"));
        EXPECT_TRUE(entries.contains(id + QStringLiteral(".pdf")));
        EXPECT_TRUE(entries.contains(id + QStringLiteral(".xml")));
    }
}

TEST(DatevExport, LedgerFilesBookTheSplitGrossWithInvoiceIdsAndNames)
{
    // Must stand before the archive, because the export runs in the constructor of DatevArchive
    // and writes the version into the ledgers.
    const AppVersion version(QStringLiteral("2.5"));
    DatevArchive datev;
    QDomDocument index = datev.xml(QStringLiteral("document.xml"));
    const QDomNodeList documents
        = index.elementsByTagNameNS(index.documentElement().namespaceURI(), QStringLiteral("document"));
    ASSERT_EQ(documents.size(), 2);
    // The names of the ledger files are not known beforehand, so they are taken from the index:
    // position 0 is the expense, 1 the income.
    const auto ledgerOf = [&](int position) {
        return datev.xml(documents.at(position).firstChildElement().attribute(QStringLiteral("datafile")));
    };

    const QDomDocument expense = ledgerOf(0);
    const QDomElement root = expense.documentElement();
    EXPECT_EQ(root.attribute(QStringLiteral("generating_system")), QStringLiteral("quorvel.test"));
    // Name, version and build, each in its place.
    EXPECT_EQ(root.attribute(QStringLiteral("generator_info")),
        QStringLiteral("%1 2.5 (%2)").arg(QCoreApplication::applicationName(), zimBuildVersion()));
    // Guards the check above: if build and version were equal, swapping them would go unnoticed.
    EXPECT_NE(zimBuildVersion(), QStringLiteral("2.5"));
    const QDomElement consolidate = root.firstChildElement(QStringLiteral("consolidate"));
    EXPECT_EQ(consolidate.attribute(QStringLiteral("consolidatedAmount")), QStringLiteral("226.00"));
    EXPECT_EQ(consolidate.attribute(QStringLiteral("consolidatedDate")), QStringLiteral("2024-03-05"));
    EXPECT_EQ(consolidate.attribute(QStringLiteral("consolidatedCurrencyCode")), QStringLiteral("EUR"));
    EXPECT_EQ(consolidate.attribute(QStringLiteral("consolidatedInvoiceId")), QStringLiteral("RE-2024/0815"));
    // Compared with the children in order, so a field that moves, is missing or is added fails the
    // test.
    const QStringList debitFields { "date", "amount", "tax", "currencyCode", "invoiceId", "iban", "supplierName" };
    QStringList amounts;
    for (QDomElement entry = consolidate.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
        EXPECT_EQ(entry.localName(), QStringLiteral("accountsPayableLedger"));
        EXPECT_EQ(childNames(entry), debitFields);
        EXPECT_EQ(childText(entry, QStringLiteral("supplierName")), QString(50, u'M'));
        EXPECT_EQ(childText(entry, QStringLiteral("invoiceId")), QStringLiteral("RE-2024/0815"));
        amounts.append(childText(entry, QStringLiteral("amount")) + u'@' + childText(entry, QStringLiteral("tax")));
    }
    // One entry for each tax rate, the amount including its tax: 19.00 / 0.19 = 100.00 net gives
    // 119.00, and 7.00 / 0.07 = 100.00 net gives 107.00.
    EXPECT_EQ(amounts, (QStringList { "119.00@19.00", "107.00@7.00" }));

    const QDomElement credit = ledgerOf(1).documentElement().firstChildElement(QStringLiteral("consolidate"));
    // Without a usable id the attribute is left out on the consolidated level, while the entries
    // below carry a placeholder text instead.
    EXPECT_FALSE(credit.hasAttribute(QStringLiteral("consolidatedInvoiceId")));
    // None stored: the library's currency, as in the entries (the interface requires one).
    EXPECT_EQ(credit.attribute(QStringLiteral("consolidatedCurrencyCode")), defaultCurrencyCode(*datev.income));
    EXPECT_EQ(credit.attribute(QStringLiteral("consolidatedAmount")), QStringLiteral("150.00"));
    QStringList creditEntries;
    for (QDomElement entry = credit.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
        EXPECT_EQ(entry.localName(), QStringLiteral("accountsReceivableLedger"));
        EXPECT_EQ(childText(entry, QStringLiteral("invoiceId")), QStringLiteral("Unbekannt"));
        EXPECT_EQ(childText(entry, QStringLiteral("currencyCode")), defaultCurrencyCode(*datev.income));
        // The income has no contact, so the element is absent rather than empty.
        EXPECT_EQ(childText(entry, QStringLiteral("customerName")), QStringLiteral("<none>"));
        creditEntries.append(
            childText(entry, QStringLiteral("amount")) + u'@' + childText(entry, QStringLiteral("tax")));
    }
    // The remainder 150.00 - 119.00 = 31.00 follows as a second entry with no tax element.
    EXPECT_EQ(creditEntries, (QStringList { "119.00@19.00", "31.00@<none>" }));
}

namespace {

/// xmllint's complaints about `bytes` against one of the published interface schemas; empty when
/// the file is valid.
QString schemaErrors(const QByteArray& bytes, const QString& schema)
{
    QProcess lint;
    lint.start(QStringLiteral("xmllint"),
        { QStringLiteral("--noout"), QStringLiteral("--schema"),
            QStringLiteral(QUORVEL_TEST_FIXTURES "/schemas/") + schema, QStringLiteral("-") });
    lint.write(bytes);
    lint.closeWriteChannel();
    EXPECT_TRUE(lint.waitForFinished(60000));
    // The exit code only means something after a normal exit, so a crash of xmllint counts as an
    // error too.
    if (lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0)
        return QString();
    // The file itself is appended to make a failure readable. The line break between the parts
    // also keeps the answer from being empty when xmllint prints nothing, so it cannot pass for
    // valid.
    return QString::fromUtf8(lint.readAllStandardError()) + u'\n' + QString::fromUtf8(bytes);
}

} // namespace

TEST(DatevExport, EveryFileOfTheArchiveIsValidAgainstTheInterfaceSchemas)
{
    const AppVersion version(QStringLiteral("0.1.0"));
    OutputLibrary open;
    const QByteArray pdf = drawnPdf(a4Pages(1));
    // Gives the documents what they need to be exported: a stored PDF, a date and a gross. Tax,
    // contact, name and IBAN are added per case below.
    const auto add = [&](const char* title, const char* gross, bool credit, const QString& currency) {
        DocumentSchema* made = open.documentWithPdf(QString::fromLatin1(title), pdf);
        made->setDate(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
        made->setGross(dec(gross));
        made->setCredit(credit);
        made->setCurrencyCode(currency);
        return made;
    };
    DocumentSchema* oneRate = add("Office chair", "119", false, QStringLiteral("EUR"));
    oneRate->setName(QStringLiteral("RE-2024/0815"));
    // Lower case and spaces are deliberate input: the ledger written from it must still satisfy
    // the schema.
    oneRate->setIban(QStringLiteral("de02 1203 0000 0000 2020 51")); // as typed
    qvSetTaxDetailWithPercent(*oneRate, 19, dec("19"));
    DocumentSchema* severalRates = add("Groceries", "226.00", false, QStringLiteral("EUR"));
    // The ampersand has to be escaped and the umlaut encoded correctly, or the ledger would not
    // parse.
    severalRates->setContact(open.contact(QStringLiteral("Markt & Söhne")));
    qvSetTaxDetailWithPercent(*severalRates, 19, dec("19.00"));
    qvSetTaxDetailWithPercent(*severalRates, 7, dec("7.00"));
    // Neither tax nor currency: the whole gross becomes one entry, 42.50 without tax, in the
    // library's default currency.
    DocumentSchema* noTax = add("Train ticket", "42.5", false, QString());
    // A negative gross splits like a positive one: -19.00 at 19 % gives -119.00, and -31.00
    // remains of -150.00.
    DocumentSchema* creditNote = add("Refund", "-150.00", false, QStringLiteral("EUR"));
    qvSetTaxDetailWithPercent(*creditNote, 19, dec("-19.00"));
    // The tax is rounded, so computing back does not meet the gross: 7.66 / 0.077 = 99.48 net,
    // 107.14 with tax. The entry must still say 107.10, or its sum would miss the consolidated
    // amount.
    DocumentSchema* income = add("Consulting", "107.1", true, QStringLiteral("CHF"));
    qvSetTaxDetailWithPercent(*income, 7.7, dec("7.66"));

    QTemporaryDir out;
    const QString archive = out.filePath(QStringLiteral("DATEV.zip"));
    const ZRDatevResult result
        = ZRExportDATEV::exportDATEVForPositions({ oneRate, severalRates, noTax, creditNote, income }, archive,
            QStringLiteral("quorvel.test"), QDateTime(QDate(2024, 12, 1), QTime(9, 30, 5)));
    ASSERT_TRUE(result.written);
    ASSERT_EQ(result.exported, 5);

    const QStringList entries
        = QString::fromUtf8(toolOutput(QStringLiteral("zipinfo"), { QStringLiteral("-1"), archive }))
              .split(u'\n', Qt::SkipEmptyParts);
    // One index plus a PDF and a ledger for each of the five documents: 1 + 5 * 2 = 11.
    ASSERT_EQ(entries.size(), 11) << entries.join(u' ').toStdString();
    for (const QString& mode : zipModes(archive))
        EXPECT_EQ(mode, QStringLiteral("-rw-r--r--"));
    const auto entry = [&](const QString& name) {
        return toolOutput(QStringLiteral("unzip"), { QStringLiteral("-p"), archive, name });
    };
    EXPECT_EQ(schemaErrors(entry(QStringLiteral("document.xml")), QStringLiteral("Document_v060.xsd")), QString());
    QStringList booked;
    for (const QString& name : entries) {
        // PDFs have no schema, and the index was checked above against a different one; only
        // ledgers remain.
        if (!name.endsWith(QLatin1String(".xml")) || name == QLatin1String("document.xml"))
            continue;
        const QByteArray ledger = entry(name);
        EXPECT_EQ(schemaErrors(ledger, QStringLiteral("Belegverwaltung_online_ledger_import_v060.xsd")), QString())
            << name.toStdString();
        // The import refuses a ledger whose entries do not add up to its consolidated amount.
        QDomDocument xml;
        ASSERT_TRUE(bool(xml.setContent(ledger, true)));
        const QDomElement consolidate = xml.documentElement().firstChildElement(QStringLiteral("consolidate"));
        Decimal sum;
        QStringList lines;
        for (QDomElement line = consolidate.firstChildElement(); !line.isNull(); line = line.nextSiblingElement()) {
            // The sum is kept in Decimal, so it is exact. For the groceries 119.00 + 107.00 must
            // give the 226.00 of the consolidated amount.
            sum += dec(childText(line, QStringLiteral("amount")).toLatin1().constData());
            lines.append(childText(line, QStringLiteral("amount")) + u'@' + childText(line, QStringLiteral("tax"))
                + u' ' + childText(line, QStringLiteral("currencyCode")));
        }
        EXPECT_EQ(sum.toFixedString(2), consolidate.attribute(QStringLiteral("consolidatedAmount")))
            << name.toStdString();
        booked.append(lines.join(u", "));
    }
    // The order of the archive entries is not part of the check, so the bookings are sorted as
    // text. A minus sign sorts before digits, which puts the refund first, and a shorter text
    // comes before a longer one that begins with it.
    booked.sort();
    EXPECT_EQ(booked,
        (QStringList { "-119.00@19.00 EUR, -31.00@<none> EUR", "107.10@7.70 CHF", "119.00@19.00 EUR",
            "119.00@19.00 EUR, 107.00@7.00 EUR", QStringLiteral("42.50@<none> %1").arg(defaultCurrencyCode(*noTax)) }));
}
