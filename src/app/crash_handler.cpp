#include "app/crash_handler.h"

#include <QFile>

#include <array>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Everything the handler touches is set up beforehand: it may only make async-signal-safe calls.
char reportPath[4096];
std::array<char, 64 * 1024> alternateStack;
constexpr std::array<int, 5> fatalSignals { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };

void writeText(int fd, const char* text) { [[maybe_unused]] ssize_t written = ::write(fd, text, std::strlen(text)); }

void writeNumber(int fd, int number)
{
    char digits[16];
    int length = 0;
    unsigned value = number < 0 ? unsigned(-number) : unsigned(number);
    do {
        digits[length++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && length < 15);
    char text[17];
    int at = 0;
    if (number < 0)
        text[at++] = '-';
    while (length > 0)
        text[at++] = digits[--length];
    text[at] = '\0';
    writeText(fd, text);
}

void onFatalSignal(int signal, siginfo_t*, void*)
{
    const int fd = ::open(reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeText(fd, "Signal ");
        writeNumber(fd, signal);
        writeText(fd, "\n");
        void* frames[64];
        const int count = backtrace(frames, 64);
        backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    // The handler was reset on entry; the signal again ends the process with its usual status.
    ::raise(signal);
}

} // namespace

void zimInstallCrashHandler(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.size() >= qsizetype(sizeof(reportPath)))
        return;
    std::memcpy(reportPath, encoded.constData(), size_t(encoded.size()) + 1);
    // The first call loads the unwinder, which must not happen inside the handler.
    void* frames[2];
    backtrace(frames, 2);
    // A stack overflow leaves no stack for the handler; it runs on its own.
    stack_t stack {};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    sigaltstack(&stack, nullptr);
    struct sigaction action { };
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : fatalSignals)
        sigaction(signal, &action, nullptr);
}
