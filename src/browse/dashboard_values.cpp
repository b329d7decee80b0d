#include "browse/dashboard_values.h"

#include "analysis/value_transformers.h"
#include "browse/dashboard_sums.h"
#include "browse/tree_factory.h"
#include "foundation/log.h"
#include "model/context_helpers.h"
#include "model/document_links.h"
#include "model/document_tags.h"
#include "model/document_values.h"
#include "model/schema.h"
#include "zimkit/date.h"
#include "zimkit/string.h"

#include <QCollator>
#include <QHash>
#include <QVarLengthArray>

#include <algorithm>

namespace {

using Documents = QList<const ZRDashboardDocument*>;

Decimal orZero(const std::optional<Decimal>& value) { return value.value_or(Decimal()); }

Decimal difference(const Decimal& a, const Decimal& b) { return a.subtract(b).value_or(Decimal()); }

// The date a period test reads: the payment date where the library counts it, else the date.
QDateTime periodDate(const ZRDashboardDocument& d, bool paymentDateSignificant)
{
    return paymentDateSignificant ? d.paymentDate : d.date;
}

struct Period {
    QDateTime start; ///< included
    QDateTime end; ///< excluded
};

/// The earliest and latest valid date of those added, each the first of its equals in the order
/// added (dates of the same moment in other time specs show apart).
struct DateRange {
    QDateTime first, last;
    qsizetype firstAt = -1, lastAt = -1; ///< the positions the two came at

    void add(const QDateTime& date, qsizetype at)
    {
        if (!date.isValid())
            return;
        if (firstAt < 0 || date < first) {
            first = date;
            firstAt = at;
        }
        if (lastAt < 0 || date > last) {
            last = date;
            lastAt = at;
        }
    }
    /// The range of both ranges' dates together, as if added in the order of their positions.
    static DateRange joined(const DateRange& a, const DateRange& b)
    {
        DateRange range = a;
        if (b.firstAt >= 0
            && (range.firstAt < 0 || b.first < range.first
                || (!(range.first < b.first) && b.firstAt < range.firstAt))) {
            range.first = b.first;
            range.firstAt = b.firstAt;
        }
        if (b.lastAt >= 0
            && (range.lastAt < 0 || b.last > range.last || (!(range.last > b.last) && b.lastAt < range.lastAt))) {
            range.last = b.last;
            range.lastAt = b.lastAt;
        }
        return range;
    }
};

// Sums of the values a getter reads from each item; none when no item has one. A sum past the
// decimal's range keeps what was summed before (amounts of real documents never get there).
template <class Getter> std::optional<Decimal> sumOf(const ZRDashboardItems& items, Getter value)
{
    ZRExactSum sum;
    for (const ZRDashboardItem* item : items)
        sum.add(value(*item));
    return sum.value();
}

ZRDashboardItems sideOf(const ZRDashboardItems& items, bool credit);

} // namespace

/// What the sums read of one document, read once per computation.
struct ZRDashboardItem {
    const ZRDashboardDocument* document = nullptr;
    bool credit = false;
    /// Amounts in the default currency exist: a document in another currency without a rate is
    /// left out of every such sum alike.
    bool converted = true;
    std::optional<Decimal> amount; ///< amountNormalized; none when not converted
    std::optional<Decimal> net; ///< netNormalized; none when not converted
    std::optional<Decimal> sideValue; ///< the part of side totals: net or amount (see amountsNet)
    std::optional<Decimal> tax; ///< the tax, negated unless a credit; none for none or zero
    QDateTime periodDate; ///< the date the chart's periods read
    int currency = 0; ///< position of the currency (the default one for none) among the computation's
    int category = -1; ///< position of the category among the computation's; -1 for none
    int contact = -1;
    QVarLengthArray<int, 4> tags; ///< positions of the listed tags the document carries
};

