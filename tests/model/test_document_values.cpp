/*
 * Checks the values read from and written to a stored document through free functions: money,
 * flags, currency, tax lines, dates and the status icon. Each test runs on a fresh SQLite store in
 * a temporary directory, with an environment that supplies the default currency, the library facts
 * and, where needed, an exchange rate module. Raw setValue() calls prepare a state without going
 * through the setters under test. The setters then have to respect the kind of document, since a
 * plain document carries no money values.
 */
#include <gtest/gtest.h>

#include "decimal_text.h"
#include "model/document_values.h"
#include "model/exchange_rate.h"
#include "model/library_environment.h"
#include "model/schema.h"
#include "store/persistent_store.h"

#include <QTemporaryDir>

namespace {

// Attributes are set by name with a QVariant, so decimals have to be wrapped first.
QVariant decVariant(const char* text) { return QVariant::fromValue(dec(text)); }

/// An environment whose library facts the test sets.
class FactsEnvironment : public ZRLibraryEnvironment {
public:
    // The source is called anew for each request, so a test can change the facts midway. Without a
    // source the default facts apply, which stand for no library.
    ZRLibraryFacts facts() const override { return factsSource ? factsSource() : ZRLibraryFacts(); }
    std::function<ZRLibraryFacts()> factsSource;
};

class DocumentValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These steps build on each other: the store needs a usable directory and the context
        // needs an open store. A fatal assertion stops the setup before a null store is used.
        ASSERT_TRUE(dir.isValid());
        StoreError error;
        store = PersistentStore::open(dir.filePath(QStringLiteral("store.sqlite")), quorvelStoreModel(), error);
        ASSERT_TRUE(store) << error.description().toStdString();
        context = std::make_unique<ObjectContext>(store);
        // The default currency must be known before a document is made, because new documents copy
        // it into their own currency code.
        environment->setDefaultCurrencyCode(QStringLiteral("EUR"));
        context->setEnvironment(environment);
    }
    // Replaces the generated uid with a known one, so a second document in the same test needs
    // another name. The checks are non-fatal because googletest's ASSERT macros cannot be used in
    // a function that returns a value.
    DocumentSchema* newDocument(const char* uid = "doc1")
    {
        DocumentSchema* document = qvMakeDocumentSchemaWithMOC(context.get());
        EXPECT_EQ(document->uid().size(), 26);
        document->setUid(QString::fromLatin1(uid));
        EXPECT_EQ(document->currencyCode(), QStringLiteral("EUR")) << "new documents take the default currency";
        EXPECT_FALSE(document->isAbsent(QStringLiteral("credit")));
        return document;
    }

    // Members are destroyed in reverse order, so the context and the store go before the directory
    // that holds the database file.
    QTemporaryDir dir;
    std::shared_ptr<PersistentStore> store;
    std::shared_ptr<FactsEnvironment> environment = std::make_shared<FactsEnvironment>();
    std::unique_ptr<ObjectContext> context;
};

} // namespace

