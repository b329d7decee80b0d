/*
 * Gathers the log lines of the whole process in one shared object, which sends each to a file, to
 * stderr and to registered handlers. The logger objects and the assertion reporter write nothing
 * themselves; they pass their text and source location to `logLevel`. One mutex guards the folder,
 * file name, open file, levels and handler list. The file is opened by the first line that passes
 * the level filter, and opening it also moves the files of earlier runs back. Folder and file name
 * are therefore best set before anything is logged, or one run's lines end up in several files.
 */
#include "foundation/log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <execinfo.h>

namespace {

const char* levelName(int level)
{
    switch (level) {
    case ZimLogLevelError:
        return "E";
    case ZimLogLevelWarning:
        return "W";
    case ZimLogLevelInfo:
        return "I";
    case ZimLogLevelDebug:
        return "D";
    default:
        return "T";
    }
}

QString defaultLogFolder()
{
    // Beside the libraries' private data, so one folder holds everything of this machine.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Qt answers an empty path when it cannot determine the location; the temporary folder then
    // serves instead.
    if (base.isEmpty())
        return QDir::tempPath() + QStringLiteral("/quorvel-logs");
    return base + QStringLiteral("/Quorvel/logs");
}

const QString kDefaultFileName = QStringLiteral("quorvel");
/// Runs kept before the current one: "<name>.previous.log", then "<name>.previous-2.log" and on.
constexpr int kPreviousRunsKept = 5;

// Only the first earlier run goes without a number: 0 gives "quorvel.log", 1 gives
// "quorvel.previous.log" and 3 gives "quorvel.previous-3.log".
QString logFilePath(const QString& folder, const QString& name, int runsBack)
{
    if (runsBack == 0)
        return folder + QLatin1Char('/') + name + QStringLiteral(".log");
    if (runsBack == 1)
        return folder + QLatin1Char('/') + name + QStringLiteral(".previous.log");
    return folder + QLatin1Char('/') + name + QStringLiteral(".previous-%1.log").arg(runsBack);
}

} // namespace

ZimLog& ZimLog::sharedObject()
{
    static ZimLog instance;
    return instance;
}

ZimLog::ZimLog()
    : m_fileName(kDefaultFileName)
{
}

// The caller must hold `m_mutex`. If opening fails, `m_file` stays null and the next accepted line
// tries again.
void ZimLog::openFileLocked()
{
    if (m_file)
        return;
    if (m_folder.isEmpty())
        m_folder = defaultLogFolder();
    QDir().mkpath(m_folder);
    // One file per run, and only this program's files: each earlier run moves one place back and
    // the oldest kept goes.
    const QString current = logFilePath(m_folder, m_fileName, 0);
    if (QFileInfo::exists(current)) {
        // QFile::rename does not overwrite, so the oldest file goes first and the loop runs from
        // old to new: 4 to 5, 3 to 4, down to 0 to 1. Each move thus finds its target name free.
        QFile::remove(logFilePath(m_folder, m_fileName, kPreviousRunsKept));
        for (int back = kPreviousRunsKept - 1; back >= 0; --back) {
            const QString older = logFilePath(m_folder, m_fileName, back);
            if (QFileInfo::exists(older))
                QFile::rename(older, logFilePath(m_folder, m_fileName, back + 1));
        }
    }
    // Append mode keeps the existing text if the current file could not be moved away.
    m_file = std::fopen(QFile::encodeName(current).constData(), "a");
}

void ZimLog::logLevel(int level, const char* file, const char* function, int line,
    const std::optional<QString>& context, const QString& message)
{
    ZimLogLine entry;
    entry.level = level;
    entry.file = QString::fromUtf8(file ? file : "");
    entry.function = QString::fromUtf8(function ? function : "");
    entry.line = line;
    entry.context = context;
    entry.message = message;

    std::vector<ZimLogHandler> handlers;
    {
        std::lock_guard lock(m_mutex);
        // Higher numbers mean more detail. A line above the maximum reaches no handler and no
        // console either, whatever the console level is.
        if (level > m_maximumLevel)
            return;
        openFileLocked();
        // Context and message are filled in by one call, so a "%1" inside a message stays plain
        // text. A line reads like "<time> E <main.cpp:12> [context] message".
        const QByteArray text = QStringLiteral("%1 %2 <%3:%4> %5%6\n")
                                    .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                                        QLatin1String(levelName(level)), QFileInfo(entry.file).fileName())
                                    .arg(line)
                                    .arg(context ? QStringLiteral("[%1] ").arg(*context) : QString(), message)
                                    .toUtf8();
        if (m_file) {
            std::fwrite(text.constData(), 1, size_t(text.size()), m_file);
            // Flushing each line hands it to the system at once, so it is not lost in the stdio
            // buffer if the process crashes next.
            std::fflush(m_file);
        }
        if (level <= m_consoleLevel)
            std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        // The copy lets handlers be added or removed while others run. A handler removed by
        // another thread may therefore still get a line that was already under way.
        handlers.reserve(m_handlers.size());
        for (const auto& [token, handler] : m_handlers)
            handlers.push_back(handler);
    }
    // Handlers run outside the lock so that one may log in turn.
    for (const auto& handler : handlers)
        handler(entry);
}

