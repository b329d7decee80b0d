// A scanner session over SANE: the device list (network backends included), one open device with
// its source, mode, resolution and depth, overview scans and scans, a feeder scan delivering page
// after page until it is empty, and cancelling.
//
// Threads: one worker thread owned by the session makes every SANE call (init when the session
// starts, exit when it ends); the session's own functions and signals belong to the thread that
// made it (the GUI thread). `cancel` is the one call that reaches SANE from that thread
// (sane_cancel is made for it). Results arrive as queued signals.
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

/// One device SANE knows.
struct ScannerDevice {
    QString name; // as SANE names it ("test:0", "net:host:…")
    QString vendor;
    QString model;
    QString type; // "flatbed scanner", "still camera", "virtual device", …
    /// Devices of a camera type get the camera pane.
    bool isCamera() const;
    QString title() const;
    bool operator==(const ScannerDevice&) const = default;
};

/// What the open device offers; empty lists when it has no such option.
struct ScannerOptions {
    QStringList sources;
    QStringList modes;
    QList<int> resolutions; // a word list, or a few steps of the device's range
    QList<int> depths;
    bool operator==(const ScannerOptions&) const = default;
};

/// How to scan.
struct ScanRequest {
    QString source;
    QString mode;
    int resolution = 300;
    int depth = 8;
    /// File mode: each page is written into `fileFolder` (TIFF where Qt has a TIFF writer, else PNG)
    /// and delivered as that file.
    bool toFile = false;
    QString fileFolder;
};

/// One delivered page: the image bytes in memory (PNG), or the file the page was written to, or an
/// error text when the page failed; with the size in pixels the device announced for it.
struct ScanPage {
    QByteArray data;
    QString filePath;
    QString error;
    QSize promisedSize;
};

class ScannerWorker;

class ScannerSession : public QObject {
    Q_OBJECT
public:
    explicit ScannerSession(QObject* parent = nullptr);
    /// Cancels what runs, closes the device and ends the worker (waiting for it).
    ~ScannerSession() override;

    /// Asks SANE for its devices again; `devicesChanged` answers when the list differs.
    void refreshDevices();
    QList<ScannerDevice> devices() const { return m_devices; }

    /// Opens the device (closing the one open before); `deviceOpened` answers. An empty name
    /// closes the open device.
    void openDevice(const QString& name);
    QString openDeviceName() const { return m_openDevice; }
    ScannerOptions options() const { return m_options; }

    /// Scans with the open device: each page arrives through `pageScanned`, then `scanFinished`.
    /// Ignored while busy.
    void scan(const ScanRequest& request);
    /// An overview scan at a low resolution: `previewReady`, then `scanFinished`. Ignored while busy.
    void preview(const ScanRequest& request);
    /// A scan or an overview scan runs.
    bool isBusy() const { return m_busy; }
    /// Interrupts the running scan (its page is dropped); nothing when idle.
    void cancel();

Q_SIGNALS:
    void devicesChanged(const QList<ScannerDevice>& devices);
    /// `error` is empty when the device opened.
    void deviceOpened(const QString& name, const ScannerOptions& options, const QString& error);
    /// The device began to deliver a page (or an overview).
    void pageStarted();
    void pageScanned(const ScanPage& page);
    void previewReady(const QImage& image);
    /// A scan or overview scan ended; `error` is empty when it ended well or was cancelled.
    void scanFinished(const QString& error);
    void busyChanged(bool busy);

private:
    void setBusy(bool busy);

    QThread m_thread;
    ScannerWorker* m_worker = nullptr; // lives on m_thread
    QList<ScannerDevice> m_devices;
    QString m_openDevice;
    ScannerOptions m_options;
    bool m_busy = false;
};

Q_DECLARE_METATYPE(ScannerDevice)
Q_DECLARE_METATYPE(ScannerOptions)
Q_DECLARE_METATYPE(ScanRequest)
Q_DECLARE_METATYPE(ScanPage)
