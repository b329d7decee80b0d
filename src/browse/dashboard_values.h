// The totals the dashboard shows for a set of documents, as one JSON object: sums of credits and
// debits, tax per currency, the largest categories and contacts of each side, per-tag sums and a
// chart by month or year. The input is plain values taken from the records on the GUI thread, so
// the computation runs on any thread; it reads no record and no store.
#pragma once

#include "analysis/value_context.h"
#include "analysis/value_transformers.h"
#include "foundation/json_value.h"
#include "model/document_money.h"
#include "model/tax_details.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class DocumentSchema;
class ObjectContext;

/// What the dashboard and the VAT file read of one document.
struct ZRDashboardDocument {
    ZRDocumentMoney money;
    QDateTime significantDate; ///< the date that counts for the library
    QDateTime date;
    QDateTime paymentDate;
    QString categoryUid; ///< empty: no category
    QString categoryTitle;
    QString contactUid; ///< empty: no contact
    QString contactTitle;
    QStringList tagUids;
    ZRTaxDetailsMap taxLines; ///< tax amounts by rate key

    bool isCredit() const { return money.isCredit(); }
};

/// A tag the dashboard lists (every live tag, carried or not).
struct ZRDashboardTag {
    QString uid;
    QString title;
};

/// Everything one computation reads.
struct ZRDashboardInput {
    QString title;
    QList<ZRDashboardDocument> documents;
    QList<ZRDashboardTag> tags;
    ZRValueContext context; ///< locale and the library's default currency
    bool paymentDateSignificant = false; ///< periods by payment date instead of document date
    bool amountsNet = false; ///< group, tag and chart totals from net instead of gross amounts
};

/// One document's values; call on the record's context thread.
ZRDashboardDocument zrDashboardDocument(const DocumentSchema& document);
/// The input for the dashboard of `documents` in `moc` (GUI thread): documents with a document
/// type are left out and the live tags are read.
ZRDashboardInput zrDashboardInput(ObjectContext* moc, const QString& title, const QList<DocumentSchema*>& documents,
    const ZRValueContext& context, bool paymentDateSignificant, bool amountsNet);

struct ZRDashboardItem;
using ZRDashboardItems = std::vector<const ZRDashboardItem*>;

/// The computation; `cancelled` (may be empty) is asked between the steps, and a cancelled run
/// answers none. Each document's amounts and links are read once; every sum then runs over
/// those.
class ZRDashboardValues {
public:
    explicit ZRDashboardValues(const ZRDashboardInput& input, std::function<bool()> cancelled = {});
    ~ZRDashboardValues();

    /// The whole object (15 keys; "unconverted" says how many documents in other currencies
    /// without a rate the sums in the default currency leave out, empty for none); none when
    /// cancelled.
    std::optional<JsonObject> calculateValuesWithTitle() const;

    /// The short month names by month number; index 0 is empty.
    static QStringList monthNames();

private:
    /// The side object of the credit or the debit documents (10 keys); `dates` is the side's
    /// earliest and latest significant date.
    JsonObject prepareItems(
        const ZRDashboardItems& items, bool credit, const std::pair<QDateTime, QDateTime>& dates) const;
    /// One entry per live tag (7 keys each), sorted by title.
    JsonArray calculateTags(const ZRDashboardItems& items) const;
    /// Tax per currency as lines split by "<br>", the default currency first and without its code
    /// when it is the only one; with `flipSign` every amount is negated.
    QString calculateTaxesForItems(const ZRDashboardItems& items, bool flipSign) const;
    /// Net or gross amounts in the default currency, summed (see amountsNet).
    Decimal sumNormalizedOfObj(const ZRDashboardItems& items) const;
    /// The bar-chart object: by months for a span under 400 days, else by years.
    JsonObject barChart(const ZRDashboardItems& items, const std::pair<QDateTime, QDateTime>& dates) const;
    /// The group list by category or contact; `total` is the side total of the items.
    JsonArray groups(const ZRDashboardItems& items, bool byCategory, const Decimal& total) const;

    QString amountText(const std::optional<Decimal>& value) const;
    QString dateText(const QDateTime& date) const;
    bool isCancelled() const { return m_cancelled && m_cancelled(); }

    const ZRDashboardInput& m_input;
    std::function<bool()> m_cancelled;
    // One of each for the whole computation: it formats thousands of amounts.
    ZRAmountTransformer m_amounts;
    ZRShortDateTransformer m_dates;
};

/// The credit (or the other) documents among `documents`.
QList<const ZRDashboardDocument*> zrDashboardSide(const QList<const ZRDashboardDocument*>& documents, bool credit);
/// Pointers to every document of the input.
QList<const ZRDashboardDocument*> zrDashboardAll(const ZRDashboardInput& input);
/// The earliest and latest significant date; invalid dates for none.
std::pair<QDateTime, QDateTime> zrDashboardDateRange(const QList<const ZRDashboardDocument*>& documents);