TEST_F(DocumentValues, ForeignReceiptAndPlainDocument)
{
    DocumentSchema* receipt = newDocument();
    // Writing the attributes directly sets the currency without asking for a rate, so the 0.9 and
    // 107.10 below stay as given.
    receipt->setValue(QStringLiteral("gross"), decVariant("119"));
    receipt->setValue(QStringLiteral("tax"), decVariant("19"));
    receipt->setValue(QStringLiteral("currencyCode"), QStringLiteral("USD"));
    receipt->setValue(QStringLiteral("exchangeRate"), decVariant("0.9"));
    receipt->setValue(QStringLiteral("amount"), decVariant("107.10"));
    const ZRDocumentMoney money = documentMoney(*receipt);
    EXPECT_EQ(money.defaultCurrencyCode, QStringLiteral("EUR"));
    EXPECT_EQ(zrValueContext(context.get()).currencyCode, QStringLiteral("EUR"))
        << "one default currency for all readers";
    EXPECT_FALSE(isDefaultCurrency(*receipt));
    EXPECT_EQ(money.netNormalized(), dec("90"));
    EXPECT_EQ(money.taxNormalized(), dec("17.1"));
    EXPECT_EQ(money.signedAmountNormalized(), dec("-107.1"));
    // The net is not stored; it is worked out as 119 − 19.
    EXPECT_EQ(qvReadNet(*receipt), dec("100"));
    EXPECT_EQ(qvReadTax(*receipt), dec("19"));
    EXPECT_EQ(qvGross(*receipt), dec("119"));
    EXPECT_EQ(qvReadCurrencyCode(*receipt), QStringLiteral("USD"));
    EXPECT_EQ(currencyString(*receipt), QStringLiteral("USD"));
    // The credit flag was not touched here, so the debit icon and the negative sign above come
    // from the value a new document starts with.
    EXPECT_EQ(creditImageName(*receipt), QStringLiteral("ListDebit"));

    DocumentSchema* document = newDocument("doc2");
    // This type makes the record a plain document, which the check on qvIsDocument() confirms.
    document->setValue(QStringLiteral("doctype"), QStringLiteral("d0c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5"));
    document->setValue(QStringLiteral("gross"), decVariant("50"));
    document->setValue(QStringLiteral("credit"), true);
    EXPECT_TRUE(qvIsDocument(*document));
    EXPECT_EQ(documentMoney(*document).amountNormalized(), std::nullopt);
    EXPECT_EQ(documentMoney(*document).signedGross(), dec("50")); // still follows the stored values
    EXPECT_EQ(currencyString(*document), std::nullopt);
    // The readers report nothing although a gross of 50 and a currency code are stored.
    EXPECT_EQ(qvGross(*document), std::nullopt);
    EXPECT_EQ(qvReadNet(*document), std::nullopt);
    EXPECT_EQ(qvReadCurrencyCode(*document), std::nullopt);
    EXPECT_EQ(creditImageName(*document), QStringLiteral("ListDocument"));
}