namespace {

ZRDashboardItems sideOf(const ZRDashboardItems& items, bool credit)
{
    ZRDashboardItems side;
    for (const ZRDashboardItem* item : items)
        if (item->credit == credit)
            side.push_back(item);
    return side;
}

} // namespace

ZRDashboardDocument zrDashboardDocument(const DocumentSchema& document)
{
    ZRDashboardDocument d;
    d.money = documentMoney(document);
    d.significantDate = significantDate(document);
    d.date = document.date();
    d.paymentDate = document.paymentDate();
    d.categoryUid = document.category();
    d.contactUid = document.contact();
    d.categoryTitle = qvCategoryTitle(document);
    d.contactTitle = qvContactTitle(document);
    d.tagUids = qvTagsUIDList(document);
    d.taxLines = qvTaxDetailsObject(document);
    return d;
}

ZRDashboardInput zrDashboardInput(ObjectContext* moc, const QString& title, const QList<DocumentSchema*>& documents,
    const ZRValueContext& context, bool paymentDateSignificant, bool amountsNet)
{
    ZRDashboardInput input;
    input.title = title;
    input.context = context;
    input.paymentDateSignificant = paymentDateSignificant;
    input.amountsNet = amountsNet;
    for (const DocumentSchema* document : documents)
        if (document && document->doctype().isEmpty())
            input.documents.append(zrDashboardDocument(*document));
    if (moc)
        if (const auto tags = qvFetch(moc, QStringLiteral("TagSchema"), ZRTreeFactory::activePredicate()))
            for (const ManagedObject* tag : *tags)
                input.tags.append({ tag->textValue(QStringLiteral("uid")), tag->textValue(QStringLiteral("title")) });
    return input;
}

QList<const ZRDashboardDocument*> zrDashboardSide(const QList<const ZRDashboardDocument*>& documents, bool credit)
{
    Documents side;
    for (const ZRDashboardDocument* d : documents)
        if (d->isCredit() == credit)
            side.append(d);
    return side;
}

QList<const ZRDashboardDocument*> zrDashboardAll(const ZRDashboardInput& input)
{
    Documents all;
    all.reserve(input.documents.size());
    for (const ZRDashboardDocument& d : input.documents)
        all.append(&d);
    return all;
}

std::pair<QDateTime, QDateTime> zrDashboardDateRange(const QList<const ZRDashboardDocument*>& documents)
{
    QDateTime first, last;
    for (const ZRDashboardDocument* d : documents) {
        const QDateTime& date = d->significantDate;
        if (!date.isValid())
            continue;
        if (!first.isValid() || date < first)
            first = date;
        if (!last.isValid() || date > last)
            last = date;
    }
    return { first, last };
}

ZRDashboardValues::ZRDashboardValues(const ZRDashboardInput& input, std::function<bool()> cancelled)
    : m_input(input)
    , m_cancelled(std::move(cancelled))
    , m_amounts(input.context)
    , m_dates(input.context)
{
}

ZRDashboardValues::~ZRDashboardValues() = default;

QStringList ZRDashboardValues::monthNames()
{
    QStringList names { QString() };
    for (const char* key : { "short-Jan", "short-Feb", "short-Mar", "short-Apr", "short-May", "short-Jun", "short-Jul",
             "short-Aug", "short-Sep", "short-Oct", "short-Nov", "short-Dec" })
        names.append(lc(QString::fromLatin1(key)));
    return names;
}

QString ZRDashboardValues::amountText(const std::optional<Decimal>& value) const
{
    if (!value)
        return QString();
    return m_amounts.transformedValue(QVariant::fromValue(*value)).toString();
}

QString ZRDashboardValues::dateText(const QDateTime& date) const { return m_dates.transformedValue(date).toString(); }

Decimal ZRDashboardValues::sumNormalizedOfObj(const ZRDashboardItems& items) const
{
    return orZero(sumOf(items, [](const ZRDashboardItem& item) { return item.sideValue; }));
}

