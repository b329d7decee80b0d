/*
 * Drives the scanner window against SANE's test backend, whose behaviour each test sets with a few
 * lines of configuration. The usual path is to show the window, select a device, start a scan and
 * look at what reaches the delegate. One test closes the window while a scan is running and
 * answers the question that appears. The last one works through the holder, which keeps a window
 * per mode, and feeds image bytes straight into the scan model without a scanner.
 */
#include "event_wait.h"
#include "import/scanner/sane_test_backend.h"
#include "test_pictures.h"
#include "widget_test_helpers.h"

#include "ui/scanner/scanner_window_controller.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

/// Shown and drawn; a virtual display without a window manager never activates it.
bool shown(QWidget* window)
{
    window->show();
    return QTest::qWaitForWindowExposed(window);
}

/// Selects `name` in the window's device list once SANE has listed it, and waits for it to open.
bool selectDevice(ScannerWindowController& window, const QString& name)
{
    QListWidget* list = window.scanViewController()->deviceList();
    // The backend offers two devices, test:0 and test:1. Both must be listed before the rows are
    // searched, or the wanted one could be missing.
    if (!waitUntil([&] { return list->count() == 2; }))
        return false;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->data(Qt::UserRole + 1).toString() == name)
            list->setCurrentRow(row);
    ZimScanModel& model = window.scanViewController()->model();
    // The modes are empty until the device is open and its options have been read, so this tells
    // when a scan can start.
    return waitUntil([&] { return !model.session().options().modes.isEmpty(); });
}

TEST(ScannerWindow, ListsTheTestDevicesAndScansIntoTheDelegate)
{
    SaneTestBackend backend("test-picture \"Color pattern\"\n");
    ScannerWindowController window(false);
    QList<QByteArray> delivered;
    window.setDelegate([&](const QByteArray& png) { delivered.append(png); });
    ASSERT_TRUE(shown(&window));
    EXPECT_EQ(window.scanViewController()->shownPane(), QStringLiteral("defaultView"));
    ASSERT_TRUE(selectDevice(window, QStringLiteral("test:1")));
    QListWidget* list = window.scanViewController()->deviceList();
    EXPECT_TRUE(list->item(0)->text().contains(QStringLiteral("test:0")));
    EXPECT_TRUE(list->item(1)->text().contains(QStringLiteral("test:1")));
    EXPECT_EQ(window.scanViewController()->shownPane(), QStringLiteral("scannerView"));

    window.scanViewController()->doScan();
    // Waits for the data and for the end of the scan, because the overview below should start on
    // an idle scanner.
    ASSERT_TRUE(waitUntil([&] { return !delivered.isEmpty() && !window.scanViewController()->busy(); }, 60000));
    QBuffer buffer;
    buffer.setData(delivered.first());
    // The reader finds the format from the bytes themselves, as there is no file name to go by.
    EXPECT_EQ(QImageReader(&buffer).format(), QByteArray("png"));

    // The overview shows in the pane and is not delivered.
    auto* overview = window.findChild<QLabel*>(QStringLiteral("scanOverview"));
    ASSERT_TRUE(overview);
    window.scanViewController()->doOverview();
    ASSERT_TRUE(waitUntil([&] { return !overview->pixmap().isNull() && !window.scanViewController()->busy(); }, 60000));
    // Still the one page from the scan before.
    EXPECT_EQ(delivered.size(), 1);
    ASSERT_NO_FATAL_FAILURE(keepTestPicture(window.grab().toImage(), QStringLiteral("scanner_window.png")));
}

TEST(ScannerWindow, ClosingDuringAScanAsksAndOnlyConfirmingCancelsAndCloses)
{
    // Delayed reads of small pieces stretch the scan, so it is still running when the window is
    // closed.
    SaneTestBackend backend("read-delay true\nread-delay-duration 200000\nread-limit true\nread-limit-size 64\n");
    ScannerWindowController window(false);
    ASSERT_TRUE(shown(&window));
    ASSERT_TRUE(selectDevice(window, QStringLiteral("test:0")));
    bool started = false;
    // Connected before the scan starts, so an early signal is not lost.
    QObject::connect(
        &window.scanViewController()->model().session(), &ScannerSession::pageStarted, [&] { started = true; });
    window.scanViewController()->doScan();
    ASSERT_TRUE(window.scanViewController()->busy());
    ASSERT_TRUE(waitUntil([&] { return started; }));
    letTheTestBackendsReaderStart();

    QString title;
    auto answerFor = [&](QMessageBox::StandardButton pressed) {
        // `pressed` is copied because the parameter is gone once `answerFor` returns, while
        // `title` outlives every box and is taken by reference.
        return answerNextMessageBox([&title, pressed](QMessageBox* box) {
            title = box->windowTitle() + QLatin1Char('|') + box->text();
            return box->button(pressed);
        });
    };
    {
        // The answer lives in a block of its own, so it has ended before the next one is set up.
        auto answer = answerFor(QMessageBox::Cancel);
        EXPECT_FALSE(window.close());
    }
    EXPECT_EQ(title, QStringLiteral("Scanner busy|Interrupt the current scanner task and close window?"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.scanViewController()->busy()) << "Cancel keeps the scan running";

    // Emptied so that the text of the first question cannot pass for a second one.
    title.clear();
    {
        auto answer = answerFor(QMessageBox::Ok);
        EXPECT_TRUE(window.close());
    }
    EXPECT_FALSE(title.isEmpty());
    EXPECT_FALSE(window.isVisible());
    // The scan may end some time after the window has gone, so its end is waited for.
    EXPECT_TRUE(waitUntil([&] { return !window.scanViewController()->busy(); }, 60000)) << "the scan was cancelled";
}

TEST(ScannerWindow, AModeChangeMakesANewWindowAndAReopenedOneDeliversAgain)
{
    SaneTestBackend backend;
    ScannerWindowHolder holder;
    int calls = 0;
    auto count = [&](const QByteArray&) { ++calls; };
    ScannerWindowController* image = holder.show(false, count);
    EXPECT_FALSE(image->fileMode());
    EXPECT_FALSE(QSettings().value(QStringLiteral("ScannerShowFileType")).toBool());
    image->close();
    // Closing only hides this window: the holder gives back the same pointer.
    EXPECT_EQ(holder.show(false, count), image) << "the same mode shows the same window";
    EXPECT_TRUE(image->isVisible());
    image->scanViewController()->model().handleScanData(QByteArray());
    EXPECT_EQ(calls, 0) << "no data reaches no delegate";

    // Becomes null if the holder deletes the old window, so the check below accepts both a deleted
    // and a hidden one.
    QPointer<ScannerWindowController> old(image);
    ScannerWindowController* file = holder.show(true, count);
    EXPECT_TRUE(file->fileMode());
    EXPECT_TRUE(QSettings().value(QStringLiteral("ScannerShowFileType")).toBool());
    EXPECT_TRUE(!old || !old->isVisible()) << "the window of the other mode goes";
    EXPECT_EQ(holder.window(), file);
    // Closed and shown again, so the delivery below is tested on a window that has been reopened.
    file->close();
    holder.show(true, count);
    // Real image data is needed here, since empty data was shown above not to reach the delegate.
    QImage page(4, 4, QImage::Format_RGB32);
    page.fill(Qt::white);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(page.save(&out, "BMP"));
    file->scanViewController()->model().handleScanData(bytes);
    EXPECT_EQ(calls, 1) << "the reopened window delivers to the delegate";
    // Puts the stored mode back to false, so the setting does not stay switched for later tests.
    holder.show(false, count);
}

} // namespace
