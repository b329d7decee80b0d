// Process-wide diagnostic log: five levels, hash-tag channels at the start of the message,
// handlers that receive every line (the crash-reporter bridge registers one).
#pragma once

#include "foundation/source_location.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

enum ZimLogLevel : int {
    ZimLogLevelError = 1,
    ZimLogLevelWarning = 2,
    ZimLogLevelInfo = 4,
    ZimLogLevelDebug = 16,
    ZimLogLevelTrace = 32,
};

/// One line as handed to the log and to every handler.
struct ZimLogLine {
    int level = ZimLogLevelInfo;
    QString file; ///< full path of the source file
    QString function;
    int line = 0;
    std::optional<QString> context; ///< absent when the writer has none (never turned into "")
    QString message;
};

using ZimLogHandler = std::function<void(const ZimLogLine&)>;

/// The shared log object. Thread-safe: lines may come from any thread and are written on it.
class ZimLog {
public:
    static ZimLog& sharedObject();

    void logLevel(int level, const char* file, const char* function, int line, const std::optional<QString>& context,
        const QString& message);
    /// Records a caught exception with the place where it was caught (level 1).
    void logFatal(const std::exception& exception, const char* file, const char* function, int line,
        const std::optional<QString>& context);

    /// Folder of the log files; by default $XDG_DATA_HOME/Quorvel/logs.
    QString getLogFolder() const;
    /// Redirects the log into another folder (tests, or a folder chosen at start-up).
    void setLogFolder(const QString& folder);
    /// The name the files of this program start with (default "quorvel"): its own runs are
    /// "<name>.log", "<name>.previous.log" and "<name>.previous-2.log" to "-5"; a program with
    /// another name never moves them. Set before the first line (a helper program) or for tests.
    void setLogFileName(const QString& name);
    QString pathOfCurrentLogFile() const;
    QString pathOfPreviousLogFile() const;
    /// The file of the run `runsBack` runs ago (0: this run; at most five runs back are kept).
    QString pathOfLogFile(int runsBack) const;

    /// Lines at or more severe than this level are echoed to stderr (default: warnings).
    void setConsoleLevel(int level);
    /// Lines less severe than this level are dropped before the file and the handlers (default: trace).
    void setMaximumLevel(int level);

    /// Adds a handler; the returned token removes it again.
    int addLogHandler(ZimLogHandler handler);
    void removeLogHandler(int token);

private:
    ZimLog();
    void openFileLocked();

    mutable std::mutex m_mutex;
    QString m_folder;
    QString m_fileName;
    std::FILE* m_file = nullptr;
    int m_consoleLevel = ZimLogLevelWarning;
    int m_maximumLevel = ZimLogLevelTrace;
    int m_nextToken = 1;
    std::vector<std::pair<int, ZimLogHandler>> m_handlers;
};

/// The thin logger the code calls; the source location is taken at the call site.
class ZimLogger {
public:
    explicit ZimLogger(std::optional<QString> context = std::nullopt)
        : m_context(std::move(context))
    {
    }

    void log(int level, const QString& message, ZimSourceLocation where = ZimSourceLocation::current()) const;
    void error(const QString& message, ZimSourceLocation where = ZimSourceLocation::current()) const
    {
        log(ZimLogLevelError, message, where);
    }
    void warn(const QString& message, ZimSourceLocation where = ZimSourceLocation::current()) const
    {
        log(ZimLogLevelWarning, message, where);
    }
    void info(const QString& message, ZimSourceLocation where = ZimSourceLocation::current()) const
    {
        log(ZimLogLevelInfo, message, where);
    }
    void debug(const QString& message, ZimSourceLocation where = ZimSourceLocation::current()) const
    {
        log(ZimLogLevelDebug, message, where);
    }
    void trace(const QString& message, ZimSourceLocation where = ZimSourceLocation::current()) const
    {
        log(ZimLogLevelTrace, message, where);
    }
    /// Writes "••• ? = <description>" at level 16 without context.
    void dump(const QString& description, ZimSourceLocation where = ZimSourceLocation::current()) const;

    const std::optional<QString>& context() const { return m_context; }

private:
    std::optional<QString> m_context;
};

/// The one process-wide logger (created on first use). A function, so it can sit beside
/// the C library's log(double) as an overload.
const ZimLogger& log();

/// True when the "Debug" user default held true when first asked; never re-read.
bool debugEnabled();

/// The current call stack as symbol texts, for assertion lines.
QStringList zimCallStackSymbols();

/// Writes the assertion line (level 2) for a failed check; execution goes on.
void zimLogAssertionFailure(const char* expression, const QString& message, ZimSourceLocation where);

/// Logs and goes on when `cond` is false; never stops the program.
#define ZIM_ASSERT(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::zimLogAssertionFailure("!!(" #cond ")",                                                                  \
                QStringLiteral("An important assertion did fail. Please send this error."),                            \
                ZimSourceLocation::current());                                                                         \
    } while (false)

/// Logs and goes on when the caller is not on the main thread.
#define ZIM_ASSERT_MAIN()                                                                                              \
    do {                                                                                                               \
        if (!::zimQueueIsMain())                                                                                       \
            ::zimLogAssertionFailure("!!([ZimQueue isMain])", QStringLiteral("Code running outside of main thread."),  \
                ZimSourceLocation::current());                                                                         \
    } while (false)

/// True on the GUI thread (the thread of the application object, or the process's first thread
/// when there is none yet).
bool zimQueueIsMain();
