/*
 * Works out a VAT return from the dashboard's documents and saves it as an XML property list.
 * zrVATReturn() sets aside documents not in euro, takes year and period from the date range of the
 * rest, sums net and tax of the credits and the tax of the others, and turns the sums into
 * numbered lines. zrVATPropertyList() puts these into nested dictionaries, and zrWriteVATFile()
 * writes the bytes to the private temporary folder. Amounts stay decimals until they become the
 * text of a line.
 */
#include "browse/dashboard_tax_file.h"

#include "foundation/log.h"
#include "settings/tax_rate.h"
#include "zimkit/date.h"
#include "zimkit/decimal.h"
#include "zimkit/file.h"

#include <QSaveFile>
#include <QUrl>

#include <plist/plist.h>

#include <memory>

namespace {

using Documents = QList<const ZRDashboardDocument*>;

bool isEuro(const ZRDashboardDocument& d)
{
    // The document's own currency counts first; the default stands in only when it has none.
    const QString code = d.money.currencyCode.isEmpty() ? d.money.defaultCurrencyCode : d.money.currencyCode;
    return code == QLatin1String("EUR");
}

// A missing operand, or an addition without a result, leaves the running sum as it was.
Decimal plus(const Decimal& a, const std::optional<Decimal>& b) { return b ? a.add(*b).value_or(a) : a; }
Decimal minus(const Decimal& a, const Decimal& b) { return a.subtract(b).value_or(a); }

// The net that carries `tax` at `rate` percent, in whole units rounded towards zero; none for no tax.
std::optional<Decimal> wholeNet(const Decimal& tax, double rate)
{
    if (tax.isZero())
        return std::nullopt;
    // A tax of 20.00 at 19 percent belongs to a net of about 105.26, of which 105 is kept.
    const std::optional<Decimal> net = netFromTaxWithRate(tax, Decimal::fromInt(qint64(rate)));
    return net ? std::optional<Decimal>(net->rounded(0, Decimal::RoundDown)) : std::nullopt;
}

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};

} // namespace

QString zrVATPeriodCode(const QDateTime& first, const QDateTime& last)
{
    if (!first.isValid() || !last.isValid() || yearOfCommonEra(first) != yearOfCommonEra(last))
        return QString();
    const int from = monthOfYear(first);
    const int to = monthOfYear(last);
    if (from == to)
        return QString::number(from);
    // Dividing month - 1 by 3 numbers the quarters from 0. April to June both give 1 and so the
    // code 42; March to April give 0 and 1, which leaves the period empty.
    if ((from - 1) / 3 == (to - 1) / 3)
        return QString::number(41 + (from - 1) / 3);
    return QString();
}

QString zrVATFormatDecimalNumber(const std::optional<Decimal>& value)
{
    return value ? stringValueWithComma(*value) : QStringLiteral("0,00");
}

