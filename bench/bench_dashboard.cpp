// The dashboard's computation as its worker runs it: the JSON object and its text for 10,000
// documents over two years (credits and debits in two currencies, with tax lines), 200 categories,
// 500 contacts and 300 tags, from plain values. Aim: under 200 ms. Beside it, one plain loop over
// plain structs computing the same sums and writing them as JSON text, and the ratio.
#include <benchmark/benchmark.h>

#include "browse/dashboard_render_job.h"
#include "browse/dashboard_values.h"
#include "foundation/log.h"
#include "plain_json.h"
#include "plain_values.h"
#include "ratio_reporter.h"

#include <QCoreApplication>

#include <array>
#include <climits>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Every value follows from the loop index, with no random source, so the two benchmarks, which
// each call this for themselves, work on equal documents.
ZRDashboardInput makeInput()
{
    ZRDashboardInput input;
    // A fixed locale keeps the machine's own settings out of the texts, and so out of the work
    // that is timed.
    input.context.locale = QLocale(QLocale::German, QLocale::Germany);
    input.context.currencyCode = QStringLiteral("EUR");
    for (int t = 0; t < 300; ++t)
        input.tags.append({ QStringLiteral("tag%1").arg(t), QStringLiteral("Tag %1").arg(t) });
    const QDateTime start(QDate(2023, 1, 1), QTime(10, 0));
    for (int i = 0; i < 10000; ++i) {
        ZRDashboardDocument d;
        // Every tenth document is in USD and every third is a credit, which gives 3,334 credits
        // and 6,666 debits.
        const bool usd = i % 10 == 0;
        d.money.currencyCode = usd ? QStringLiteral("USD") : QStringLiteral("EUR");
        d.money.defaultCurrencyCode = QStringLiteral("EUR");
        d.money.credit = i % 3 == 0;
        // The number is built in cents and scaled down, from 10.00 to below 910.00: document 1
        // gives 1000 + 37 = 1037, so 10.37.
        const Decimal gross = Decimal::fromInt(1000 + (i * 37) % 90000).scaledByPowerOf10(-2).value_or(Decimal());
        d.money.gross = gross;
        d.money.tax = gross.multiply(*Decimal::fromString(u"0.19")).value_or(Decimal()).rounded(2);
        d.money.exchangeRate = usd ? Decimal::fromString(u"0.92") : Decimal::fromString(u"1");
        // The amount is the gross in the default currency: document 0 has 10.00 USD, so 10.00 *
        // 0.92 = 9.20, while for a EUR document it equals the gross.
        d.money.amount = usd ? gross.multiply(*Decimal::fromString(u"0.92")).value_or(gross).rounded(2) : gross;
        // The offsets 0 to 729 reach from 1 January 2023 to 30 December 2024, so exactly two years
        // come up in the chart.
        d.date = start.addDays(i % 730);
        d.significantDate = d.date;
        d.categoryUid = QStringLiteral("cat%1").arg(i % 200);
        d.categoryTitle = QStringLiteral("Category %1").arg(i % 200);
        d.contactUid = QStringLiteral("con%1").arg(i % 500);
        d.contactTitle = QStringLiteral("Contact %1").arg(i % 500);
        // Both uids stay below 300, so each one is found among the tags above. They are the same
        // when i is a multiple of 50: document 50 gets 50 and 350 % 300 = 50.
        d.tagUids = { QStringLiteral("tag%1").arg(i % 300), QStringLiteral("tag%1").arg((i * 7) % 300) };
        d.taxLines.insert(QStringLiteral("19"), *d.money.tax);
        input.documents.append(d);
    }
    return input;
}

void BM_DashboardJSON(benchmark::State& state)
{
    // Built before the loop, so that only the calculation and the writing of the text are timed.
    const ZRDashboardInput input = makeInput();
    qsizetype bytes = 0;
    for (auto _ : state) {
        // The values object is made anew in each round, so no result held in it can shorten the
        // next round.
        const std::optional<JsonObject> object = ZRDashboardValues(input).calculateValuesWithTitle();
        bytes = ZRDashboardRenderer::jsonText(*object).size();
    }
    // Reported by the plain benchmark under the same name too, so the sizes of the two texts can
    // be compared beside their times.
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_DashboardJSON)->Unit(benchmark::kMillisecond);

