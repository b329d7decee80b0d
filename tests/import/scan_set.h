// A small set of invoices and shop receipts in several languages, written here and turned into what
// users bring: text PDFs, and page images degraded the way scans and photos are (resolution, JPEG at
// low quality, thermal-paper contrast, slight rotation and perspective, noise, creases, faded ink,
// shadows). Every page knows the values a person reads on it. Made at run time, so the repository
// keeps only this recipe.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDate>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>

/// The values a person reads on a page.
struct ScanValues {
    // Holds the day alone. A comparison with an imported value has to add a time of day, and
    // scanFieldsRight takes noon.
    QDate date;
    // Whole hundredths compare exactly where floating-point amounts might not: 23.75 is stored as
    // 2375.
    qint64 gross = 0; ///< hundredths
    // Empty means that no value was recorded, which is different from a tax of zero. receipt()
    // leaves this and the rate empty even where the slip prints a tax line.
    std::optional<qint64> tax; ///< hundredths; only invoices are checked for it
    // 5.5 % is stored as 550, so reduced rates stay whole numbers. The library rates of a document
    // use plain percentages instead, so the two must not be mixed.
    std::optional<qint64> rate; ///< hundredths of a percent
    QString iban; ///< without blanks; empty: none is checked
    QString currency;
};

/// One document: its lines as drawn, what it says, and the library it would be imported into.
struct ScanDocument {
    QString name;
    QString language; ///< traineddata name of its language
    // Selects the page size and the drawing layout together, and makes scanFieldsRight leave tax
    // and rate out of its comparison.
    bool receipt = false;
    /// Lines of text. An invoice line holds up to four cells parted by "|" at the invoice's columns; a receipt
    /// line is a left part and a right-aligned part parted by "|".
    QStringList lines;
    // Has to agree with the text in `lines`. Nothing derives one from the other after the document
    // is built, so a change to a printed total needs the same change here.
    ScanValues values;
    // In percent, 19 and not 1900. May be empty, as for the Malaysian receipts.
    QList<double> libraryRates; ///< the tax rates of the library it goes into (its country's)
    QString libraryCurrency;
};

/// How a page image is spoiled.
struct ScanDamage {
    // Decides the pixel size of the page, since the layout is fixed in points: A4 at 300 dpi
    // becomes 2480 by 3508 pixels. Crease widths follow it too.
    double dpi = 300;
    // Turns about the centre of the page, clockwise when positive.
    double angle = 0; ///< degrees
    // The share is taken off at each end of the top edge. With 0.02 and a page 1654 pixels wide,
    // both top corners move inwards by about 33 pixels.
    double perspective = 0; ///< share of the width by which the top edge is narrowed
    int jpegQuality = 0; ///< 0: PNG
    double fade = 0; ///< 0 black ink on white; towards 1 thermal grey on grey
    // The largest shift in either direction: with 10, a pixel moves by at most 10 levels, and
    // small shifts are likelier than large ones.
    double noise = 0; ///< grey levels of noise
    double blur = 0; ///< 0 sharp; 0.5 half the resolution lost
    bool shadow = false;
    bool crease = false;
    bool colour = false; ///< scanned in colour: yellowish paper, three channels
};

/// One page of the set.
struct ScanPage {
    ScanDocument document;
    // importedFile tests only for "text". Between the other kinds the difference in the image
    // comes from `damage` alone, so a new kind needs matching damage values.
    QString kind; ///< "text" (a text PDF), "scan" (300 dpi), "scan-low", "scan-600", "receipt"
    ScanDamage damage;
    // Drives the crease position and the noise. It has no effect on a text page.
    quint32 seed = 1;
};

