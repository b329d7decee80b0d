/*
 * Runs a ZimScanModel and its ScannerSession against SANE's test backend and checks device
 * listing, flatbed, feeder and three-pass scans, a failing read, cancelling and the stored
 * defaults. The scanner tests build an OpenScanner, which writes the backend configuration, starts
 * the model and opens test:0 before the test body goes on. Results arrive through signals and the
 * model's delegate while waitUntil waits, and are gathered in its fields for the checks. The
 * defaults test needs no scanner, only a settings file in a temporary folder.
 */
#include "event_wait.h"
#include "log_capture.h"
#include "sane_test_backend.h"

#include "import/scan_model.h"
#include "import/scanner_session.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Keeps the order of the devices, so a comparison with a list also checks their order.
QStringList names(const QList<ScannerDevice>& devices)
{
    QStringList list;
    for (const ScannerDevice& device : devices)
        list.append(device.name);
    return list;
}

/// A scan model over the test backend with test:0 open, keeping what reaches its delegate.
struct OpenScanner {
    explicit OpenScanner(const QByteArray& testConf = {}, bool fileMode = false)
        : backend(testConf)
        , model(fileMode)
    {
        // The lambdas here capture this, so an OpenScanner must stay where it was built.
        model.setDelegate([this](const QByteArray& png) { delivered.append(png); });
        QObject::connect(
            &model.session(), &ScannerSession::pageScanned, [this](const ScanPage& page) { pages.append(page); });
        model.start();
        // Two matches the number_of_devices line that SaneTestBackend writes. A constructor cannot
        // use ASSERT, so a failed wait is recorded and the test runs on.
        EXPECT_TRUE(waitUntil([&] { return model.session().devices().size() == 2; }));
        // Connected before openDevice, so that the answer cannot be missed however early it comes.
        QObject::connect(&model.session(), &ScannerSession::deviceOpened, [this](auto&, auto&, const QString& error) {
            opened = true;
            openError = error;
        });
        model.session().openDevice(QStringLiteral("test:0"));
        EXPECT_TRUE(waitUntil([&] { return opened; }));
        EXPECT_EQ(openError, QString());
        QObject::connect(&model.session(), &ScannerSession::scanFinished, [this](const QString& error) {
            finished = true;
            scanError = error;
        });
    }
    // Returns whether the scan ended within the time limit, not whether it succeeded: a failed
    // scan also gives true, and scanError holds its message.
    bool scanned(const QString& source = QStringLiteral("Flatbed"))
    {
        // A true left from an earlier scan would end the wait below at once.
        finished = false;
        model.scan(source, QStringLiteral("Gray"));
        return waitUntil([&] { return finished; }, 60000);
    }

    // Must stay declared before model: members are built in this order, and the configuration has
    // to be written before the session exists.
    SaneTestBackend backend;
    ZimScanModel model;
    QList<QByteArray> delivered;
    QList<ScanPage> pages;
    // Set by any answer to openDevice, an error included; openError tells the two apart.
    bool opened = false;
    bool finished = false;
    QString openError;
    QString scanError;
};

// Decodes the whole picture instead of trusting its header; data that cannot be decoded gives a
// null image and so the size 0 × 0.
QSize pngSize(const QByteArray& png)
{
    QBuffer buffer;
    buffer.setData(png);
    // The reader opens the buffer itself.
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    return reader.read().size();
}

TEST(ScannerSession, ListsTheTestDevicesAndOffersTheirOptions)
{
    OpenScanner scanner;
    EXPECT_EQ(names(scanner.model.session().devices()), (QStringList { "test:0", "test:1" }));
    const ScannerOptions options = scanner.model.session().options();
    EXPECT_TRUE(options.modes.contains(QStringLiteral("Gray")));
    EXPECT_TRUE(options.modes.contains(QStringLiteral("Color")));
    EXPECT_TRUE(options.sources.contains(QStringLiteral("Automatic Document Feeder")));
    EXPECT_TRUE(options.resolutions.contains(300));
    EXPECT_EQ(options.depths, (QList<int> { 1, 8, 16 }));
    EXPECT_FALSE(scanner.model.session().devices().first().isCamera());
}

// The test backend's default area is 80 mm × 100 mm, at the remembered 300 dpi about 945 × 1181
// pixels; the PNG has exactly the size the device announced.
TEST(ScannerSession, AScanDeliversPngOfThePromisedSizeInMemoryAndThroughAFile)
{
    // Each round builds a new scanner, so the page counts start from zero again.
    for (bool fileMode : { false, true }) {
        OpenScanner scanner({}, fileMode);
        QTemporaryDir folder;
        scanner.model.setFileFolder(folder.path());
        ASSERT_TRUE(scanner.scanned()) << fileMode;
        EXPECT_EQ(scanner.scanError, QString());
        ASSERT_EQ(scanner.delivered.size(), 1) << fileMode;
        ASSERT_EQ(scanner.pages.size(), 1);
        const QSize promised = scanner.pages.first().promisedSize;
        // The tolerance covers rounding: widths from 943 to 947 pass. The PNG itself must match
        // the promised size exactly.
        EXPECT_NEAR(promised.width(), 945, 2);
        EXPECT_NEAR(promised.height(), 1181, 2);
        EXPECT_EQ(pngSize(scanner.delivered.first()), promised) << fileMode;
        EXPECT_EQ(scanner.model.pageCount(), 1);
        EXPECT_TRUE(QDir(folder.path()).isEmpty()) << "file mode leaves no file";
    }
}