// The same documents as plain structs: amounts in cents, the currency as an index, the day as a
// number; the links by their uids and titles, as the documents name them.
struct PlainDocument {
    int64_t gross = 0, tax = 0, amount = 0;
    int currency = 0; ///< 0 EUR, 1 USD
    bool credit = false;
    int year = 0;
    int64_t day = 0; ///< days since the epoch
    std::string category, contact;
    std::string categoryTitle, contactTitle;
    std::string tags[2];
};

struct PlainTag {
    std::string uid, title;
};

// Converts the input ahead of the timed loop. It reads gross, tax and amount without a check and
// takes exactly two tags, so each document must have all of these, as those from makeInput do.
std::vector<PlainDocument> plainDocuments(const ZRDashboardInput& input)
{
    std::vector<PlainDocument> list;
    for (const ZRDashboardDocument& d : input.documents) {
        PlainDocument p;
        p.gross = plainexport::cents(d.money.gross->toString().toStdString());
        p.tax = plainexport::cents(d.money.tax->toString().toStdString());
        p.amount = plainexport::cents(d.money.amount->toString().toStdString());
        p.currency = d.money.currencyCode == QLatin1String("USD") ? 1 : 0;
        p.credit = d.isCredit();
        p.year = d.significantDate.date().year();
        // The integer division drops the time of day, counted in UTC: 10:00 UTC on 1 January 2023
        // gives day 19358. Multiplied by 86400000 again, it is that day's midnight in UTC.
        p.day = d.significantDate.toMSecsSinceEpoch() / 86400000;
        p.category = d.categoryUid.toStdString();
        p.contact = d.contactUid.toStdString();
        p.categoryTitle = d.categoryTitle.toStdString();
        p.contactTitle = d.contactTitle.toStdString();
        p.tags[0] = d.tagUids[0].toStdString();
        p.tags[1] = d.tagUids[1].toStdString();
        list.push_back(p);
    }
    return list;
}

std::vector<PlainTag> plainTags(const ZRDashboardInput& input)
{
    std::vector<PlainTag> tags;
    for (const ZRDashboardTag& tag : input.tags)
        tags.push_back({ tag.uid.toStdString(), tag.title.toStdString() });
    return tags;
}

