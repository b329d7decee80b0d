/*
 * Answers a template's key lookups from the document, mostly through the getters of
 * document_values.h. Those getters withhold payment date, gross, net and tax once the record has a
 * `doctype`, so such tokens come out empty.
 */
#include "model/document_template_record.h"

#include "model/document_links.h"
#include "model/document_tags.h"
#include "model/document_values.h"
#include "model/schema.h"

namespace {

ZRRecordValue text(const QString& value) { return value.isEmpty() ? ZRRecordValue() : ZRRecordValue(value); }

ZRRecordValue date(const QDateTime& value) { return value.isValid() ? ZRRecordValue(value) : ZRRecordValue(); }

// Tests the optional and not the number, so an amount of zero is still a value.
ZRRecordValue amount(const std::optional<Decimal>& value) { return value ? ZRRecordValue(*value) : ZRRecordValue(); }

} // namespace

// An empty `ZRRecordValue` means the key is supported but the document has nothing for it;
// `std::nullopt` means the key cannot be answered at all. Keep the two apart when adding keys.
std::optional<ZRRecordValue> ZRDocumentTemplateRecord::valueForKey(ZRRecordKey key) const
{
    const DocumentSchema& d = m_document;
    switch (key) {
    case ZRRecordKey::Date:
        return date(d.date());
    case ZRRecordKey::PaymentDate:
        return date(qvPaymentDate(d));
    case ZRRecordKey::Gross:
        return amount(qvGross(d));
    case ZRRecordKey::AmountNormalized:
        return amount(documentMoney(d).amountNormalized());
    case ZRRecordKey::Net:
        return amount(qvReadNet(d));
    case ZRRecordKey::NetNormalized:
        return amount(documentMoney(d).netNormalized());
    case ZRRecordKey::Tax:
        return amount(qvReadTax(d));
    case ZRRecordKey::TaxNormalized:
        return amount(documentMoney(d).taxNormalized());
    case ZRRecordKey::Uid:
        return text(d.uid());
    case ZRRecordKey::CurrencyCode:
        return text(d.currencyCode());
    // Titles keep the order of `qvTags`, unlike the sorted text of `qvTagsAsCommaSeparatedString`.
    // If no tag has a title, the result is the empty value and not an empty list.
    case ZRRecordKey::Tags: {
        ZRTagTitles titles;
        for (const TagSchema* tag : qvTags(d))
            if (!tag->title().isEmpty())
                titles.titles.append(tag->title());
        return titles.titles.isEmpty() ? ZRRecordValue() : ZRRecordValue(titles);
    }
    case ZRRecordKey::Title:
        return text(d.title());
    case ZRRecordKey::Name:
        return text(d.name());
    case ZRRecordKey::Notes:
        return text(d.notes());
    case ZRRecordKey::CategoryTitle:
        return text(qvCategoryTitle(d));
    case ZRRecordKey::ContactTitle:
        return text(qvContactTitle(d));
    case ZRRecordKey::Today:
    case ZRRecordKey::Counter:
        return std::nullopt;
    }
    return std::nullopt;
}
