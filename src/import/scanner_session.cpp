/*
 * Keeps a scanner worker on a thread of its own, so that slow device calls do not block the
 * caller. Requests go to the worker as queued calls and run there one after another; its signals
 * come back to this object's thread, where the device list, options and busy flag are updated.
 * Only cancel() and prepareScan() are called on the worker directly, from the session's side.
 */
#include "import/scanner_session.h"

#include "foundation/log.h"
#include "import/scanner_worker.h"

#include <QMetaObject>

ScannerSession::ScannerSession(QObject* parent)
    : QObject(parent)
{
    // Queued signals store copies of their arguments, for which Qt must know the types; they are
    // registered before the first connection.
    static const bool registered = [] {
        qRegisterMetaType<ScannerDevice>();
        qRegisterMetaType<QList<ScannerDevice>>();
        qRegisterMetaType<ScannerOptions>();
        qRegisterMetaType<ScanRequest>();
        qRegisterMetaType<ScanPage>();
        return true;
    }();
    Q_UNUSED(registered)
    m_thread.setObjectName(QStringLiteral("scanner"));
    // Created without a parent, as an object with one cannot be moved to another thread. The
    // finished signal deletes it instead.
    m_worker = new ScannerWorker;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &ScannerWorker::devicesListed, this, [this](const QList<ScannerDevice>& devices) {
        if (devices == m_devices)
            return;
        m_devices = devices;
        Q_EMIT devicesChanged(m_devices);
    });
    connect(m_worker, &ScannerWorker::opened, this,
        [this](const QString& name, const ScannerOptions& options, const QString& error) {
            // If A and then B are chosen quickly, the answer for A arrives while B is the open
            // device and is dropped, so A's options do not overwrite B's.
            if (name != m_openDevice)
                return; // a later choice replaced it
            m_options = options;
            Q_EMIT deviceOpened(name, options, error);
        });
    connect(m_worker, &ScannerWorker::pageStarted, this, &ScannerSession::pageStarted);
    connect(m_worker, &ScannerWorker::page, this, &ScannerSession::pageScanned);
    connect(m_worker, &ScannerWorker::overview, this, &ScannerSession::previewReady);
    connect(m_worker, &ScannerWorker::finished, this, [this](const QString& error) {
        setBusy(false);
        Q_EMIT scanFinished(error);
    });
    m_thread.start();
    QMetaObject::invokeMethod(m_worker, &ScannerWorker::start, Qt::QueuedConnection);
}

ScannerSession::~ScannerSession()
{
    // Called directly, since a queued call would wait behind a running scan. The wait below is
    // needed because a QThread must not be destroyed while it runs.
    m_worker->cancel();
    QMetaObject::invokeMethod(m_worker, &ScannerWorker::stop, Qt::QueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void ScannerSession::refreshDevices()
{
    QMetaObject::invokeMethod(m_worker, &ScannerWorker::listDevices, Qt::QueuedConnection);
}

void ScannerSession::openDevice(const QString& name)
{
    if (m_busy)
        cancel();
    m_openDevice = name;
    m_options = {};
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, name] { worker->open(name); }, Qt::QueuedConnection);
}

void ScannerSession::scan(const ScanRequest& request)
{
    if (m_busy)
        return;
    // Busy is set before the request is queued, so a second call made before the worker starts is
    // turned away. It stays set until the worker reports finished, also after a cancel.
    setBusy(true);
    m_worker->prepareScan();
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, request] { worker->scan(request, false); }, Qt::QueuedConnection);
}

void ScannerSession::preview(const ScanRequest& request)
{
    if (m_busy)
        return;
    setBusy(true);
    m_worker->prepareScan();
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, request] { worker->scan(request, true); }, Qt::QueuedConnection);
}

void ScannerSession::cancel()
{
    if (m_busy)
        m_worker->cancel();
}

void ScannerSession::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}
