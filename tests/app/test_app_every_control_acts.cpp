// The windows the application delegate opens outside a library window, each reached as a user
// reaches it: the first-launch window at a start without a library, the library chooser from its
// "Open Library…" button, the scanner window from the scanner entry with a device chosen, and the
// support form from Help. No control in them that can be pressed acts on nothing.
#include "app_test_fixture.h"
#include "event_wait.h"
#include "import/scanner/sane_test_backend.h"
#include "ui/control_walker.h"

#include "ui/scanner/scan_view_controller.h"
#include "ui/scanner/scanner_window_controller.h"
#include "ui/support/support_form.h"
#include "ui/window/first_launch_window.h"

#include <QFileDialog>
#include <QListWidget>

namespace {

TEST_F(AppFixture, NoControlOfTheWindowsOutsideALibraryIsConnectedToNothing)
{
    SaneTestBackend backend;
    makeDelegate();
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    ZRFirstLaunchWindow* start = delegate->fleWindow();
    ASSERT_TRUE(start && start->isVisible());
    EXPECT_EQ(deadControls(start), QStringList()) << "the first-launch window";
    // Its buttons only pass the click on through the window's own signals: the delegate must hear
    // each one that is shown.
    const struct {
        QPushButton* button;
        const char* signal;
    } relays[] = {
        { start->openButton(), "doOpenDocument()" },
        { start->newLibraryButton(), "doCreateNewDocument()" },
        { start->openLastButton(), "doOpenDefaultDocument()" },
        { start->demoLibraryButton(), "doGenerateFakeData()" },
    };
    for (const auto& relay : relays) {
        if (relay.button->isVisibleTo(start) && relay.button->isEnabled()) {
            EXPECT_TRUE(SignalPeek::connected(start, relay.signal)) << relay.signal;
        }
    }

    start->openButton()->click();
    QFileDialog* chooser = delegate->chooserPanel();
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(waitUntil([&] { return chooser->isVisible(); }));
    EXPECT_EQ(deadControls(chooser), QStringList()) << "the library chooser";
    chooser->reject();
    ASSERT_TRUE(waitUntil([&] { return !delegate->chooserPanel(); }));

    delegate->doImportFromScanner();
    ScannerWindowController* scanner = delegate->scannerWindowController();
    ASSERT_TRUE(scanner);
    ASSERT_TRUE(waitUntil([&] { return scanner->isVisible(); }));
    QListWidget* devices = scanner->scanViewController()->deviceList();
    ASSERT_TRUE(waitUntil([&] { return devices->count() > 0; }, 30000));
    devices->setCurrentRow(0);
    ZimScanModel& model = scanner->scanViewController()->model();
    ASSERT_TRUE(waitUntil([&] { return !model.session().options().modes.isEmpty(); }, 30000));
    QApplication::processEvents();
    EXPECT_EQ(deadControls(scanner), QStringList()) << "the scanner window";
    scanner->close();

    delegate->doShowSupportForm();
    ZRSupportForm* form = delegate->supportForm();
    ASSERT_TRUE(form);
    ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
    EXPECT_EQ(deadControls(form), QStringList()) << "the support form";
    form->close();
}

} // namespace