// One loop finds each document's groups by their uids (a dashboard must: the documents name them
// so), and sums each side's totals, tax per
// currency, categories, contacts, tags and years; then the groups are sorted largest first and the
// object is written with the same members (each sum as text and as number), the tags sorted by
// title. It leaves out the locale's texts (one fixed money style) and the strings table.
std::string plainDashboard(const std::vector<PlainDocument>& documents, const std::vector<PlainTag>& tagList)
{
    // The groups in the order they first come, titled by their first documents.
    struct Links {
        std::unordered_map<std::string, int> index;
        std::vector<std::string> titles;
        int of(const std::string& uid, const std::string& title)
        {
            // The next free index is offered, and emplace leaves an entry that exists as it is. A
            // title is added only with a new uid, so titles[index] belongs to that uid: "cat0"
            // gets 0, "cat1" gets 1, and a later "cat0" returns 0 with its title ignored.
            const auto [it, added] = index.emplace(uid, int(titles.size()));
            if (added)
                titles.push_back(title);
            return it->second;
        }
    } categoryLinks, contactLinks;
    std::unordered_map<std::string, int> tagIndex;
    for (size_t t = 0; t < tagList.size(); ++t)
        tagIndex.emplace(tagList[t].uid, int(t));
    // The groups of one document as indexes, so that the summing loop needs no more text lookups.
    // The list of links runs parallel to the documents and is read by the same position.
    struct Link {
        int category, contact;
        int tags[2];
    };
    std::vector<Link> links;
    links.reserve(documents.size());
    for (const PlainDocument& d : documents) {
        Link link { categoryLinks.of(d.category, d.categoryTitle), contactLinks.of(d.contact, d.contactTitle),
            { -1, -1 } };
        // A uid that no tag has leaves -1 in its place, which the summing loop skips.
        for (int t = 0; t < 2; ++t)
            if (const auto found = tagIndex.find(d.tags[t]); found != tagIndex.end())
                link.tags[t] = found->second;
        links.push_back(link);
    }
    // Read only after the loop above, which is what fills the titles; the sums below are sized by
    // these counts.
    const int categories = int(categoryLinks.titles.size());
    const int contacts = int(contactLinks.titles.size());
    const int tags = int(tagList.size());

    struct Side {
        int64_t gross = 0, tax = 0;
        int count = 0;
        int64_t taxByCurrency[2] = { 0, 0 };
        // The extremes start the wrong way round, so the first document of a side sets both of
        // them.
        int64_t first = INT64_MAX, last = INT64_MIN;
        std::vector<int64_t> categories, contacts;
    } sides[2];
    // Both sides get a place for every group, also for those with documents on the other side
    // only; such places stay 0 and are left out when written.
    for (Side& side : sides) {
        side.categories.assign(size_t(categories), 0);
        side.contacts.assign(size_t(contacts), 0);
    }
    std::vector<std::array<int64_t, 2>> tagSums(size_t(tags), { 0, 0 });
    std::map<int, std::array<int64_t, 2>> years;
    for (size_t i = 0; i < documents.size(); ++i) {
        const PlainDocument& d = documents[i];
        const Link& link = links[i];
        // Index 0 is credit and 1 is debit, here and in the pairs of tagSums and years.
        const int s = d.credit ? 0 : 1;
        Side& side = sides[s];
        // The converted amount is added, so documents of both currencies can share a sum: document
        // 0 counts 920, not 1000.
        side.gross += d.amount;
        side.tax += d.tax;
        ++side.count;
        // Kept apart by the document's own currency, without conversion: document 0 adds 190 cents
        // at index 1.
        side.taxByCurrency[d.currency] += d.tax;
        side.first = std::min(side.first, d.day);
        side.last = std::max(side.last, d.day);
        side.categories[size_t(link.category)] += d.amount;
        side.contacts[size_t(link.contact)] += d.amount;
        // A document counts with its full amount under each of its tags, so the tag sums together
        // can exceed the totals.
        for (const int tag : link.tags)
            if (tag >= 0)
                tagSums[size_t(tag)][size_t(s)] += d.amount;
        // A year not yet in the map starts as two zeros. The map also keeps the years ascending,
        // which the chart's items and labels rely on.
        years[d.year][size_t(s)] += d.amount;
    }
    plainjson::Writer json;
    // Writes one sum as two members: formatted text under the first name, and an unquoted number
    // under the second.
    const auto money = [&json](const char* text, const char* number, int64_t value) {
        json.member(text, plainexport::money(value));
        json.key(number);
        json.raw(plainexport::plainDecimal(value));
    };
    // Sorts pairs of sum and index, so each sum still finds its title after the sort. Sums of 500,
    // 0 and 900 come out as groups 2 and 0; equal sums keep the order in which their groups first
    // came.
    const auto groups = [&json, &money](const char* name, const std::vector<int64_t>& sums,
                            const std::vector<std::string>& titles) {
        std::vector<std::pair<int64_t, int>> order;
        for (size_t i = 0; i < sums.size(); ++i)
            if (sums[i] != 0)
                order.emplace_back(sums[i], int(i));
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        json.key(name);
        json.beginArray();
        for (const auto& [sum, index] : order) {
            json.beginObject();
            json.member("title", titles[size_t(index)]);
            money("sum", "value", sum);
            json.endObject();
        }
        json.endArray();
    };
    const auto taxText = [](const Side& side) {
        return plainexport::money(side.taxByCurrency[0]) + "<br>USD " + plainexport::money(side.taxByCurrency[1]);
    };
    json.beginObject();
    json.key("barChart");
    json.beginObject();
    json.key("items");
    json.beginArray();
    // Items and labels are separate arrays matched by position, so both loops must walk the same
    // map in the same order.
    for (const auto& [year, sums] : years) {
        json.beginObject();
        money("creditSum", "creditValue", sums[0]);
        money("debitSum", "debitValue", sums[1]);
        json.member("revenueTitle", "Profit: " + plainexport::money(sums[0] - sums[1]));
        json.key("revenueValue");
        json.raw(plainexport::plainDecimal(sums[0] - sums[1]));
        json.endObject();
    }
    json.endArray();
    json.key("labels");
    json.beginArray();
    for (const auto& [year, sums] : years)
        json.integer(year);
    json.endArray();
    json.member("title", std::string_view("Years"));
    json.endObject();
    json.member("count", sides[0].count + sides[1].count);
    for (int s = 0; s < 2; ++s) {
        const Side& side = sides[s];
        json.key(s == 0 ? "credit" : "debit");
        json.beginObject();
        groups("category", side.categories, categoryLinks.titles);
        groups("contact", side.contacts, contactLinks.titles);
        json.member("count", side.count);
        money("gross", "grossValue", side.gross);
        json.member("maxDate", plainexport::day(side.last * 86400000));
        json.member("minDate", plainexport::day(side.first * 86400000));
        money("net", "netValue", side.gross - side.tax);
        json.member("tax", taxText(side));
        json.endObject();
        // The object's members are written in alphabetical order, which puts the currency between
        // credit and debit.
        if (s == 0)
            json.member("currency", std::string_view("EUR"));
    }
    // Overall sums are credit minus debit and can be negative, whereas the count above adds the
    // two sides.
    json.member("gross", plainexport::money(sides[0].gross - sides[1].gross));
    json.member("locale", std::string_view("de_DE"));
    json.member("maxDate", plainexport::day(std::max(sides[0].last, sides[1].last) * 86400000));
    json.member("minDate", plainexport::day(std::min(sides[0].first, sides[1].first) * 86400000));
    json.member("net", plainexport::money(sides[0].gross - sides[0].tax - sides[1].gross + sides[1].tax));
    // The tags by title (byte order, where the dashboard uses the locale's).
    std::vector<size_t> tagOrder(tagSums.size());
    // Positions are sorted instead of the tags, because tagSums and tagList share one index and
    // must stay matched. In byte order "Tag 10" comes before "Tag 2".
    for (size_t t = 0; t < tagOrder.size(); ++t)
        tagOrder[t] = t;
    std::stable_sort(tagOrder.begin(), tagOrder.end(),
        [&tagList](size_t a, size_t b) { return tagList[a].title < tagList[b].title; });
    json.key("tags");
    json.beginArray();
    // Unlike categories and contacts, tags are written even when their sums are zero.
    for (const size_t t : tagOrder) {
        json.beginObject();
        money("creditSum", "creditValue", tagSums[t][0]);
        money("debitSum", "debitValue", tagSums[t][1]);
        money("sum", "value", tagSums[t][0] - tagSums[t][1]);
        json.member("title", tagList[t].title);
        json.endObject();
    }
    json.endArray();
    json.member("tax", taxText(sides[0]) + " / " + taxText(sides[1]));
    json.member("title", std::string_view("Dashboard"));
    json.endObject();
    return json.out;
}

void BM_DashboardJSONPlain(benchmark::State& state)
{
    const ZRDashboardInput input = makeInput();
    const std::vector<PlainDocument> documents = plainDocuments(input);
    const std::vector<PlainTag> tags = plainTags(input);
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = plainDashboard(documents, tags);
        bytes = text.size();
        // Marks the text as used, so the compiler can't drop the work that made it.
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_DashboardJSONPlain)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    QCoreApplication app(argc, argv);
    // The ratio is looked up by benchmark name, so these strings must match the names of the
    // registered functions; renaming one means changing it here too.
    return runRatioBenchmarks(argc, argv, [&](RatioReporter& reporter) {
        reporter.printRatio("dashboard JSON", "BM_DashboardJSON", "dashboard", "BM_DashboardJSONPlain", "plain");
    });
}
