/*
 * Turns the text of a page into positioned findings: amounts in hundredths, percentages, label
 * words and dates. foldedForTerms comes first, because the patterns and the label table are
 * written in lower case and, for labels, without accents. It replaces character for character, so
 * a start and length found in its result also hold in the text before folding. dateReadable may
 * drop or insert blanks and therefore keeps an index list, through which originalRange leads a
 * range back to the folded text. The finders don't depend on each other and share only tables and
 * expressions that are built on first use and then stay constant.
 */
#include "import/feature_analysis_terms.h"

#include "analysis/receipt_parser_date.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace {

// ASCII digits only, unlike QChar::isDigit, which also accepts the decimal digits of other
// scripts.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Gives exactly one character for one character; the positions the finders report depend on that.
QChar foldedChar(QChar c, bool stripAccents)
{
    // ASCII characters have no accent to strip, so the decomposition lookup is spared for them.
    if (c.unicode() < 0x80 || !stripAccents)
        return c.toLower();
    const QString decomposed = c.decomposition();
    // Only a canonical decomposition is an accented letter: "é" splits into "e" and its accent,
    // and the first part is kept. A compatibility decomposition is left alone; otherwise a
    // superscript "²" would turn into the digit 2 and change a number.
    const QChar base = decomposed.isEmpty() || c.decompositionTag() != QChar::Canonical ? c : decomposed.at(0);
    return base.toLower();
}

