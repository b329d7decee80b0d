/*
 * Exports documents to a workbook with exportXLSForPositions, then unpacks single XML parts with
 * unzip, checks them with xmllint and parses them into small Cell and Sheet values. The tests
 * compare these with hand-computed rows, sums, widths and sheet names. Text cells hold an index
 * into the shared strings, so reading a title takes two steps: the cell first, then sharedString.
 * The last test calls the naming rule for worksheets directly, without a workbook.
 */
#include "export/xlsx_export.h"

#include "output_fixture.h"
#include "zimkit/string.h"

#include <QDomDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// "col" and "sum" are left out rather than set to 0 or false, so the exporter also meets records
// without these keys.
QVariantMap column(const QString& id, bool hidden, int col, bool sum)
{
    QVariantMap record { { "id", id }, { "title", id.toUpper() }, { "hidden", hidden } };
    if (col > 0)
        record.insert("col", col);
    if (sum)
        record.insert("sum", true);
    return record;
}

/// Title (flexible), date, a hidden summed tax, gross and amount (summed).
QVariantList testColumns()
{
    return { column("title", false, 3, false), column("date", false, 0, false), column("tax", true, 0, true),
        column("gross", false, 0, true), column("amount", false, 0, true) };
}

/// The visible values the run would give: texts, a date text and decimals.
ZRXLSTable testTable(const QVariantList& columns = testColumns())
{
    // The lambda keeps its own copy of the columns, because the default argument is a temporary
    // that is gone before the exporter calls it.
    return { columns, [columns](const DocumentSchema& document) {
                QVariantList values;
                for (const QVariant& entry : columns) {
                    const QVariantMap record = entry.toMap();
                    // Hidden columns add no value at all, so the values line up with the visible
                    // columns: title, date, gross, amount.
                    if (record.value("hidden").toBool())
                        continue;
                    const QString id = record.value("id").toString();
                    if (id == "title")
                        values.append(document.title());
                    else if (id == "date")
                        values.append(document.date().date().toString(Qt::ISODate));
                    else if (id == "gross" && document.gross())
                        values.append(QVariant::fromValue(*document.gross()));
                    else if (id == "amount" && document.amount())
                        values.append(QVariant::fromValue(*document.amount()));
                    else
                        values.append(QString());
                }
                return values;
            } };
}

/// A part of the written workbook, checked by xmllint first.
QByteArray workbookPart(const QString& path, const QString& part)
{
    const QByteArray xml = toolOutput(QStringLiteral("unzip"), { QStringLiteral("-p"), path, part });
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), { QStringLiteral("--noout"), QStringLiteral("-") });
    lint.write(xml);
    lint.closeWriteChannel();
    EXPECT_TRUE(lint.waitForFinished(60000));
    EXPECT_EQ(lint.exitCode(), 0) << part.toStdString() << ": " << lint.readAllStandardError().toStdString();
    return xml;
}

QStringList sheetNames(const QString& path)
{
    QDomDocument workbook;
    workbook.setContent(workbookPart(path, QStringLiteral("xl/workbook.xml")));
    QStringList names;
    const QDomNodeList sheets = workbook.elementsByTagName(QStringLiteral("sheet"));
    for (int index = 0; index < sheets.size(); ++index)
        names.append(sheets.at(index).toElement().attribute(QStringLiteral("name")));
    return names;
}

/// One cell of a worksheet.
struct Cell {
    QString formula;
    QString value;
    QString type;
    int style = 0;
};

struct Sheet {
    QMap<QString, Cell> cells; ///< by reference ("C12")
    QList<double> widths; ///< of the <col> entries, in order
    int rowCount = 0;
};

Sheet sheetAt(const QString& path, int number)
{
    QDomDocument xml;
    xml.setContent(workbookPart(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(number)));
    Sheet sheet;
    sheet.rowCount = xml.elementsByTagName(QStringLiteral("row")).size();
    const QDomNodeList cells = xml.elementsByTagName(QStringLiteral("c"));
    for (int index = 0; index < cells.size(); ++index) {
        const QDomElement cell = cells.at(index).toElement();
        sheet.cells.insert(cell.attribute(QStringLiteral("r")),
            { cell.firstChildElement(QStringLiteral("f")).text(), cell.firstChildElement(QStringLiteral("v")).text(),
                cell.attribute(QStringLiteral("t")), cell.attribute(QStringLiteral("s")).toInt() });
    }
    const QDomNodeList cols = xml.elementsByTagName(QStringLiteral("col"));
    for (int index = 0; index < cols.size(); ++index)
        sheet.widths.append(std::floor(cols.at(index).toElement().attribute(QStringLiteral("width")).toDouble()));
    return sheet;
}

