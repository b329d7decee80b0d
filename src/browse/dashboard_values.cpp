#include "browse/dashboard_values.h"

#include "analysis/value_transformers.h"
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

#include <algorithm>

namespace {

using Documents = QList<const ZRDashboardDocument*>;

// Adds every value the getter gives; none when no document has one. A sum past the decimal's
// range keeps what was summed before (amounts of real documents never get there).
void accumulate(std::optional<Decimal>& sum, const std::optional<Decimal>& value)
{
    if (!value)
        return;
    if (!sum)
        sum = *value;
    else if (const std::optional<Decimal> next = sum->add(*value))
        sum = next;
}

template <class Getter> std::optional<Decimal> sumOf(const Documents& documents, Getter value)
{
    std::optional<Decimal> sum;
    for (const ZRDashboardDocument* d : documents)
        accumulate(sum, value(*d));
    return sum;
}

// The same over the documents whose amounts can be given in the default currency: a document in
// another currency without a rate is left out of every such sum alike.
template <class Getter> std::optional<Decimal> convertedSumOf(const Documents& documents, Getter value)
{
    return sumOf(documents, [&value](const ZRDashboardDocument& d) -> std::optional<Decimal> {
        if (d.money.lacksExchangeRate())
            return std::nullopt;
        return value(d);
    });
}

Decimal orZero(const std::optional<Decimal>& value) { return value.value_or(Decimal()); }

// One document's part of a normalised sum (see ZRDashboardValues::sumNormalizedOfObj), for sums
// of many groups built in one pass over the documents.
void addNormalized(std::optional<Decimal>& sum, const ZRDashboardDocument& d, bool net)
{
    if (!d.money.lacksExchangeRate())
        accumulate(sum, net ? d.money.netNormalized() : d.money.amountNormalized());
}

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
{
}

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
    return ZRAmountTransformer(m_input.context).transformedValue(QVariant::fromValue(*value)).toString();
}

QString ZRDashboardValues::dateText(const QDateTime& date) const
{
    return ZRShortDateTransformer(m_input.context).transformedValue(date).toString();
}

Decimal ZRDashboardValues::sumNormalizedOfObj(const QList<const ZRDashboardDocument*>& documents) const
{
    if (m_input.amountsNet)
        return orZero(convertedSumOf(documents, [](const ZRDashboardDocument& d) { return d.money.netNormalized(); }));
    return orZero(convertedSumOf(documents, [](const ZRDashboardDocument& d) { return d.money.amountNormalized(); }));
}

QString ZRDashboardValues::calculateTaxesForItems(
    const QList<const ZRDashboardDocument*>& documents, bool flipSign) const
{
    const QString home = m_input.context.currencyCode;
    // Documents without a currency code are in the default currency, as their amounts are.
    QStringList codes;
    QHash<QString, Decimal> balance;
    for (const ZRDashboardDocument* d : documents) {
        if (!d->money.tax || d->money.tax->isZero())
            continue;
        const QString code = d->money.currencyCode.isEmpty() ? home : d->money.currencyCode;
        if (!balance.contains(code))
            codes.append(code);
        Decimal& sum = balance[code];
        const Decimal tax = d->isCredit() ? *d->money.tax : d->money.tax->negated();
        sum = sum.add(tax).value_or(sum);
    }
    QString text;
    auto line = [&](const QString& code) -> std::optional<Decimal> {
        Decimal d = balance.value(code);
        if (d.isZero())
            return std::nullopt;
        return flipSign ? d.negated() : d;
    };
    for (const QString& code : std::as_const(codes))
        if (code != home)
            if (const std::optional<Decimal> d = line(code))
                text += QStringLiteral("%1 %2<br>").arg(amountText(*d), code);
    if (const std::optional<Decimal> d = balance.contains(home) ? line(home) : std::nullopt) {
        if (text.isEmpty())
            text = amountText(*d);
        else
            text.prepend(QStringLiteral("%1 %2<br>").arg(amountText(*d), home));
    }
    return text;
}

JsonArray ZRDashboardValues::groups(const QList<const ZRDashboardDocument*>& documents, const QString& key) const
{
    const bool byCategory = key == QLatin1String("category");
    // Documents without a record of the key form no group: their part shows as "Unassigned". Each
    // group's sum is added up in one pass, in the documents' order, as a sum over its members would.
    struct Group {
        QString title;
        Decimal value;
        std::optional<Decimal> sum;
    };
    std::vector<Group> list;
    QHash<QString, size_t> indexes;
    for (const ZRDashboardDocument* d : documents) {
        const QString& uid = byCategory ? d->categoryUid : d->contactUid;
        if (uid.isEmpty())
            continue;
        auto found = indexes.constFind(uid);
        if (found == indexes.cend()) {
            found = indexes.insert(uid, list.size());
            list.push_back({ byCategory ? d->categoryTitle : d->contactTitle, Decimal(), std::nullopt });
        }
        addNormalized(list[*found].sum, *d, m_input.amountsNet);
    }
    for (Group& group : list)
        group.value = orZero(group.sum);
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
    const Decimal total = sumNormalizedOfObj(documents);
    if (total > all)
        result.push_back(entry(lc(QStringLiteral("Unassigned")), difference(total, all), QStringLiteral("unassigned")));
    return result;
}

