/*
 * Feeds scanned pages to a delegate as PNG bytes. The session reports each page to
 * handleScanResult, which settles where the bytes are, in memory or in a file, and passes them to
 * handleScanData for counting, conversion and delivery. The device list is refreshed by a timer
 * between start() and stop(). Scan settings come from QSettings, which the constructor seeds
 * before anything reads them.
 */
#include "import/scan_model.h"

#include "foundation/log.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSettings>
#include <QStandardPaths>

namespace {

constexpr int kRefreshMilliseconds = 4000;

QByteArray pngOf(const QByteArray& data)
{
    QBuffer in;
    in.setData(data);
    QImageReader reader(&in);
    // PNG input is passed through untouched, which avoids decoding and compressing it a second
    // time. Anything else is decoded and written anew; an empty result means that one of the two
    // failed.
    if (reader.format() == "png")
        return data; // already what the import takes
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!QImageWriter(&out, "png").write(image))
        return {};
    return png;
}

} // namespace

ZimScanModel::ZimScanModel(bool fileMode, QObject* parent)
    : QObject(parent)
    , m_fileFolder(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
    , m_fileMode(fileMode)
{
    ensureScannerDefaults();
    m_refresh.setInterval(kRefreshMilliseconds);
    // A tick during a scan is skipped rather than postponed; the list is fetched at the next tick
    // that finds the session idle.
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        if (!m_session.isBusy())
            m_session.refreshDevices();
    });
    connect(&m_session, &ScannerSession::pageScanned, this, &ZimScanModel::handleScanResult);
    connect(&m_session, &ScannerSession::scanFinished, this, [](const QString& error) {
        if (!error.isEmpty())
            log().warn(QStringLiteral("Scanner error: %1").arg(error));
    });
}

ZimScanModel::~ZimScanModel() = default;

void ZimScanModel::start()
{
    m_session.refreshDevices();
    m_refresh.start();
}

void ZimScanModel::stop() { m_refresh.stop(); }

ScanRequest ZimScanModel::request(const QString& source, const QString& mode) const
{
    // Read anew for each request, so a changed resolution or depth applies to the next scan. The
    // fallbacks, 300 and 8, equal the seeded values.
    const QSettings settings;
    ScanRequest request;
    request.source = source;
    request.mode = mode;
    request.resolution = settings.value(QStringLiteral("IK_ScanResolution"), 300).toInt();
    request.depth = settings.value(QStringLiteral("IK_ScanBitDepth"), 8).toInt();
    request.toFile = m_fileMode;
    request.fileFolder = m_fileFolder;
    return request;
}

void ZimScanModel::handleScanResult(const ScanPage& page)
{
    // An error does not end the handling: the result still goes on to handleScanData and is
    // counted there, even without data.
    if (!page.error.isEmpty())
        log().warn(QStringLiteral("Scanner empty result error: %1").arg(page.error));
    QByteArray data = page.data;
    // Sizes only: the page is the user's document.
    log().info(QStringLiteral("didScanToURL %1 fileData.length %2").arg(page.filePath).arg(data.size()));
    // The file is consulted only when the page brought no bytes of its own. It is read completely
    // into memory before it is removed, so the delivery below no longer depends on it.
    if (!page.filePath.isEmpty() && data.isEmpty()) {
        QFile file(page.filePath);
        if (file.open(QIODevice::ReadOnly))
            data = file.readAll();
        file.close();
        if (!QFile::remove(page.filePath))
            log().warn(QStringLiteral("#scan The scanned file %1 could not be removed").arg(page.filePath));
    }
    if (data.isEmpty())
        log().warn(QStringLiteral("Did not receive any data from %1").arg(m_session.openDeviceName()));
    handleScanData(data);
}

void ZimScanModel::handleScanData(const QByteArray& data)
{
    // Counted before the data is looked at, so empty and unreadable pages count too, and the page
    // count can exceed the number of deliveries.
    ++m_pageCount;
    if (data.isEmpty())
        return;
    const QByteArray png = pngOf(data);
    if (png.isEmpty()) {
        log().warn(QStringLiteral("#scan A scanned page of %1 bytes is no image").arg(data.size()));
        return;
    }
    if (m_delegate)
        m_delegate(png);
}

void ZimScanModel::writeScannerDefaults(QSettings& settings)
{
    // The marker key guards the scan settings, so values the user changed later survive. The
    // camera settings below stand outside the guard and are reset at each call.
    if (!settings.contains(QStringLiteral("ScannerSetup3"))) {
        settings.setValue(QStringLiteral("ScannerSetup3"), true);
        settings.setValue(QStringLiteral("IK_DocumentKind_0"), 0);
        settings.setValue(QStringLiteral("IK_DetectSeparateItemsScanMode"), 0);
        settings.setValue(QStringLiteral("IK_ScanBitDepth"), 8);
        settings.setValue(QStringLiteral("IK_ScanResolution"), 300);
        settings.setValue(QStringLiteral("IK_UseCustomScanSize"), 0);
        settings.setValue(QStringLiteral("IK_ScannerDocumentType"), 1);
    }
    settings.setValue(QStringLiteral("IK_Camera_selectedPathType"), 2);
    settings.setValue(QStringLiteral("IK_Camera_preferPostPocessingApp"), 0);
    settings.setValue(QStringLiteral("IK_Camera_selectedTag"), 1000);
    settings.sync();
}

void ZimScanModel::ensureScannerDefaults()
{
    // The initialiser of a local static runs once, so later models in the same run do not write
    // the settings again.
    static const bool written = [] {
        QSettings settings;
        writeScannerDefaults(settings);
        return true;
    }();
    Q_UNUSED(written)
}
