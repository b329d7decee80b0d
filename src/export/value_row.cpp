/*
 * Computes the cells of one document's row on demand, reading only the attributes that the
 * requested columns need. A column id is resolved to a key, the constructor turns the keys into a
 * set of attributes to read, read() loads those for one document, and value() derives a cell from
 * the loaded members. So read() must come before value(), and each read() moves the reader on to
 * another document. Missing values come out as empty strings, not as invalid variants.
 */
#include "export/value_row.h"

#include "analysis/value_context.h"
#include "analysis/value_transformers.h"
#include "foundation/decimal.h"
#include "model/document_assets.h"
#include "model/document_links.h"
#include "model/document_tags.h"
#include "model/document_values.h"
#include "model/library_environment.h"
#include "model/linked_records.h"
#include "model/schema.h"
#include "zimkit/string.h"

#include <QHash>

namespace ZRColumns {

namespace {

    // The attributes in the order of ValueRowReader's Attribute.
    constexpr const char* kAttributeNames[] = { "name", "title", "notes", "date", "contact", "category", "tagsJson",
        "gross", "tax", "amount", "exchangeRate", "currencyCode", "doctype", "credit", "exchangeRateDate",
        "paymentDate", "taxDetailsJson" };

    // This text serves both as part of a column id and as the lookup key for a document's tax
    // lines, so both uses must go through the same formatting.
    QString rateText(double rate)
    {
        const std::optional<Decimal> decimal = Decimal::fromDouble(rate);
        return decimal ? decimal->toString() : QString::number(rate);
    }

    // A missing number gives an empty cell, which keeps it distinct from a real zero.
    QVariant orEmpty(const std::optional<Decimal>& value)
    {
        return value ? QVariant::fromValue(*value) : QVariant(QStringLiteral(""));
    }

    QVariant orEmpty(const QDateTime& value)
    {
        return value.isValid() ? QVariant(value) : QVariant(QStringLiteral(""));
    }

