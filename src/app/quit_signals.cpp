/*
 * Turns process signals into a Qt signal by way of a pipe: the handler writes one byte, the
 * notifier wakes the event loop, and readPipe emits quitRequested. A handler gets no object
 * pointer, so the write end is a file-level variable, which also shows that an object already owns
 * the handlers. The pipe must exist before the handlers are installed and must outlast them.
 */
#include "app/quit_signals.h"

#include "foundation/log.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kQuitSignals = { SIGTERM, SIGINT, SIGHUP };

// Written by the handler, so a plain int: only async-signal-safe work happens there.
int s_writeEnd = -1;

void writeSignalToPipe(int number)
{
    // The handler can interrupt code that is about to read errno after a failed call, so the value
    // is put back at the end.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    // The pipe does not block: when it is full the byte is dropped instead of hanging the
    // interrupted thread.
    [[maybe_unused]] const ssize_t written = ::write(s_writeEnd, &byte, 1);
    errno = saved;
}

QString signalName(int number)
{
    switch (number) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QString::number(number);
    }
}

} // namespace

ZRQuitSignals::ZRQuitSignals(QObject* parent)
    : QObject(parent)
{
    if (s_writeEnd >= 0) {
        log().warn(QStringLiteral("#app Quit signals are handled by another object already"));
        return;
    }
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        log().warn(QStringLiteral("#app No pipe for quit signals (errno %1): they end the process at once").arg(errno));
        return;
    }
    s_writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ZRQuitSignals::readPipe);

    for (const int number : kQuitSignals) {
        struct sigaction current = {};
        // With no new action given, sigaction only reads the current one. A signal that is ignored
        // or cannot be queried is left as it is and not recorded in m_handled.
        if (::sigaction(number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = writeSignalToPipe;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls that can be restarted resume, instead of failing with EINTR in
        // unrelated code.
        action.sa_flags = SA_RESTART;
        if (::sigaction(number, &action, nullptr) == 0)
            m_handled.append(number);
    }
}

ZRQuitSignals::~ZRQuitSignals()
{
    // Handlers go first, so none can write to a descriptor that is closed below.
    for (const int number : std::as_const(m_handled))
        std::signal(number, SIG_DFL);
    // Without a pipe of its own, this object must leave s_writeEnd alone: it may belong to another
    // one.
    if (m_pipe[0] < 0)
        return;
    delete m_notifier;
    s_writeEnd = -1;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void ZRQuitSignals::readPipe()
{
    unsigned char bytes[16];
    ssize_t count = 0;
    // The descriptor does not block, so read returns -1 once the pipe is empty and the loop ends.
    // Bytes 15 and 2 waiting together give two emissions, for SIGTERM and then SIGINT.
    while ((count = ::read(m_pipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            log().info(QStringLiteral("#app %1 received: quitting as Quit does").arg(signalName(bytes[i])));
            Q_EMIT quitRequested(bytes[i]);
        }
    }
}
