// What the scanner window does without widgets: it keeps the device list fresh, opens the chosen
// device, scans in image mode (pages in memory) or file mode (TIFF files in a folder that are read,
// removed and delivered), counts every result and hands each page as PNG bytes to its delegate.
// Also the scanner settings seeded once per run. GUI thread.
#pragma once

#include "import/scanner_session.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>

class QSettings;

class ZimScanModel : public QObject {
    Q_OBJECT
public:
    /// Receives the PNG bytes of one page or picture.
    using Delegate = std::function<void(const QByteArray& png)>;

    /// `fileMode` is the "ScannerShowFileType" choice of the window's opening.
    explicit ZimScanModel(bool fileMode, QObject* parent = nullptr);
    ~ZimScanModel() override;

    ScannerSession& session() { return m_session; }
    bool fileMode() const { return m_fileMode; }
    /// The folder file mode writes its TIFF files to (the downloads folder unless chosen).
    QString fileFolder() const { return m_fileFolder; }
    void setFileFolder(const QString& folder) { m_fileFolder = folder; }

    void setDelegate(Delegate delegate) { m_delegate = std::move(delegate); }
    bool hasDelegate() const { return bool(m_delegate); }
    /// Number of scan results handled since creation, those without data included.
    int pageCount() const { return m_pageCount; }

    /// The window is shown: the device list is fetched now and every few seconds while idle.
    void start();
    /// The window is hidden: the list stops refreshing.
    void stop();

    /// The request for the open device with the chosen source and mode and the remembered
    /// resolution and depth ("IK_ScanResolution", "IK_ScanBitDepth").
    ScanRequest request(const QString& source, const QString& mode) const;
    void scan(const QString& source, const QString& mode) { m_session.scan(request(source, mode)); }
    void preview(const QString& source, const QString& mode) { m_session.preview(request(source, mode)); }
    /// A camera's picture: one scan with the device's own settings.
    void takePicture() { m_session.scan(request({}, {})); }
    bool busy() const { return m_session.isBusy(); }
    void cancel() { m_session.cancel(); }

    /// One result of the device: errors logged, a file read and removed, then handleScanData.
    void handleScanResult(const ScanPage& page);
    /// Counts the result and, with data, hands its PNG form to the delegate.
    void handleScanData(const QByteArray& data);

    /// The scanner settings: the six of a first opening only once ever (with "ScannerSetup3"), the
    /// three camera settings every time; written at once.
    static void writeScannerDefaults(QSettings& settings);
    /// writeScannerDefaults on the application's settings, once per run.
    static void ensureScannerDefaults();

private:
    ScannerSession m_session;
    QTimer m_refresh;
    Delegate m_delegate;
    QString m_fileFolder;
    int m_pageCount = 0;
    bool m_fileMode = false;
};
