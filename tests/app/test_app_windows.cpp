// The creation form and the library window's own behaviour, with real widgets.
#include "app_test_fixture.h"

#include "library/library_creation.h"
#include "log_capture.h"
#include "ui/window/library_create_view.h"
#include "ui/window/library_window.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>

// The locale given to StateCreate picks the starting values: Germany gives EUR and two tax rates,
// the United States and the C locale give USD and none. The form then works on the state it was
// handed by pointer, so edits made through the widgets are read back from the state, not from the
// form.
TEST(CreationForm, StartsFromTheLocaleAndEditsTheRates)
{
    struct Start {
        QLocale locale;
        QString currency;
        int rates;
    };
    for (const Start& s : { Start { QLocale(QLocale::German, QLocale::Germany), QStringLiteral("EUR"), 2 },
             Start { QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("USD"), 0 },
             Start { QLocale::c(), QStringLiteral("USD"), 0 } }) {
        StateCreate state(s.locale);
        EXPECT_EQ(state.currency(), s.currency) << s.locale.name().toStdString();
        EXPECT_EQ(state.taxRates().size(), s.rates) << s.locale.name().toStdString();
    }

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    StateCreate state(QLocale(QLocale::English, QLocale::UnitedStates));
    QvLibraryCreateView form(&state);
    struct Typed {
        QString text;
        bool added;
    };
    // An emptied field is the sign that the input was taken. "7,5" and "7.5%" both count as taken
    // although they name the same rate, while "abc" stays in the field for correction.
    for (const Typed& t : { Typed { QStringLiteral("19"), true }, Typed { QStringLiteral("7,5"), true },
             Typed { QStringLiteral("7.5%"), true }, Typed { QStringLiteral("abc"), false } }) {
        form.newTaxRateField()->setText(t.text);
        form.addButton()->click();
        EXPECT_EQ(form.newTaxRateField()->text().isEmpty(), t.added) << t.text.toStdString();
    }
    // 7.5 twice is one chip; chips are ordered by rate whatever the order of adding.
    EXPECT_EQ(form.chipTexts(), (QStringList { QStringLiteral("7.5\u2009%"), QStringLiteral("19\u2009%") }));
    form.currencyPicker()->setCurrentText(QStringLiteral("CHF"));
    EXPECT_EQ(state.currency(), QStringLiteral("CHF"));

    // The loop runs over the key list that keys() returns, not over the map, so removing a rate
    // does not disturb the iteration.
    for (const QString& key : state.taxRates().keys())
        form.removeTaxRate(key);
    // The first record holds the settings. With every rate removed it carries a rate object
    // without keys, next to the currency picked above.
    const std::vector<JsonValue> records = initialChanges(state);
    EXPECT_TRUE(records[0].toObject().value(QStringLiteral("sTaxRates")).toObject().keys().isEmpty());
    EXPECT_EQ(records[0].toObject().value(QStringLiteral("sCurrency")).toString(), QStringLiteral("CHF"));
    // The default locale belongs to the whole process, so the English one must not stay behind for
    // tests that run later.
    QLocale::setDefault(QLocale::system());
}

TEST(CreationPanel, ReturnInTheRateFieldOnlyAddsTheRate)
{
    struct Case {
        const char* typed;
        Qt::Key key;
        QStringList chips;
    };
    const Case cases[] = {
        { "7,5", Qt::Key_Return, { QStringLiteral("7.5\u2009%") } },
        { "16", Qt::Key_Enter, { QStringLiteral("16\u2009%") } },
        { "abc", Qt::Key_Return, {} },
    };
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const Case& c : cases) {
        // A fresh state and panel for each case keep the chips of one case out of the next. The
        // state is declared first, so it outlives the panel that points to it.
        StateCreate state(QLocale(QLocale::English, QLocale::UnitedStates));
        std::unique_ptr<QFileDialog> panel(zrMakeCreateLibraryPanel(&state));
        // QDialog emits finished for accepting and rejecting alike, so a count of zero rules out
        // both ways of closing.
        QSignalSpy finished(panel.get(), &QDialog::finished);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        auto* form = panel->findChild<QvLibraryCreateView*>();
        ASSERT_TRUE(form);
        QLineEdit* field = form->newTaxRateField();
        panel->activateWindow();
        field->setFocus();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        // Key_Enter is the key on the numeric keypad and arrives with the keypad modifier;
        // Key_Return is the main one. Both have to reach the field without pressing a default
        // button of the dialog.
        QTest::keyClick(field, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(form->chipTexts(), c.chips) << c.typed;
        EXPECT_EQ(field->text().isEmpty(), !c.chips.isEmpty()) << c.typed;
        EXPECT_TRUE(panel->isVisible()) << c.typed << ": the panel stays open";
        EXPECT_EQ(finished.count(), 0) << c.typed << ": no library is created";
    }
    QLocale::setDefault(QLocale::system());
}

TEST_F(AppFixture, LibraryWindowLoadsOnceHidesNoToolbarAndFollowsTheTitleSetting)
{
    makeDelegate();
    const QString path = packagePath(QStringLiteral("Window"));
    ASSERT_TRUE(prepareLibraryPackage(path));
    StateCreate state;
    delegate->createLibrary(path, state);
    ASSERT_TRUE(waitForOpenLibrary());
    ZRQuorvelWindowController* controller = delegate->windowControllerFor(openLibrary());
    ASSERT_TRUE(controller);
    // The first load has to be over here, so that the finishLoading() call below is a repeated
    // one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->didFinishLoading(); }, 10000));

    LogCapture log;
    ZRViewController* content = controller->mainViewController();
    controller->finishLoading();
    EXPECT_EQ(controller->mainViewController(), content) << "a second call installs nothing";
    EXPECT_TRUE(log.contains(QStringLiteral("#win finish loading 1")));

    ZRLibraryWindow* window = controller->libraryWindow();
    // Qt leaves a hidden toggle action out of the window's toolbar menu, so the user cannot switch
    // this toolbar off there.
    EXPECT_FALSE(window->toolbar()->toggleViewAction()->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Window"));
    QSettings().setValue(QStringLiteral("showWindowTitle"), false);
    window->doUpdateWindowTitle(window);
    // The title is polled for up to two seconds because it may change only after the event loop
    // has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->windowTitle().isEmpty(); }, 2000));

    // Up typed in the search field goes to the controller as a move, while a letter stays in the
    // field and becomes the search string. The count is still 1 after the letter, so only the
    // arrow was passed on.
    QSignalSpy up(controller, &ZRQuorvelWindowController::doMoveUp);
    QTest::keyClick(window->searchField(), Qt::Key_Up);
    QTest::keyClick(window->searchField(), Qt::Key_A);
    EXPECT_EQ(up.count(), 1);
    EXPECT_EQ(window->searchField()->text(), QStringLiteral("a"));
    EXPECT_EQ(controller->searchString(), QStringLiteral("a"));
}