ZRVATReturn zrVATReturn(const QList<const ZRDashboardDocument*>& all)
{
    ZRVATReturn result;
    Documents documents;
    for (const ZRDashboardDocument* d : all) {
        if (isEuro(*d))
            documents.append(d);
        else
            ++result.leftOut;
    }
    const auto [first, last] = zrDashboardDateRange(documents);
    result.year = last.isValid() ? QString::number(yearOfCommonEra(last)) : QString();
    result.period = zrVATPeriodCode(first, last);

    const QString key19 = qvKeyForTaxRate(19.0);
    const QString key7 = qvKeyForTaxRate(7.0);
    Decimal tax19, tax7, creditNet, creditTax, otherTax;
    bool hasCreditNet = false, hasCreditTax = false, hasOtherTax = false;
    for (const ZRDashboardDocument* d : documents) {
        // Credits feed the net and tax sums and the two rates' own sums; from the other documents
        // only the tax is taken.
        if (d->isCredit()) {
            tax19 = plus(tax19, d->taxLines.contains(key19) ? std::optional(d->taxLines.value(key19)) : std::nullopt);
            tax7 = plus(tax7, d->taxLines.contains(key7) ? std::optional(d->taxLines.value(key7)) : std::nullopt);
            if (const std::optional<Decimal> net = d->money.net()) {
                creditNet = plus(creditNet, net);
                hasCreditNet = true;
            }
            if (d->money.tax) {
                creditTax = plus(creditTax, d->money.tax);
                hasCreditTax = true;
            }
        } else if (d->money.tax) {
            otherTax = plus(otherTax, d->money.tax);
            hasOtherTax = true;
        }
    }
    const Decimal net19 = wholeNet(tax19, 19).value_or(Decimal());
    const Decimal net7 = wholeNet(tax7, 7).value_or(Decimal());
    if (!tax19.isZero())
        result.lines.insert(QStringLiteral("81"), net19.toString());
    if (!tax7.isZero())
        result.lines.insert(QStringLiteral("86"), net7.toString());
    // What remains of the net once the parts at 19 and 7 percent are taken off. A net of 1000.50
    // with 114.00 and 7.00 of tax at the two rates gives 1000.50 - 100 - 600 = 300.50, stored as
    // 300.
    if (hasCreditNet && !creditNet.isZero())
        result.lines.insert(
            QStringLiteral("35"), minus(minus(creditNet, net7), net19).rounded(0, Decimal::RoundDown).toString());
    // The tax left after both rates, with its cents kept: 130.50 - 7.00 - 114.00 = 9.50.
    if (hasCreditTax && !creditTax.isZero())
        result.lines.insert(QStringLiteral("36"), zrVATFormatDecimalNumber(minus(minus(creditTax, tax7), tax19)));
    // Unlike the lines before it, this one is in every return, as "0,00" when no such document has
    // tax.
    result.lines.insert(
        QStringLiteral("66"), zrVATFormatDecimalNumber(hasOtherTax ? std::optional(otherTax) : std::nullopt));
    return result;
}

QByteArray zrVATPropertyList(const ZRVATReturn& vatReturn)
{
    // The root owns the whole tree: a node set into a dictionary is freed along with it, so form
    // and lines must not be freed on their own.
    std::unique_ptr<void, PlistFree> root(plist_new_dict());
    plist_t form = plist_new_dict();
    plist_dict_set_item(form, "Berichtigung", plist_new_bool(0));
    plist_dict_set_item(form, "Veranlagungsjahr", plist_new_string(vatReturn.year.toUtf8().constData()));
    plist_dict_set_item(form, "Voranmeldungszeitraum", plist_new_string(vatReturn.period.toUtf8().constData()));
    plist_t lines = plist_new_dict();
    for (auto it = vatReturn.lines.cbegin(); it != vatReturn.lines.cend(); ++it)
        plist_dict_set_item(lines, it.key().toUtf8().constData(), plist_new_string(it.value().toUtf8().constData()));
    plist_dict_set_item(form, "Kennziffern", lines);
    plist_dict_set_item(root.get(), "Ersteller", plist_new_string("Quorvel"));
    plist_dict_set_item(root.get(), "UStVA", form);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    // Copies the text, so the library's buffer can be released right after.
    QByteArray bytes(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return bytes;
}

QString zrWriteVATFile(const ZRVATReturn& vatReturn, QString* error)
{
    // Without the private folder the name would point at the file system's root.
    if (zrPrivateTempFolder().isEmpty()) {
        if (error)
            *error = QStringLiteral("The private temporary folder could not be made");
        log().warn(QStringLiteral("The VAT file could not be written: no private temporary folder"));
        return QString();
    }
    const QString path = zrPrivateTempFolderFileNameWithSuffix(QStringLiteral("steuerimport"));
    QSaveFile file(path);
    const QByteArray bytes = zrVATPropertyList(vatReturn);
    // Stops at the first step that fails. The bytes go to a temporary file that commit() renames
    // to the path, so a failure before that leaves no half-written file under the final name.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        log().warn(QStringLiteral("The VAT file could not be written: %1").arg(file.errorString()));
        return QString();
    }
    log().debug(QStringLiteral("••• %1 = %2").arg(QStringLiteral("path"), QUrl::fromLocalFile(path).toString()));
    return path;
}