QString ZRDashboardValues::calculateTaxesForItems(const ZRDashboardItems& items, bool flipSign) const
{
    const QString home = m_input.context.currencyCode;
    // Documents without a currency code are in the default currency, as their amounts are. Each
    // currency's balance starts at zero, in the order the currencies first come.
    QStringList codes;
    std::vector<ZRExactSum> balances;
    std::vector<int> positions; // by the item's currency: its place among these codes, or -1
    for (const ZRDashboardItem* item : items) {
        if (!item->tax)
            continue;
        if (size_t(item->currency) >= positions.size())
            positions.resize(size_t(item->currency) + 1, -1);
        int& position = positions[size_t(item->currency)];
        if (position < 0) {
            position = int(codes.size());
            const QString& code = item->document->money.currencyCode;
            codes.append(code.isEmpty() ? home : code);
            balances.emplace_back().add(Decimal());
        }
        balances[size_t(position)].add(*item->tax);
    }
    QString text;
    auto line = [&](qsizetype i) -> std::optional<Decimal> {
        const Decimal d = orZero(balances[size_t(i)].value());
        if (d.isZero())
            return std::nullopt;
        return flipSign ? d.negated() : d;
    };
    for (qsizetype i = 0; i < codes.size(); ++i)
        if (codes[i] != home)
            if (const std::optional<Decimal> d = line(i))
                text += QStringLiteral("%1 %2<br>").arg(amountText(*d), codes[i]);
    const qsizetype homeIndex = codes.indexOf(home);
    if (const std::optional<Decimal> d = homeIndex >= 0 ? line(homeIndex) : std::nullopt) {
        if (text.isEmpty())
            text = amountText(*d);
        else
            text.prepend(QStringLiteral("%1 %2<br>").arg(amountText(*d), home));
    }
    return text;
}

JsonArray ZRDashboardValues::groups(const ZRDashboardItems& items, bool byCategory, const Decimal& total) const
{
    // Documents without a record of the key form no group: their part shows as "Unassigned". Each
    // group's sum is added up in one pass, in the documents' order, as a sum over its members
    // would; the groups stand in the order their first documents come, titled by those.
    struct Group {
        QString title;
        Decimal value;
        ZRExactSum sum;
    };
    std::vector<Group> list;
    std::vector<int> positions; // by link position: the group's place in the list, or -1
    for (const ZRDashboardItem* item : items) {
        const int link = byCategory ? item->category : item->contact;
        if (link < 0)
            continue;
        if (size_t(link) >= positions.size())
            positions.resize(size_t(link) + 1, -1);
        int& position = positions[size_t(link)];
        if (position < 0) {
            position = int(list.size());
            const ZRDashboardDocument& d = *item->document;
            list.push_back({ byCategory ? d.categoryTitle : d.contactTitle, Decimal(), {} });
        }
        list[size_t(position)].sum.add(item->sideValue);
    }
    for (Group& group : list)
        group.value = orZero(group.sum.value());
    // Largest first, so the first nine are the largest.
    std::stable_sort(list.begin(), list.end(), [](const Group& a, const Group& b) { return a.value > b.value; });

    auto entry = [this](const QString& title, const Decimal& value, const QString& mode) {
        JsonObject e { { QStringLiteral("title"), JsonValue(title) }, { QStringLiteral("sum"), amountText(value) },
            { QStringLiteral("value"), JsonValue(value) } };
        if (!mode.isEmpty())
            e.insert(QStringLiteral("mode"), mode);
        return JsonValue(std::move(e));
    };
    Decimal all;
    for (const Group& g : list)
        all = all.add(g.value).value_or(all);

    JsonArray result;
    const size_t shown = list.size() >= 11 ? 9 : list.size();
    for (size_t i = 0; i < shown; ++i)
        result.push_back(entry(list[i].title, list[i].value, QString()));
    if (shown < list.size()) {
        Decimal rest;
        for (size_t i = shown; i < list.size(); ++i)
            rest = rest.add(list[i].value).value_or(rest);
        result.push_back(entry(lc(QStringLiteral("Others")), rest, QStringLiteral("others")));
        for (size_t i = shown; i < list.size(); ++i)
            result.push_back(entry(list[i].title, list[i].value, QStringLiteral("next")));
    }
    if (total > all)
        result.push_back(entry(lc(QStringLiteral("Unassigned")), difference(total, all), QStringLiteral("unassigned")));
    return result;
}