TEST_F(DocumentValues, FlagsAndGuardedSetters)
{
    DocumentSchema* document = newDocument();
    // Turning the flag on works by writing the default document type into the doctype attribute.
    setQvIsDocument(*document, true);
    EXPECT_EQ(document->doctype(), kDefaultDocumentTypeUid);
    document->setValue(QStringLiteral("credit"), true);
    // qvIsCredit() gives the stored flag as it is, whereas qvReadIsCredit() has no answer for a
    // plain document.
    EXPECT_TRUE(qvIsCredit(*document));
    EXPECT_EQ(qvReadIsCredit(*document), std::nullopt);

    // On a plain document these setters do nothing, so both attributes stay absent.
    setQvPaymentDate(*document, QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
    setQvGross(*document, dec("5"));
    EXPECT_TRUE(document->isAbsent(QStringLiteral("paymentDate")));
    EXPECT_TRUE(document->isAbsent(QStringLiteral("gross")));

    // Setting the credit flag, even to false, first turns the document into a receipt. That is why
    // the gross set afterwards is accepted, while the same call was ignored before.
    setQvIsCredit(*document, false); // makes it a receipt
    EXPECT_TRUE(qvReadIsReceipt(*document));
    EXPECT_EQ(document->value(QStringLiteral("credit")), QVariant(false));
    setQvGross(*document, dec("5"));
    EXPECT_EQ(qvGross(*document), dec("5"));

    document->setValue(QStringLiteral("credit"), QVariant());
    EXPECT_EQ(qvReadIsCredit(*document), false); // unset reads as a debit
    // ... while its signed values keep the stored sign: only a flag set to false negates.
    EXPECT_EQ(documentMoney(*document).signedGross(), dec("5"));

    setQvIsDocument(*document, true);
    EXPECT_TRUE(qvIsDocument(*document));
    // Turning the flag off has to undo the type written by turning it on.
    setQvIsDocument(*document, false);
    EXPECT_FALSE(qvIsDocument(*document));
}

TEST_F(DocumentValues, CurrencySetterAsksForRatesOnlyWhenDue)
{
    auto module = std::make_shared<ZRMemoryExchangeRate>();
    environment->setExchangeRateModule(module);
    // The module knows a single rate, for one day and one pair of currencies, so a request for
    // another day stays unanswered.
    module->setRate(QDate(2024, 3, 12), QStringLiteral("USD"), QStringLiteral("EUR"), dec("0.92"));

    DocumentSchema* fresh = newDocument();
    // Codes are normalised on the way in: lower case is raised, "Euro" becomes EUR and "$" becomes
    // USD. Setting no code restores the default currency.
    setQvCurrencyCode(*fresh, QStringLiteral("usd"));
    EXPECT_EQ(qvCurrencyCode(*fresh), QStringLiteral("USD"));
    EXPECT_EQ(module->requestCount(), 0) << "a new, never saved document does not ask";
    setQvCurrencyCode(*fresh, std::nullopt);
    EXPECT_EQ(qvCurrencyCode(*fresh), QStringLiteral("EUR"));
    setQvCurrencyCode(*fresh, QStringLiteral("Euro"));
    EXPECT_EQ(qvCurrencyCode(*fresh), QStringLiteral("EUR"));

    // The save ends the document's state as new, and from here on a foreign currency leads to a
    // request.
    ASSERT_TRUE(context->save());
    // Date and gross must be set before the currency, because the request made by the setter uses
    // the date to find a rate and the gross to compute the amount.
    fresh->setValue(QStringLiteral("date"), QDateTime(QDate(2024, 3, 12), QTime(12, 0)));
    fresh->setValue(QStringLiteral("gross"), decVariant("100.05"));
    setQvCurrencyCode(*fresh, QStringLiteral("EUR"));
    EXPECT_EQ(module->requestCount(), 0) << "the default currency needs no rate";
    // The memory module answers within the call, so rate, amount and rate date can be checked
    // straight away: 100.05 × 0.92 = 92.046, stored as 92.05.
    setQvCurrencyCode(*fresh, QStringLiteral("$"));
    EXPECT_EQ(module->requestCount(), 1);
    EXPECT_EQ(fresh->value(QStringLiteral("exchangeRate")).value<Decimal>(), dec("0.92"));
    EXPECT_EQ(fresh->value(QStringLiteral("amount")).value<Decimal>(), dec("92.05")); // 92.046 rounded
    // The rate date is the start of the day, although the document's own date is at noon.
    EXPECT_EQ(fresh->value(QStringLiteral("exchangeRateDate")).toDateTime(), QDate(2024, 3, 12).startOfDay());
    setQvCurrencyCode(*fresh, QStringLiteral("USD"));
    EXPECT_EQ(module->requestCount(), 2) << "asked once per set, also when the code did not change";

    fresh->setValue(QStringLiteral("busy"), true);
    setQvCurrencyCode(*fresh, QStringLiteral("USD"));
    EXPECT_EQ(module->requestCount(), 2) << "a busy document does not ask";

    fresh->setValue(QStringLiteral("busy"), false);
    // No rate is known for this day, so the request is made but remains open, recorded under the
    // document's uid.
    fresh->setValue(QStringLiteral("date"), QDateTime(QDate(2024, 3, 13), QTime(12, 0)));
    setQvCurrencyCode(*fresh, QStringLiteral("USD"));
    EXPECT_EQ(module->unansweredDocumentUids(), QStringList { QStringLiteral("doc1") });

    environment->setExchangeRateModule(nullptr);
    setQvCurrencyCode(*fresh, QStringLiteral("CHF")); // no module: nothing to ask, no crash
    EXPECT_EQ(qvCurrencyCode(*fresh), QStringLiteral("CHF"));
}

TEST_F(DocumentValues, TaxLinesSetReplacedRemovedAndSummed)
{
    DocumentSchema* document = newDocument();
    EXPECT_TRUE(qvTaxDetailsList(*document).isEmpty());
    EXPECT_EQ(taxForRate(*document, 19), std::nullopt);
    // Summing without any lines still writes a total, a default Decimal, and does not leave the
    // tax unset.
    qvTaxUpdateSum(*document);
    EXPECT_EQ(qvReadTax(*document), Decimal());

    // Each line is stored under its percentage as text, with the amount as a JSON number. Setting
    // the same percentage again replaces the amount, and setting none removes the line.
    qvSetTaxDetailWithPercent(*document, 19, dec("3.8"));
    EXPECT_EQ(document->value(QStringLiteral("taxDetailsJson")).toByteArray(), QByteArray(R"({"19":3.8})"));
    EXPECT_EQ(qvReadTax(*document), Decimal()) << "setting a line leaves the total alone";
    qvSetTaxDetailWithPercent(*document, 19, dec("4"));
    EXPECT_EQ(document->value(QStringLiteral("taxDetailsJson")).toByteArray(), QByteArray(R"({"19":4})"));
    qvSetTaxDetailWithPercent(*document, 19, std::nullopt);
    EXPECT_EQ(document->value(QStringLiteral("taxDetailsJson")).toByteArray(), QByteArray("{}"));

    qvSetTaxDetailWithPercent(*document, 19, dec("1.005"));
    qvSetTaxDetailWithPercent(*document, 7, dec("0.7"));
    // A fractional percentage is a line of its own next to the 7 percent one.
    qvSetTaxDetailWithPercent(*document, 7.5, dec("0.1"));
    EXPECT_EQ(taxForRate(*document, 19), dec("1.005")) << "stored unrounded";
    EXPECT_EQ(taxForRate(*document, 7.5), dec("0.1"));
    // The third argument asks for the signed amount, which follows the credit flag when read; the
    // stored line keeps its value.
    EXPECT_EQ(taxForRate(*document, 19, true), dec("-1.005")) << "an expense is negative when signed";
    // Each line is rounded to two places before adding: 1.01 + 0.70 + 0.10 = 1.81.
    qvTaxUpdateSum(*document);
    EXPECT_EQ(qvReadTax(*document), dec("1.81")) << "the sum of the rounded lines";
    EXPECT_EQ(qvTaxDetailsList(*document).size(), 3);

    document->setValue(QStringLiteral("credit"), true);
    EXPECT_EQ(taxForRate(*document, 19, true), dec("1.005"));

    // This setter takes the amount before the rate, the reverse of qvSetTaxDetailWithPercent(). It
    // drops the other lines, keeps 2.345 unrounded in the remaining one and updates the total to
    // 2.35 itself.
    setTaxForRate(*document, dec("2.345"), 7);
    EXPECT_EQ(qvTaxDetailsObject(*document), (ZRTaxDetailsMap { { QStringLiteral("7"), dec("2.345") } }));
    EXPECT_EQ(qvReadTax(*document), dec("2.35"));
    // Setting no amount leaves no line at all and brings the total back to a default Decimal.
    setTaxForRate(*document, std::nullopt, 7);
    EXPECT_TRUE(qvTaxDetailsList(*document).isEmpty());
    EXPECT_EQ(qvReadTax(*document), Decimal());

    removeAllTaxValues(*document);
    EXPECT_EQ(document->value(QStringLiteral("taxDetailsJson")).toByteArray(), QByteArray("{}"));

    // An amount stored as a JSON string instead of a number does not count as a tax line.
    document->setValue(QStringLiteral("taxDetailsJson"), QByteArray(R"({"19":"3.8"})"));
    EXPECT_TRUE(qvTaxDetailsList(*document).isEmpty());
}

TEST_F(DocumentValues, GrossMagicDatesAndOtherValues)
{
    DocumentSchema* document = newDocument();
    // The setter accepts a decimal, which changes the gross, or a map, which can carry the
    // currency as well.
    setGrossMagic(*document, decVariant("12.5"));
    EXPECT_EQ(grossMagic(*document).value<Decimal>(), dec("12.5"));
    setGrossMagic(*document,
        QVariantMap {
            { QStringLiteral("value"), decVariant("3") }, { QStringLiteral("currencyCode"), QStringLiteral("xyz") } });
    EXPECT_EQ(qvGross(*document), dec("3"));
    EXPECT_EQ(qvCurrencyCode(*document), QStringLiteral("xyz")) << "the plain attribute, no alias or upper case";
    // Text is neither of the two accepted forms: it clears the gross, even though "12" looks like
    // a number, and leaves the currency alone.
    setGrossMagic(*document, QStringLiteral("12"));
    EXPECT_EQ(qvGross(*document), std::nullopt);
    EXPECT_EQ(qvCurrencyCode(*document), QStringLiteral("xyz"));
    // For a map the currency is always taken from it, so a map without that key removes the
    // attribute.
    setGrossMagic(*document, QVariantMap());
    EXPECT_TRUE(document->isAbsent(QStringLiteral("currencyCode")));

    // One minute before midnight shows that the calendar day is kept and does not slip to the next
    // one.
    setDayDate(*document, QDateTime(QDate(2024, 3, 12), QTime(23, 59)));
    EXPECT_EQ(dayDate(*document).date(), QDate(2024, 3, 12));
    // An invalid date removes the attribute instead of storing an empty value.
    setDayDate(*document, QDateTime());
    EXPECT_TRUE(document->isAbsent(QStringLiteral("date")));

    // A web address is not a source file, so the result is none until the attribute holds a file
    // URL.
    document->setValue(QStringLiteral("urlString"), QStringLiteral("https://example.org/a.pdf"));
    EXPECT_EQ(originalSourceFileURL(*document), std::nullopt);
    document->setValue(QStringLiteral("urlString"), QStringLiteral("file:///tmp/a.pdf"));
    EXPECT_EQ(originalSourceFileURL(*document), QUrl(QStringLiteral("file:///tmp/a.pdf")));

    document->setValue(QStringLiteral("name"), QStringLiteral("RE-2023-0042"));
    EXPECT_EQ(referenceNumber(*document), 42);
    // The two dates lie in different years to show that the year comes from the creation date, not
    // from the document date.
    document->setValue(QStringLiteral("dateCreated"), QDateTime(QDate(2019, 5, 1), QTime(8, 0)));
    document->setValue(QStringLiteral("date"), QDateTime(QDate(2024, 3, 12), QTime(12, 0)));
    EXPECT_EQ(year(*document), 2019);
    EXPECT_EQ(flagImageName(*document), QString());
    document->setValue(QStringLiteral("star"), true);
    EXPECT_EQ(flagImageName(*document), QStringLiteral("ListStar"));

    // The German locale gives the short form with a two-digit year.
    ZRValueContext german;
    german.locale = QLocale(QStringLiteral("de_DE"));
    EXPECT_EQ(dateString(*document, german), QStringLiteral("12.03.24"));

    const QDateTime paid(QDate(2024, 4, 2), QTime(12, 0));
    document->setValue(QStringLiteral("paymentDate"), paid);
    EXPECT_EQ(significantDate(*document).date(), QDate(2024, 3, 12)) << "no library: the document date";
    // The payment date takes over when the facts say that it is significant; storing it alone was
    // not enough, as the check above shows.
    environment->factsSource = [] {
        ZRLibraryFacts facts;
        facts.hasLibrary = facts.hasSettings = facts.paymentDateSignificant = true;
        return facts;
    };
    EXPECT_EQ(significantDate(*document), paid);

    EXPECT_EQ(keyPathsForValuesAffecting(QStringLiteral("signedAmountNormalized")),
        (QStringList { QStringLiteral("amountNormalized"), QStringLiteral("doctype"), QStringLiteral("credit") }));
    // A key without registered dependencies gives an empty list, even for a derived value such as
    // this one.
    EXPECT_TRUE(keyPathsForValuesAffecting(QStringLiteral("signedNet")).isEmpty());
}

TEST_F(DocumentValues, StatusIconAndTokenString)
{
    DocumentSchema* document = newDocument();
    document->setValue(QStringLiteral("confirmed"), true);
    document->setValue(QStringLiteral("statusCode"), 333);
    EXPECT_EQ(qvConfirmedImageName(*document), QString()) << "no library, no icon";
    // The source below captures this variable by reference, so assigning another node changes the
    // facts for the next icon without a new source.
    QString node = QStringLiteral("filter/recent");
    environment->factsSource = [&] {
        ZRLibraryFacts facts;
        facts.hasLibrary = facts.hasSettings = facts.showPayment = true;
        facts.treeNodeUid = node;
        return facts;
    };
    // The same document shows a duplicate under recent imports and an unpaid receipt under all
    // documents; the node alone makes the difference.
    EXPECT_EQ(qvConfirmedImageName(*document), QStringLiteral("ListDuplicate"));
    node = QStringLiteral("filter/all");
    EXPECT_EQ(qvConfirmedImageName(*document), QStringLiteral("ListUnpaid"));
    node = QStringLiteral("filter/notpaid");
    // The icon is computed against the real clock here. Orange covers 11 to 14 days, so the result
    // holds even if midnight passes between these two lines.
    document->setValue(QStringLiteral("date"), QDateTime::currentDateTime().addDays(-11));
    EXPECT_EQ(qvConfirmedImageName(*document), QStringLiteral("ListUnpaidOrange"));

    document->setValue(QStringLiteral("content"), QStringLiteral("ACME GmbH\nHauptstr. 12\n12345 Berlin"));
    // The text is lower-cased and its line break becomes a space. Called without a position, the
    // string form gives the first 12 characters, which cuts into the third word, while the token
    // form runs on to the end of that word and stops before the full stop.
    EXPECT_EQ(tokenStringForPosition(*document), QStringLiteral("acme gmbh ha"));
    EXPECT_EQ(tokensForPosition(*document), QStringList { QStringLiteral("acme gmbh hauptstr") });
}