    // A null string is replaced by an empty but non-null one, so the cell still holds a text.
    QVariant orEmpty(const QString& value) { return value.isNull() ? QStringLiteral("") : value; }

} // namespace

// Fixed ids are tried first, then "tax" followed by a rate's text; an id that matches neither
// gives no column.
std::optional<RowColumn> rowColumnOf(const QString& id, const QList<double>& taxRates)
{
    static const QHash<QString, RowKey> keys { { QStringLiteral("type"), RowKey::Type },
        { QStringLiteral("reference"), RowKey::Reference }, { QStringLiteral("title"), RowKey::Title },
        { QStringLiteral("date"), RowKey::Date }, { QStringLiteral("note"), RowKey::Note },
        { QStringLiteral("provider"), RowKey::Provider }, { QStringLiteral("category"), RowKey::Category },
        { QStringLiteral("tags"), RowKey::Tags }, { QStringLiteral("tax"), RowKey::Tax },
        { QStringLiteral("gross"), RowKey::Gross }, { QStringLiteral("currency"), RowKey::Currency },
        { QStringLiteral("taxNorm"), RowKey::TaxNorm }, { QStringLiteral("netNorm"), RowKey::NetNorm },
        { QStringLiteral("exchangeRate"), RowKey::ExchangeRate },
        { QStringLiteral("exchangeRateDate"), RowKey::ExchangeRateDate }, { QStringLiteral("amount"), RowKey::Amount },
        { QStringLiteral("paid"), RowKey::Paid }, { QStringLiteral("filename"), RowKey::FileName },
        { QStringLiteral("credit"), RowKey::Credit } };
    // The place -1 marks a column that belongs to no tax rate.
    if (const auto it = keys.constFind(id); it != keys.cend())
        return RowColumn { *it, -1 };
    // The last rate of a key wins, as the map form inserts them in order.
    for (qsizetype i = taxRates.size() - 1; i >= 0; --i)
        if (QStringLiteral("tax") + rateText(taxRates[i]) == id)
            return RowColumn { RowKey::TaxRate, i };
    return std::nullopt;
}

// Without a column list the reader loads everything. The list is used only during construction,
// while the links and the context are kept as pointers and must stay valid as long as the reader
// is in use.
ValueRowReader::ValueRowReader(bool sign, QList<double> taxRates, const ZRLinkedRecords* links,
    const ZRValueContext* context, const QList<RowColumn>* columns)
    : m_sign(sign)
    , m_taxRates(std::move(taxRates))
    , m_links(links)
    , m_context(context)
    , m_creditText(lc(QStringLiteral("export.doctype.credit")))
    , m_debitText(lc(QStringLiteral("export.doctype.debit")))
    , m_documentText(lc(QStringLiteral("export.doctype.document")))
{
    // Kept in the order of the rates, so a column's rate place indexes this list directly.
    for (double rate : m_taxRates)
        m_rateKeys.append(rateText(rate));
    m_reads.assign(AttributeCount, !columns);
    // Every value asks whether the document is a receipt, and most are made from its money.
    m_reads[Doctype] = true;
    // Signs, conversion and the test for a foreign currency depend on several of these together,
    // so money columns load them as a group.
    const auto money = [this] {
        for (Attribute attribute : { Gross, TaxValue, AmountValue, ExchangeRateValue, CurrencyCode, CreditFlag })
            m_reads[attribute] = true;
    };
    for (const RowColumn& column : columns ? *columns : QList<RowColumn>()) {
        switch (column.key) {
        case RowKey::Type:
        // The type is a constant and the file name is made from the document itself, so neither
        // needs an attribute loaded here.
        case RowKey::FileName:
            break;
        case RowKey::Reference:
            m_reads[Name] = true;
            break;
        case RowKey::Title:
            m_reads[TitleText] = true;
            break;
        case RowKey::Date:
            m_reads[DayDate] = true;
            break;
        case RowKey::Note:
            m_reads[Notes] = true;
            break;
        case RowKey::Provider:
            m_reads[Contact] = true;
            break;
        case RowKey::Category:
            m_reads[CategoryUid] = true;
            break;
        case RowKey::Tags:
            m_reads[TagsJson] = true;
            break;
        case RowKey::ExchangeRateDate:
            m_reads[ExchangeRateDateValue] = true;
            // The date is shown only for a foreign currency, which takes the currency code to
            // decide.
            money();
            break;
        case RowKey::Paid:
            m_reads[PaymentDate] = true;
            money();
            break;
        case RowKey::TaxRate:
            m_reads[TaxDetailsJson] = true;
            // The details give the amounts, and the credit flag decides their sign.
            money();
            break;
        default:
            money();
            break;
        }
    }
}

ValueRowReader::~ValueRowReader() = default;

// Keeps a pointer to the document, which must stay alive for later value() calls and also until
// the next read(), which compares its context with the new one.
void ValueRowReader::read(const DocumentSchema& document)
{
    // Attribute positions are looked up again only when the entity changes. The list keeps one
    // place per attribute, with -1 for those not needed, so a place in it equals the Attribute
    // number that take() receives.
    if (document.entity() != m_entity) {
        m_entity = document.entity();
        m_indexes.clear();
        for (int attribute = 0; attribute < AttributeCount; ++attribute)
            m_indexes.push_back(
                m_reads[attribute] ? m_entity->indexOf(QString::fromLatin1(kAttributeNames[attribute])) : -1);
    }
    // The default currency is fetched for the first document and when the context changes; this
    // has to run before m_document is replaced below.
    if (!m_document || m_document->context() != document.context())
        m_money.defaultCurrencyCode = DocumentSchema::defaultCurrencyCode(document.context());
    m_document = &document;
    document.readValues(m_indexes, [this](size_t attribute, const QVariant& held) { take(attribute, held); });
    // Both flags rest on values that take() has just stored, so they are set after the reading. A
    // plain document is never foreign, whatever its currency.
    m_receipt = !m_money.isDocument;
    m_foreign = m_receipt && !m_money.isDefaultCurrency();
    // Drops the lines decoded for the previous document; they are decoded again only if a rate
    // column asks.
    m_taxLines.reset();
}

// Stores one raw value in the member it belongs to, converted to the type that value() works with.
void ValueRowReader::take(size_t attribute, const QVariant& held)
{
    switch (Attribute(attribute)) {
    case Name:
        m_name = zrTextOfValue(held);
        break;
    case TitleText:
        m_title = zrTextOfValue(held);
        break;
    case Notes:
        m_notes = zrTextOfValue(held);
        break;
    case DayDate:
        m_dayDate = zrDateOfValue(held);
        break;
    case Contact:
        m_contactUid = held.toString();
        break;
    case CategoryUid:
        m_categoryUid = held.toString();
        break;
    case TagsJson:
        m_tagsJson = held.toByteArray();
        break;
    case Gross:
        m_money.gross = zrDecimalOfValue(held);
        break;
    case TaxValue:
        m_money.tax = zrDecimalOfValue(held);
        break;
    case AmountValue:
        m_money.amount = zrDecimalOfValue(held);
        break;
    case ExchangeRateValue:
        m_money.exchangeRate = zrDecimalOfValue(held);
        break;
    case CurrencyCode:
        m_money.currencyCode = zrTextOfValue(held);
        break;
    case Doctype:
        // Only the presence of a text matters here, not what it says: a null doctype means a
        // receipt.
        m_money.isDocument = !zrTextOfValue(held).isNull();
        break;
    case CreditFlag:
        m_money.credit = zrFlagOfValue(held);
        break;
    case ExchangeRateDateValue:
        m_exchangeRateDate = held.toDateTime();
        break;
    case PaymentDate:
        m_paymentDate = zrDateOfValue(held);
        break;
    case TaxDetailsJson:
        // Keeps a missing value apart from one that is present but empty.
        m_taxDetailsJson
            = !held.isValid() || held.isNull() ? std::nullopt : std::optional<QByteArray>(held.toByteArray());
        break;
    case AttributeCount:
        break;
    }
}

// Uses the context given at construction when there is one; otherwise one is obtained from the
// document on each call.
QString ValueRowReader::dateText() const
{
    const QString text = m_context
        ? ZRShortDateTransformer(*m_context).transformedValue(m_dayDate).toString()
        : ZRShortDateTransformer(zrValueContext(m_document->context())).transformedValue(m_dayDate).toString();
    return text.isEmpty() ? QStringLiteral("") : text;
}

// Works on the state left by the last read(). With signing on, amounts come from the signed
// getters; without it, tax and gross are shown as stored, and only for receipts.
QVariant ValueRowReader::value(RowColumn column) const
{
    const DocumentSchema& document = *m_document;
    const ZRDocumentMoney& money = m_money;
    switch (column.key) {
    case RowKey::Type:
        return QStringLiteral("row");
    case RowKey::Reference:
        return orEmpty(m_name);
    case RowKey::Title:
        return orEmpty(m_title);
    case RowKey::Date:
        return dateText();
    case RowKey::Note:
        return orEmpty(m_notes);
    case RowKey::Provider:
        // The linked records are used when they were supplied; otherwise the title is looked up
        // through the document.
        return orEmpty(m_links ? m_links->contactTitle(document) : qvContactTitle(document));
    case RowKey::Category:
        return orEmpty(m_links ? m_links->categoryTitle(document) : qvCategoryTitle(document));
    case RowKey::Tags:
        return orEmpty(m_links ? m_links->tagsText(document) : qvTagsAsCommaSeparatedString(document));
    case RowKey::Tax:
        return orEmpty(m_sign ? money.signedTax() : m_receipt ? money.tax : std::nullopt);
    case RowKey::Gross:
        return orEmpty(m_sign ? money.signedGross() : m_receipt ? money.gross : std::nullopt);
    case RowKey::Currency:
        return m_receipt ? orEmpty(money.currencyCode) : QStringLiteral("");
    case RowKey::TaxNorm:
        return orEmpty(m_sign ? money.signedTaxNormalized() : money.taxNormalized());
    case RowKey::NetNorm:
        return orEmpty(m_sign ? money.signedNetNormalized() : money.netNormalized());
    case RowKey::ExchangeRate:
        // A receipt in the default currency shows no rate, even if one is stored.
        return m_foreign ? orEmpty(money.exchangeRate) : QStringLiteral("");
    case RowKey::ExchangeRateDate:
        return m_foreign ? orEmpty(m_exchangeRateDate) : QStringLiteral("");
    case RowKey::Amount:
        // A converted amount without a rate (only typed or imported) is left out like the net and
        // tax, so the columns in the default currency add up alike.
        return money.lacksExchangeRate() ? QVariant(QStringLiteral(""))
                                         : orEmpty(m_sign ? money.signedAmountNormalized() : money.amountNormalized());
    case RowKey::Paid:
        return m_receipt ? orEmpty(m_paymentDate) : QStringLiteral("");
    case RowKey::FileName:
        return promisedFileName(document);
    case RowKey::Credit:
        // The test for a plain document comes first, so its credit flag has no effect on the text.
        return !m_receipt ? m_documentText : money.isCredit() ? m_creditText : m_debitText;
    case RowKey::TaxRate: {
        // Also catches the place -1 and a place beyond the known rates.
        if (!m_receipt || column.rate < 0 || column.rate >= m_rateKeys.size())
            return QStringLiteral("");
        // Decoded once per document and shared by its rate columns.
        if (!m_taxLines)
            m_taxLines = zrDecodeTaxDetails(m_taxDetailsJson);
        const auto line = m_taxLines->constFind(m_rateKeys[column.rate]);
        if (line == m_taxLines->cend())
            return QStringLiteral("");
        // With signing on, a tax line of 19.00 shows as -19.00 on a debit and stays 19.00 on a
        // credit.
        return QVariant::fromValue(m_sign && !money.isCredit() ? line->negated() : *line);
    }
    }
    return QStringLiteral("");
}

} // namespace ZRColumns