JsonObject ZRDashboardValues::prepareItems(
    const ZRDashboardItems& items, bool credit, const std::pair<QDateTime, QDateTime>& dates) const
{
    const ZRDashboardItems side = sideOf(items, credit);
    const auto& [first, last] = dates;
    const std::optional<Decimal> gross = sumOf(side, [](const ZRDashboardItem& item) { return item.amount; });
    const std::optional<Decimal> net = sumOf(side, [](const ZRDashboardItem& item) { return item.net; });
    JsonObject object { { QStringLiteral("minDate"), dateText(first) }, { QStringLiteral("maxDate"), dateText(last) },
        { QStringLiteral("gross"), amountText(gross) }, { QStringLiteral("net"), amountText(net) },
        { QStringLiteral("grossValue"), JsonValue(orZero(gross)) },
        { QStringLiteral("netValue"), JsonValue(orZero(net)) },
        { QStringLiteral("tax"), calculateTaxesForItems(side, !credit) },
        { QStringLiteral("count"), JsonValue(qint64(side.size())) } };
    const Decimal total = sumNormalizedOfObj(side);
    object.insert(QStringLiteral("category"), groups(side, true, total));
    object.insert(QStringLiteral("contact"), groups(side, false, total));
    return object;
}

JsonArray ZRDashboardValues::calculateTags(const ZRDashboardItems& items) const
{
    struct Entry {
        QString title;
        JsonValue value;
    };
    // Each listed tag's credit and debit sums in one pass, in the documents' order; a uid listed
    // twice sums under its first entry, as a lookup by uid would.
    std::vector<std::pair<ZRExactSum, ZRExactSum>> sums(m_input.tags.size());
    for (const ZRDashboardItem* item : items)
        for (const int tag : item->tags) {
            auto& [credit, debit] = sums[size_t(tag)];
            (item->credit ? credit : debit).add(item->sideValue);
        }
    ZRUidIndex firsts;
    std::vector<Entry> entries;
    entries.reserve(m_input.tags.size());
    for (qsizetype i = 0; i < m_input.tags.size(); ++i) {
        const ZRDashboardTag& tag = m_input.tags[i];
        const auto& [creditSum, debitSum] = sums[size_t(firsts.insert(tag.uid, int(i)))];
        const Decimal credit = orZero(creditSum.value());
        const Decimal debit = orZero(debitSum.value());
        const Decimal value = difference(credit, debit);
        const QString title = tag.title.isEmpty() ? QStringLiteral("?") : tag.title;
        entries.push_back({ title,
            JsonObject { { QStringLiteral("title"), title }, { QStringLiteral("sum"), amountText(value) },
                { QStringLiteral("value"), JsonValue(value) }, { QStringLiteral("creditSum"), amountText(credit) },
                { QStringLiteral("debitSum"), amountText(debit) }, { QStringLiteral("creditValue"), JsonValue(credit) },
                { QStringLiteral("debitValue"), JsonValue(debit) } } });
    }
    QCollator collator(m_input.context.locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entries.begin(), entries.end(),
        [&collator](const Entry& a, const Entry& b) { return collator.compare(a.title, b.title) < 0; });
    JsonArray list;
    list.reserve(entries.size());
    for (Entry& e : entries)
        list.push_back(std::move(e.value));
    return list;
}

