/*
 * Tests which inspector panels are listed for a document, in which order, and what the confirm
 * button is called. The flags are read from the shared settings, and together with the document
 * kind they select the panel names. Most checks are tables over pure functions; reading the flags
 * needs the fixture for its settings object.
 */
#include "browse_fixture.h"

#include "browse/info_panel_stack.h"

namespace {

// Switches on the whole set of flags, so that a panel absent from the result is absent because of
// the document kind.
InspectorPanelFlags allOn()
{
    InspectorPanelFlags f;
    f.showReference = f.showTitle = f.showTax = f.showContact = f.showCategory = f.showTag = f.showNotes = f.showPayment
        = f.showBank = f.debug = true;
    return f;
}

TEST(InspectorPanelNames, FollowTheDocumentKindAndTheFlagsInTheirFixedOrder)
{
    InspectorPanelFlags taxOnly;
    taxOnly.showTax = true;
    InspectorPanelFlags paymentAndBank;
    paymentAndBank.showPayment = paymentAndBank.showBank = true;
    // The switch and the date are listed whatever the flags say. A typed document loses the gross,
    // tax, payment and bank panels even when their flags are set, so the kind wins over the flags.
    // The lists are compared as wholes, which also fixes the order.
    const struct {
        const char* label;
        bool receipt;
        InspectorPanelFlags flags;
        QStringList names;
    } cases[] = {
        { "receipt, every flag off", true, {}, { "ZRInfoInOutDoc", "ZRInfoDate", "ZRInfoGross" } },
        { "typed document, every flag off", false, {}, { "ZRInfoInOutDoc", "ZRInfoDate" } },
        { "receipt, every flag on", true, allOn(),
            { "ZRInfoInOutDoc", "ZRInfoReference", "ZRInfoTitle", "ZRInfoDate", "ZRInfoGross", "ZRInfoTaxValues",
                "ZRInfoContact", "ZRInfoCategory", "ZRInfoTags", "ZRInfoNotes", "ZRInfoPayment", "ZRInfoBank",
                "ZRInfoDebug" } },
        { "typed document, every flag on: no amount, tax, payment or bank", false, allOn(),
            { "ZRInfoInOutDoc", "ZRInfoReference", "ZRInfoTitle", "ZRInfoDate", "ZRInfoContact", "ZRInfoCategory",
                "ZRInfoTags", "ZRInfoNotes", "ZRInfoDebug" } },
        { "receipt, tax shown", true, taxOnly, { "ZRInfoInOutDoc", "ZRInfoDate", "ZRInfoGross", "ZRInfoTaxValues" } },
        { "typed document, tax shown", false, taxOnly, { "ZRInfoInOutDoc", "ZRInfoDate" } },
        { "receipt, payment and bank", true, paymentAndBank,
            { "ZRInfoInOutDoc", "ZRInfoDate", "ZRInfoGross", "ZRInfoPayment", "ZRInfoBank" } },
        { "typed document, payment and bank", false, paymentAndBank, { "ZRInfoInOutDoc", "ZRInfoDate" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(inspectorPanelNames(c.receipt, c.flags), c.names) << c.label;
}

TEST(ConfirmButtonTitle, NamesPaidOnlyForAReceiptWithOptionWhilePaymentsAreShown)
{
    // With payments hidden there is no title at all, which nullopt expresses, whatever the other
    // two values are.
    const struct {
        bool showPayment, receipt, option;
        std::optional<QString> title;
    } cases[] = {
        { true, true, true, QStringLiteral("Confirm and Paid") },
        { true, true, false, QStringLiteral("Confirm and Next") },
        { true, false, true, QStringLiteral("Confirm and Next") },
        { true, false, false, QStringLiteral("Confirm and Next") },
        { false, true, true, std::nullopt },
        { false, false, false, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(confirmButtonTitleKey(c.showPayment, c.receipt, c.option), c.title)
            << c.showPayment << c.receipt << c.option;
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class InspectorFlagsTest : public BrowseTest { };

TEST_F(InspectorFlagsTest, AreReadFromTheSharedSettings)
{
    shared->setSShowTax(true);
    shared->setSShowBank(true);
    shared->setSShowNotes(true);
    // The second argument becomes the debug flag, which is not taken from the settings.
    const InspectorPanelFlags flags = InspectorPanelFlags::from(shared, false);
    EXPECT_TRUE(flags.showTax && flags.showBank && flags.showNotes);
    EXPECT_FALSE(flags.showReference || flags.showTitle || flags.showContact || flags.showCategory || flags.showTag
        || flags.showPayment || flags.debug);
    // Null settings are allowed: the panel flags stay off and debug still follows the argument.
    EXPECT_TRUE(InspectorPanelFlags::from(nullptr, true).debug);
    EXPECT_FALSE(InspectorPanelFlags::from(nullptr, true).showTax);
}

} // namespace