// Label phrases in folded text. Each alternative stands between non-letters; where several fit at one place
// the longest wins, so "total ht" is a net label and "net a payer" a total.
const QList<std::pair<TermKind, const char*>>& labelTable()
{
    // Phrases must be written as foldedForTerms leaves them, in lower case and without accents, or
    // they can't match. An entry holding a backslash or "[" is taken as a regular expression; any
    // other is literal, so the brackets in "total (rm)" and the points in "total incl. gst" stand
    // for themselves.
    static const QList<std::pair<TermKind, const char*>> table {
        { TermKind::GrossStrong,
            "gesamtbetrag|gesamtsumme|rechnungsbetrag|rechnungssumme|endbetrag|endsumme|zahlbetrag|zu zahlen|"
            "zu zahlender betrag|bruttobetrag|bruttosumme|brutto|gesamt brutto|gesamtpreis|total due|amount due|"
            "balance due|grand total|total amount|invoice total|total to pay|amount payable|total payable|"
            "amount to pay|total ttc|montant ttc|ttc|net a payer|reste a payer|a payer|montant total|"
            "montant a payer|total a payer|totale documento|totale fattura|totale da pagare|da pagare|"
            "importo totale|totale complessivo|importo dovuto|importe total|total a pagar|total factura|a pagar|"
            "total importe|importe a pagar|total general|te betalen|totaalbedrag|att betala|valor total|total (rm)|"
            "total rm|total incl. gst|total incl gst|total inc. gst|total inc gst|total incl. vat|total incl vat|"
            "total incl. tax|total amount due|total sale|totale euro|totale eur|totale complessivo|summe eur|"
            "total eur|gesamtsumme eur|montant du|total a regler|do zaplaty|razem do zaplaty|kwota do zaplaty" },
        { TermKind::GrossWeak,
            "total|totale|summe|gesamt|betrag|importe|importo|montant|amount|sum|totaal|summa|totalt|bedrag|belopp|"
            "razem|suma" },
        { TermKind::Payment,
            "bar|bargeld|kartenzahlung|ec-karte|ec karte|girocard|visa|mastercard|maestro|amex|paid|bezahlt|paye|"
            "pagato|pagado|card|carte|carte bancaire|cb|efectivo|contanti|especes|cash|tarjeta|credit card" },
        { TermKind::Net,
            "netto|nettobetrag|nettosumme|summe netto|gesamt netto|net|net amount|net total|total net|total ht|"
            "montant ht|ht|hors taxes|total hors taxes|imponibile|totale imponibile|base imponible|base imp|"
            "warenwert|nettowert|importe neto|neto|razem netto|wartosc netto" },
        { TermKind::NetWeak,
            "zwischensumme|subtotal|sub-total|sub total|subtotale|zw-summe|zwsumme|sous-total|sous total|subtotaal" },
        { TermKind::Tax,
            "m\\.?w\\.?[ -]?st\\.?|mehrwertsteuer|ust|umsatzsteuer|vat|tax|taxes|sales tax|gst|hst|pst|tva|iva|"
            "i\\.v\\.a\\.?|steuer|steuerbetrag|imposta|impuesto|cuota|cuota iva|btw|moms|mva|alv|dph|kdv" },
        { TermKind::Including,
            "inkl|incl|including|inclusive|inclus|enthalten|enthaltene|enth|compris|comprise|incluida|incluido|"
            "incluso|inclusa|includes|inclusief" },
        { TermKind::Excluding,
            "zzgl|zuzuglich|excl|exkl|excluding|exclusive|plus|hors|escl|escluso|esclusa|sin|sans|exclusief" },
        { TermKind::Other,
            "ruckgeld|riickgeld|rueckgeld|wechselgeld|change|cambio|rendu|monnaie|resto|gegeben|tendered|given|rabatt|"
            "discount|remise|"
            "sconto|descuento|skonto|trinkgeld|tip|pfand|anzahlung|bereits bezahlt|already paid|acompte|saldo|"
            "guthaben|credit|voucher|gutschein|coupon|einzelpreis|unit price|prix unitaire|prezzo unitario|"
            "precio unitario|stuckpreis|e-preis|preis/einheit|price each|p\\.u\\.|rounding|rounding adj|"
            "rounding adjustment|round off|rundung|rundungsdifferenz|arrondi|arrotondamento|redondeo|"
            "cash tendered|tendered|change due|amount tendered|gegeben bar" },
        { TermKind::InvoiceDate,
            "rechnungsdatum|belegdatum|ausstellungsdatum|datum der rechnung|invoice date|date of invoice|issue date|"
            "date of issue|date issued|issued on|billing date|date de facture|date facture|date de la facture|"
            "date d'emission|date emission|data fattura|data documento|data emissione|data della fattura|"
            "fecha de factura|fecha factura|fecha de emision|fecha emision|fecha de expedicion|receipt date|"
            "bondatum|kaufdatum|verkaufsdatum|rechnung vom|invoice dated|facture du|fattura del|factura del|"
            "factuurdatum|fakturadatum" },
        { TermKind::Date, "datum|date|data|fecha|le|vom|del|du|dated|am|fait le" },
        { TermKind::OtherDate,
            "fallig|faellig|falligkeit|falligkeitsdatum|zahlbar bis|zahlbar|zahlungsziel|due|due date|payment due|"
            "pay by|echeance|date d'echeance|date limite|scadenza|data scadenza|vencimiento|fecha de vencimiento|"
            "fecha vencimiento|lieferdatum|leistungsdatum|liefertermin|lieferung|geliefert|delivery|delivery date|"
            "delivered|ship date|shipping date|date de livraison|livraison|data consegna|consegna|"
            "data di consegna|fecha de entrega|entrega|gultig bis|valid until|valable jusqu'au|valido fino|"
            "valido hasta|bestelldatum|bestellung|order date|ordered|date de commande|commande|data ordine|ordine|"
            "fecha de pedido|pedido|auftragsdatum|auftrag|geburtsdatum|leistungszeitraum|zeitraum|period|periode|"
            "periodo|service period|mhd|bis|until|hasta|best before|expiry|expires|ablauf|valid thru|anreise|abreise|"
            "lieferschein|vervaldatum|forfallodatum|forfaldsdato|arrival|departure|check-in|check-out|arrivee|depart|"
            "arrivo|partenza|llegada|salida" },
        { TermKind::Number,
            "rechnungsnummer|rechnungs-nr|rechnungsnr|rechnung nr|rechnung-nr|re-nr|re nr|beleg-nr|belegnummer|"
            "belegnr|bon-nr|bonnummer|bon nr|quittungsnummer|invoice no|invoice number|invoice nr|invoice #|"
            "invoice|inv no|receipt no|receipt number|receipt #|facture n°|facture no|numero de facture|"
            "n° de facture|n° facture|facture|fattura n|numero fattura|fattura|factura n|numero de factura|"
            "factura no|factura|rechnung|bill no|factuurnummer|fakturanummer|faktura nr|factuur|faktura" },
    };
    return table;
}

// One large expression finds where a label stands; the two tables then tell the kind of the text
// it matched. That avoids a capture group per phrase.
struct LabelMatcher {
    QRegularExpression regex;
    // Keys are the unescaped phrases, so the matched text can be looked up directly.
    QHash<QString, TermKind> kinds; ///< matched text → kind, for literal alternatives
    // Such an alternative matches several spellings, for example "mwst" and "m.w.st.", so no
    // single text could serve as its key.
    QList<std::pair<QRegularExpression, TermKind>> patterns; ///< alternatives with pattern characters
};

