/*
 * Checks how ZRInfoViewController chooses, binds and rebuilds its stack of panels, and what its
 * confirm button does. The settings and the kind of document decide which panels appear; a factory
 * creates them, mostly as test panels. Rebuilds come by two routes: a shouldUpdateView request is
 * collected and carried out in a later turn of the event loop, while a finished import of the
 * shown document acts within the post. Since a rebuild makes new controllers, the tests compare
 * the lists by pointer to tell whether one took place.
 */
#include "detail_fixture.h"

#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "settings/template_storage.h"
#include "settings/token.h"
#include "ui/inspector/info_title.h"
#include "ui/inspector/info_view_controller.h"
#include "ui/inspector/listed_view.h"
#include "ui/toolkit/localize.h"

#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

namespace {

// Every test gets its own library with two saved records: a receipt, and a contract marked as a
// document, which gets no amount panels. The inspector is not made in SetUp, so a test can change
// settings or panels before it exists.
class InspectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QSettings outlive the process. A Debug key left by an interrupted run would add the
        // debug panel to every stack and upset the lists compared below.
        QSettings().remove(QStringLiteral("Debug"));
        shared = SettingsSchema::qvSingletonWithMoc(moc());
        receipt = DocumentSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("receipt"), QStringLiteral("Receipt"));
        receipt->setDate(QDateTime(QDate(2024, 5, 17), QTime(0, 0)));
        typed = DocumentSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("typed"), QStringLiteral("Contract"));
        setQvIsDocument(*typed, true);
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
    }
    // Runs before the members are destroyed, so the inspector goes while the library it points to
    // is still alive. Deleting a null pointer is harmless if make was not called.
    void TearDown() override { delete inspector; }

    // Meant to be called once per test: TearDown deletes only the inspector stored last. The
    // shared factory lets a test keep its own handle and register more panels afterwards.
    ZRInfoViewController* make(std::shared_ptr<ZRInspectorPanelFactory> factory = testPanels())
    {
        inspector = new ZRInfoViewController(&library.open.library, std::move(factory));
        inspector->view()->resize(320, 600);
        return inspector;
    }
    ObjectContext* moc() { return library.open.library.moc(); }
    // Needs an inspector, so make has to come first; the same goes for panel.
    QStringList shownNames() const { return inspector->listViewController()->viewControllerNames(); }
    TestPanel* panel(const QString& name) const
    {
        return findTestPanel(inspector->listViewController()->viewControllers(), name);
    }

    ImportLibrary library;
    SettingsSchema* shared = nullptr;
    DocumentSchema* receipt = nullptr;
    DocumentSchema* typed = nullptr;
    ZRInfoViewController* inspector = nullptr;
};

TEST_F(InspectorTest, StacksThePanelsOfTheDocumentBoundToIt)
{
    make()->setRepresentedObject(zrDocumentVariant(receipt));
    // The stack with none of the optional settings turned on by the test.
    EXPECT_EQ(shownNames(), (QStringList { "ZRInfoInOutDoc", "ZRInfoDate", "ZRInfoGross" }));
    for (ZRViewController* p : inspector->listViewController()->viewControllers())
        EXPECT_EQ(zrDocumentOf(p->representedObject()), receipt);

    shared->setSShowTax(true);
    shared->setSShowPayment(true);
    shared->setSShowBank(true);
    shared->setSShowTitle(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    // Tax, payment and bank are all switched on, yet the contract gains only the title and has no
    // gross panel: those panels are for receipts.
    inspector->setRepresentedObject(zrDocumentVariant(typed));
    EXPECT_EQ(shownNames(), (QStringList { "ZRInfoInOutDoc", "ZRInfoTitle", "ZRInfoDate" }));
    // The title panel is the program's own: it shows the document's title.
    auto* title = dynamic_cast<ZRInfoTitle*>(inspector->listViewController()->viewControllers().at(1));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->textField()->text(), QStringLiteral("Contract"));

    inspector->setRepresentedObject(zrDocumentVariant(receipt));
    EXPECT_EQ(shownNames(),
        (QStringList { "ZRInfoInOutDoc", "ZRInfoTitle", "ZRInfoDate", "ZRInfoGross", "ZRInfoTaxValues", "ZRInfoPayment",
            "ZRInfoBank" }));

    // Writing the setting changes nothing by itself; the request after it starts the rebuild,
    // which comes later and is therefore awaited.
    QSettings().setValue(QStringLiteral("Debug"), true);
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateView());
    EXPECT_TRUE(waitUntil([&] { return shownNames().last() == QLatin1String("ZRInfoDebug"); }));
    // Cleans up for other tests. No request follows, so the stack shown keeps its debug panel.
    QSettings().remove(QStringLiteral("Debug"));
    EXPECT_EQ(shownNames().last(), QStringLiteral("ZRInfoDebug"));
}

