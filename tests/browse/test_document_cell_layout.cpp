/*
 * Checks how the facts about one document become the images, heights and day count of its list
 * cell. Each case builds a facts value, passes it to zrDocumentCellLayout and compares the
 * returned layout, so nothing is drawn and no library is opened. The tests cover combinations of
 * images, the unpaid node with its age steps, and the width left for the provider.
 */
#include "browse/document_cell_layout.h"

#include <gtest/gtest.h>

namespace {

// A fixed instant, so the day counts below do not change with the clock.
QDateTime now() { return QDateTime(QDate(2025, 3, 20), QTime(10, 0)); }

// Describes a confirmed document of today that shows no image; a case changes only what it tests.
// isReceipt keeps its default, which the "unpaid receipt" case relies on being true.
ZRDocumentCellFacts facts(const QString& node = QString())
{
    ZRDocumentCellFacts f;
    f.nodeUid = node;
    f.hasLibrary = true;
    f.confirmed = true;
    f.now = now();
    f.date = now();
    return f;
}

TEST(DocumentCellLayout, StatusImagesAndTheirPlaces)
{
    struct Case {
        const char* name;
        ZRDocumentCellFacts facts;
        bool star;
        int starY;
        QString status;
        int statusY;
        QString unpaid; ///< empty: hidden
        int unpaidY;
    };
    // Takes the facts by value, so each case changes a copy of its own.
    auto with = [](ZRDocumentCellFacts f, auto change) {
        change(f);
        return f;
    };
    // An image alone sits at 20; a star with a second image sits at 10 and the other at 31.
    // Heights given for a hidden image are fillers that the loop below does not compare.
    const Case cases[] = {
        { "plain", facts(), false, 20, {}, 20, {}, 20 },
        { "starred", with(facts(), [](auto& f) { f.starred = true; }), true, 20, {}, 20, {}, 20 },
        { "unconfirmed", with(facts(), [](auto& f) { f.confirmed = false; }), false, 20, "ListUnconfirmed", 20, {},
            20 },
        { "starred unconfirmed", with(facts(), [](auto& f) { f.confirmed = false, f.starred = true; }), true, 10,
            "ListUnconfirmed", 31, {}, 20 },
        { "confirmation unset", with(facts(), [](auto& f) { f.confirmed.reset(); }), false, 20, {}, 20, {}, 20 },
        { "duplicate on recent", with(facts("filter/recent"), [](auto& f) { f.statusCode = 333; }), false, 20,
            "ListDuplicate", 20, {}, 20 },
        { "duplicate elsewhere", with(facts("all"), [](auto& f) { f.statusCode = 333; }), false, 20, {}, 20, {}, 20 },
        { "unpaid receipt", with(facts(), [](auto& f) { f.showPayment = true; }), false, 20, {}, 20, "ListUnpaid", 20 },
        { "unpaid starred", with(facts(), [](auto& f) { f.showPayment = true, f.starred = true; }), true, 10, {}, 20,
            "ListUnpaid", 31 },
        { "paid receipt", with(facts(), [](auto& f) { f.showPayment = true, f.hasPaymentDate = true; }), false, 20, {},
            20, {}, 20 },
        { "plain document", with(facts(), [](auto& f) { f.showPayment = true, f.isReceipt = false; }), false, 20, {},
            20, {}, 20 },
        { "payments off", facts(), false, 20, {}, 20, {}, 20 },
        { "no library", with(facts(), [](auto& f) { f.showPayment = true, f.hasLibrary = false; }), false, 20, {}, 20,
            {}, 20 },
    };
    for (const Case& c : cases) {
        const ZRDocumentCellLayout l = zrDocumentCellLayout(c.facts);
        EXPECT_EQ(l.starShown, c.star) << c.name;
        if (c.star) {
            EXPECT_EQ(l.starY, c.starY) << c.name;
        }
        EXPECT_EQ(l.statusShown ? l.statusImage : QString(), c.status) << c.name;
        if (l.statusShown) {
            EXPECT_EQ(l.statusY, c.statusY) << c.name;
        }
        EXPECT_EQ(l.unpaidShown ? l.unpaidImage : QString(), c.unpaid) << c.name;
        if (l.unpaidShown) {
            EXPECT_EQ(l.unpaidY, c.unpaidY) << c.name;
        }
        EXPECT_FALSE(l.dueDays) << c.name;
    }
}

TEST(DocumentCellLayout, TheUnpaidNodeCountsDaysAndAges)
{
    // A number appears from 2 days on. Orange starts at 11 and red at 15, so 10 and 14 are the
    // last days of the step before. A date 3 days ahead still shows the plain image, without a
    // number.
    struct Case {
        int daysAgo;
        std::optional<qint64> shown;
        const char* image;
    } cases[] = {
        { -3, std::nullopt, "ListUnpaid" },
        { 1, std::nullopt, "ListUnpaid" },
        { 2, 2, "ListUnpaid" },
        { 10, 10, "ListUnpaid" },
        { 11, 11, "ListUnpaidOrange" },
        { 14, 14, "ListUnpaidOrange" },
        { 15, 15, "ListUnpaidRed" },
    };
    for (const Case& c : cases) {
        ZRDocumentCellFacts f = facts("filter/notpaid");
        f.starred = true;
        f.confirmed = false;
        f.date = now().addDays(-c.daysAgo);
        const ZRDocumentCellLayout l = zrDocumentCellLayout(f);
        EXPECT_EQ(l.dueDays, c.shown) << c.daysAgo;
        EXPECT_EQ(l.unpaidImage, QString::fromLatin1(c.image)) << c.daysAgo;
        EXPECT_TRUE(l.unpaidShown);
        EXPECT_EQ(l.unpaidY, 31);
        EXPECT_FALSE(l.starShown) << "star and unconfirmed images are hidden there";
        EXPECT_FALSE(l.statusShown);
    }
    // Without a valid date there is nothing to count from, so no number may appear.
    ZRDocumentCellFacts undated = facts("filter/notpaid");
    undated.date = QDateTime();
    EXPECT_FALSE(zrDocumentCellLayout(undated).dueDays);
}

TEST(DocumentCellLayout, AForeignCurrencyLeavesRoomForTheAmount)
{
    ZRDocumentCellFacts f = facts();
    // Of a width of 300, the default currency takes 40 (260 left) and another currency 140 (160
    // left).
    EXPECT_EQ(zrDocumentCellLayout(f).providerWidth(300), 260);
    f.isDefaultCurrency = false;
    EXPECT_EQ(zrDocumentCellLayout(f).providerWidth(300), 160);
}

} // namespace