// Built on the first call; C++ makes the initialisation of a local static safe when several
// threads arrive together.
const LabelMatcher& labelMatcher()
{
    static const LabelMatcher matcher = [] {
        LabelMatcher m;
        QList<std::pair<QString, TermKind>> alternatives;
        for (const auto& [kind, list] : labelTable()) {
            // Read as UTF-8 because some phrases hold characters beyond ASCII, such as "n°
            // facture".
            for (const QString& alternative : QString::fromUtf8(list).split(QLatin1Char('|')))
                alternatives.append({ alternative, kind });
        }
        // Longest first: at one place the fullest phrase is taken.
        std::stable_sort(alternatives.begin(), alternatives.end(),
            [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        // A regular expression takes the first alternative that fits, not the longest, so the
        // parts must be joined in the sorted order. With "total" ahead of "total ht", a net amount
        // would be labelled as a total.
        QStringList parts;
        for (const auto& [alternative, kind] : std::as_const(alternatives)) {
            // The test must name each pattern character that marks an entry as an expression. An
            // entry using only other ones, such as "?" alone, would be escaped and match
            // literally.
            const bool literal = !alternative.contains(QLatin1Char('\\')) && !alternative.contains(QLatin1Char('['));
            const QString pattern = literal ? QRegularExpression::escape(alternative) : alternative;
            parts.append(pattern);
            if (literal) {
                // The first entry wins for a phrase listed twice. The sort is stable and equal
                // phrases have equal length, so that is the one standing earlier in the table.
                if (!m.kinds.contains(alternative))
                    m.kinds.insert(alternative, kind);
            } else {
                // Anchored at both ends, since the whole matched text must fit; the inner group
                // keeps the anchors around the complete alternative.
                m.patterns.append({ QRegularExpression(QStringLiteral("^(?:%1)$").arg(alternative),
                                        QRegularExpression::UseUnicodePropertiesOption),
                    kind });
            }
        }
        // The two ends differ: a label may not follow a letter or digit, but a digit may follow
        // it. So "total12,50" still gives "total", while the "total" within "totale" or "subtotal"
        // is not found by itself.
        m.regex = QRegularExpression(
            QStringLiteral("(?<![\\p{L}\\p{N}])(?:%1)(?![\\p{L}])").arg(parts.join(QLatin1Char('|'))),
            QRegularExpression::UseUnicodePropertiesOption);
        return m;
    }();
    return matcher;
}

// A number may begin after a currency code, after anything that is not a letter, or glued to a
// word if it has two decimals: "brot3,80" counts, "a4" does not. The guards at both ends refuse
// parts of longer figures. In "25.12.2018" the try "25.12" fails because ".2" follows, and "12"
// can't start behind a point. Blanks in the pattern are ignored under the extended syntax, so a
// real blank is written "[ ]".
const QRegularExpression& amountRegex()
{
    // Grouped thousands must use one separator that differs from the decimal one; the caller checks the latter.
    static const QRegularExpression regex(QStringLiteral(R"(
        (?<![\p{N}.,'’/:\-])
        (?:(?<=eur|usd|chf|gbp|sfr|aud|cad)|(?<!\p{L})|(?=\d{1,4}[.,]\d{2}(?![\p{N}]|[.,'’]\p{N}|[ ]?%)))
        (?<sign>[-−–][ ]?)?
        (?<int>\d{1,3}(?<g>[.,'’ \x{A0}\x{202F}\x{2009}])\d{3}(?:\k<g>\d{3})*|\d+)
        (?:[ ]?(?<dec>[.,])[ ]?(?<frac>\d{2})|(?<dash>[.,](?:--?|—)))?
        (?![\p{N}]|[.,'’]\p{N}|[ ]?%|/\p{N}|:\p{N}|-\p{N})
        (?<tminus>-(?![\p{N}\-]))?
    )"),
        QRegularExpression::ExtendedPatternSyntaxOption | QRegularExpression::UseUnicodePropertiesOption);
    return regex;
}

// The digit guard in front keeps a longer number from being read in part: "100 %" gives no match,
// rather than "00 %".
const QRegularExpression& percentRegex()
{
    static const QRegularExpression regex(QStringLiteral(R"((?<![\p{N}.,])(?<v>\d{1,2}(?:[.,]\d{1,3})?)[ ]?%)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return regex;
}

} // namespace

// Works in two passes: fold each character, then repair letters that stand for digits. The repair
// needs the complete folded text because it looks at neighbours on both sides, and it changes
// characters in place without moving any.
QString foldedForTerms(const QString& text, bool stripAccents)
{
    QString folded(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        folded[i] = foldedChar(text.at(i), stripAccents);
    // Recognition reads 0 as O and 1 as l or I; among digits they can only be digits.
    const auto digitAt = [&](qsizetype i) { return i >= 0 && i < folded.size() && isDigit(folded.at(i)); };
    // Only point and comma count here, the decimal and grouping signs of amounts; dateReadable has
    // its own wider set for dates.
    const auto separatorAt
        = [&](qsizetype i) { return i >= 0 && i < folded.size() && (folded.at(i) == u'.' || folded.at(i) == u','); };
    const auto letterAt = [&](qsizetype i) { return i >= 0 && i < folded.size() && folded.at(i).isLetter(); };
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const QChar c = folded.at(i);
        if (c == u'o') {
            // A run of O's next to a digit ("2O24", "OO44", "1O,5O") that touches no other letter.
            qsizetype end = i;
            while (end < folded.size() && folded.at(end) == u'o')
                ++end;
            // A digit may also stand across one separator. In "5,oo" the run begins after the
            // comma, the 5 before it counts, and the text becomes "5,00".
            const bool before = digitAt(i - 1) || (separatorAt(i - 1) && digitAt(i - 2));
            const bool after = digitAt(end) || (separatorAt(end) && digitAt(end + 1));
            // A letter touching the run means a word or code, so the "o" in "no2" stays although a
            // digit follows it.
            if ((before || after) && !letterAt(i - 1) && !letterAt(end)) {
                for (qsizetype k = i; k < end; ++k)
                    folded[k] = QLatin1Char('0');
            }
            // The loop adds one again, so the next character examined is the first after the run.
            i = end - 1;
        } else if (c == u'l' || c == u'i') {
            // Stricter than for O: digits are needed on the left and a digit or separator on the
            // right, or a separator between the digit and the letter. "1l,50" becomes "11,50" and
            // "2,l5" becomes "2,15", but "5l" at the end of a word, perhaps a volume, stays.
            if ((digitAt(i - 1) && (digitAt(i + 1) || separatorAt(i + 1)))
                || (separatorAt(i - 1) && digitAt(i - 2) && digitAt(i + 1)))
                folded[i] = QLatin1Char('1');
        }
    }
    return folded;
}

// Expects folded text, since the currency codes in the expression are in lower case. The
// expression settles where a number stands; the checks below settle whether its separators give it
// one clear value.
QList<TermAmount> findAmounts(const QString& folded)
{
    QList<TermAmount> amounts;
    auto it = amountRegex().globalMatch(folded);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString group = match.captured(u"g");
        const QString dec = match.captured(u"dec");
        const bool dash = match.hasCaptured(u"dash");
        const bool decimals = match.hasCaptured(u"frac") || dash;
        // One sign can't both group thousands and mark decimals, so "1.234.50" is refused as a
        // whole.
        if (!dec.isEmpty() && group == dec)
            continue;
        // "1.234" or "1,234" alone may be a thousand or a fraction: no amount.
        if (!decimals && (group == u"." || group == u","))
            continue;
        // Drops the grouping signs: "1.234" becomes "1234".
        QString digits = match.captured(u"int");
        digits.removeIf([](QChar c) { return !isDigit(c); });
        // With the two decimals added, 15 digits make at most 17, which fits a qint64 with room to
        // spare.
        if (digits.size() > 15)
            continue;
        // A dash after the separator means no cents: "12,-" is read as 12,00 and counts as written
        // with decimals.
        const QString frac = dash ? QStringLiteral("00") : match.captured(u"frac");
        bool ok = false;
        // Joining the digits avoids floating point: "1.234,50" gives "123450", thus 123450
        // hundredths. A bare "250" gives 25000 as well, but with hasDecimals false, so the caller
        // can tell the two apart.
        const qint64 cents = (digits + (decimals ? frac : QStringLiteral("00"))).toLongLong(&ok);
        if (!ok)
            continue;
        TermAmount amount;
        amount.cents = cents;
        amount.negative = match.hasCaptured(u"sign") || match.hasCaptured(u"tminus");
        amount.hasDecimals = decimals;
        const qsizetype numberStart
            = match.hasCaptured(u"sign") ? match.capturedStart(u"sign") : match.capturedStart(u"int");
        amount.start = numberStart;
        // The range runs from the sign, if there is one in front, to the end of the match, so it
        // includes a trailing minus or a dash for the cents.
        amount.length = match.capturedEnd(0) - numberStart;
        amounts.append(amount);
    }
    return amounts;
}

// Accepts comma and point as decimal sign, and up to three decimals, which are rounded to
// hundredths of a percent: "7,125%" gives 713.
QList<TermPercent> findPercents(const QString& folded)
{
    QList<TermPercent> percents;
    auto it = percentRegex().globalMatch(folded);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString value = match.captured(u"v");
        value.replace(QLatin1Char(','), QLatin1Char('.'));
        const double rate = value.toDouble();
        // Rounds instead of cutting off, because a rate such as 19.6 has no exact binary form and
        // its product may fall just beside 1960.
        const qint64 hundredths = qRound64(rate * 100);
        // Drops "0%", and also "99,999%", which passes the expression but rounds up to 10000.
        if (hundredths <= 0 || hundredths >= 10000)
            continue;
        percents.append({ hundredths, match.capturedStart(0), match.capturedLength(0) });
    }
    return percents;
}

// Matches don't overlap: the search goes on after the end of a label. "total net" therefore gives
// one Net label, with no second label for the "net" inside it.
QList<TermLabel> findLabels(const QString& folded)
{
    const LabelMatcher& matcher = labelMatcher();
    QList<TermLabel> labels;
    auto it = matcher.regex.globalMatch(folded);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString text = match.captured(0);
        std::optional<TermKind> kind;
        // The exact lookup settles literal phrases at once; the list of patterns is walked only
        // for what it doesn't hold, such as "m.w.st.".
        if (const auto entry = matcher.kinds.constFind(text); entry != matcher.kinds.constEnd()) {
            kind = *entry;
        } else {
            for (const auto& [pattern, patternKind] : matcher.patterns) {
                if (pattern.match(text).hasMatch()) {
                    kind = patternKind;
                    break;
                }
            }
        }
        if (kind)
            labels.append({ *kind, match.capturedStart(0), match.capturedLength(0) });
    }
    return labels;
}

namespace {

// The month names come from the shared date parser, so both read the same names. Named group m
// holds a month name and n a month number; findExtraDates tells the forms apart by which of them
// is set.
const QList<QRegularExpression>& extraDateRegexes()
{
    static const QList<QRegularExpression> regexes = [] {
        QStringList names = ZRReceiptParserDate::monthNames().keys();
        // Longer names are tried first, and the comparison by text fixes the order among names of
        // equal length.
        std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
        for (QString& name : names)
            name = QRegularExpression::escape(name);
        const QString month = names.join(QLatin1Char('|'));
        const auto option = QRegularExpression::UseUnicodePropertiesOption;
        // Only the first form takes a two-digit year, the others need four digits. The last one
        // holds no month name; its back reference demands the same separator twice, so
        // "2024/03.12" is not a date.
        return QList<QRegularExpression> {
            QRegularExpression(
                QStringLiteral(R"((?<![\p{L}\p{N}])(?<d>\d{1,2})[-/](?<m>%1)\.?[-/](?<y>\d{4}|\d{2})(?![\p{N}]))")
                    .arg(month),
                option),
            QRegularExpression(
                QStringLiteral(R"((?<![\p{L}\p{N}])(?<m>%1)\.? (?<d>\d{1,2})(?:st|nd|rd|th)? (?<y>\d{4})(?![\p{N}]))")
                    .arg(month),
                option),
            QRegularExpression(
                QStringLiteral(
                    R"((?<![\p{L}\p{N}])(?<d>\d{1,2})(?:er|re|º|°|st|nd|rd|th)\.? ?(?<m>%1)\.? ?(?<y>\d{4})(?![\p{N}]))")
                    .arg(month),
                option),
            QRegularExpression(
                QStringLiteral(R"((?<![\p{L}\p{N}])(?<d>\d{1,2}) de (?<m>%1) (?:de |del )?(?<y>\d{4})(?![\p{N}]))")
                    .arg(month),
                option),
            QRegularExpression(
                QStringLiteral(
                    R"((?<![\p{N}.,/\-])(?<y>\d{4})(?<s>[/.])(?<n>\d{1,2})\k<s>(?<d>\d{1,2})(?![\p{N}]|[.,]\p{N}))"),
                option),
        };
    }();
    return regexes;
}

} // namespace

// The forms are searched one after another over the whole text. Every candidate must pass QDate's
// calendar check, so a 30 February is left out without further notice. monthFirst matters only for
// the form with a two-digit year and dashes, where day and month can be confused.
QList<TermDate> findExtraDates(const QString& folded, bool monthFirst)
{
    QList<TermDate> dates;
    // Receipts print "25-12-18": a dash with a two-digit year, which the shared finder leaves to other uses.
    static const QRegularExpression dashShortYear(
        QStringLiteral(R"((?<![\p{N}.,/\-])(?<a>\d{1,2})-(?<b>\d{1,2})-(?<y>\d{2})(?![\p{N}]|[.,\-/]\p{N}|[ ]?%))"));
    {
        auto it = dashShortYear.globalMatch(folded);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const int a = m.captured(u"a").toInt();
            const int b = m.captured(u"b").toInt();
            const int year
                = ZRReceiptParserDate::completedYear(m.captured(u"y").toInt(), ZRReceiptParserDate::processYear());
            QDate date = monthFirst ? QDate(year, a, b) : QDate(year, b, a);
            // The preferred order gives way when it makes no date. With monthFirst, "25-12-18"
            // would need a month 25, so it is read as 25 December; "03-04-18" is valid both ways
            // and keeps the preferred order.
            if (!date.isValid())
                date = monthFirst ? QDate(year, b, a) : QDate(year, a, b);
            if (date.isValid())
                dates.append({ date, m.capturedStart(0), m.capturedLength(0) });
        }
    }
    for (const QRegularExpression& regex : extraDateRegexes()) {
        auto it = regex.globalMatch(folded);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // The year-first form has no group m and takes its month from the number in n.
            const int month = m.hasCaptured(u"m") ? ZRReceiptParserDate::monthNames().value(m.captured(u"m"))
                                                  : m.captured(u"n").toInt();
            const int year
                = ZRReceiptParserDate::completedYear(m.captured(u"y").toInt(), ZRReceiptParserDate::processYear());
            const QDate date(year, month, m.captured(u"d").toInt());
            if (date.isValid())
                dates.append({ date, m.capturedStart(0), m.capturedLength(0) });
        }
    }
    // The dates were gathered form by form, so they have to be sorted to stand in text order.
    std::sort(dates.begin(), dates.end(), [](const TermDate& a, const TermDate& b) { return a.start < b.start; });
    return dates;
}

// Maps the first and the last character and takes everything between, so blanks that were dropped
// inside the range are covered again. For "25 /12/2018" the readable date has 10 characters, but
// its range in the folded text is 0 with length 11.
std::pair<qsizetype, qsizetype> DateReadableText::originalRange(qsizetype start, qsizetype length) const
{
    // Without an index list, or for an empty range, there is nothing to map and the values return
    // as they came.
    if (origin.isEmpty() || length <= 0)
        return { start, length };
    // Both ends are clamped, so a range reaching past the text can't index outside the list.
    const qsizetype first = origin.at(std::clamp<qsizetype>(start, 0, origin.size() - 1));
    const qsizetype last = origin.at(std::clamp<qsizetype>(start + length - 1, 0, origin.size() - 1));
    return { first, last - first + 1 };
}

// Works in two stages. The first swaps confusable letters in a copy of equal length, so its
// indices are still those of the folded text; the second copies that text, leaving out or adding
// blanks and noting the origin of each character.
DateReadableText dateReadable(const QString& folded)
{
    const auto isSeparator = [](QChar c) { return c == u'.' || c == u'/' || c == u'-' || c == u':'; };
    // A null QChar means that the character is not confusable with a digit. Only lower case is
    // listed, as the input is folded.
    const auto digitFor = [](QChar c) -> QChar {
        switch (c.unicode()) {
        case 'o':
        case 'd':
        case 'q':
            return QLatin1Char('0');
        case 'l':
        case 'i':
        case '|':
        case '!':
            return QLatin1Char('1');
        case 's':
            return QLatin1Char('5');
        case 'z':
            return QLatin1Char('2');
        case 'b':
            return QLatin1Char('8');
        default:
            return QChar();
        }
    };
    const qsizetype size = folded.size();
    // Outside the text this gives a null character, which is neither letter, digit nor separator,
    // so the ends of the text need no tests of their own.
    const auto at = [&](qsizetype i) { return i >= 0 && i < size ? folded.at(i) : QChar(); };
    // A token: a run of digits, confusable letters and separators that holds two digits or more and no
    // other letter, so that words ("los", "bis") stay as they are.
    QString text = folded;
    qsizetype i = 0;
    while (i < size) {
        const auto inToken = [&](QChar c) { return isDigit(c) || isSeparator(c) || !digitFor(c).isNull(); };
        if (!inToken(folded.at(i))) {
            ++i;
            continue;
        }
        qsizetype end = i;
        // Counts real digits only; the confusable letters must not vouch for each other.
        int digits = 0;
        while (end < size && inToken(folded.at(end))) {
            digits += isDigit(folded.at(end)) ? 1 : 0;
            ++end;
        }
        // A token joined to another letter is part of a word or code: in "ab12" the token is
        // "b12", the "a" before it is a letter, and nothing is changed.
        const bool standsFree = !at(i - 1).isLetter() && !at(end).isLetter();
        if (digits >= 2 && standsFree) {
            // For example "l2.o3.2o18" holds five digits and becomes "12.03.2018". The neighbours
            // are looked up in the folded text, not in the changed copy, so one replacement never
            // brings about the next.
            for (qsizetype k = i; k < end; ++k) {
                const QChar digit = digitFor(folded.at(k));
                // A confusable letter counts only beside a digit or a separator of the token.
                if (!digit.isNull()
                    && (isDigit(at(k - 1)) || isDigit(at(k + 1)) || isSeparator(at(k - 1)) || isSeparator(at(k + 1))))
                    text[k] = digit;
            }
        }
        // The token holds at least the character at i, so this moves forward and the loop ends.
        i = end;
    }

    DateReadableText readable;
    readable.text.reserve(size);
    readable.origin.reserve(size);
    // Reads the repaired copy, so a letter already turned into a digit counts as one when the
    // blanks are judged.
    const auto readAt = [&](qsizetype k) { return k >= 0 && k < size ? text.at(k) : QChar(); };
    for (qsizetype k = 0; k < size; ++k) {
        const QChar c = text.at(k);
        if (c == u' ') {
            // One blank inside "2 5/12/2018" or beside a separator ("25 /12", "12/ 2018") is recognition's.
            const QChar before = readAt(k - 1);
            const QChar after = readAt(k + 1);
            // The separator must have a digit on its far side too: "25 /12" and "25/ 12" close up,
            // while "25 / 12", with blanks on both sides, stays. Colon and dash are left out, so
            // "10 -12" keeps its blank as well.
            const bool besideSeparator
                = (isSeparator(before) && before != u':' && before != u'-' && isDigit(after) && isDigit(readAt(k - 2)))
                || (isSeparator(after) && after != u':' && after != u'-' && isDigit(before) && isDigit(readAt(k + 2)));
            if (besideSeparator) {
                // Skips both appends below; text and origin must keep the same length, or
                // originalRange would return wrong places.
                continue;
            }
        }
        readable.text.append(c);
        readable.origin.append(k);
        // "25.12.201814:32": a four-digit year glued to a time.
        if (isDigit(c) && k + 3 < size && k >= 9) {
            static const QRegularExpression gluedTime(QStringLiteral(R"(\d{1,2}[./\-]\d{1,2}[./\-]\d{4}$)"));
            static const QRegularExpression timeAfter(QStringLiteral(R"(^\d{1,2}:\d{2})"));
            // Eleven characters are enough, since the longest date the expression takes has ten,
            // and it is anchored only at the end.
            const QString head = readable.text.right(11);
            // The date is looked for in what was already written, the time in what is still to
            // come. In "25.12.201814:32" both fit after the 8, so the blank goes between "2018"
            // and "14:32".
            if (gluedTime.match(head).hasMatch() && timeAfter.match(QStringView(text).mid(k + 1, 5)).hasMatch()) {
                readable.text.append(QLatin1Char(' '));
                // The added blank has no place of its own in the folded text and borrows that of
                // the year's last digit, which keeps the list in ascending order.
                readable.origin.append(k);
            }
        }
    }
    return readable;
}