JsonObject ZRDashboardValues::barChart(
    const ZRDashboardItems& items, const std::pair<QDateTime, QDateTime>& dates) const
{
    const auto& [first, last] = dates;
    const QStringList months = monthNames();
    const bool byYears = std::abs(daysSince(last, first)) >= 400;
    JsonArray labels;
    std::vector<Period> periods;
    if (!first.isValid()) {
        // Nothing dated: one empty month.
        labels.push_back(months.value(0));
        periods.push_back({});
    } else if (byYears) {
        QDateTime start = yearStart(first);
        do {
            const int year = yearOfCommonEra(start);
            labels.push_back(JsonValue(qint64(year)));
            periods.push_back({ dateWithStartOfYear(year), dateWithStartOfYear(year + 1) });
            start = dateWithStartOfYear(year + 1);
        } while (start <= last);
    } else {
        QDateTime start = monthStart(first);
        const QDateTime end = monthEnd(last);
        do {
            const int year = yearOfCommonEra(start);
            const int month = monthOfYear(start);
            labels.push_back(months.value(month));
            periods.push_back({ dateWithStartOfYear(year, month), dateWithStartOfYear(year, month + 1) });
            start = dateWithStartOfYear(year, month + 1);
        } while (start <= end);
    }
    // Each document goes to its period in one pass: the periods follow each other without gaps,
    // so the one holding a date is found by its start.
    std::vector<std::pair<ZRExactSum, ZRExactSum>> sums(periods.size());
    if (periods.front().start.isValid())
        for (const ZRDashboardItem* item : items) {
            const QDateTime& date = item->periodDate;
            if (!date.isValid() || date < periods.front().start || !(date < periods.back().end))
                continue;
            // The last period starting at or before the date; it ends where the next one starts.
            const auto after = std::upper_bound(periods.begin(), periods.end(), date,
                [](const QDateTime& value, const Period& period) { return value < period.start; });
            auto& [credit, debit] = sums[size_t(after - 1 - periods.begin())];
            (item->credit ? credit : debit).add(item->sideValue);
        }
    JsonArray entries;
    entries.reserve(periods.size());
    for (const auto& [creditSum, debitSum] : sums) {
        const Decimal credit = orZero(creditSum.value());
        const Decimal debit = orZero(debitSum.value());
        const Decimal revenue = difference(credit, debit);
        entries.push_back(JsonObject { { QStringLiteral("creditValue"), JsonValue(credit) },
            { QStringLiteral("debitValue"), JsonValue(debit) }, { QStringLiteral("revenueValue"), JsonValue(revenue) },
            { QStringLiteral("creditSum"), amountText(credit) }, { QStringLiteral("debitSum"), amountText(debit) },
            { QStringLiteral("revenueTitle"),
                QStringLiteral("%1 %2").arg(lc(QStringLiteral("Profit:")), amountText(revenue)) } });
    }
    return JsonObject { { QStringLiteral("title"), lc(byYears ? QStringLiteral("Years") : QStringLiteral("Months")) },
        { QStringLiteral("labels"), std::move(labels) }, { QStringLiteral("items"), std::move(entries) } };
}