namespace scanset {

// Formats an amount as the language prints it: 123456 becomes "1,234.56" for eng, "1 234,56" for
// fra and pol, and "1.234,56" for the rest. Grouping counts characters, so amounts must not be
// negative, as a minus sign would count as a digit.
inline QString money(qint64 cents, const QString& language)
{
    const QString whole = QString::number(cents / 100);
    QString grouped;
    const QString thousands = language == QLatin1String("eng")                 ? QStringLiteral(",")
        : language == QLatin1String("fra") || language == QLatin1String("pol") ? QStringLiteral(" ")
                                                                               : QStringLiteral(".");
    // A separator goes before a digit when the number of digits left, this one included, is a
    // multiple of three. In "1234" that is true at index 1, where three remain. The test for i > 0
    // keeps "123" from starting with a separator.
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += thousands;
        grouped += whole.at(i);
    }
    const QString decimal = language == QLatin1String("eng") ? QStringLiteral(".") : QStringLiteral(",");
    // Padding to two digits keeps 5 hundredths as "05"; without it 12.05 would print as 12.5.
    return grouped + decimal + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// The divisor 10000 removes both the percent and the hundredths of the rate. A net of 12345 at 700
// (7 %) gives 864.15, which rounds to 864, or 8.64. Rounding once on the total, not per item, is
// what makes net plus tax equal the printed gross.
inline qint64 taxOf(qint64 net, qint64 rate) { return qint64(std::llround(double(net) * double(rate) / 10000.0)); }

// One row of wording per language, from which invoice() builds a page. The text fields are UTF-8
// and need QString::fromUtf8; the language, currency and date format are read as Latin-1, so they
// must stay ASCII.
struct InvoiceWords {
    const char* language;
    const char* currency;
    const char* sign; ///< "€" after, or "£" before
    bool signBefore;
    const char* company;
    const char* address;
    const char* customer;
    const char* number;
    const char* dateLabel;
    const char* dateFormat;
    // Four cells parted by "|", matching the four columns that paint() uses for an invoice.
    const char* header;
    const char* net;
    const char* tax; ///< with %1 for the rate
    const char* gross;
    const char* terms;
    const char* iban;
    // In percent. Must hold at least one rate, because invoice() takes an index modulo the size of
    // this list.
    QList<double> rates;
};

// The order matters to pages(), which picks the first two entries by index for its low-resolution,
// photographed and 600-dpi pages. It also fixes each language's seed in invoices(), so inserting a
// row in the middle changes the dates and prices of every row after it.
inline const QList<InvoiceWords>& invoiceWords()
{
    // Built on the first call and kept for the whole run, so the references handed out stay valid.
    static const QList<InvoiceWords> words {
        { "deu", "EUR", "€", false, "Schreinerei Klaus Bäcker GmbH", "Müllerstraße 12, 80331 München",
            "Jürgen Weiß, Königsallee 5, 40212 Düsseldorf", "Rechnung Nr. RE-2024-0815",
            "Rechnungsdatum:", "dd.MM.yyyy", "Beschreibung|Menge|Preis|Betrag", "Nettobetrag", "MwSt %1 %",
            "Gesamtbetrag", "Zahlbar innerhalb von 14 Tagen ohne Abzug.", "DE89 3704 0044 0532 0130 00", { 19, 7 } },
        { "fra", "EUR", "€", false, "Boulangerie Lefèvre SARL", "12 rue de la Paix, 75002 Paris",
            "Hélène Dubois, 4 avenue Foch, 69006 Lyon", "Facture n° F-2024-117", "Date de facture :", "dd/MM/yyyy",
            "Désignation|Qté|Prix|Montant", "Total HT", "TVA %1 %", "Total TTC", "Paiement à 30 jours.",
            "FR14 2004 1010 0505 0001 3M02 606", { 20, 10, 5.5, 2.1 } },
        { "ita", "EUR", "€", false, "Idraulica Rossi S.r.l.", "Via Garibaldi 21, 20121 Milano",
            "Giulia Bianchi, Corso Italia 8, 00198 Roma", "Fattura n. 2024/331", "Data fattura:", "dd/MM/yyyy",
            "Descrizione|Q.tà|Prezzo|Importo", "Imponibile", "IVA %1%", "Totale documento", "Pagamento a 30 giorni.",
            "IT60 X054 2811 1010 0000 0123 456", { 22, 10, 5, 4 } },
        { "spa", "EUR", "€", false, "Talleres García S.L.", "Calle Mayor 45, 28013 Madrid",
            "José Martínez, Avenida Diagonal 200, 08018 Barcelona", "Factura nº 2024-0092",
            "Fecha de factura:", "dd/MM/yyyy", "Concepto|Cant.|Precio|Importe", "Base imponible", "IVA %1%",
            "Total factura", "Pago a 30 días.", "ES91 2100 0418 4502 0005 1332", { 21, 10, 4 } },
        { "nld", "EUR", "€", false, "Schildersbedrijf De Vries B.V.", "Keizersgracht 100, 1015 CW Amsterdam",
            "Sanne Jansen, Oudegracht 12, 3511 AP Utrecht", "Factuur nr. 2024-0456", "Factuurdatum:", "dd-MM-yyyy",
            "Omschrijving|Aantal|Prijs|Bedrag", "Totaal excl. btw", "Btw %1%", "Te betalen",
            "Betaling binnen 14 dagen.", "NL91 ABNA 0417 1643 00", { 21, 9 } },
        { "eng", "GBP", "£", true, "Hartley & Sons Plumbing Ltd", "14 Baker Street, London W1U 3BW",
            "Oliver Smith, 22 High Street, Oxford OX1 4AH", "Invoice No. INV-10442", "Invoice date:", "dd/MM/yyyy",
            "Description|Qty|Price|Amount", "Subtotal", "VAT %1%", "Total due", "Payment within 30 days.",
            "GB29 NWBK 6016 1331 9268 19", { 20, 5 } },
        { "por", "EUR", "€", false, "Carpintaria Sousa Lda.", "Rua Augusta 150, 1100-053 Lisboa",
            "João Ferreira, Avenida da Boavista 300, 4100-111 Porto", "Fatura n.º FT 2024/78",
            "Data da fatura:", "dd/MM/yyyy", "Descrição|Qtd.|Preço|Valor", "Subtotal", "IVA %1%", "Total a pagar",
            "Pagamento a 30 dias.", "PT50 0002 0123 1234 5678 9015 4", { 23, 13, 6 } },
        { "pol", "PLN", "zł", false, "Usługi Remontowe Kowalski Sp. z o.o.", "ul. Marszałkowska 10, 00-590 Warszawa",
            "Anna Nowak, ul. Długa 5, 80-827 Gdańsk", "Faktura VAT nr 45/2024", "Data wystawienia:", "dd.MM.yyyy",
            "Nazwa|Ilość|Cena|Wartość", "Razem netto", "VAT %1%", "Do zapłaty", "Termin płatności: 14 dni.",
            "PL61 1090 1014 0000 0712 1981 2874", { 23, 8, 5 } },
    };
    return words;
}

// Gives "£1,234.56" where the sign stands before, and "1.234,56 €" with a blank between where it
// follows.
inline QString withSign(qint64 cents, const InvoiceWords& w)
{
    const QString amount = money(cents, QLatin1String(w.language));
    const QString sign = QString::fromUtf8(w.sign);
    return w.signBefore ? sign + amount : amount + QLatin1Char(' ') + sign;
}

/// An invoice of the craftsman or shop of `w` with items whose prices come from `seed`.
inline ScanDocument invoice(const InvoiceWords& w, int seed, int rateIndex)
{
    static const QStringList items { QStringLiteral("Material|2|%1"), QStringLiteral("Arbeitszeit / Labour|3|%1"),
        QStringLiteral("Anfahrt / Travel|1|%1"), QStringLiteral("Kleinteile / Parts|4|%1") };
    // The generator depends on the seed alone, so a document has the same prices on every run.
    // Multiplying in unsigned arithmetic makes any overflow wrap in a defined way.
    QRandomGenerator random(quint32(seed) * 7919u + 17u);
    ScanDocument d;
    d.language = QLatin1String(w.language);
    d.name = QStringLiteral("invoice-%1-%2").arg(d.language).arg(seed);
    // The day stays within 1 to 28, so the date is valid in every month. Seed 1 gives 6 February
    // 2024, seed 8 gives 13 September. The seed must not be negative, or month and day could fall
    // below 1.
    const QDate date(2024, 1 + seed % 12, 1 + (seed * 5) % 28);
    // Empty strings are blank lines: paint() draws nothing for them but still moves down one row.
    d.lines = { QString::fromUtf8(w.company), QString::fromUtf8(w.address), QString(), QString::fromUtf8(w.customer),
        QString(), QString::fromUtf8(w.number),
        QString::fromUtf8(w.dateLabel) + QLatin1Char(' ') + date.toString(QLatin1String(w.dateFormat)), QString(),
        QString::fromUtf8(w.header) };
    qint64 net = 0;
    // Two to four items. With the nine lines above and the seven below, an invoice has at most 20
    // lines, which ends well within one A4 page.
    const int count = 2 + seed % 3;
    for (int i = 0; i < count; ++i) {
        // Runs through 1 to 4 from a start given by the seed; seed 1 yields 2, 3 and 4 for its
        // three items.
        const qint64 quantity = 1 + (seed + i) % 4;
        // From 5.00 to 404.99, because bounded(40000) stops at 39999. The lower limit keeps free
        // items off the page.
        const qint64 price = 500 + qint64(random.bounded(40000));
        const qint64 amount = quantity * price;
        // Summed from the exact line amounts, so the printed items add up to the printed net.
        net += amount;
        const QString item = items.at(i % items.size()).section(QLatin1Char('|'), 0, 0);
        // Fills the four columns: item, quantity, unit price without a currency sign, and amount
        // with it.
        d.lines.append(
            QStringLiteral("%1|%2|%3|%4").arg(item).arg(quantity).arg(money(price, d.language), withSign(amount, w)));
    }
    // Turns percent into hundredths of a percent, 5.5 into 550. Rounding is needed because the
    // product of a fractional rate may land just below the whole number, and a plain cast would
    // then lose one.
    const qint64 rate = qint64(std::llround(w.rates.at(rateIndex % w.rates.size()) * 100));
    const qint64 tax = taxOf(net, rate);
    // Whole rates print without decimals, 1900 as "19". Others borrow the language's decimal sign
    // from money() and drop one trailing zero: 550 in French becomes "5,50" and then "5,5".
    const QString rateText = rate % 100 == 0 ? QString::number(rate / 100)
                                             : money(rate, d.language).remove(QRegularExpression(QStringLiteral("0$")));
    // The leading bar leaves the first column empty and the double bar the third, so labels stand
    // in the second column and totals align with the item amounts in the fourth.
    d.lines += { QString(), QStringLiteral("|%1||%2").arg(QString::fromUtf8(w.net), withSign(net, w)),
        QStringLiteral("|%1||%2").arg(QString::fromUtf8(w.tax).arg(rateText), withSign(tax, w)),
        QStringLiteral("|%1||%2").arg(QString::fromUtf8(w.gross), withSign(net + tax, w)), QString(),
        QStringLiteral("IBAN: %1").arg(QString::fromUtf8(w.iban)), QString::fromUtf8(w.terms) };
    // Follows the field order of ScanValues: date, gross, tax, rate, IBAN, currency. The IBAN is
    // printed in groups but kept without blanks, as scanFieldsRight strips blanks from the found
    // one before comparing.
    d.values
        = { date, net + tax, tax, rate, QString::fromUtf8(w.iban).remove(QLatin1Char(' ')), QLatin1String(w.currency) };
    d.libraryRates = w.rates;
    d.libraryCurrency = QLatin1String(w.currency);
    return d;
}

/// A shop receipt: its lines, the date as printed and the total a person reads.
inline ScanDocument receipt(const QString& name, const QString& language, const QStringList& lines, QDate date,
    qint64 gross, const QString& currency, QList<double> rates)
{
    // Tax, rate and IBAN keep their empty defaults, so the comparison covers only date, gross and
    // currency.
    ScanDocument d;
    d.name = name;
    d.language = language;
    d.receipt = true;
    d.lines = lines;
    d.values.date = date;
    d.values.gross = gross;
    d.values.currency = currency;
    d.libraryRates = std::move(rates);
    d.libraryCurrency = currency;
    return d;
}

// Written out by hand with varied date styles, total labels and tax lines. The expected total is
// what the customer owes, not the largest or first sum: the first slip shows a subtotal of 23.77,
// a rounding of -0.02, cash of 50.00 and change of 26.25, and expects 2375. Ambiguous dates are
// read day first, so 03/11/18 is 3 November 2018.
inline QList<ScanDocument> receipts()
{
    const QString euro = QStringLiteral("€");
    return {
        receipt(QStringLiteral("receipt-my-grocery"), QStringLiteral("eng"),
            { QStringLiteral("KEDAI RUNCIT AH SENG"), QStringLiteral("NO 12 JALAN BUNGA RAYA"),
                QStringLiteral("43000 KAJANG SELANGOR"), QStringLiteral("25/12/2018 10:41|INV 00231"), QString(),
                QStringLiteral("GARDENIA BREAD|3.90"), QStringLiteral("MILO 1KG|12.80"),
                QStringLiteral("EGGS GRADE A 10|4.25"), QStringLiteral("SUGAR 1KG|2.82"), QString(),
                QStringLiteral("SUBTOTAL|23.77"), QStringLiteral("ROUNDING ADJ|-0.02"),
                QStringLiteral("TOTAL (RM)|23.75"), QStringLiteral("CASH|50.00"), QStringLiteral("CHANGE|26.25"),
                QStringLiteral("THANK YOU PLEASE COME AGAIN") },
            QDate(2018, 12, 25), 2375, QStringLiteral("MYR"), {}),
        receipt(QStringLiteral("receipt-my-restaurant"), QStringLiteral("eng"),
            { QStringLiteral("RESTORAN NASI KANDAR PELITA"), QStringLiteral("JALAN AMPANG 50450 KUALA LUMPUR"),
                QStringLiteral("DATE: 03/11/18|TIME 20:14"), QStringLiteral("TABLE 12|PAX 6"), QString(),
                QStringLiteral("NASI BRIYANI x6|72.00"), QStringLiteral("AYAM GORENG x4|36.00"),
                QStringLiteral("TEH TARIK x6|21.00"), QStringLiteral("ROTI NAAN x5|30.00"), QString(),
                QStringLiteral("TOTAL (RM)|159.00"), QStringLiteral("CASH|200.00"), QStringLiteral("CHANGE|41.00") },
            QDate(2018, 11, 3), 15900, QStringLiteral("MYR"), {}),
        receipt(QStringLiteral("receipt-sg-cafe"), QStringLiteral("eng"),
            { QStringLiteral("KOPI CORNER PTE LTD"), QStringLiteral("GST REG NO M2-0012345-6"),
                QStringLiteral("25-12-18 14:32|RCPT 5521"), QString(), QStringLiteral("LATTE|5.50"),
                QStringLiteral("CROISSANT|4.20"), QStringLiteral("KAYA TOAST SET|7.28"), QString(),
                QStringLiteral("SUBTOTAL|16.98"), QStringLiteral("GST 6%|1.02"), QStringLiteral("GRAND TOTAL|18.00"),
                QStringLiteral("NETS|18.00") },
            QDate(2018, 12, 25), 1800, QStringLiteral("SGD"), { 9 }),
        receipt(QStringLiteral("receipt-uk-cafe"), QStringLiteral("eng"),
            { QStringLiteral("THE OLD BAKEHOUSE"), QStringLiteral("3 Market Square, York YO1 8RB"),
                QStringLiteral("25 DEC 2018 09:12"), QString(), QStringLiteral("Flat White|£3.20"),
                QStringLiteral("Bacon Roll|£4.50"), QStringLiteral("Orange Juice|£2.30"), QString(),
                QStringLiteral("Amount Due|£10.00"), QStringLiteral("VAT 20% included|£1.67"),
                QStringLiteral("Card|£10.00"), QStringLiteral("Thank you for visiting") },
            QDate(2018, 12, 25), 1000, QStringLiteral("GBP"), { 20, 5 }),
        receipt(QStringLiteral("receipt-de-bakery"), QStringLiteral("deu"),
            { QStringLiteral("Bäckerei Schäfer"), QStringLiteral("Lindenstraße 4, 50674 Köln"), QString(),
                QStringLiteral("2 x Brötchen|0,90"), QStringLiteral("Roggenbrot|3,80"),
                QStringLiteral("Käsekuchen|2,95"), QStringLiteral("Kaffee groß|2,60"), QString(),
                QStringLiteral("Summe EUR|10,25"), QStringLiteral("Bar|20,00"), QStringLiteral("Rückgeld|9,75"),
                QStringLiteral("MwSt 7%|0,67"), QStringLiteral("25.12.2018 14:32|Bon 4711"),
                QStringLiteral("Vielen Dank für Ihren Einkauf") },
            QDate(2018, 12, 25), 1025, QStringLiteral("EUR"), { 19, 7 }),
        receipt(QStringLiteral("receipt-de-fuel"), QStringLiteral("deu"),
            { QStringLiteral("Tankstelle Brenner"), QStringLiteral("Autobahn A9, 85386 Eching"),
                QStringLiteral("Datum: 14.06.19 07:55|Beleg 0815"), QString(),
                QStringLiteral("Super E10 41,23 l|70,05"), QStringLiteral("1,699 EUR/l|"),
                QStringLiteral("Kaffee to go|2,95"), QString(), QStringLiteral("Gesamt EUR|73,00"),
                QStringLiteral("Netto|61,34"), QStringLiteral("MwSt 19%|11,66"), QStringLiteral("girocard|73,00"),
                QStringLiteral("Gute Fahrt!") },
            QDate(2019, 6, 14), 7300, QStringLiteral("EUR"), { 19, 7 }),
        receipt(QStringLiteral("receipt-fr-restaurant"), QStringLiteral("fra"),
            { QStringLiteral("Brasserie du Marché"), QStringLiteral("8 place Bellecour, 69002 Lyon"),
                QStringLiteral("Le 25/12/2018 à 20:15|Table 7"), QString(), QStringLiteral("2 Menu du jour|38,00"),
                QStringLiteral("1 Carafe de vin|14,50"), QStringLiteral("2 Café|5,00"), QString(),
                QStringLiteral("Total TTC|57,50 ") + euro, QStringLiteral("dont TVA 10%|5,23"),
                QStringLiteral("Espèces|60,00"), QStringLiteral("Rendu|2,50"),
                QStringLiteral("Merci de votre visite") },
            QDate(2018, 12, 25), 5750, QStringLiteral("EUR"), { 20, 10, 5.5, 2.1 }),
        receipt(QStringLiteral("receipt-it-bar"), QStringLiteral("ita"),
            { QStringLiteral("BAR PASTICCERIA ROMA"), QStringLiteral("Via del Corso 112, 00186 Roma"),
                QStringLiteral("P.IVA 01234567890"), QString(), QStringLiteral("CAPPUCCINO|1,50"),
                QStringLiteral("CORNETTO|1,20"), QStringLiteral("SPREMUTA|3,50"), QString(),
                QStringLiteral("TOTALE EURO|6,20"), QStringLiteral("CONTANTI|10,00"), QStringLiteral("RESTO|3,80"),
                QStringLiteral("25-12-2018 08:47|DOC. N. 0042") },
            QDate(2018, 12, 25), 620, QStringLiteral("EUR"), { 22, 10, 5, 4 }),
        receipt(QStringLiteral("receipt-es-shop"), QStringLiteral("spa"),
            { QStringLiteral("FERRETERÍA LÓPEZ"), QStringLiteral("C/ Alcalá 88, 28009 Madrid"),
                QStringLiteral("Fecha: 2018-12-25|Ticket 3321"), QString(), QStringLiteral("Tornillos 4x40|3,95"),
                QStringLiteral("Martillo|12,50"), QStringLiteral("Cinta métrica|7,80"), QString(),
                QStringLiteral("TOTAL|24,25 ") + euro, QStringLiteral("IVA 21% incluido|4,21"),
                QStringLiteral("Efectivo|30,00"), QStringLiteral("Cambio|5,75") },
            QDate(2018, 12, 25), 2425, QStringLiteral("EUR"), { 21, 10, 4 }),
        receipt(QStringLiteral("receipt-au-hardware"), QStringLiteral("eng"),
            { QStringLiteral("BUILDERS DEPOT"), QStringLiteral("12 George St, Sydney NSW 2000"),
                QStringLiteral("ABN 12 345 678 901"), QStringLiteral("2019-03-08 16:05|TRANS 8812"), QString(),
                QStringLiteral("TIMBER PINE 90X45|48.60"), QStringLiteral("NAILS 1KG|9.90"),
                QStringLiteral("PAINT BRUSH|12.50"), QStringLiteral("DROP SHEET|33.00"), QString(),
                QStringLiteral("TOTAL INCL. GST|104.00"), QStringLiteral("GST INCLUDED|9.45"),
                QStringLiteral("EFTPOS|104.00") },
            QDate(2019, 3, 8), 10400, QStringLiteral("AUD"), { 10 }),
        receipt(QStringLiteral("receipt-nl-super"), QStringLiteral("nld"),
            { QStringLiteral("Supermarkt Bakker"), QStringLiteral("Dorpsstraat 3, 1234 AB Edam"), QString(),
                QStringLiteral("Halfvolle melk|1,15"), QStringLiteral("Goudse kaas|6,49"),
                QStringLiteral("Appels 1kg|2,29"), QString(), QStringLiteral("TOTAAL|9,93"), QStringLiteral("PIN|9,93"),
                QStringLiteral("BTW 9%|0,82"), QStringLiteral("25-12-2018 17:03|Kassa 2") },
            QDate(2018, 12, 25), 993, QStringLiteral("EUR"), { 21, 9 }),
        receipt(QStringLiteral("receipt-de-hotel"), QStringLiteral("deu"),
            { QStringLiteral("Hotel Alpenblick"), QStringLiteral("Bergweg 1, 87561 Oberstdorf"),
                QStringLiteral("Abreise: 27.12.2018|Zimmer 12"), QStringLiteral("Rechnungsdatum: 27.12.2018"),
                QString(), QStringLiteral("2 Übernachtungen à 89,00|178,00"), QStringLiteral("Frühstück 2x|24,00"),
                QStringLiteral("Kurtaxe 2x|6,40"), QString(), QStringLiteral("Gesamt|208,40 ") + euro,
                QStringLiteral("enth. MwSt 7%|11,64"), QStringLiteral("enth. MwSt 19%|3,83"),
                QStringLiteral("Visa|208,40") },
            QDate(2018, 12, 27), 20840, QStringLiteral("EUR"), { 19, 7 }),
        receipt(QStringLiteral("receipt-de-craftsman"), QStringLiteral("deu"),
            { QStringLiteral("Elektro Meier"), QStringLiteral("Quittung"), QStringLiteral("Datum 25 DEC 2018"),
                QString(), QStringLiteral("Steckdose getauscht|45,00"), QStringLiteral("Material|12,80"), QString(),
                QStringLiteral("Summe|57,80"), QStringLiteral("inkl. 19% MwSt|9,23"),
                QStringLiteral("Betrag dankend erhalten") },
            QDate(2018, 12, 25), 5780, QStringLiteral("EUR"), { 19, 7 }),
        receipt(QStringLiteral("receipt-it-fuel"), QStringLiteral("ita"),
            { QStringLiteral("DISTRIBUTORE AGIP"), QStringLiteral("SS 1 Aurelia km 12, Roma"),
                QStringLiteral("DATA 02/02/2019 ORA 18:20"), QString(), QStringLiteral("BENZINA 28,40 L|49,98"),
                QStringLiteral("LAVAGGIO|8,00"), QString(), QStringLiteral("TOTALE|57,98"),
                QStringLiteral("IVA 22%|10,46"), QStringLiteral("BANCOMAT|57,98") },
            QDate(2019, 2, 2), 5798, QStringLiteral("EUR"), { 22, 10, 5, 4 }),
    };
}

inline QList<ScanDocument> invoices()
{
    QList<ScanDocument> list;
    // Starts at 1 and rises by one per language, which makes the rate index alternate: German
    // takes its second rate, 7 %, French its first, 20 %, Italian its second, 10 %, and so on.
    // Both standard and reduced rates are covered that way.
    int seed = 1;
    for (const InvoiceWords& w : invoiceWords()) {
        list.append(invoice(w, seed, seed % 2));
        ++seed;
    }
    return list;
}

/// The pages of the set: every invoice as a text PDF and as a 300-dpi scan, three invoices scanned at lower
/// resolutions or photographed, one A4 page at 600 dpi, and every receipt photographed or scanned.
inline QList<ScanPage> pages()
{
    QList<ScanPage> list;
    const QList<ScanDocument> all = invoices();
    // Every page takes the next number, text pages included. Adding or removing a page therefore
    // shifts the seeds of all later ones and changes their noise and creases, which can change
    // what recognition reads on them.
    quint32 seed = 1;
    for (const ScanDocument& d : all)
        list.append({ d, QStringLiteral("text"), {}, seed++ });
    // The remainders below mix the kinds of damage by position, so neighbouring pages differ while
    // the set stays the same from run to run.
    for (qsizetype i = 0; i < all.size(); ++i) {
        ScanDamage damage;
        damage.dpi = 300;
        // Odd and even pages lean in opposite directions and by different amounts: the first three
        // get -0.4, 1.2 and -1.2 degrees, and the largest turn is 1.8, at index 5.
        damage.angle = (i % 2 ? 0.6 : -0.4) * double(1 + i % 3);
        // Every third page, from the first, is stored as PNG; the others are JPEG at quality 45.
        damage.jpegQuality = i % 3 == 0 ? 0 : 45;
        damage.noise = 10;
        damage.blur = 0.2;
        damage.fade = i % 4 == 3 ? 0.3 : 0;
        damage.crease = i % 3 == 1;
        list.append({ all.at(i), QStringLiteral("scan"), damage, seed++ });
    }
    {
        ScanDamage low;
        low.dpi = 150;
        low.jpegQuality = 40;
        low.noise = 6;
        low.angle = 0.5;
        // The same first invoice also appears as text, at 300 dpi and at 600 dpi, so results for
        // it can be compared across resolutions.
        list.append({ all.at(0), QStringLiteral("scan-low"), low, seed++ });
        ScanDamage photo;
        photo.dpi = 200;
        photo.angle = -1.5;
        photo.perspective = 0.02;
        photo.jpegQuality = 35;
        photo.shadow = true;
        photo.noise = 8;
        list.append({ all.at(1), QStringLiteral("scan-low"), photo, seed++ });
        ScanDamage a4;
        a4.dpi = 600;
        a4.colour = true;
        a4.jpegQuality = 50;
        a4.noise = 8;
        a4.angle = 0.3;
        list.append({ all.at(0), QStringLiteral("scan-600"), a4, seed++ });
    }
    const QList<ScanDocument> shops = receipts();
    for (qsizetype i = 0; i < shops.size(); ++i) {
        ScanDamage damage;
        damage.dpi = i % 3 == 0 ? 200 : 300;
        // Works out to just two values, since both factors depend on whether i is odd: -0.9
        // degrees for even and 2.4 for odd positions.
        damage.angle = (i % 2 ? 1.2 : -0.9) * double(1 + i % 2);
        damage.perspective = i % 3 == 2 ? 0.03 : 0;
        damage.jpegQuality = 30 + int(i % 4) * 10;
        // Cycles through 0.35, 0.45 and 0.55, so every receipt is paler than the invoice scans,
        // which reach 0.3 at most.
        damage.fade = 0.35 + 0.1 * double(i % 3);
        damage.noise = 12;
        damage.blur = 0.25;
        damage.shadow = i % 2 == 0;
        // Positions 1, 5, 9 and so on are all odd, while shadows fall on even ones, so no receipt
        // has both.
        damage.crease = i % 4 == 1;
        list.append({ shops.at(i), QStringLiteral("receipt"), damage, seed++ });
    }
    return list;
}

/// The page size in points: A4 for invoices, an 80 mm strip as long as its lines for receipts.
inline QSizeF pageSize(const ScanDocument& d)
{
    // Millimetres to points at 72 per 25.4 mm, about 595.3 by 841.9.
    if (!d.receipt)
        return QSizeF(210 * 72 / 25.4, 297 * 72 / 25.4);
    // The 14 points per line must match the line step in paint(). A slip of 16 lines is 284 points
    // long: its first baseline is at 30 and its last at 240, which leaves 44 below. A larger step
    // in paint() alone would push the last lines off the page.
    return QSizeF(227, 60 + 14.0 * double(d.lines.size()));
}

/// Draws the document in points onto a painter whose unit is a point.
inline void paint(QPainter& painter, const ScanDocument& d)
{
    // Both callers set up the painter so that one unit is a point. The same coordinates then serve
    // the PDF and the images at any resolution, and the pixel sizes of the fonts below are really
    // sizes in points.
    const QSizeF size = pageSize(d);
    if (d.receipt) {
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(9);
        font.setBold(true);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        double y = 30;
        for (const QString& line : d.lines) {
            const QString left = line.section(QLatin1Char('|'), 0, 0);
            // Takes everything after the first bar; a line without a bar yields an empty string
            // and is drawn on the left only.
            const QString right = line.section(QLatin1Char('|'), 1);
            painter.drawText(QPointF(10, y), left);
            if (!right.isEmpty())
                painter.drawText(QPointF(size.width() - 10 - metrics.horizontalAdvance(right), y), right);
            y += 14;
        }
        return;
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // Left edges for the first three cells and a right edge for the fourth. A fifth cell would not
    // be drawn, as the loop below stops at the end of this list.
    const QList<double> columns { 50, 300, 390, 545 }; // the last column is right-aligned at its edge
    double y = 70;
    for (const QString& line : d.lines) {
        const QStringList cells = line.split(QLatin1Char('|'));
        for (qsizetype i = 0; i < cells.size() && i < columns.size(); ++i) {
            if (cells.at(i).isEmpty())
                continue;
            // Subtracting the text width makes amounts of different lengths end at the same 545
            // points.
            const double x = i == 3 ? columns.at(i) - metrics.horizontalAdvance(cells.at(i)) : columns.at(i);
            painter.drawText(QPointF(x, y), cells.at(i));
        }
        y += 16;
    }
}

/// The document as a text PDF, as an invoicing program writes it.
inline QByteArray textPdf(const ScanDocument& d)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one device unit is one point, which is what paint() expects. With no
    // margins, the origin is the corner of the page.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(pageSize(d), QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    paint(painter, d);
    // Ending the painter completes the PDF in the buffer. It has to happen before the bytes are
    // returned, or the file would lack its closing part.
    painter.end();
    return bytes;
}

/// The document drawn at `dpi`, black on white.
inline QImage cleanImage(const ScanDocument& d, double dpi)
{
    const QSizeF points = pageSize(d);
    // One byte per pixel, the layout that the pixel loops of damagedImage rely on.
    QImage image(int(std::lround(points.width() * dpi / 72)), int(std::lround(points.height() * dpi / 72)),
        QImage::Format_Grayscale8);
    // Dots per inch to dots per metre, 300 to 11811, so that a reader of the file can work out the
    // page's real size.
    const int dotsPerMetre = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(255);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Maps points to pixels; without it the page would fill only a corner of the image at more
    // than 72 dpi.
    painter.scale(dpi / 72, dpi / 72);
    painter.setPen(Qt::black);
    paint(painter, d);
    return image;
}

/// The page image spoiled by `damage`; the same seed spoils it the same way.
inline QImage damagedImage(const ScanDocument& d, const ScanDamage& damage, quint32 seed)
{
    // The steps follow the way a picture comes about: blur, position of the paper, light and
    // folds, ink and noise, then colour. Noise comes after the blur and the turn, since either
    // would smooth it away.
    QImage image = cleanImage(d, damage.dpi);
    const int w = image.width();
    const int h = image.height();
    // The crease takes one number before the noise takes its own, so switching the crease on or
    // off also changes the noise of a page with the same seed.
    QRandomGenerator random(seed);
    if (damage.blur > 0) {
        // Detail is lost by scaling down and back up to the original size, so w and h stay right
        // for all later steps. A blur of 0.2 takes 2480 pixels to 1984 and back. The lower limit
        // of 1 prevents an empty image when the blur comes close to 1.
        const double keep = 1.0 - damage.blur;
        image = image
                    .scaled(std::max(1, int(w * keep)), std::max(1, int(h * keep)), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation)
                    .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (damage.angle != 0 || damage.perspective != 0) {
        // Paper turned and seen a little from below: the top edge narrower than the bottom one.
        const double inset = damage.perspective * w;
        QTransform perspective;
        // Maps the page corners, clockwise from the top left, onto a quadrilateral whose bottom
        // edge stays in place. With a perspective of 0 both are equal and only the turn remains.
        QTransform::quadToQuad(QPolygonF({ QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h) }),
            QPolygonF({ QPointF(inset, 0), QPointF(w - inset, 0), QPointF(w, h), QPointF(0, h) }), perspective);
        QTransform turn;
        // Moving the centre to the origin and back makes the page turn about its middle; otherwise
        // it would swing around the top-left corner and partly leave the image.
        turn.translate(w / 2.0, h / 2.0);
        turn.rotate(damage.angle);
        turn.translate(-w / 2.0, -h / 2.0);
        // The canvas keeps its size, so corners turned outwards are cut off. Areas the page no
        // longer covers stay white and are tinted like the paper further down. The format has to
        // be 8-bit grey for the loops over single bytes.
        QImage moved(w, h, QImage::Format_Grayscale8);
        moved.fill(255);
        QPainter painter(&moved);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Qt applies the left factor first, so the page is narrowed and then turned. The other
        // order would narrow it along the image's edges instead of the paper's own.
        painter.setTransform(perspective * turn);
        painter.drawImage(0, 0, image);
        painter.end();
        image = moved;
    }
    if (damage.shadow || damage.crease) {
        QPainter painter(&image);
        if (damage.shadow) {
            // A hand or phone over one corner.
            QLinearGradient gradient(QPointF(0, 0), QPointF(w, h));
            // Darkest at the top left, where white falls from 255 to about 145, and gone at 45
            // percent of the way to the opposite corner.
            gradient.setColorAt(0, QColor(0, 0, 0, 110));
            gradient.setColorAt(0.45, QColor(0, 0, 0, 0));
            painter.fillRect(image.rect(), gradient);
        }
        if (damage.crease) {
            // Somewhere between 30 and 70 percent of the height, so the fold crosses the body of
            // the page and not its margins.
            const int y = int(h * (0.3 + 0.4 * random.generateDouble()));
            painter.setPen(QPen(QColor(150, 150, 150), std::max(1.0, damage.dpi / 200)));
            painter.drawLine(0, y, w, y + int(h * 0.01));
            // A translucent white band under the fold, 10 pixels high at 300 dpi, pales the print
            // it covers without erasing it.
            painter.fillRect(QRect(0, y + 2, w, int(damage.dpi / 30)), QColor(255, 255, 255, 70));
        }
    }
    // Thermal paper and faded ink: ink grey, paper greyish; then sensor noise.
    const double ink = 150.0 * damage.fade;
    // The ends of the new grey range. A fade of 0.3 puts ink at 45 and paper at 244.5; a fade of 0
    // keeps 0 and 255, which leaves the pixels unchanged.
    const double paper = 255.0 - 35.0 * damage.fade;
    for (int y = 0; y < h; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // Stretches linearly between the two ends: black becomes `ink`, white becomes `paper`,
            // and the grey edges of letters fall in between.
            double v = ink + (paper - ink) * (double(line[x]) / 255.0);
            if (damage.noise > 0)
                v += (random.generateDouble() + random.generateDouble() - 1.0) * damage.noise;
            // Noise can carry a value below 0 or above 255. Clamping comes before the cast, since
            // such a value does not fit into a byte.
            line[x] = uchar(std::clamp(v, 0.0, 255.0));
        }
    }
    if (damage.colour) {
        // Colour comes last, so all three channels share the same noise. A grey of 200 becomes
        // 200, 194 and 180 in red, green and blue, a slight yellow.
        QImage coloured(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            const uchar* grey = image.constScanLine(y);
            auto* line = reinterpret_cast<QRgb*>(coloured.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] = qRgb(grey[x], int(grey[x] * 0.97), int(grey[x] * 0.9));
        }
        image = coloured;
    }
    // Set again because the turned and the coloured pictures are new images that do not take over
    // the resolution from cleanImage.
    const int dotsPerMetre = int(std::lround(damage.dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    return image;
}

/// The image's file bytes: JPEG at the damage's quality, or PNG.
inline QByteArray imageFile(const QImage& image, int jpegQuality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // importedFile uses the same test to name the type, so the two have to change together, or the
    // type would not match the bytes.
    if (jpegQuality > 0)
        image.save(&buffer, "JPEG", jpegQuality);
    else
        image.save(&buffer, "PNG");
    return bytes;
}

/// The file the import receives for a page: a text PDF, or the spoiled image as JPEG or PNG, with its type.
inline std::pair<QByteArray, QString> importedFile(const ScanPage& page)
{
    // This type makes importScan use the bytes as they are; the image types below send a page
    // through text recognition first.
    if (page.kind == QLatin1String("text"))
        return { textPdf(page.document), QStringLiteral("com.adobe.pdf") };
    const QImage image = damagedImage(page.document, page.damage, page.seed);
    return { imageFile(image, page.damage.jpegQuality),
        page.damage.jpegQuality > 0 ? QStringLiteral("public.jpeg") : QStringLiteral("public.png") };
}

/// The words a reader of the page sees, for text recall.
inline QStringList words(const ScanDocument& d)
{
    // Splits at bars and blanks and drops empty pieces: "GST 6%|1.02" gives "GST", "6%" and
    // "1.02". Amounts grouped with blanks are split too, so "1 234,56 €" counts as three words.
    // Repeated words stay in the list.
    QStringList list;
    for (const QString& line : d.lines) {
        for (const QString& cell : line.split(QLatin1Char('|')))
            list += cell.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return list;
}

} // namespace scanset