JsonObject ZRDashboardValues::prepareItems(const QList<const ZRDashboardDocument*>& documents, bool credit) const
{
    const Documents side = zrDashboardSide(documents, credit);
    const auto [first, last] = zrDashboardDateRange(side);
    const std::optional<Decimal> gross
        = convertedSumOf(side, [](const ZRDashboardDocument& d) { return d.money.amountNormalized(); });
    const std::optional<Decimal> net
        = convertedSumOf(side, [](const ZRDashboardDocument& d) { return d.money.netNormalized(); });
    JsonObject object { { QStringLiteral("minDate"), dateText(first) }, { QStringLiteral("maxDate"), dateText(last) },
        { QStringLiteral("gross"), amountText(gross) }, { QStringLiteral("net"), amountText(net) },
        { QStringLiteral("grossValue"), JsonValue(orZero(gross)) },
        { QStringLiteral("netValue"), JsonValue(orZero(net)) },
        { QStringLiteral("tax"), calculateTaxesForItems(side, !credit) },
        { QStringLiteral("count"), JsonValue(qint64(side.size())) } };
    for (const QString& key : { QStringLiteral("category"), QStringLiteral("contact") })
        object.insert(key, groups(side, key));
    return object;
}

JsonArray ZRDashboardValues::calculateTags(const QList<const ZRDashboardDocument*>& documents) const
{
    struct Entry {
        QString title;
        JsonValue value;
    };
    std::vector<Entry> entries;
    entries.reserve(m_input.tags.size());
    // Each tag's credit and debit sums in one pass, in the documents' order.
    QHash<QString, std::pair<std::optional<Decimal>, std::optional<Decimal>>> sums;
    for (const ZRDashboardDocument* d : documents)
        for (const QString& uid : d->tagUids) {
            auto& [credit, debit] = sums[uid];
            addNormalized(d->isCredit() ? credit : debit, *d, m_input.amountsNet);
        }
    for (const ZRDashboardTag& tag : m_input.tags) {
        const auto found = sums.constFind(tag.uid);
        const Decimal credit = found == sums.cend() ? Decimal() : orZero(found->first);
        const Decimal debit = found == sums.cend() ? Decimal() : orZero(found->second);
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

JsonObject ZRDashboardValues::barChart(const QList<const ZRDashboardDocument*>& documents) const
{
    const auto [first, last] = zrDashboardDateRange(documents);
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
    JsonArray items;
    items.reserve(periods.size());
    for (const Period& period : periods) {
        Documents inPeriod;
        if (period.start.isValid())
            for (const ZRDashboardDocument* d : documents) {
                const QDateTime date = periodDate(*d, m_input.paymentDateSignificant);
                if (date.isValid() && date >= period.start && date < period.end)
                    inPeriod.append(d);
            }
        const Decimal credit = sumNormalizedOfObj(zrDashboardSide(inPeriod, true));
        const Decimal debit = sumNormalizedOfObj(zrDashboardSide(inPeriod, false));
        const Decimal revenue = difference(credit, debit);
        items.push_back(JsonObject { { QStringLiteral("creditValue"), JsonValue(credit) },
            { QStringLiteral("debitValue"), JsonValue(debit) }, { QStringLiteral("revenueValue"), JsonValue(revenue) },
            { QStringLiteral("creditSum"), amountText(credit) }, { QStringLiteral("debitSum"), amountText(debit) },
            { QStringLiteral("revenueTitle"),
                QStringLiteral("%1 %2").arg(lc(QStringLiteral("Profit:")), amountText(revenue)) } });
    }
    return JsonObject { { QStringLiteral("title"), lc(byYears ? QStringLiteral("Years") : QStringLiteral("Months")) },
        { QStringLiteral("labels"), std::move(labels) }, { QStringLiteral("items"), std::move(items) } };
}

std::optional<JsonObject> ZRDashboardValues::calculateValuesWithTitle() const
{
    if (isCancelled())
        return std::nullopt;
    const Documents all = zrDashboardAll(m_input);
    const auto [first, last] = zrDashboardDateRange(all);
    JsonObject strings;
    for (const char* key : { "Info", "Tax", "Contacts (Credit)", "Contacts (Debit)", "Categories (Credit)",
             "Categories (Debit)", "Total", "Credit", "Debit", "Combined", "Unassigned", "Tags" })
        strings.insert(QString::fromLatin1(key), lc(QString::fromLatin1(key)));
    strings.insert(QStringLiteral("Net"), lc(QStringLiteral("Subtotal")));

    JsonObject object { { QStringLiteral("title"), m_input.title.isNull() ? QStringLiteral("") : m_input.title },
        { QStringLiteral("locale"), m_input.context.locale.name() },
        { QStringLiteral("currency"), m_input.context.currencyCode }, { QStringLiteral("minDate"), dateText(first) },
        { QStringLiteral("maxDate"), dateText(last) },
        { QStringLiteral("gross"),
            amountText(
                convertedSumOf(all, [](const ZRDashboardDocument& d) { return d.money.signedAmountNormalized(); })) },
        { QStringLiteral("net"),
            amountText(
                convertedSumOf(all, [](const ZRDashboardDocument& d) { return d.money.signedNetNormalized(); })) },
        { QStringLiteral("tax"), calculateTaxesForItems(all, false) },
        { QStringLiteral("count"), JsonValue(qint64(all.size())) },
        { QStringLiteral("unconverted"),
            zrLackingExchangeRateNote(std::count_if(
                all.begin(), all.end(), [](const ZRDashboardDocument* d) { return d->money.lacksExchangeRate(); })) } };
    if (isCancelled())
        return std::nullopt;
    object.insert(QStringLiteral("barChart"), barChart(all));
    if (isCancelled())
        return std::nullopt;
    object.insert(QStringLiteral("credit"), prepareItems(all, true));
    object.insert(QStringLiteral("debit"), prepareItems(all, false));
    if (isCancelled())
        return std::nullopt;
    object.insert(QStringLiteral("tags"), calculateTags(all));
    object.insert(QStringLiteral("strings"), std::move(strings));
    if (isCancelled())
        return std::nullopt;
    return object;
}