/// Whether cell style `style` is bold with the number format "#,##0.00".
bool isBoldSumStyle(const QString& path, int style)
{
    QDomDocument xml;
    xml.setContent(workbookPart(path, QStringLiteral("xl/styles.xml")));
    const QDomElement xf = xml.elementsByTagName(QStringLiteral("cellXfs")).at(0).childNodes().at(style).toElement();
    const QDomElement font = xml.elementsByTagName(QStringLiteral("fonts"))
                                 .at(0)
                                 .childNodes()
                                 .at(xf.attribute(QStringLiteral("fontId")).toInt())
                                 .toElement();
    const QDomNodeList formats = xml.elementsByTagName(QStringLiteral("numFmt"));
    bool grouped = false;
    for (int index = 0; index < formats.size(); ++index) {
        const QDomElement format = formats.at(index).toElement();
        grouped = grouped
            || (format.attribute(QStringLiteral("numFmtId")) == xf.attribute(QStringLiteral("numFmtId"))
                && format.attribute(QStringLiteral("formatCode")) == QStringLiteral("#,##0.00"));
    }
    return grouped && !font.firstChildElement(QStringLiteral("b")).isNull();
}

QString sharedString(const QString& path, int index)
{
    QDomDocument xml;
    xml.setContent(workbookPart(path, QStringLiteral("xl/sharedStrings.xml")));
    return xml.elementsByTagName(QStringLiteral("si")).at(index).toElement().text();
}

} // namespace

TEST(XlsxExport, OneSheetHasHeaderRowsAndSumsUnderTheVisibleSumColumns)
{
    OutputLibrary open;
    QList<DocumentSchema*> documents;
    for (int index = 1; index <= 10; ++index) {
        DocumentSchema* document
            = open.document(index == 1 ? QStringLiteral("=1+1") : QStringLiteral("Doc %1").arg(index));
        document->setDate(QDateTime(QDate(2024, 1, index), QTime(12, 0)));
        document->setGross(Decimal::fromInt(1000 * index));
        document->setAmount(*Decimal::fromString(u"0.5"));
        documents.append(document);
    }
    const QString path = open.package.dir.filePath(QStringLiteral("Quorvel.xlsx"));
    ASSERT_TRUE(exportXLSForPositions(documents, path, 0, testTable()));

    EXPECT_EQ(sheetNames(path).size(), 1);
    const Sheet sheet = sheetAt(path, 1);
    EXPECT_EQ(sheet.rowCount, 12);
    EXPECT_EQ(sharedString(path, sheet.cells.value("A1").value.toInt()), QStringLiteral("TITLE"));
    // The hidden tax column takes no spreadsheet column: GROSS is C and AMOUNT is D.
    EXPECT_EQ(sharedString(path, sheet.cells.value("C1").value.toInt()), QStringLiteral("GROSS"));
    EXPECT_EQ(sharedString(path, sheet.cells.value("D1").value.toInt()), QStringLiteral("AMOUNT"));
    EXPECT_EQ(sheet.cells.value("C2").value, QStringLiteral("1000"));
    // A text that looks like a formula stays text.
    EXPECT_EQ(sheet.cells.value("A2").type, QStringLiteral("s"));
    EXPECT_TRUE(sheet.cells.value("A2").formula.isEmpty());
    EXPECT_EQ(sharedString(path, sheet.cells.value("A2").value.toInt()), QStringLiteral("=1+1"));

    const struct {
        const char* cell;
        const char* formula;
        double sum;
    } sums[] = { { "C12", "SUM($C$2:$C$11)", 55000 }, { "D12", "SUM($D$2:$D$11)", 5 } };
    for (const auto& sum : sums) {
        const Cell cell = sheet.cells.value(sum.cell);
        EXPECT_EQ(cell.formula, QString::fromLatin1(sum.formula)) << sum.cell;
        EXPECT_DOUBLE_EQ(cell.value.toDouble(), sum.sum) << sum.cell;
        EXPECT_TRUE(isBoldSumStyle(path, cell.style)) << sum.cell;
    }
    EXPECT_FALSE(sheet.cells.contains("A12"));
    EXPECT_FALSE(sheet.cells.contains("B12"));
    EXPECT_FALSE(sheet.cells.contains("E12"));
    EXPECT_EQ(sheet.widths, (QList<double> { 36, 12, 12, 12 }));
}