std::optional<JsonObject> ZRDashboardValues::calculateValuesWithTitle() const
{
    if (isCancelled())
        return std::nullopt;
    // Every document's amounts and links, read once.
    std::vector<ZRDashboardItem> storage(size_t(m_input.documents.size()));
    ZRUidIndex categories, contacts, tags;
    QStringList currencies;
    for (qsizetype i = 0; i < m_input.tags.size(); ++i)
        tags.insert(m_input.tags[i].uid, int(i));
    const auto linkOf
        = [](ZRUidIndex& index, const QString& uid) { return uid.isEmpty() ? -1 : index.insert(uid, index.size()); };
    qsizetype unconverted = 0;
    DateRange creditDates, debitDates;
    for (qsizetype i = 0; i < m_input.documents.size(); ++i) {
        const ZRDashboardDocument& d = m_input.documents[i];
        ZRDashboardItem& item = storage[size_t(i)];
        item.document = &d;
        item.credit = d.isCredit();
        if (d.money.tax && !d.money.tax->isZero())
            item.tax = item.credit ? *d.money.tax : d.money.tax->negated();
        item.periodDate = periodDate(d, m_input.paymentDateSignificant);
        (item.credit ? creditDates : debitDates).add(d.significantDate, i);
        item.converted = !d.money.lacksExchangeRate();
        if (item.converted) {
            item.amount = d.money.amountNormalized();
            item.net = d.money.netNormalized();
            item.sideValue = m_input.amountsNet ? item.net : item.amount;
        } else {
            ++unconverted;
        }
        const QString& code = d.money.currencyCode.isEmpty() ? m_input.context.currencyCode : d.money.currencyCode;
        item.currency = int(currencies.indexOf(code)); // a library has a few currencies
        if (item.currency < 0) {
            item.currency = int(currencies.size());
            currencies.append(code);
        }
        item.category = linkOf(categories, d.categoryUid);
        item.contact = linkOf(contacts, d.contactUid);
        for (const QString& uid : d.tagUids)
            if (const int tag = tags.value(uid); tag >= 0)
                item.tags.append(tag);
    }
    ZRDashboardItems all;
    all.reserve(storage.size());
    for (const ZRDashboardItem& item : storage)
        all.push_back(&item);

    const DateRange allDates = DateRange::joined(creditDates, debitDates);
    const QDateTime& first = allDates.first;
    const QDateTime& last = allDates.last;
    JsonObject strings;
    for (const char* key : { "Info", "Tax", "Contacts (Credit)", "Contacts (Debit)", "Categories (Credit)",
             "Categories (Debit)", "Total", "Credit", "Debit", "Combined", "Unassigned", "Tags" })
        strings.insert(QString::fromLatin1(key), lc(QString::fromLatin1(key)));
    strings.insert(QStringLiteral("Net"), lc(QStringLiteral("Subtotal")));

    // The signed sums from the amounts read above: negated for a document whose credit flag is
    // false, as ZRDocumentMoney signs them.
    const auto signedSum = [&all](bool net) {
        return sumOf(all, [net](const ZRDashboardItem& item) -> std::optional<Decimal> {
            const std::optional<Decimal>& value = net ? item.net : item.amount;
            return item.document->money.credit == false ? qvNegative(value) : value;
        });
    };
    JsonObject object { { QStringLiteral("title"), m_input.title.isNull() ? QStringLiteral("") : m_input.title },
        { QStringLiteral("locale"), m_input.context.locale.name() },
        { QStringLiteral("currency"), m_input.context.currencyCode }, { QStringLiteral("minDate"), dateText(first) },
        { QStringLiteral("maxDate"), dateText(last) }, { QStringLiteral("gross"), amountText(signedSum(false)) },
        { QStringLiteral("net"), amountText(signedSum(true)) },
        { QStringLiteral("tax"), calculateTaxesForItems(all, false) },
        { QStringLiteral("count"), JsonValue(qint64(all.size())) },
        { QStringLiteral("unconverted"), zrLackingExchangeRateNote(unconverted) } };
    if (isCancelled())
        return std::nullopt;
    object.insert(QStringLiteral("barChart"), barChart(all, { allDates.first, allDates.last }));
    if (isCancelled())
        return std::nullopt;
    object.insert(QStringLiteral("credit"), prepareItems(all, true, { creditDates.first, creditDates.last }));
    object.insert(QStringLiteral("debit"), prepareItems(all, false, { debitDates.first, debitDates.last }));
    if (isCancelled())
        return std::nullopt;
    object.insert(QStringLiteral("tags"), calculateTags(all));
    object.insert(QStringLiteral("strings"), std::move(strings));
    if (isCancelled())
        return std::nullopt;
    return object;
}
