// One running quorvel per user: the first start listens on a local socket in the user's runtime
// folder; a later start hands its arguments (and working folder) to it and exits.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

#include <functional>

class ZRSingleInstance : public QObject {
    Q_OBJECT
public:
    /// `socketPath` empty: the per-user default (see defaultSocketPath()).
    explicit ZRSingleInstance(QString socketPath = {}, QObject* parent = nullptr);
    ~ZRSingleInstance() override;

    /// "$XDG_RUNTIME_DIR/quorvel-<uid>.socket"; without a runtime folder, a private folder of the
    /// user's own below the temporary folder.
    static QString defaultSocketPath();
    QString socketPath() const { return m_path; }

    /// Sends the arguments to a running instance; true when it confirmed them within `timeoutMs`.
    bool forwardToRunningInstance(const QStringList& arguments, const QString& workingDirectory, int timeoutMs = 3000);
    /// Becomes the running instance. A socket left by a crashed instance is replaced; a live one
    /// makes this fail (another instance started at the same moment).
    bool listen();
    bool isListening() const { return m_server.isListening(); }

Q_SIGNALS:
    /// Arguments of a later start, on the main thread.
    void argumentsReceived(const QStringList& arguments, const QString& workingDirectory);

private:
    void acceptConnections();

    QString m_path;
    QLocalServer m_server;
};