TEST(ScannerSession, AFeederScanDeliversPageAfterPageUntilItIsEmpty)
{
    OpenScanner scanner;
    ASSERT_TRUE(scanner.scanned(QStringLiteral("Automatic Document Feeder")));
    EXPECT_EQ(scanner.scanError, QString());
    EXPECT_EQ(scanner.delivered.size(), 10) << "the test feeder holds ten pages";
}

// A three-pass scanner sends red, green and blue one after another, in its own order: the page is
// the same picture a one-pass scan of the same pattern gives.
TEST(ScannerSession, AThreePassColourScanIsPutTogetherIntoTheOnePassPicture)
{
    // Each call rewrites test.conf and opens a new scanner. A failure is recorded and gives a null
    // image, because ASSERT cannot leave a lambda that returns a value.
    const auto colourScan = [](const QByteArray& conf) {
        OpenScanner scanner("test-picture \"Color pattern\"\n" + conf);
        scanner.finished = false;
        scanner.model.scan(QStringLiteral("Flatbed"), QStringLiteral("Color"));
        EXPECT_TRUE(waitUntil([&] { return scanner.finished; }, 60000));
        EXPECT_EQ(scanner.scanError, QString()) << conf.constData();
        QImage image;
        // One common pixel format, so that the comparison looks at colours and not at how each PNG
        // was stored.
        if (scanner.delivered.size() == 1)
            image = QImage::fromData(scanner.delivered.first(), "PNG").convertToFormat(QImage::Format_RGB32);
        return image;
    };
    const QImage onePass = colourScan({});
    // Two null images compare equal, so without this check two failed scans would pass as the same
    // picture.
    ASSERT_FALSE(onePass.isNull());
    // Samples every 16th pixel in both directions, enough to count distinct colours without
    // visiting the whole page.
    QSet<QRgb> colours;
    for (int y = 0; y < onePass.height(); y += 16)
        for (int x = 0; x < onePass.width(); x += 16)
            colours.insert(onePass.pixel(x, y));
    ASSERT_GT(colours.size(), 8) << "a pattern of colours, so that a channel in the wrong place shows";
    // With "BGR" the blue pass comes first and must still end up in the blue channel.
    for (const char* order : { "RGB", "BGR" }) {
        const QImage threePass = colourScan(QByteArray("three-pass true\nthree-pass-order ") + order + '\n');
        EXPECT_EQ(threePass, onePass) << order;
    }
}

// The backend's reader thread sleeps before its first write: blocked on a full pipe instead, it
// would wake when the backend closes that pipe and run on into the C library while the backend
// cancels it asynchronously, dying with one of the library's locks held.
TEST(ScannerSession, AFailedReadLogsAndCountsAPageWithoutADelegateCall)
{
    OpenScanner scanner(
        "read-status-code \"SANE_STATUS_IO_ERROR\"\nselect-fd true\nread-delay true\nread-delay-duration 5000000\n");
    LogCapture logs;
    // The end of the scan is reported for a failed read too, so this holds and the error is
    // checked separately.
    ASSERT_TRUE(scanner.scanned());
    EXPECT_FALSE(scanner.scanError.isEmpty());
    EXPECT_TRUE(scanner.delivered.isEmpty());
    EXPECT_EQ(scanner.model.pageCount(), 1);
    EXPECT_TRUE(logs.contains(QStringLiteral("Scanner empty result error")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Did not receive any data from test:0")));
}

TEST(ScannerSession, CancellingASlowScanEndsItWithoutAPage)
{
    OpenScanner scanner("read-delay true\nread-delay-duration 200000\nread-limit true\nread-limit-size 64\n");
    bool started = false;
    QObject::connect(&scanner.model.session(), &ScannerSession::pageStarted, [&] { started = true; });
    scanner.model.scan(QStringLiteral("Flatbed"), QStringLiteral("Gray"));
    // The model is busy as soon as scan returns, before any signal is waited for.
    EXPECT_TRUE(scanner.model.busy());
    // The settling time below only helps if it is counted from the start of the page.
    ASSERT_TRUE(waitUntil([&] { return started; }));
    letTheTestBackendsReaderStart();
    scanner.model.cancel();
    // Cancelling also ends in scanFinished. The flag is still false from construction, as no scan
    // has finished on this scanner.
    ASSERT_TRUE(waitUntil([&] { return scanner.finished; }, 60000));
    EXPECT_FALSE(scanner.model.busy());
    EXPECT_TRUE(scanner.delivered.isEmpty());
    EXPECT_EQ(scanner.scanError, QString()) << "a cancelled scan is no failure";
}

TEST(ScannerDefaults, TheSixScannerSettingsAreWrittenOnceTheThreeCameraSettingsEveryRun)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    ZimScanModel::writeScannerDefaults(settings);
    EXPECT_EQ(settings.value(QStringLiteral("IK_ScanResolution")).toInt(), 300);
    EXPECT_EQ(settings.value(QStringLiteral("IK_ScanBitDepth")).toInt(), 8);
    EXPECT_EQ(settings.allKeys().size(), 10);

    // Both values are changed between the runs: 600 is already present and survives, while the
    // camera's 5 is put back to 1000.
    settings.setValue(QStringLiteral("IK_ScanResolution"), 600);
    settings.setValue(QStringLiteral("IK_Camera_selectedTag"), 5);
    ZimScanModel::writeScannerDefaults(settings); // a later run
    EXPECT_EQ(settings.value(QStringLiteral("IK_ScanResolution")).toInt(), 600);
    EXPECT_EQ(settings.value(QStringLiteral("IK_Camera_selectedTag")).toInt(), 1000);
}

} // namespace
