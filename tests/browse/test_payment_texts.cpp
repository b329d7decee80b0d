/*
 * Checks the texts a payment is turned into: the normalised reason, the SEPA file, the QR code's
 * payload and the URLs handed to banking applications. The fixture's receipt, its contact and the
 * shared settings are gathered into one `ZRPaymentFacts` by `facts()`, and the writers and
 * `zrPaymentRefusal` work from that value. Facts have to be gathered after the records are
 * changed. The table tests change the same records in each case, so they call `reset()` first. The
 * finished files are read back with `xmllint`, the URLs with `parseQuery`.
 */
#include "payment_fixture.h"

#include "browse/payment_qr.h"
#include "browse/payment_reason.h"
#include "browse/payment_sepa.h"
#include "browse/payment_urls.h"
#include "zimkit/string.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <functional>

namespace {

TEST(PaymentReasonTest, NormalisingReplacesWhatBanksRefuseWithBlanks)
{
    // A refused character becomes one blank and nothing is collapsed, so "Euro € and" keeps three
    // blanks where the sign stood between two. If only blanks would be left, the result is no
    // value instead of a blank text.
    const struct {
        const char* text;
        std::optional<const char*> normalized;
    } cases[] = {
        { "Invoice 2024/117, thanks!", "Invoice 2024/117, thanks!" },
        { "Rechnung\nNr. 5", "Rechnung Nr. 5" }, // a line break is a blank
        { "A  B\t C", "A  B  C" }, // runs of blanks stay
        { "Straße für Cafés ÷ £ ´", "Straße für Cafés ÷ £ ´" },
        { "Euro € and ™ sign", "Euro   and   sign" },
        { "€™\n\t", std::nullopt }, // nothing the set holds
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        const std::optional<QString> normalized = normalizeReason(QString::fromUtf8(c.text));
        // Ends the test when just one side has a value, so the expected text can be dereferenced
        // below.
        ASSERT_EQ(normalized.has_value(), c.normalized.has_value()) << c.text;
        if (normalized) {
            EXPECT_EQ(*normalized, QString::fromUtf8(*c.normalized)) << c.text;
        }
    }
    // Letters written as a base letter and a combining mark are the accented letter.
    EXPECT_EQ(normalizeReason(QStringLiteral("Mu\u0308ller")), QStringLiteral("Müller"));
}

TEST(PaymentReasonTest, TheReasonSplitsIntoLinesOf35)
{
    // 100 characters fill two lines of 35 and a third of 30; the fourth stays empty.
    const QString hundred = QString(100, QLatin1Char('a'));
    const QString thirtySix = QString(35, QLatin1Char('b')) + QLatin1Char('c');
    // The result has four entries whatever the input, padded with empty lines; no reason and an
    // empty reason give the same. The rule against one-character lines drops the "x" that the
    // reason itself breaks off, but keeps the "c" left over from cutting 36 characters. Unlike
    // normalising, splitting shrinks runs of blanks: "Second   line" becomes "Second line".
    const struct {
        std::optional<QString> reason;
        QStringList lines;
    } cases[] = {
        { hundred, { hundred.left(35), hundred.mid(35, 35), hundred.mid(70), QString() } },
        // The last character stays as a line of its own.
        { thirtySix, { thirtySix.left(35), QStringLiteral("c"), QString(), QString() } },
        { std::nullopt, { QString(), QString(), QString(), QString() } },
        { QString(), { QString(), QString(), QString(), QString() } },
        // At most 140 characters are used; a line of one visible character is left out.
        { QString(150, QLatin1Char('d')), { QString(35, 'd'), QString(35, 'd'), QString(35, 'd'), QString(35, 'd') } },
        { QStringLiteral("x\nFirst line\n\nSecond   line"),
            { QStringLiteral("First line"), QStringLiteral("Second line"), QString(), QString() } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitReasonInto4Lines(c.reason), c.lines)
            << c.reason.value_or(QStringLiteral("<none>")).toStdString();
}

TEST_F(PaymentTest, ThePaymentGoesToTheDocumentsIbanElseItsContacts)
{
    EXPECT_EQ(zrPaymentIban(*receipt), kCreditorIban);
    // Each step removes one source: first the document's own IBAN, then the contact that stood in
    // for it. With neither, the result is empty.
    receipt->setIban(QString());
    EXPECT_EQ(zrPaymentIban(*receipt), kContactIban);
    EXPECT_EQ(facts().creditorIban, kContactIban);
    receipt->setContact(QString());
    EXPECT_EQ(zrPaymentIban(*receipt), QString());
}

/// The XPath of the first element at `path` ("Cdtr/Nm": a Nm inside a Cdtr), as text.
QString xpathText(const QString& path)
{
    // Steps match by local name because the file's elements are in a namespace, and a plain "Nm"
    // in XPath 1.0 would match only elements without one.
    QStringList steps;
    for (const QString& step : path.split(QLatin1Char('/')))
        steps.append(QStringLiteral("*[local-name()='%1']").arg(step));
    // The parentheses make [1] pick the first match in the whole file; without them it would pick
    // the first under each parent. An element that is missing gives an empty text.
    return QStringLiteral("string((//%1)[1])").arg(steps.join(QLatin1Char('/')));
}

/// What one SEPA file must be: valid against the schema, one transaction whose amount is the
/// control sum, four distinct identifiers.
void expectWellFormedFile(const QByteArray& xml, const QString& schemaPath)
{
    const ToolRun valid = xmllint(xml, { QStringLiteral("--noout"), QStringLiteral("--schema"), schemaPath });
    EXPECT_EQ(valid.exitCode, 0) << valid.errors.toStdString() << "\n" << xml.toStdString();
    const auto value = [&xml](const char* path) { return xpathValue(xml, xpathText(QString::fromLatin1(path))); };
    const auto count = [&xml](const char* element) {
        return xpathValue(xml, QStringLiteral("count(//*[local-name()='%1'])").arg(QString::fromLatin1(element)));
    };
    EXPECT_EQ(count("CdtTrfTxInf"), QStringLiteral("1"));
    EXPECT_EQ(value("NbOfTxs"), QStringLiteral("1"));
    // The sum stands in the group header and again in the payment block. With a single
    // transaction, both have to equal its amount.
    EXPECT_EQ(value("GrpHdr/CtrlSum"), value("InstdAmt"));
    EXPECT_EQ(value("PmtInf/CtrlSum"), value("InstdAmt"));
    // The set drops duplicates, so a size of 4 proves that the identifiers differ. ISO 20022
    // allows them at most 35 characters.
    QSet<QString> ids;
    for (const char* id : { "MsgId", "PmtInfId", "InstrId", "EndToEndId" }) {
        const QString text = value(id);
        EXPECT_FALSE(text.isEmpty()) << id;
        EXPECT_LE(text.size(), 35) << id;
        ids.insert(text);
    }
    EXPECT_EQ(ids.size(), 4);
}

TEST_F(PaymentTest, SepaFilesAreValidCreditTransfers)
{
    QTemporaryDir dir;
    const QString schema = dir.filePath(QStringLiteral("pain.001.001.09.xsd"));
    {
        // The block closes the file, which writes out its buffer before `xmllint` opens it by
        // path.
        QFile file(schema);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(painSchema());
    }
    // A fixed time makes the dates in the file predictable, and its single digits show the
    // padding: 9:05:07 has to appear as 09:05:07.
    const QDateTime now(QDate(2024, 5, 20), QTime(9, 5, 7));
    const struct {
        const char* name;
        std::function<void()> change;
        std::optional<QString> reason;
        bool swiss;
        QStringList expected; ///< "path=text" pairs (the first element at that path)
        QStringList absent; ///< elements the file does not hold
    } cases[] = {
        { "EUR library", [] {}, QStringLiteral("Invoice 2024-117"), false,
            { "InstdAmt=119.00", "GrpHdr/CtrlSum=119.00", "SvcLvl/Cd=SEPA", "BICFI=BYLADEM1001",
                "Ustrd=Invoice 2024-117", "ReqdExctnDt/Dt=2024-05-20", "CreDtTm=2024-05-20T09:05:07",
                "DbtrAcct/Id/IBAN=DE02120300000000202051", "CdtrAcct/Id/IBAN=DE89370400440532013000",
                "Dbtr/Nm=Erika Mustermann", "Cdtr/Nm=Müller Bürobedarf GmbH" },
            { "Othr" } },
        { "CHF library, EUR document",
            [this] { DocumentSchema::setDefaultCurrencyCode(moc.get(), QStringLiteral("CHF")); },
            QStringLiteral("Invoice"), true, { "SvcLvl/Cd=SEPA", "ChrgBr=SLEV", "BtchBookg=false" }, {} },
        { "CHF library, CHF document",
            [this] {
                // The library's currency picks the Swiss template and the document's currency
                // picks the content: in EUR the file names the SEPA service level and its charges,
                // in CHF it leaves out both elements.
                DocumentSchema::setDefaultCurrencyCode(moc.get(), QStringLiteral("CHF"));
                receipt->setCurrencyCode(QStringLiteral("CHF"));
            },
            QStringLiteral("Invoice"), true, { "BtchBookg=false" }, { "PmtTpInf", "ChrgBr" } },
        { "no BIC", [this] { shared->setSSepaDebitorBIC(QString()); }, QStringLiteral("Invoice"), false,
            { "DbtrAgt/FinInstnId/Othr/Id=NOTPROVIDED" }, { "BICFI" } },
        // The title is text, escaped once and never expanded; a reason of nothing the set holds is
        // "NOTPROVIDED"; the amount is rounded to hundredths.
        { "a contact naming a placeholder",
            [this] {
                // The title looks like one of the template's own placeholders and holds characters
                // that XML reserves. Reading it back unchanged shows that it was neither replaced
                // by the reason nor escaped twice.
                contact->setTitle(QStringLiteral("A & __REASON__ <x>"));
                // A tie, to fix the rounding: half up gives 1234.57, while rounding to the even
                // digit would give 1234.56.
                receipt->setGross(*Decimal::fromString(QStringLiteral("1234.565")));
            },
            QStringLiteral("€€"), false,
            { "Cdtr/Nm=A & __REASON__ <x>", "Ustrd=NOTPROVIDED", "InstdAmt=1234.57", "GrpHdr/CtrlSum=1234.57" }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.change();
        const ZRPaymentFacts paid = facts(c.reason);
        // The template follows the library's default currency, so a EUR document in a CHF library
        // still gets the Swiss one.
        EXPECT_EQ(zrSepaTemplateFor(paid.defaultCurrency) == ZRSepaTemplate::CH, c.swiss);
        const std::optional<QString> xml = zrSepaXml(paid, now);
        ASSERT_TRUE(xml);
        const QByteArray bytes = xml->toUtf8();
        // Neither schema name is contained in the other, so the search tells the two variants
        // apart.
        EXPECT_TRUE(
            xml->contains(c.swiss ? QLatin1String("pain.001.001.09.ch.03.xsd") : QLatin1String("pain.001.001.09.xsd")));
        EXPECT_TRUE(xml->contains(QStringLiteral("Ccy=\"%1\"").arg(receipt->currencyCode())));
        // No template marker may be left over. Only these two prefixes are searched for, because
        // the contact titled "A & __REASON__ <x>" rightly brings double underscores into the file.
        EXPECT_FALSE(xml->contains(QLatin1String("__IF_")) || xml->contains(QLatin1String("__ID_")));
        // A fatal failure inside a helper leaves only that helper; the macro makes it end this
        // test as well.
        ASSERT_NO_FATAL_FAILURE(expectWellFormedFile(bytes, schema));
        // The EPC variant also meets the European Payments Council's published schema (the Swiss
        // variant has a namespace of its own, which that schema does not describe).
        if (!c.swiss) {
            const ToolRun epc = xmllint(bytes,
                { QStringLiteral("--noout"), QStringLiteral("--schema"),
                    QStringLiteral(QUORVEL_TEST_FIXTURES "/schemas/pain.001.001.09_EPC.xsd") });
            EXPECT_EQ(epc.exitCode, 0) << epc.errors.toStdString();
        }
        for (const QString& pair : c.expected) {
            // Splits at the first "=" only, so the expected text may itself hold one.
            const QString path = pair.section(QLatin1Char('='), 0, 0);
            EXPECT_EQ(xpathValue(bytes, xpathText(path)), pair.section(QLatin1Char('='), 1)) << path.toStdString();
        }
        for (const QString& element : c.absent)
            EXPECT_FALSE(xml->contains(QLatin1Char('<') + element + QLatin1Char('>'))) << element.toStdString();
    }
}

TEST_F(PaymentTest, PaymentsBanksWouldRejectAreRefused)
{
    using Kind = ZRPaymentMethodKind;
    using Why = ZRPaymentRefusal;
    // Most cases spoil one thing in an otherwise complete payment, so the reason given can be
    // traced to it. The amount is judged as it would be paid: 0.004 is above zero but rounds to
    // 0.00 and is refused.
    const struct {
        const char* name;
        std::function<void()> change;
        Kind method;
        Why refusal;
    } cases[] = {
        { "gross 0", [this] { receipt->setGross(Decimal()); }, Kind::sepaFile, Why::amountInvalid },
        { "no gross, QR", [this] { receipt->setGross(std::nullopt); }, Kind::sepaQR, Why::amountInvalid },
        { "gross below a cent", [this] { receipt->setGross(*Decimal::fromString(QStringLiteral("0.004"))); },
            Kind::bankURL, Why::amountInvalid },
        { "invalid creditor IBAN", [this] { receipt->setIban(kBadIban); }, Kind::sepaFile, Why::creditorIbanInvalid },
        { "invalid creditor IBAN, hand-off", [this] { receipt->setIban(kBadIban); }, Kind::iFinance,
            Why::creditorIbanInvalid },
        { "invalid debtor IBAN", [this] { shared->setSSepaDebitorIBAN(kBadIban); }, Kind::sepaFile,
            Why::debtorIbanInvalid },
        { "invalid debtor BIC", [this] { shared->setSSepaDebitorBIC(QStringLiteral("BYLA")); }, Kind::sepaFile,
            Why::debtorBicInvalid },
        { "USD, EU template", [this] { receipt->setCurrencyCode(QStringLiteral("USD")); }, Kind::sepaFile,
            Why::currencyNotEUR },
        { "USD, QR", [this] { receipt->setCurrencyCode(QStringLiteral("USD")); }, Kind::sepaQR, Why::currencyNotEUR },
        { "USD, CH template",
            [this] {
                // With CHF as the library's currency the Swiss template applies, which takes EUR
                // and CHF. USD is therefore refused for a different reason than under the EU
                // template.
                DocumentSchema::setDefaultCurrencyCode(moc.get(), QStringLiteral("CHF"));
                receipt->setCurrencyCode(QStringLiteral("USD"));
            },
            Kind::sepaFile, Why::currencyNotEURorCHF },
        { "empty debtor settings", [this] { shared->setSSepaDebitorName(QString()); }, Kind::sepaFile,
            Why::debtorSetup },
        { "no IBAN",
            [this] {
                // Both have to be emptied, since the contact's IBAN stands in for a missing one on
                // the document.
                receipt->setIban(QString());
                contact->setIban(QString());
            },
            Kind::sepaFile, Why::ibanMissing },
        { "no IBAN, QR",
            [this] {
                receipt->setIban(QString());
                contact->setIban(QString());
            },
            Kind::sepaQR, Why::ibanMissing },
        // The banking application asks for what is missing; the debtor and the currency are its own.
        { "no IBAN, hand-off",
            [this] {
                // Four things are missing or unsuitable at once and the hand-off still goes ahead.
                // An IBAN that is present but invalid is refused even here, as the hand-off case
                // further up shows.
                receipt->setIban(QString());
                contact->setIban(QString());
                shared->setSSepaDebitorName(QString());
                receipt->setCurrencyCode(QStringLiteral("USD"));
            },
            Kind::bankURL, Why::none },
        { "IBAN with blanks and lower case",
            [this] { receipt->setIban(QStringLiteral("de89 3704 0044 0532 0130 00")); }, Kind::sepaFile, Why::none },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.change();
        const ZRPaymentFacts paid = facts();
        EXPECT_EQ(zrPaymentRefusal(paid, c.method), c.refusal);
        if (c.method == Kind::sepaFile) {
            // `zrSepaXml` applies the same rules itself: it gives a file exactly when there is no
            // refusal, so a caller that skips the check gets no file either.
            EXPECT_EQ(zrSepaXml(paid, QDateTime::currentDateTime()).has_value(), c.refusal == Why::none);
        }
    }
}

TEST_F(PaymentTest, TheQrCodeHoldsTheEpcPayload)
{
    // 75 characters, of which the payload keeps 69: the 60 letters, the blank and the digits 1 to
    // 8.
    const QString reason = QString(60, QLatin1Char('r')) + QStringLiteral(" 123456789 tail");
    const ZRPaymentFacts paid = facts(reason);
    // The payload is read by line position, so an empty line holds the place of a value not given:
    // the BIC before the name, the purpose and the structured reference before the reason.
    EXPECT_EQ(zrEpcQrPayload(paid),
        QStringLiteral("BCD\n002\n1\nSCT\n\nMüller Bürobedarf GmbH\nDE89370400440532013000\nEUR119.00\n\n\n")
            + reason.left(69));
    // Without a reason the text ends with the amount.
    EXPECT_TRUE(zrEpcQrPayload(facts(std::nullopt)).endsWith(QLatin1String("\nEUR119.00")));
    // Encoded from UTF-8 bytes, as the payload's third line, "1", declares; the "ü" in the name
    // depends on it.
    const std::optional<ZRQrModules> modules = zrEncodeQr(zrEpcQrPayload(paid).toUtf8());
    ASSERT_TRUE(modules);
    // 21 modules is the width of the smallest QR code, and `dark` holds one entry for each module
    // of the square.
    EXPECT_GE(modules->width, 21);
    EXPECT_EQ(modules->dark.size(), modules->width * modules->width);
}

TEST_F(PaymentTest, HandOffUrlsCarryEveryValuePercentEncoded)
{
    // The title holds the characters that would break a query if left as they are: "&" would end
    // the value, and "%" would start an escape.
    contact->setTitle(QStringLiteral("Müller & Söhne = 100%"));
    const QString reason = QStringLiteral("Rechnung #5 & Mahnung? ") + QString(40, QLatin1Char('x'));
    const ZRPaymentFacts paid = facts(reason);

    const std::optional<QString> bank = zrBankSinglePaymentUrl(paid);
    ASSERT_TRUE(bank);
    EXPECT_TRUE(bank->startsWith(QLatin1String("bank://singlepayment?")));
    // Between the separators only unreserved characters and escapes.
    static const QRegularExpression encoded(QStringLiteral("^[A-Za-z0-9._~-]+=([A-Za-z0-9._~-]|%[0-9A-F]{2})*$"));
    // A missing second URL becomes an empty text here, which yields one empty pair and fails the
    // match, since a key needs at least one character.
    for (const QString& url : { *bank, zrIFinanceTransferUrl(paid).value_or(QString()) })
        for (const QString& pair : url.mid(url.indexOf(QLatin1Char('?')) + 1).split(QLatin1Char('&')))
            EXPECT_TRUE(encoded.match(pair).hasMatch()) << pair.toStdString();
    const QMap<QString, QString> read = parseQuery(*bank);
    const QStringList lines = splitReasonInto4Lines(paid.reason);
    EXPECT_EQ(read.value(QStringLiteral("name")), contact->title());
    EXPECT_EQ(read.value(QStringLiteral("iban")), kCreditorIban);
    EXPECT_EQ(read.value(QStringLiteral("amount")), paid.grossString);
    // The four reason keys are present even when their line is empty, hence the separate check:
    // `value` alone gives the same empty text for a missing key.
    for (int i = 0; i < 4; ++i) {
        const QString key = QStringLiteral("reason%1").arg(i + 1);
        EXPECT_TRUE(read.contains(key)) << key.toStdString();
        EXPECT_EQ(read.value(key), lines.at(i));
    }
    // The reason has 63 characters and is cut into 35 and 28, inside the run of "x", so joining
    // the two lines gives back the text with no blank lost at the cut.
    EXPECT_EQ(lines.at(0) + lines.at(1), collapse(reason));

    const std::optional<QString> iFinance = zrIFinanceTransferUrl(paid);
    ASSERT_TRUE(iFinance);
    EXPECT_TRUE(iFinance->startsWith(QLatin1String("ifinance://transfer?")));
    const QMap<QString, QString> readIFinance = parseQuery(*iFinance);
    EXPECT_EQ(readIFinance.value(QStringLiteral("creditorname")), contact->title());
    EXPECT_EQ(readIFinance.value(QStringLiteral("amount")), QStringLiteral("119.00"));
    // This URL carries the reason in one piece, without the division into lines that the bank URL
    // needs.
    EXPECT_EQ(readIFinance.value(QStringLiteral("remittancetext")), reason);

    // A reason of nothing the set holds: empty reason lines, no remittance text.
    const ZRPaymentFacts none = facts(QStringLiteral("€\n€"));
    const QMap<QString, QString> emptyBank = parseQuery(*zrBankSinglePaymentUrl(none));
    // The default "<missing>" tells an absent key from an empty one; the bank URL has to keep its
    // four keys, while the other URL leaves its reason out entirely.
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(emptyBank.value(QStringLiteral("reason%1").arg(i), QStringLiteral("<missing>")), QString());
    EXPECT_FALSE(parseQuery(*zrIFinanceTransferUrl(none)).contains(QStringLiteral("remittancetext")));
}

} // namespace
