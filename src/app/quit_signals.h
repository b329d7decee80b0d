// SIGTERM, SIGINT and SIGHUP (logout, shutdown, `kill`, Ctrl+C, a closed terminal) end the
// application the way Quit does, so the open library is closed, its lock released and the
// running mark removed. The handler only writes the signal number to a pipe; the main thread
// reads it and asks the application to quit.
#pragma once

#include <QObject>

class QSocketNotifier;

class ZRQuitSignals : public QObject {
    Q_OBJECT
public:
    /// Installs the handlers; one object per process. A signal that was ignored when the process
    /// started (nohup, a background job of a script) stays ignored.
    explicit ZRQuitSignals(QObject* parent = nullptr);
    /// Puts the default dispositions back.
    ~ZRQuitSignals() override;
    ZRQuitSignals(const ZRQuitSignals&) = delete;
    ZRQuitSignals& operator=(const ZRQuitSignals&) = delete;

    /// The signals this object handles (those that were not ignored at start).
    QList<int> handledSignals() const { return m_handled; }

Q_SIGNALS:
    /// One of the signals arrived; on the main thread, once per arrival.
    void quitRequested(int signalNumber);

private:
    void readPipe();

    int m_pipe[2] = { -1, -1 };
    QSocketNotifier* m_notifier = nullptr;
    QList<int> m_handled;
};