TEST(XlsxExport, NoDocumentsGiveAnEmptySumRangeWithTheCachedValueZero)
{
    OutputLibrary open;
    const QString path = open.package.dir.filePath(QStringLiteral("Quorvel.xlsx"));
    ASSERT_TRUE(exportXLSForPositions({}, path, 0, testTable()));
    const Sheet sheet = sheetAt(path, 1);
    EXPECT_EQ(sheet.rowCount, 2);
    EXPECT_EQ(sheet.cells.value("C2").formula, QStringLiteral("SUM($C$2:$C$1)"));
    EXPECT_EQ(sheet.cells.value("C2").value, QStringLiteral("0"));
}

TEST(XlsxExport, GroupingGivesUnassignedFirstThenOneSheetPerRecordByTitle)
{
    OutputLibrary open;
    const QString b = open.category(QStringLiteral("b"));
    const QString a = open.category(QStringLiteral("A"));
    const QString seller = open.contact(QStringLiteral("Seller"));
    const QString buyer = open.contact(QStringLiteral("Buyer"));
    const QString longTitle = QStringLiteral("Office/Supplies ") + QString(24, u'x'); // 40 characters
    const QString office = open.category(longTitle);
    const struct {
        QString title;
        QString category;
        QString contact;
    } made[] = {
        { "in b", b, seller },
        { "in A", a, buyer },
        { "none", QString(), seller },
        { "gone", QStringLiteral("00000000000000000000000000"), buyer }, // set, but names no record
        { "second in b", b, seller },
        { "office", office, buyer },
    };
    QList<DocumentSchema*> documents;
    for (const auto& m : made) {
        DocumentSchema* document = open.document(m.title);
        document->setCategory(m.category);
        document->setContact(m.contact);
        document->setGross(Decimal::fromInt(1));
        documents.append(document);
    }
    const QString path = open.package.dir.filePath(QStringLiteral("Quorvel.xlsx"));

    ASSERT_TRUE(exportXLSForPositions(documents, path, 1, testTable()));
    const QString officeSheet = QStringLiteral("Office_Supplies ") + QString(15, u'x');
    EXPECT_EQ(sheetNames(path), (QStringList { lc("Unassigned"), "A", "b", officeSheet }));
    const QList<int> rows { 4, 3, 4, 3 }; // header, documents, sum row
    for (int sheet = 0; sheet < rows.size(); ++sheet)
        EXPECT_EQ(sheetAt(path, sheet + 1).rowCount, rows[sheet]) << sheet;

    ASSERT_TRUE(exportXLSForPositions(documents, path, 2, testTable()));
    EXPECT_EQ(sheetNames(path), (QStringList { "Buyer", "Seller" }));

    ASSERT_TRUE(exportXLSForPositions(documents, path, 7, testTable()));
    EXPECT_EQ(sheetNames(path).size(), 1); // the writer's own empty sheet
}

TEST(XlsxExport, WorksheetNamesAreMadeAcceptable)
{
    const struct {
        QString title;
        QStringList taken;
        QString name;
    } cases[] = {
        { "Travel", {}, "Travel" },
        { "a[b]c:d*e?f/g\\h", {}, "a_b_c_d_e_f_g_h" },
        { QString(40, u'n'), {}, QString(31, u'n') },
        { "'quoted'", {}, "quoted" },
        { "", {}, "_" },
        { "travel", { "Travel" }, "travel (2)" },
        { "Travel", { "travel", "TRAVEL (2)" }, "Travel (3)" },
        { QString(31, u'n'), { QString(31, u'n') }, QString(27, u'n') + " (2)" },
        { QString(30, u'n') + QStringLiteral("\U0001F600"), {}, QString(30, u'n') + QStringLiteral("\U0001F600") },
        { QString(31, u'n') + QStringLiteral("\U0001F600"), {}, QString(31, u'n') },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zrWorksheetName(c.title, c.taken), c.name) << c.title.toStdString();
}