TEST_F(InspectorTest, NoDocumentLeavesTheStackWithThePanelsUnbound)
{
    make()->setRepresentedObject(zrDocumentVariant(receipt));
    const QList<ZRViewController*> before = inspector->listViewController()->viewControllers();
    inspector->setRepresentedObject(QVariant());
    EXPECT_EQ(inspector->document(), nullptr);
    // The very same controllers stay in place and only lose their document.
    EXPECT_EQ(inspector->listViewController()->viewControllers(), before);
    for (ZRViewController* p : before)
        EXPECT_FALSE(p->representedObject().isValid());
    // Without a document no request rebuilds.
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateView());
    EXPECT_EQ(inspector->listViewController()->viewControllers(), before);
}

TEST_F(InspectorTest, TakesPanelsRegisteredLaterAndModuleQualifiedNames)
{
    // The factory lacks these two names. The stack would want both, as the tag setting is on, but
    // it leaves out what cannot be created and does not fail.
    auto factory = testPanels({ QStringLiteral("ZRInfoGross"), QStringLiteral("ZRInfoTags") });
    shared->setSShowTag(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    make(factory)->setRepresentedObject(zrDocumentVariant(receipt));
    EXPECT_EQ(shownNames(), (QStringList { "ZRInfoInOutDoc", "ZRInfoDate" }));

    factory->registerPanel(QStringLiteral("ZRInfoGross"),
        [](ZRQuorvelLibrary* l) { return ZRViewController::create<TestPanel>(l, QStringLiteral("late gross")); });
    // The part before the dot is ignored when the panel is looked up, so this serves the plain
    // name ZRInfoTags, which is also the name the stack reports.
    factory->registerPanel(QStringLiteral("Quorvel_Space.ZRInfoTags"),
        [](ZRQuorvelLibrary* l) { return ZRViewController::create<TestPanel>(l, QStringLiteral("late tags")); });
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateView());
    EXPECT_TRUE(waitUntil([&] {
        return shownNames() == QStringList { "ZRInfoInOutDoc", "ZRInfoDate", "ZRInfoGross", "ZRInfoTags" };
    }));
    // Finds the panel by the text given to its creator, which proves that the late registration
    // was the one used.
    ASSERT_TRUE(panel(QStringLiteral("late tags")));
    EXPECT_EQ(zrDocumentOf(panel(QStringLiteral("late tags"))->representedObject()), receipt);
}

TEST_F(InspectorTest, TheRequestsAfterEachSaveOfABurstRebuildThePanelsOnce)
{
    make()->setRepresentedObject(zrDocumentVariant(receipt));
    const QList<ZRViewController*> before = inspector->listViewController()->viewControllers();
    // The loop runs no events, so all 30 requests fall into one turn and must lead to a single
    // rebuild after it.
    for (int save = 0; save < 30; ++save)
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateView());
    EXPECT_EQ(inspector->listViewController()->viewControllers(), before) << "no rebuild within the turn";
    ASSERT_TRUE(waitUntil([&] { return inspector->listViewController()->viewControllers() != before; }));
    const QList<ZRViewController*> after = inspector->listViewController()->viewControllers();
    EXPECT_EQ(after.size(), before.size());
    // Gives a second queued rebuild the chance to run; the list would then hold other controllers
    // than the snapshot.
    QCoreApplication::processEvents();
    EXPECT_EQ(inspector->listViewController()->viewControllers(), after) << "one rebuild for the burst";
}

TEST_F(InspectorTest, AFinishedImportRebuildsOnlyForTheShownDocument)
{
    make()->setRepresentedObject(zrDocumentVariant(receipt));
    const QList<ZRViewController*> before = inspector->listViewController()->viewControllers();
    auto post = [](DocumentSchema* d) {
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_didImportItem(),
            QVariantMap { { QStringLiteral("docID"), QVariant::fromValue(d->objectId()) },
                { QStringLiteral("docUID"), d->uid() } });
    };
    // The contract is not the one shown, so its import must leave the panels alone.
    post(typed);
    EXPECT_EQ(inspector->listViewController()->viewControllers(), before);
    post(receipt);
    // Read right after the post without waiting, so this rebuild has to happen inside it.
    const QList<ZRViewController*> after = inspector->listViewController()->viewControllers();
    ASSERT_EQ(after.size(), before.size());
    // No old controller may be reused, so that every panel reads the imported values afresh.
    for (ZRViewController* p : after)
        EXPECT_FALSE(before.contains(p));
}

