// The thread side of a scanner session: every SANE call of the process's session is made here, on
// the session's worker thread; only `cancel` is called from elsewhere. Internal to ScannerSession.
#pragma once

#include "import/scanner_session.h"

#include <QObject>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <array>
#include <atomic>
#include <mutex>

class ScannerWorker : public QObject {
    Q_OBJECT
public:
    ScannerWorker() = default;

    // Worker thread.
    void start();
    void listDevices();
    void open(const QString& name);
    void scan(const ScanRequest& request, bool overview);
    /// Closes the device and ends SANE.
    void stop();

    /// Any thread: interrupts the running scan.
    void cancel();
    /// Any thread, before a scan is queued: forgets an earlier cancel.
    void prepareScan() { m_cancelled = false; }

    /// The image of one frame as SANE's parameters describe it: gray or RGB, 1, 8 or 16 bits;
    /// `lines` of them read (the parameters may not know the height). Null for other formats or
    /// too few bytes.
    static QImage imageFromFrame(const SANE_Parameters& parameters, const QByteArray& bytes, int lines);
    /// The image of a three-pass scan: the red, green and blue frames, each as `plane` describes it
    /// (1, 8 or 16 bits); null for other depths or frames too short for one line.
    static QImage imageFromColourFrames(const SANE_Parameters& plane, const std::array<QByteArray, 3>& planes);

Q_SIGNALS:
    void devicesListed(const QList<ScannerDevice>& devices);
    void opened(const QString& name, const ScannerOptions& options, const QString& error);
    void pageStarted();
    void page(const ScanPage& page);
    void overview(const QImage& image);
    void finished(const QString& error);

private:
    void close();
    /// Sets option `name` to `value` (text or whole number) when the device has it and it may be
    /// set; logs and goes on otherwise.
    void setOption(const char* name, const QVariant& value);
    ScannerOptions readOptions();
    /// Scans one page; a null image with `status` when it failed. `promised` is the size the
    /// device announced (the height may be unknown: 0).
    QImage readPage(SANE_Status& status, QSize& promised);
    /// The bytes of the frame that has started, up to its end; empty with `status` when a read failed.
    QByteArray readFrame(SANE_Status& status, const SANE_Parameters& parameters);
    /// After a failed read, waits (a second at most) until the backend's reader can be cancelled safely.
    void awaitReader();

    bool m_started = false;
    std::mutex m_handleMutex; // guards m_handle between close and cancel
    SANE_Handle m_handle = nullptr;
    std::atomic_bool m_cancelled { false };
};
