/*
 * Checks how documents become a German VAT return and how that return is written to disk.
 * Hand-made receipts go through zrVATReturn, which yields form lines, year, period and the number
 * of documents left out; zrWriteVATFile then turns that result into a property list. The written
 * file is read back by Python's plistlib, so python3 must be on the path. The last test changes
 * TMPDIR for the whole process and has to put it back.
 */
#include "browse/dashboard_tax_file.h"

#include "decimal_text.h"
#include "foundation/json_value.h"
#include "zimkit/file.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

QDateTime day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0)); }

struct Line {
    const char* rate;
    const char* amount;
};

// Amount equals gross whatever the currency, so the currency code alone sets a foreign receipt
// apart here. A null tax leaves the tax unset, which differs from a tax of zero.
ZRDashboardDocument receipt(bool credit, const QDateTime& date, const char* gross, const char* tax,
    std::initializer_list<Line> lines = {}, const QString& currency = QStringLiteral("EUR"))
{
    ZRDashboardDocument d;
    d.money.gross = dec(gross);
    d.money.tax = tax ? std::optional(dec(tax)) : std::nullopt;
    d.money.currencyCode = currency;
    d.money.defaultCurrencyCode = QStringLiteral("EUR");
    d.money.amount = d.money.gross;
    d.money.credit = credit;
    d.date = date;
    d.significantDate = date;
    for (const Line& line : lines)
        d.taxLines.insert(QString::fromLatin1(line.rate), dec(line.amount));
    return d;
}

// The pointers lead into the given list, which must outlive them and stay unchanged while they are
// in use.
QList<const ZRDashboardDocument*> pointers(const QList<ZRDashboardDocument>& documents)
{
    QList<const ZRDashboardDocument*> list;
    for (const ZRDashboardDocument& d : documents)
        list.append(&d);
    return list;
}

// The file as another program reads it: Python's property-list reader, answering JSON.
JsonObject readWithPlistlib(const QString& path)
{
    QProcess python;
    // The script loads the file strictly as an XML property list and prints it as JSON. A file
    // plistlib refuses ends the script with an exit code other than zero, and its error text goes
    // into the failure message.
    python.start(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import json, plistlib, sys\n"
                           "with open(sys.argv[1], 'rb') as f:\n"
                           "    print(json.dumps(plistlib.load(f, fmt=plistlib.FMT_XML)))"),
            path });
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const std::optional<JsonValue> parsed = JsonValue::parse(QByteArrayView(python.readAllStandardOutput()));
    EXPECT_TRUE(parsed && parsed->type() == JsonValue::Type::Object);
    return parsed ? parsed->toObject() : JsonObject();
}