TEST_F(InspectorTest, TheFocusedFieldKeepsTheFocusOnTheNextDocument)
{
    DocumentSchema* other = DocumentSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("other"));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    make()->setRepresentedObject(zrDocumentVariant(receipt));
    ASSERT_TRUE(showActive(inspector->view()));
    TestPanel* gross = panel(QStringLiteral("ZRInfoGross"));
    ASSERT_TRUE(gross && gross->field);
    gross->field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return gross->field->hasFocus(); }));

    inspector->setRepresentedObject(zrDocumentVariant(other));
    TestPanel* next = panel(QStringLiteral("ZRInfoGross"));
    // A different controller of the same name, so the focus found below cannot be the old field's.
    ASSERT_TRUE(next && next != gross);
    EXPECT_TRUE(waitUntil([&] { return next->field->hasFocus(); }));
}

TEST_F(InspectorTest, HoldingAltOnAReceiptNamesConfirmAndPaid)
{
    // The titles compared below come from the string table, so it has to be loaded before the
    // inspector is built.
    ASSERT_TRUE(zrLoadStringTable());
    make()->setRepresentedObject(zrDocumentVariant(receipt));
    ASSERT_TRUE(showActive(inspector->view()));
    QPushButton* confirm = inspector->confirmButton();
    EXPECT_EQ(confirm->text(), QStringLiteral("Confirm and Next"));
    // Presses or releases Alt, asks for the button to be updated and returns its title. The
    // modifiers passed are those held after the key event: Alt on a press, none on a release.
    auto flags = [&](Qt::KeyboardModifiers held, bool press) {
        if (press)
            QTest::keyPress(inspector->view(), Qt::Key_Alt, held);
        else
            QTest::keyRelease(inspector->view(), Qt::Key_Alt, held);
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateConfirmButton());
        return confirm->text();
    };

    // Payments not shown: the title stays as it is.
    confirm->setText(QStringLiteral("as built"));
    // The made-up title would be overwritten by any update, so finding it unchanged shows that the
    // request was passed over.
    EXPECT_EQ(flags(Qt::AltModifier, true), QStringLiteral("as built"));
    // Alt has to be let go again, or the next step would begin with it held.
    flags(Qt::NoModifier, false);

    shared->setSShowPayment(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    EXPECT_EQ(flags(Qt::AltModifier, true), QStringLiteral("Confirm and Paid"));
    EXPECT_EQ(flags(Qt::NoModifier, false), QStringLiteral("Confirm and Next"));

    inspector->setRepresentedObject(zrDocumentVariant(typed));
    // Payments are still shown, but this is no receipt, so Alt makes no difference.
    EXPECT_EQ(flags(Qt::AltModifier, true), QStringLiteral("Confirm and Next"));
    flags(Qt::NoModifier, false);
}

TEST_F(InspectorTest, ConfirmMarksTheDocumentAndWithAltPaidAndSaves)
{
    shared->setSShowPayment(true);
    shared->setSShowReference(true);
    // The fixed text R- followed by a counter, stored in serialized form as the settings expect.
    // The counter is what makes the next reference differ after a confirmation.
    const ZRTemplate counterTemplate { QStringLiteral("R-"),
        ZRToken::make(ZRTokenKind::Counter, QStringLiteral("Counter"), QStringLiteral("counter")) };
    shared->setSTemplateReference(qvQuorvelDataSerialize(ZRArchivedObject(counterTemplate)));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    // Read before the click, because confirming uses this number up. Reading alone does not
    // advance the counter, or the name checked below would not match.
    const QString reference = library.open.library.nextReferenceNumber();
    make()->setRepresentedObject(zrDocumentVariant(receipt));
    ASSERT_TRUE(showActive(inspector->view()));
    QSignalSpy confirmed(inspector, &ZRInfoViewController::didConfirm);

    // click() passes no modifiers, so Alt has to be held by key events around it for the inspector
    // to see it.
    QTest::keyPress(inspector->view(), Qt::Key_Alt, Qt::AltModifier);
    inspector->confirmButton()->click();
    QTest::keyRelease(inspector->view(), Qt::Key_Alt, Qt::NoModifier);
    EXPECT_TRUE(receipt->confirmed());
    // The payment date is copied from the document's date, 17 May 2024 in SetUp, and is not the
    // day of the click.
    EXPECT_EQ(receipt->paymentDate(), receipt->date());
    EXPECT_EQ(receipt->name(), reference);
    EXPECT_NE(library.open.library.nextReferenceNumber(), reference);
    // Confirming saves the mark, the payment date and the reference by itself.
    EXPECT_FALSE(moc()->hasChanges());
    EXPECT_EQ(confirmed.count(), 1);

    // Without Alt no payment date is set.
    DocumentSchema* plain = DocumentSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("plain"));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    inspector->setRepresentedObject(zrDocumentVariant(plain));
    inspector->confirmButton()->click();
    EXPECT_TRUE(plain->confirmed());
    EXPECT_FALSE(plain->paymentDate().isValid());
}

} // namespace