// Only records the exception, at error level, and returns; the process goes on.
void ZimLog::logFatal(const std::exception& exception, const char* file, const char* function, int line,
    const std::optional<QString>& context)
{
    logLevel(ZimLogLevelError, file, function, line, context,
        QStringLiteral("Caught exception: %1").arg(QString::fromUtf8(exception.what())));
}

QString ZimLog::getLogFolder() const
{
    std::lock_guard lock(m_mutex);
    return m_folder.isEmpty() ? defaultLogFolder() : m_folder;
}

// Closes the open file, so the next accepted line opens one in the new folder. A current log
// already there is moved back like that of an earlier run, even if this run wrote it.
void ZimLog::setLogFolder(const QString& folder)
{
    std::lock_guard lock(m_mutex);
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_folder = folder;
}

void ZimLog::setLogFileName(const QString& name)
{
    std::lock_guard lock(m_mutex);
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_fileName = name.isEmpty() ? kDefaultFileName : name;
}

QString ZimLog::pathOfCurrentLogFile() const { return pathOfLogFile(0); }

QString ZimLog::pathOfPreviousLogFile() const { return pathOfLogFile(1); }

QString ZimLog::pathOfLogFile(int runsBack) const
{
    // Fetched before locking because `getLogFolder` takes the same mutex, and a thread that locks
    // a non-recursive mutex twice deadlocks.
    const QString folder = getLogFolder();
    std::lock_guard lock(m_mutex);
    return logFilePath(folder, m_fileName, runsBack);
}

void ZimLog::setConsoleLevel(int level)
{
    std::lock_guard lock(m_mutex);
    m_consoleLevel = level;
}

void ZimLog::setMaximumLevel(int level)
{
    std::lock_guard lock(m_mutex);
    m_maximumLevel = level;
}

int ZimLog::addLogHandler(ZimLogHandler handler)
{
    std::lock_guard lock(m_mutex);
    // Tokens count up and are not given out again after a removal, so an old token cannot remove a
    // newer handler.
    const int token = m_nextToken++;
    m_handlers.emplace_back(token, std::move(handler));
    return token;
}

void ZimLog::removeLogHandler(int token)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_handlers, [token](const auto& entry) { return entry.first == token; });
}

void ZimLogger::log(int level, const QString& message, ZimSourceLocation where) const
{
    ZimLog::sharedObject().logLevel(
        level, where.file_name(), where.function_name(), int(where.line()), m_context, message);
}

void ZimLogger::dump(const QString& description, ZimSourceLocation where) const
{
    ZimLog::sharedObject().logLevel(ZimLogLevelDebug, where.file_name(), where.function_name(), int(where.line()),
        std::nullopt, QStringLiteral("••• ? = ") + description);
}

const ZimLogger& log()
{
    static const ZimLogger logger;
    return logger;
}

bool debugEnabled()
{
    // Read once and kept, so a changed setting takes effect at the next start. QSettings finds its
    // store by the application's organization and name, which must be set before the first call.
    static const bool enabled = QSettings().value(QStringLiteral("Debug"), false).toBool();
    return enabled;
}

QStringList zimCallStackSymbols()
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    QStringList result;
    // backtrace_symbols makes one allocation for the array and its strings, so a single free
    // releases them all. When it fails, the list stays empty.
    if (char** symbols = backtrace_symbols(frames, count)) {
        for (int i = 0; i < count; ++i)
            result << QString::fromLocal8Bit(symbols[i]);
        std::free(symbols);
    }
    return result;
}

// Writes a warning with expression, place and call stack, then returns to the caller; it does not
// stop the program.
void zimLogAssertionFailure(const char* expression, const QString& message, ZimSourceLocation where)
{
    const QString text
        = QStringLiteral("%1\n\n\tExpr:  %2\n\tFile:  <%3:%4>\n\tFunc:  %5\n\tStack: %6")
              .arg(message, QString::fromUtf8(expression), QFileInfo(QString::fromUtf8(where.file_name())).fileName())
              .arg(where.line())
              .arg(QString::fromUtf8(where.function_name()), zimCallStackSymbols().join(QLatin1Char('\n')));
    ZimLog::sharedObject().logLevel(
        ZimLogLevelWarning, where.file_name(), where.function_name(), int(where.line()), std::nullopt, text);
}

bool zimQueueIsMain()
{
    if (auto* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    // Without an application object, the thread of the first call that gets here counts as the
    // main one, so that call has to come from the main thread.
    static QThread* const first = QThread::currentThread();
    return QThread::currentThread() == first;
}
