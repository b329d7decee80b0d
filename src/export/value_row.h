// The value row of the column catalogue made value by value: each key of the row a fixed column
// kind, resolved from its id once, and a document's attributes read under one taking of its
// context's lock, so a table of many documents builds no map per row and looks up no attribute by
// name. The map form of the row (ZRColumns::valuesForDocumentSchema) is made from it. Main thread
// (the document is read on its context's thread).
#pragma once

#include "model/document_money.h"
#include "model/tax_details.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

class DocumentSchema;
class EntityDescription;
class ZRLinkedRecords;
struct ZRValueContext;

namespace ZRColumns {

/// The keys of the value row, by what each is made from; `TaxRate` stands for one of the rates.
enum class RowKey {
    Type,
    Reference,
    Title,
    Date,
    Note,
    Provider,
    Category,
    Tags,
    Tax,
    Gross,
    Currency,
    TaxNorm,
    NetNorm,
    ExchangeRate,
    ExchangeRateDate,
    Amount,
    Paid,
    FileName,
    Credit,
    TaxRate,
};

/// One key of the row: its kind and, for a tax-rate key, the rate's place among the rates.
struct RowColumn {
    RowKey key = RowKey::Type;
    qsizetype rate = -1;
};

/// The row's key of a column id ("date", "tax19" for the rates given); none for an id the row has
/// no value for.
std::optional<RowColumn> rowColumnOf(const QString& id, const QList<double>& taxRates);

/// Makes the values of one document at a time.
class ValueRowReader {
public:
    /// `links`: the records the titles come from (none: each document's own links); `context`: the
    /// value context of the date text (none: each document's library's); `columns`: the only keys
    /// asked for (none: every key), so only the attributes they are made from are read.
    ValueRowReader(bool sign, QList<double> taxRates, const ZRLinkedRecords* links = nullptr,
        const ZRValueContext* context = nullptr, const QList<RowColumn>* columns = nullptr);
    ~ValueRowReader();
    ValueRowReader(const ValueRowReader&) = delete;
    ValueRowReader& operator=(const ValueRowReader&) = delete;

    /// Reads the document; the values below are its own until the next read.
    void read(const DocumentSchema& document);
    /// The value of the document read under `column`: a text, Decimal or QDateTime; an absent one
    /// is the empty text (the export file name stays as it is).
    QVariant value(RowColumn column) const;

    /// What the shared texts of a table are kept by: the day's date, the contact and category
    /// uids and the stored tag flags of the document read.
    /// The money facts of the document read (those documentMoney gives).
    const ZRDocumentMoney& money() const { return m_money; }
    const QDateTime& dayDate() const { return m_dayDate; }
    const QString& contactUid() const { return m_contactUid; }
    const QString& categoryUid() const { return m_categoryUid; }
    const QByteArray& tagsJson() const { return m_tagsJson; }

private:
    enum Attribute {
        Name,
        TitleText,
        Notes,
        DayDate,
        Contact,
        CategoryUid,
        TagsJson,
        Gross,
        TaxValue,
        AmountValue,
        ExchangeRateValue,
        CurrencyCode,
        Doctype,
        CreditFlag,
        ExchangeRateDateValue,
        PaymentDate,
        TaxDetailsJson,
        AttributeCount
    };
    /// Keeps what the keys need of one held value (under the context's lock).
    void take(size_t attribute, const QVariant& held);
    QString dateText() const;

    bool m_sign;
    QList<double> m_taxRates;
    QStringList m_rateKeys; ///< the stored keys of the rates' tax lines
    const ZRLinkedRecords* m_links;
    const ZRValueContext* m_context;
    const EntityDescription* m_entity = nullptr;
    std::vector<int> m_indexes; ///< of each Attribute in m_entity; -1 for one not read
    std::vector<bool> m_reads; ///< of each Attribute: whether a key asked for is made from it
    QString m_creditText, m_debitText, m_documentText;

    const DocumentSchema* m_document = nullptr;
    // The document's attributes as the reads of document_values.h give them.
    QString m_name, m_title, m_notes, m_contactUid, m_categoryUid;
    QByteArray m_tagsJson;
    std::optional<QByteArray> m_taxDetailsJson; ///< none when absent
    QDateTime m_dayDate, m_exchangeRateDate, m_paymentDate;
    ZRDocumentMoney m_money;
    bool m_receipt = false;
    bool m_foreign = false;
    mutable std::optional<ZRTaxDetailsMap> m_taxLines; ///< decoded on the first tax-rate value
};

} // namespace ZRColumns
