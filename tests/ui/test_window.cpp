/*
 * Tests windows built by a controller, the library a window answers, and the committing of edits
 * that are still in progress. A form controller builds a window with a line edit and an editable
 * table, and the tests type into these and then look at the signals or the model. Asking the
 * controller for its window is what builds it, so this has to happen before its widgets are used.
 * The dialog test checks the same commit step on the way to an accepted result.
 */
#include <gtest/gtest.h>

#include "library/quorvel_library.h"
#include "log_capture.h"
#include "ui/toolkit/window.h"
#include "widget_test_helpers.h"
#include "zimkit/string.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The field and table pointers stay null until loadWindow has run, so a test must call window()
// before using them. The model exists from the start.
class FormController : public ZRWindowController {
public:
    using ZRWindowController::ZRWindowController;
    QLineEdit* field = nullptr;
    QTableView* table = nullptr;
    QStandardItemModel model { 2, 1 };
    int didLoad = 0;

protected:
    QWidget* loadWindow() override
    {
        auto* window = new ZRWindow;
        window->setWindowTitle(QStringLiteral("t.window.title"));
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        field = new QLineEdit;
        table = new QTableView;
        table->setModel(&model);
        layout->addWidget(field);
        layout->addWidget(table);
        window->setCentralWidget(central);
        return window;
    }
    void windowDidLoad() override { ++didLoad; }
};

TEST(ZRWindowTest, ControllerBuildsTranslatesAndOwnsItsWindow)
{
    lcAddStrings({ { "t.window.title", "Translated window" } });
    // QPointer becomes null when the widget is deleted, which lets the test see the deletion after
    // the controller's scope ends.
    QPointer<QWidget> window;
    {
        FormController controller;
        EXPECT_FALSE(controller.isWindowLoaded());
        window = controller.window();
        EXPECT_EQ(controller.window(), window.data());
        EXPECT_EQ(controller.didLoad, 1);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Translated window"));
        EXPECT_EQ(dynamic_cast<ZRWindowBase*>(window.data())->windowController(), &controller);
    }
    EXPECT_TRUE(window.isNull()) << "the controller deletes its window";
}

TEST(ZRWindowTest, LibraryFollowsTheOpenOne)
{
    // A read makes a library the open one, also when it fails (these have no package).
    ZRQuorvelLibrary a;
    ZRQuorvelLibrary b;
    FormController controller;
    controller.setLibrary(&a);
    auto* window = dynamic_cast<ZRWindowBase*>(controller.window());
    a.read(QString(), QStringLiteral("library"));
    // Created only after the failed read, so that anything the read logs does not count against
    // the empty capture expected here.
    LogCapture capture;
    EXPECT_EQ(window->library(), &a);
    EXPECT_TRUE(capture.lines().isEmpty());

    b.read(QString(), QStringLiteral("library"));
    // The controller is still bound to the first library, so the open one is answered together
    // with a warning about the mismatch.
    EXPECT_EQ(window->library(), &b) << "another open library is answered instead";
    EXPECT_TRUE(capture.contains(QStringLiteral("not found in ZRWindowController"), ZimLogLevelWarning));
    b.close();
    // With no library open the answer is null, although the controller still has the first one
    // set.
    EXPECT_EQ(window->library(), nullptr);
}

TEST(ZRWindowTest, ForceEndEditingCommitsFieldAndCellEdits)
{
    FormController controller;
    auto* window = controller.window();
    // In Fatal mode the tester aborts as soon as an edit leaves the model inconsistent.
    QAbstractItemModelTester tester(&controller.model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(showActive(window));

    int finished = 0;
    QObject::connect(controller.field, &QLineEdit::editingFinished, [&] { ++finished; });
    controller.field->setFocus();
    QTest::keyClicks(controller.field, QStringLiteral("typed"));
    zrForceEndEditing(window);
    // Ending the edit takes the focus away, and the signal must be emitted exactly once for it.
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(window->focusWidget(), nullptr);

    const QModelIndex cell = controller.model.index(1, 0);
    controller.table->setFocus();
    controller.table->setCurrentIndex(cell);
    controller.table->edit(cell);
    // Lets the cell editor open and take the focus. The two checks below make sure that the keys
    // really go to an editor and not to the table.
    QApplication::processEvents();
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor, controller.table);
    QTest::keyClicks(editor, QStringLiteral("cell text"));
    // The text is still only in the editor, so the commit seen afterwards comes from
    // zrForceEndEditing.
    EXPECT_FALSE(controller.model.data(cell).isValid());
    zrForceEndEditing(window);
    EXPECT_EQ(controller.model.data(cell).toString(), QStringLiteral("cell text"));

    // Closing the window commits an edit in progress too.
    controller.table->setFocus();
    controller.table->edit(controller.model.index(0, 0));
    QApplication::processEvents();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("on close"));
    window->close();
    EXPECT_EQ(controller.model.data(controller.model.index(0, 0)).toString(), QStringLiteral("on close"));
}

TEST(ZRDialogTest, ConfirmCommitsTheEditAndAccepts)
{
    ZRDialog dialog;
    auto* field = new QLineEdit(&dialog);
    int finished = 0;
    QObject::connect(field, &QLineEdit::editingFinished, [&] { ++finished; });
    ASSERT_TRUE(showActive(&dialog));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("x"));
    // One call has to commit the field, set the result and hide the dialog; the count of 1 shows
    // that hiding does not finish the edit a second time.
    dialog.doConfirmSheet();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
