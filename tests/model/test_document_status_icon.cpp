/*
 * Checks which list icon is chosen from a set of plain facts: the selected tree node, the
 * document's state and a given current time. In the unpaid node the document's age decides;
 * elsewhere the order is duplicate, unconfirmed, unpaid, then no icon. An empty name means that no
 * icon is shown.
 */
#include <gtest/gtest.h>

#include "model/document_status_icon.h"

namespace {

// A fixed clock keeps the age limits reproducible.
const QDateTime kNow(QDate(2026, 6, 15), QTime(9, 0));

// Starting facts with a library and settings present; each case sets the document's own state on
// top.
ZRStatusIconFacts facts(const char* node)
{
    ZRStatusIconFacts f;
    f.hasLibrary = true;
    f.treeNodeUid = QString::fromLatin1(node);
    f.hasSettings = true;
    f.now = kNow;
    return f;
}

} // namespace

TEST(DocumentStatusIcon, UnpaidNodeLooksAtTheAgeAlone)
{
    // Up to 10 days is plain, 11 to 14 is orange and 15 or more is red. A date in the future
    // counts as not yet due.
    const struct {
        int daysAgo;
        const char* icon;
    } cases[] = { { 10, "ListUnpaid" }, { 11, "ListUnpaidOrange" }, { 14, "ListUnpaidOrange" }, { 15, "ListUnpaidRed" },
        { -3, "ListUnpaid" } };
    for (const auto& c : cases) {
        for (const std::optional<bool> confirmed : { std::optional<bool>(), std::optional<bool>(false) }) {
            ZRStatusIconFacts f = facts("filter/notpaid");
            f.confirmed = confirmed;
            // This code would mean a duplicate under recent imports, so it shows that the unpaid
            // node ignores it.
            f.statusCode = 333;
            // At 23:30 eleven days ago, fewer than eleven full days have passed by 09:00, yet the
            // icon is already orange.
            f.date = QDateTime(kNow.date().addDays(-c.daysAgo), QTime(23, 30)); // calendar days count
            EXPECT_EQ(zrStatusIconName(f), QString::fromLatin1(c.icon)) << c.daysAgo;
        }
    }
    ZRStatusIconFacts undated = facts("filter/notpaid");
    EXPECT_EQ(zrStatusIconName(undated), QStringLiteral("ListUnpaid"));
}

TEST(DocumentStatusIcon, DecisionOrderOutsideTheUnpaidNode)
{
    // The unpaid icon needs a receipt, no payment date and showPayment together. The rows drop
    // these one at a time to show that each is required.
    const struct {
        const char* node;
        std::optional<bool> confirmed;
        qint64 statusCode;
        bool isReceipt;
        bool hasPaymentDate;
        bool showPayment;
        const char* icon;
    } cases[] = {
        { "filter/recent", false, 333, true, false, true, "ListDuplicate" },
        { "filter/recent", true, 333, true, false, true, "ListDuplicate" },
        { "filter/all", false, 333, true, false, true, "ListUnconfirmed" }, // a duplicate only in recent imports
        { "filter/all", true, 333, true, false, true, "ListUnpaid" },
        { "filter/all", true, 333, true, false, false, "" },
        { "filter/all", std::nullopt, 0, true, false, true, "ListUnpaid" }, // unset counts as confirmed
        { "filter/all", true, 0, true, true, true, "" },
        { "filter/all", true, 0, false, false, true, "" }, // a plain document never shows it
        { "", false, 0, false, false, false, "ListUnconfirmed" },
    };
    for (const auto& c : cases) {
        ZRStatusIconFacts f = facts(c.node);
        f.confirmed = c.confirmed;
        f.statusCode = c.statusCode;
        f.isReceipt = c.isReceipt;
        f.hasPaymentDate = c.hasPaymentDate;
        f.showPayment = c.showPayment;
        EXPECT_EQ(zrStatusIconName(f), QString::fromLatin1(c.icon)) << c.node << " " << c.statusCode;
    }
    ZRStatusIconFacts noSettings = facts("filter/all");
    noSettings.hasSettings = false;
    noSettings.showPayment = true;
    EXPECT_EQ(zrStatusIconName(noSettings), QString());
    // With a library, an unconfirmed document gets an icon; without one, nothing is shown.
    ZRStatusIconFacts noLibrary = facts("filter/recent");
    noLibrary.hasLibrary = false;
    noLibrary.confirmed = false;
    EXPECT_EQ(zrStatusIconName(noLibrary), QString());
}
