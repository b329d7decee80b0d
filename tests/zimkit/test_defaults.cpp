// The defaults read back typed whatever form QSettings hands back, and every write through the
// one writer is announced, also when it happened on another thread.
#include "zimkit/defaults.h"

#include "event_wait.h"

#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Clearing before and after keeps stored values from reaching another test. Nothing here takes
// back what zrRegisterDefaults added, so the tests use keys of their own.
class DefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { QSettings().clear(); }
    void TearDown() override { QSettings().clear(); }
};

} // namespace

TEST_F(DefaultsTest, BooleansAndIntegersReadTypedFromStoredTextsValuesAndFallbacks)
{
    struct Case {
        QVariant stored; // invalid: nothing stored
        QVariant registered;
        bool asBool;
        int asInt;
    };
    // A stored value wins over a registered one, as in the second row, where stored "false" beats
    // registered true. Any number but zero reads as true, and text may carry blanks around it.
    // With neither value present the answers are false and 0.
    const QList<Case> cases {
        { QStringLiteral("true"), {}, true, 1 },
        { QStringLiteral("false"), true, false, 0 },
        { QStringLiteral("1"), {}, true, 1 },
        { QStringLiteral("0"), {}, false, 0 },
        { QStringLiteral(" 7 "), {}, true, 7 },
        { true, {}, true, 1 },
        { 2, {}, true, 2 },
        { {}, true, true, 1 },
        { {}, 3, true, 3 },
        { {}, {}, false, 0 },
    };
    int row = 0;
    for (const Case& c : cases) {
        const QString key = QStringLiteral("typedRead%1").arg(row++);
        if (c.registered.isValid())
            zrRegisterDefaults({ { key, c.registered } });
        if (c.stored.isValid())
            QSettings().setValue(key, c.stored);
        EXPECT_EQ(zrDefaultsBool(key), c.asBool) << row;
        // The row counter has already moved on when the key was made, so failure messages count
        // rows from 1.
        EXPECT_EQ(zrDefaultsInt(key), c.asInt) << row;
        EXPECT_EQ(zrDefaultsHasStoredValue(key), c.stored.isValid()) << row;
    }
}

TEST_F(DefaultsTest, WritesAndRemovalsAreAnnouncedOnTheMainThreadWhereverTheyHappen)
{
    const QString key = QStringLiteral("writerKey");
    zrRegisterDefaults({ { key, 5 } });
    QStringList announced;
    QThread* announcedOn = nullptr;
    QObject receiver;
    // The receiver is declared after the variables the lambda captures, so it is destroyed first
    // and the connection ends before they do.
    QObject::connect(&ZimDefaults::standard(), &ZimDefaults::valueChanged, &receiver,
        [&announced, &announcedOn](const QString& changed) {
            announced.append(changed);
            announcedOn = QThread::currentThread();
        });

    std::unique_ptr<QThread> worker(QThread::create([key] { zrSetDefault(key, 9); }));
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    // The write is finished by now, but its announcement reaches this thread only once events run
    // here.
    ASSERT_TRUE(waitUntil([&] { return announced.size() == 1; }));
    EXPECT_EQ(announced.first(), key);
    EXPECT_EQ(announcedOn, QThread::currentThread());
    EXPECT_EQ(zrDefaultsInt(key), 9);

    // No events run between this call and the check below, so the announcement has to come from
    // within the call.
    zrRemoveDefault(key);
    EXPECT_EQ(announced.size(), 2) << "a write on the main thread is announced at once";
    EXPECT_FALSE(zrDefaultsHasStoredValue(key));
    EXPECT_EQ(zrDefaultsInt(key), 5) << "the registered value answers again";
}
