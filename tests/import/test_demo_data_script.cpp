// The demo-data script through its interface, its output read back through the invoice record reader, and
// the invoice record's own reading and writing.
#include "import/demo_data_script.h"
#include "import/invoice_record.h"

#include "analysis/receipt_parser_bank.h"

#include <QLocale>
#include <QSet>

#include <gtest/gtest.h>

namespace {

/// Sets the default locale for one test and puts the previous one back.
class DefaultLocale {
public:
    // The member is initialised before the body runs, so it holds the old default and not the new
    // one. Restoring in the destructor also covers a test that leaves early through a failed
    // ASSERT.
    explicit DefaultLocale(const QString& name)
        : m_previous(QLocale())
    {
        QLocale::setDefault(QLocale(name));
    }
    ~DefaultLocale() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// Adding as Decimal keeps cents exact, so the totals below can be compared for equality without a
// tolerance.
Decimal sum(const std::vector<Decimal>& values)
{
    Decimal total;
    for (const Decimal& value : values)
        total += value;
    return total;
}

TEST(DemoDataScript, ContentInTheLibrarysCurrencyAndRates)
{
    struct Case {
        const char* locale;
        const char* language;
        const char* currency;
        QList<double> rates;
    };
    // Currency and rates are chosen apart from the locale, as in the last row, where the "C"
    // locale gives "en" but the library uses GBP. The US row has no rates at all and so covers a
    // library without taxes.
    const Case cases[] = {
        { "de_DE", "de", "EUR", { 19, 7 } },
        { "fr_CH", "fr", "CHF", { 8.1, 2.6 } },
        { "it_IT", "it", "EUR", { 22, 10 } },
        { "es_ES", "es", "EUR", { 21 } },
        { "en_US", "en", "USD", {} },
        { "C", "en", "GBP", { 20, 5 } },
    };
    const ZRReceiptParserBank bank;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const DefaultLocale locale(QString::fromLatin1(c.locale));
        // languageCode() takes no argument and follows the default locale, so the override above
        // has to be in place first.
        EXPECT_EQ(JavascriptFakeAPI::languageCode(), QString::fromLatin1(c.language));
        TaxRateMap rates;
        // The same keys as in the map, kept as a set to check that the content uses no rate the
        // library lacks.
        QSet<QString> rateKeys;
        for (double rate : c.rates) {
            rates.insert(qvKeyForTaxRate(rate), TaxRate(rate));
            rateKeys.insert(qvKeyForTaxRate(rate));
        }
        const QString currency = QString::fromLatin1(c.currency);
        JavascriptFakeAPI script;
        const std::optional<QVariantMap> content = script.createFakeContent(40, currency, rates);
        ASSERT_TRUE(content);

        QHash<QString, QVariantMap> documents;
        QSet<QString> ids;
        // The items mix several record types. Ids have to be unique across all of them, while only
        // the "doc" records are kept for matching with the invoices.
        for (const QVariant& item : content->value(QStringLiteral("items")).toList()) {
            const QVariantMap record = item.toMap();
            const QString id = record.value(QStringLiteral("_id")).toString();
            EXPECT_EQ(id.size(), 26);
            EXPECT_FALSE(ids.contains(id));
            ids.insert(id);
            EXPECT_EQ(record.value(QStringLiteral("_v")), QVariant(qint64(0)));
            if (record.value(QStringLiteral("_type")) == QStringLiteral("doc"))
                documents.insert(id, record);
        }
        EXPECT_EQ(documents.size(), 40);

        const QVariantList pdfs = content->value(QStringLiteral("pdf")).toList();
        ASSERT_EQ(pdfs.size(), 40);
        // Each entry is the data of one invoice, and it is read with the same reader that the
        // InvoiceRecord tests below cover.
        for (const QVariant& entry : pdfs) {
            QString error;
            const std::optional<InvoiceRecord> invoice = InvoiceRecord::fromVariant(entry.toMap(), &error);
            ASSERT_TRUE(invoice) << error.toStdString();
            ASSERT_TRUE(invoice->id);
            // The id ties an invoice to its document record; without the match the currency and
            // gross comparisons below would have nothing to compare with.
            ASSERT_TRUE(documents.contains(*invoice->id));
            const QVariantMap document = documents.value(*invoice->id);
            EXPECT_EQ(invoice->currency, currency);
            EXPECT_EQ(document.value(QStringLiteral("currency")).toString(), currency);
            EXPECT_FALSE(invoice->lines.empty());

            std::vector<Decimal> lineNets;
            for (const InvoiceLine& line : invoice->lines) {
                // Compared without rounding, so a generated quantity and price must multiply to
                // exactly the line's net, as 2 × 4.49 = 8.98 does.
                EXPECT_EQ(line.quantity * line.unitPrice, line.net);
                lineNets.push_back(line.net);
            }
            std::vector<Decimal> taxNets, taxes;
            for (const InvoiceTaxLine& line : invoice->taxes) {
                // A zero rate is allowed although it is not among the library's rates. With the
                // empty US rates every tax line therefore has to be zero-rated.
                EXPECT_TRUE(line.rate.isZero() || rateKeys.contains(line.rate.toString()));
                taxNets.push_back(line.net);
                taxes.push_back(line.tax);
            }
            // Net is reached by two ways, from the lines and from the tax lines, and both must
            // give the stated total; net plus tax must then give gross.
            EXPECT_EQ(sum(lineNets), invoice->totals.net);
            EXPECT_EQ(sum(taxNets), invoice->totals.net);
            EXPECT_EQ(sum(taxes), invoice->totals.tax);
            EXPECT_EQ(invoice->totals.net + invoice->totals.tax, invoice->totals.gross);
            // The document keeps gross as a double, so it is turned into a Decimal before the
            // exact comparison.
            EXPECT_EQ(Decimal::fromDouble(document.value(QStringLiteral("gross")).toDouble()), invoice->totals.gross);
            // Unlike the tax lines, these keys have no exception for zero, so a library without
            // rates must give a document without tax details.
            for (const QString& key : document.value(QStringLiteral("taxDetails")).toMap().keys())
                EXPECT_TRUE(rateKeys.contains(key)) << key.toStdString();

            ASSERT_TRUE(invoice->iban);
            EXPECT_TRUE(bank.validateIBAN(*invoice->iban)) << invoice->iban->toStdString();
            EXPECT_TRUE(invoice->issueDate.isValid());
            EXPECT_FALSE(invoice->seller.name.isEmpty());
            EXPECT_FALSE(invoice->buyer.name.isEmpty());
        }
    }
}

TEST(InvoiceRecord, ReadsWhatItWrites)
{
    // The numbers fit together: 2 × 4.49 = 8.98, 19 % of that is 1.7062, rounded to 1.71, and the
    // sum is 10.69. The delivery date is left out and "extra" is a key the record does not know.
    const auto json = JsonValue::parse(QByteArrayView(R"({"id":"d1","number":"R-7","issueDate":"2026-03-01",
        "dueDate":"2026-03-15","currency":"EUR","seller":{"name":"Seller","country":"DE"},"buyer":{"name":"Buyer"},
        "lines":[{"description":"Paper","quantity":2,"unitPrice":4.49,"taxRate":19,"net":8.98}],
        "taxes":[{"rate":19,"net":8.98,"tax":1.71}],"totals":{"net":8.98,"tax":1.71,"gross":10.69},
        "iban":"DE02120300000000202051","extra":true})"));
    ASSERT_TRUE(json);
    QString error;
    const std::optional<InvoiceRecord> record = InvoiceRecord::fromJson(*json, &error);
    ASSERT_TRUE(record) << error.toStdString();
    EXPECT_EQ(record->issueDate, QDate(2026, 3, 1));
    EXPECT_FALSE(record->deliveryDate);
    EXPECT_EQ(record->totals.gross.toString(), QStringLiteral("10.69"));
    const std::optional<InvoiceRecord> again = InvoiceRecord::fromJson(record->toJson());
    ASSERT_TRUE(again);
    // Records are compared through their JSON, so a field lost in writing or in the second reading
    // would show as a difference.
    EXPECT_EQ(again->toJson(), record->toJson());
    EXPECT_FALSE(record->toJson().toObject().contains(QStringLiteral("extra")));
}

TEST(InvoiceRecord, RefusesIncompleteRecords)
{
    // The defects in order: a 30 February, no invoice number, a seller without a name, and a
    // quantity given as the string "2" instead of a number.
    const char* const cases[] = {
        R"({"number":"R-7","issueDate":"2026-02-30","currency":"EUR","seller":{"name":"S"},"buyer":{"name":"B"},"lines":[],"taxes":[],"totals":{"net":0,"tax":0,"gross":0}})",
        R"({"issueDate":"2026-03-01","currency":"EUR","seller":{"name":"S"},"buyer":{"name":"B"},"lines":[],"taxes":[],"totals":{"net":0,"tax":0,"gross":0}})",
        R"({"number":"R-7","issueDate":"2026-03-01","currency":"EUR","seller":{},"buyer":{"name":"B"},"lines":[],"taxes":[],"totals":{"net":0,"tax":0,"gross":0}})",
        R"({"number":"R-7","issueDate":"2026-03-01","currency":"EUR","seller":{"name":"S"},"buyer":{"name":"B"},"lines":[{"description":"x","quantity":"2","unitPrice":1,"taxRate":0,"net":2}],"taxes":[],"totals":{"net":0,"tax":0,"gross":0}})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const auto json = JsonValue::parse(QByteArrayView(text));
        // The texts are valid JSON, so the refusal below comes from the record reader and not from
        // the parser.
        ASSERT_TRUE(json);
        EXPECT_FALSE(InvoiceRecord::fromJson(*json));
    }
}

} // namespace