TEST(VATFileTest, ThePeriodIsTheMonthTheQuarterOrNone)
{
    // A span within one month gives the month's number, one within a quarter gives 41 to 44, even
    // if the quarter is not filled: 10 July to 2 August is 43. March to April crosses quarters and
    // December to January crosses years, so both give an empty code, as do invalid dates.
    const struct {
        QDateTime first, last;
        const char* code;
    } cases[] = {
        { day(2024, 2, 3), day(2024, 2, 28), "2" },
        { day(2024, 12, 1), day(2024, 12, 31), "12" },
        { day(2024, 4, 5), day(2024, 6, 30), "42" },
        { day(2024, 7, 10), day(2024, 8, 2), "43" },
        { day(2024, 1, 10), day(2024, 3, 2), "41" },
        { day(2024, 10, 1), day(2024, 11, 2), "44" },
        { day(2024, 3, 15), day(2024, 4, 15), "" },
        { day(2023, 12, 15), day(2024, 1, 15), "" },
        { QDateTime(), QDateTime(), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zrVATPeriodCode(c.first, c.last), QString::fromLatin1(c.code))
            << c.first.toString(Qt::ISODate).toStdString() << " " << c.last.toString(Qt::ISODate).toStdString();
}

TEST(VATFileTest, TheLinesOfTheFormFromTaxLinesAndSums)
{
    using Lines = QMap<QString, QString>;
    const struct {
        const char* label;
        QList<ZRDashboardDocument> documents;
        Lines lines;
    } cases[] = {
        { "19.00 at 19 %", { receipt(true, day(2024, 2, 3), "119.00", "19.00", { { "19", "19.00" } }) },
            { { "81", "100" }, { "35", "0" }, { "36", "0,00" }, { "66", "0,00" } } },
        { "19.05 rounds down", { receipt(true, day(2024, 2, 3), "119.31", "19.05", { { "19", "19.05" } }) },
            { { "81", "100" }, { "35", "0" }, { "36", "0,00" }, { "66", "0,00" } } },
        { "7 % and 19 % with input tax",
            { receipt(true, day(2024, 2, 3), "107.00", "7.00", { { "7", "7.00" } }),
                receipt(true, day(2024, 2, 4), "238.00", "38.00", { { "19", "38.00" } }),
                receipt(false, day(2024, 2, 5), "11.90", "1.90", { { "19", "1.90" } }) },
            { { "81", "200" }, { "86", "100" }, { "35", "0" }, { "36", "0,00" }, { "66", "1,90" } } },
        { "tax without 19 or 7 % lines", { receipt(true, day(2024, 2, 3), "110.50", "10.50", { { "10.5", "10.50" } }) },
            { { "35", "100" }, { "36", "10,50" }, { "66", "0,00" } } },
        { "no credit documents", { receipt(false, day(2024, 2, 3), "11.90", "1.90", { { "19", "1.90" } }) },
            { { "66", "1,90" } } },
    };
    for (const auto& c : cases) {
        const ZRVATReturn vat = zrVATReturn(pointers(c.documents));
        EXPECT_EQ(vat.lines, c.lines) << c.label;
        EXPECT_EQ(vat.leftOut, 0) << c.label;
    }
}

TEST(VATFileTest, OnlyEuroDocumentsCountAndTheFileReadsBackAsAPropertyList)
{
    const QList<ZRDashboardDocument> documents
        = { receipt(true, day(2023, 12, 5), "119.00", "19.00", { { "19", "19.00" } }),
              receipt(true, day(2024, 1, 20), "1000.00", "190.00", { { "19", "190.00" } }, QStringLiteral("USD")),
              receipt(false, day(2024, 1, 8), "23.80", "3.80", { { "19", "3.80" } }) };
    const ZRVATReturn vat = zrVATReturn(pointers(documents));
    EXPECT_EQ(vat.leftOut, 1);
    EXPECT_EQ(vat.year, QStringLiteral("2024")) << "the later year";
    EXPECT_EQ(vat.period, QString()) << "December to January";
    EXPECT_EQ(vat.lines.value(QStringLiteral("81")), QStringLiteral("100")) << "the dollar tax is left out";

    QString error;
    const QString path = zrWriteVATFile(vat, &error);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();
    EXPECT_TRUE(path.endsWith(QLatin1String(".steuerimport")));
    const JsonObject root = readWithPlistlib(path);
    EXPECT_EQ(root.value(QStringLiteral("Ersteller")).toString(), QStringLiteral("Quorvel"));
    const JsonObject form = root.value(QStringLiteral("UStVA")).toObject();
    EXPECT_EQ(form.value(QStringLiteral("Berichtigung")), JsonValue(false));
    EXPECT_EQ(form.value(QStringLiteral("Veranlagungsjahr")).toString(), QStringLiteral("2024"));
    EXPECT_EQ(form.value(QStringLiteral("Voranmeldungszeitraum")).toString(), QString());
    const JsonObject lines = form.value(QStringLiteral("Kennziffern")).toObject();
    EXPECT_EQ(lines.value(QStringLiteral("81")).toString(), QStringLiteral("100"));
    EXPECT_EQ(lines.value(QStringLiteral("66")).toString(), QStringLiteral("3,80"));
    EXPECT_EQ(lines.size(), 4);
    QFile::remove(path);
}

TEST(VATFileTest, AFolderThatCannotBeMadeWritesNothing)
{
    // The private folder is made in the temporary folder; one that does not exist refuses it.
    zrDestroyPrivateTempFolder();
    // A null value means the variable was not set, which decides below between unsetting and
    // restoring it.
    const QByteArray saved = qgetenv("TMPDIR");
    // A file where the temporary folder should be: no folder can be made in it.
    QTemporaryFile notAFolder;
    // This assertion leaves the test on failure, so it stands before TMPDIR is changed.
    ASSERT_TRUE(notAFolder.open());
    qputenv("TMPDIR", QFile::encodeName(notAFolder.fileName()));
    QString error;
    const QString path = zrWriteVATFile(ZRVATReturn(), &error);
    if (saved.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
    // Drops whatever folder state the failed attempt left, so that a later test starts afresh
    // under the restored TMPDIR.
    zrDestroyPrivateTempFolder();
    EXPECT_TRUE(path.isEmpty()) << path.toStdString();
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
