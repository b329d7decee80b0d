/*
 * Turns a named, compressed script resource into callable functions and hands their answers back
 * as plain Qt data. Construction does all the loading: lease an engine, install the log function
 * and the call trampoline, then fetch the text from the shared cache or inflate and decode it, and
 * evaluate it. Later calls look a function up among the engine's globals and run it through the
 * trampoline under a time limit that a single watchdog thread enforces. Completion-based calls
 * share one CallState between caller and script, so the first answer wins; the blocking call waits
 * for that same answer in an event loop.
 */
#include "import/javascript_api.h"

#include "foundation/concurrency.h"
#include "foundation/log.h"

#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QReadWriteLock>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

#include <zlib.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// 64 MiB, 67108864 bytes. A text of exactly this size still passes, because the check is for more
// than this.
constexpr qsizetype kMaxInflatedSize = 64 * 1024 * 1024;
// The outermost value has depth 0, so values at depth 64 are still converted and those at depth 65
// are dropped. This also ends the recursion for an object that contains itself.
constexpr int kMaxPlainDepth = 64;

/// Inflated script texts by resource name; entries are only added, so a reader sees a whole text or none.
class ScriptCache {
public:
    // Returns its own QString, so the caller uses the text after the lock is released and a later
    // insert that rehashes the table cannot disturb it.
    std::optional<QString> lookup(const QString& name) const
    {
        QReadLocker locker(&m_lock);
        const auto found = m_texts.constFind(name);
        return found == m_texts.cend() ? std::nullopt : std::optional<QString>(*found);
    }
    // Two threads that miss the same name at once both inflate it and both store it; the second
    // insert replaces the first with the same text.
    void store(const QString& name, const QString& text)
    {
        QWriteLocker locker(&m_lock);
        m_texts.insert(name, text);
    }

private:
    mutable QReadWriteLock m_lock;
    QHash<QString, QString> m_texts;
};

ScriptCache& scriptCache()
{
    static ScriptCache cache;
    return cache;
}

/// Interrupts engines whose time limit has passed. One thread for the process, started on first use.
class ScriptWatchdog {
public:
    // The instance is a function-local static: its construction is synchronised by the language,
    // and its destructor stops and joins the thread at process exit.
    static ScriptWatchdog& shared()
    {
        static ScriptWatchdog watchdog;
        return watchdog;
    }
    ~ScriptWatchdog()
    {
        {
            // The flag changes under the mutex so that run() cannot check it, miss the
            // notification and then go to sleep. The lock must be released before the join,
            // because run() needs the mutex to return from its wait.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // Registers a deadline and returns the token that disarm() needs. The thread starts with the
    // first registration, under the lock, so two callers cannot both start it; it then blocks on
    // the mutex until this method returns.
    quint64 arm(QJSEngine* engine, Clock::time_point deadline)
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        const quint64 token = ++m_nextToken;
        m_entries.emplace(token, Entry { engine, deadline });
        // The thread may be sleeping towards a later deadline, or without one. Waking it makes it
        // work out the earliest deadline again, with this entry included.
        m_wake.notify_all();
        return token;
    }
    /// After this returns the engine is not touched again for `token`.
    void disarm(quint64 token)
    {
        std::lock_guard lock(m_mutex);
        // Erasing a token whose deadline has already fired does nothing, as run() removed the
        // entry. The thread is not woken: at the old deadline it finds nothing due and goes back
        // to sleep.
        m_entries.erase(token);
    }

private:
    struct Entry {
        QJSEngine* engine;
        Clock::time_point deadline;
    };

    // Each round interrupts and removes the entries that are due, finds the earliest deadline
    // among the rest and sleeps until then. The waits release the mutex, so arm() and disarm() can
    // get in; a spurious wake-up only costs another scan.
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            auto next = Clock::time_point::max();
            const auto now = Clock::now();
            for (auto it = m_entries.begin(); it != m_entries.end();) {
                if (it->second.deadline <= now) {
                    // Called with the mutex held: a disarm() running at the same time waits until
                    // this is done, which is what lets TimeLimit clear the flag afterwards without
                    // it being set again.
                    it->second.engine->setInterrupted(true); // thread-safe by contract
                    it = m_entries.erase(it);
                } else {
                    next = std::min(next, it->second.deadline);
                    ++it;
                }
            }
            // No entry is left, so there is no deadline to wait for; only a new arm() or the
            // destructor wakes the thread.
            if (next == Clock::time_point::max())
                m_wake.wait(lock);
            else
                m_wake.wait_until(lock, next);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Keyed by token, not by engine, so one engine can have several limits at once and each is
    // removed on its own. The order is that of registration, not of deadlines, hence the full scan
    // in run().
    std::map<quint64, Entry> m_entries;
    quint64 m_nextToken = 0;
    bool m_stop = false;
    std::thread m_thread;
};

/// Arms the watchdog for one evaluation or call and clears the engine's interrupt afterwards.
class TimeLimit {
public:
    // The limit starts here, so the object's scope should hold just the engine call. Fractions of
    // a second count: 0.5 gives a deadline 500 ms from now.
    TimeLimit(QJSEngine& engine, double seconds)
        : m_engine(engine)
        , m_token(ScriptWatchdog::shared().arm(&engine,
              Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))))
    {
    }
    ~TimeLimit()
    {
        // The order matters: once disarmed, the watchdog can no longer set the flag, so clearing
        // it is final. The other way round, a deadline passing in between would leave the engine
        // interrupted for its next use. Callers must read isInterrupted() before this runs.
        ScriptWatchdog::shared().disarm(m_token);
        m_engine.setInterrupted(false);
    }
    // A copy would disarm the same token and clear the interrupt when it ended, while the original
    // call was still running.
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;

private:
    QJSEngine& m_engine;
    quint64 m_token;
};

// A script can throw undefined or null, which carry no text of their own; the log then shows
// "error" instead.
QString exceptionText(const QJSValue& exception)
{
    if (exception.isUndefined() || exception.isNull())
        return QStringLiteral("error");
    return exception.toString();
}

// Arrays, functions, dates, errors and wrapped native objects are objects to the engine too, so
// each is ruled out by name. What remains can be read as a set of named members.
bool isPlainObject(const QJSValue& value)
{
    return value.isObject() && !value.isArray() && !value.isCallable() && !value.isError() && !value.isDate()
        && !value.isRegExp() && !value.isQObject() && !value.isVariant() && !value.isQMetaObject();
}

// Converts recursively. An invalid QVariant means "leave this out" to the enclosing list or map,
// so undefined, functions and values that are too deep vanish instead of becoming empty entries.
QVariant plainValue(const QJSValue& value, int depth)
{
    if (depth > kMaxPlainDepth)
        return {};
    if (value.isBool())
        return value.toBool();
    if (value.isNumber()) {
        const double number = value.toNumber();
        // Up to 2^53 a double holds every whole number exactly, so 3.0 becomes the integer 3,
        // while 2.5, 1e300, NaN and the infinities stay doubles. The bound also keeps the cast
        // within the range of qint64.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) <= 9007199254740992.0)
            return qint64(number);
        return number;
    }
    if (value.isString())
        return value.toString();
    // A valid QVariant holding a null pointer, unlike the invalid one returned for undefined, so a
    // member set to null stays in its map.
    if (value.isNull())
        return QVariant::fromValue(nullptr);
    if (value.isArray()) {
        QVariantList list;
        const int length = value.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < length; ++i) {
            const QVariant element = plainValue(value.property(quint32(i)), depth + 1);
            // Elements that were left out close the gap: [1, undefined, 3] becomes a list of two,
            // so positions may differ from the script's.
            if (element.isValid())
                list.append(element);
        }
        return list;
    }
    if (isPlainObject(value)) {
        QVariantMap map;
        QJSValueIterator it(value);
        while (it.hasNext()) {
            it.next();
            const QVariant member = plainValue(it.value(), depth + 1);
            if (member.isValid())
                map.insert(it.name(), member);
        }
        return map;
    }
    return {};
}

// Tells "not an object" from "an empty object": a string, an array or undefined gives none, while
// {} gives an empty map.
std::optional<QVariantMap> dictionaryOf(const QJSValue& value)
{
    if (!isPlainObject(value))
        return std::nullopt;
    return plainValue(value, 0).toMap();
}

// The name becomes part of a resource path, so dots and slashes are refused: "../x" does not
// match. An empty name fails as well, since at least one character is required.
bool isValidResourceName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return pattern.match(name).hasMatch();
}

} // namespace

/// Receives the native calls of a script: its log lines, and the answers of completion-based calls.
class JavascriptNative : public QObject {
    Q_OBJECT
public:
    // Made while the JavascriptApi itself is still under construction, so it only keeps the
    // reference and calls nothing on it here.
    explicit JavascriptNative(const JavascriptApi& api)
        : m_api(api)
    {
    }
    Q_INVOKABLE void log(const QJSValue& level, const QJSValue& source, const QJSValue& message) const
    {
        m_api.nativeLog(level, source, message);
    }

private:
    const JavascriptApi& m_api;
};

/// One completion-based call: its completion runs for the first answer only, and never once the call is
/// finished.
struct JavascriptApi::CallState {
    Completion completion;
    bool finished = false;

    void complete(const JavascriptResult& result)
    {
        if (finished)
            return;
        // Set before the completion runs, so a completion that leads to another answer for the
        // same call finds it finished. Moving the function to a local also releases what it
        // captured once it has returned, even if the script keeps its resolve function for long.
        finished = true;
        const Completion done = std::move(completion);
        completion = nullptr;
        if (done)
            done(result);
    }
};

/// The resolve and reject functions of one call. Owned by the script engine, which may keep them as long
/// as the script holds them; the shared state makes a late call harmless.
class JavascriptAnswer : public QObject {
    Q_OBJECT
public:
    explicit JavascriptAnswer(std::shared_ptr<JavascriptApi::CallState> state)
        : m_state(std::move(state))
    {
    }
    // Every result built here or in startAsync() has exactly one of value and error set; the
    // blocking call relies on that when it reads the value.
    Q_INVOKABLE void resolve(const QJSValue& value) { m_state->complete(JavascriptResult { value, std::nullopt }); }
    Q_INVOKABLE void reject(const QJSValue& value)
    {
        m_state->complete(
            JavascriptResult { std::nullopt, JavascriptError { JavascriptError::reject, value.toString() } });
    }

private:
    std::shared_ptr<JavascriptApi::CallState> m_state;
};

// How one engine call ended. `result` holds the returned value or the thrown one; for noValue, the
// call being interrupted for instance, it stays undefined.
struct JavascriptApi::Outcome {
    enum Kind { value, exception, noValue };
    Kind kind = noValue;
    QJSValue result;
};

// For example, a missing function, kind `error` with the text "not found", reads "error(not
// found)".
QString JavascriptError::description() const
{
    return (kind == reject ? QStringLiteral("reject(") : QStringLiteral("error(")) + text + u')';
}

// Inflates in steps of 64 KiB until the stream reports its end; only that status counts as
// success. Bytes after the end of the stream are ignored, and empty input fails as a truncated
// stream.
std::optional<QByteArray> inflateScriptResource(QByteArrayView bytes, QString* error)
{
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return std::nullopt;
    };
    z_stream stream {};
    // 15 + 32: the full window, with a gzip or zlib header detected automatically.
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
        return fail(QStringLiteral("inflate could not start"));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    QByteArray out;
    char buffer[64 * 1024];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        // Checked after each step, so a small input that expands enormously is stopped at most one
        // 64 KiB buffer past the limit.
        if (out.size() > kMaxInflatedSize) {
            inflateEnd(&stream);
            return fail(QStringLiteral("inflated script exceeds %1 bytes").arg(kMaxInflatedSize));
        }
        // Room left in the buffer shows that zlib has nothing more to write, and without input it
        // cannot go on. With a full buffer there may be pending output, so the loop runs once
        // more.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            status = Z_BUF_ERROR; // input ended before the stream did
    }
    // Copied before inflateEnd(), which releases the stream's state. zlib sets no message when
    // input simply runs out, hence the fallback text.
    const QString message = stream.msg ? QString::fromLatin1(stream.msg) : QStringLiteral("truncated stream");
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return fail(QStringLiteral("inflate failed: ") + message);
    return out;
}

QVariant javascriptPlainValue(const QJSValue& value) { return plainValue(value, 0); }

JavascriptApi::JavascriptApi(const QString& name, const std::optional<QString>& clearName)
    : m_name(name)
    , m_clearName(clearName)
    , m_native(std::make_unique<JavascriptNative>(*this))
    , m_lease(name)
    , m_engine(m_lease.engine())
{
    // Both handlers must be set before load(), because a failing script is reported through
    // m_exceptionHandler.
    m_defaultExceptionHandler
        = [](const QJSValue& exception) { log().warn(QStringLiteral("JS Error: ") + exceptionText(exception)); };
    m_exceptionHandler = m_defaultExceptionHandler;
    // Without this the engine would take a parentless object as its own and could delete it during
    // garbage collection, although m_native owns it.
    QJSEngine::setObjectOwnership(m_native.get(), QJSEngine::CppOwnership);
    prepare();
    load();
}

// Installs what belongs to one particular engine, so it must run again whenever the lease gets a
// new one, and before the script is evaluated, whose top-level code may already log.
void JavascriptApi::prepare()
{
    const QJSValue native = m_engine->newQObject(m_native.get());
    // A closure keeps the receiver out of the script's globals; the script sees only the function.
    const QJSValue logFunction
        = m_engine
              ->evaluate(QStringLiteral("(function (native) { return function nativeLogInfo(level, source, message) "
                                        "{ native.log(level, source, message); }; })"))
              .call({ native });
    m_engine->globalObject().setProperty(QStringLiteral("nativeLogInfo"), logFunction);
    // Reflect.apply is taken before the script runs, so a script cannot change how it is called.
    m_trampoline = m_engine->evaluate(QStringLiteral(
        "(function (apply) { return function (fn, args) { try { return { ok: true, value: apply(fn, undefined, args) "
        "}; } catch (e) { return { ok: false, error: e }; } }; })(Reflect.apply)"));
}

// Members go in reverse order of declaration: the trampoline's value is released before the lease,
// and the lease before m_native.
JavascriptApi::~JavascriptApi() = default;

QString JavascriptApi::logName() const { return m_clearName.value_or(m_name); }

// Each failure leaves the instance without a script instead of reporting to the caller;
// hasScript() tells. It runs inside the constructor, so the default time limit applies to the
// evaluation.
void JavascriptApi::load()
{
    if (!isValidResourceName(m_name)) {
        log().warn(QStringLiteral("Error: invalid script resource name"));
        return;
    }
    if (const std::optional<QString> cached = scriptCache().lookup(m_name)) {
        evaluate(*cached);
        return;
    }
    QFile file(QStringLiteral(":/scripts/%1.bin").arg(m_name));
    if (!file.open(QIODevice::ReadOnly)) {
        log().warn(QStringLiteral("Error: script resource %1 cannot be read: %2").arg(m_name, file.errorString()));
        return;
    }
    QString error;
    const std::optional<QByteArray> inflated = inflateScriptResource(file.readAll(), &error);
    if (!inflated) {
        log().warn(QStringLiteral("Error: script resource %1: %2").arg(m_name, error));
        return;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(*inflated);
    if (decoder.hasError()) {
        log().warn(QStringLiteral("Error: script resource %1 is not UTF-8 text").arg(m_name));
        return;
    }
    // Stored only once inflated and decoded without error, so a failed resource is read again by
    // the next instance. A script that throws during evaluation is cached all the same.
    scriptCache().store(m_name, text);
    evaluate(text);
}

void JavascriptApi::evaluate(const QString& text)
{
    // Top-level let, const and class bindings stay in the engine after its globals are cleaned: an
    // engine that may hold some is not given to another use.
    static const QRegularExpression lexical(QStringLiteral("\\b(let|const|class)\\b"));
    // A plain text search that errs towards caution: the word in a comment or string counts too
    // and merely costs a reuse, while "className" does not match.
    if (text.contains(lexical))
        m_lease.keepFromReuse();
    // A reused engine may still refuse the script (bindings of an earlier use that no cleaning
    // removes): the script gets a new engine before its failure counts.
    if (evaluateOnce(text, !m_lease.isReused()) || !m_lease.isReused())
        return;
    m_lease.renew();
    m_engine = m_lease.engine();
    if (text.contains(lexical))
        m_lease.keepFromReuse();
    // The log function and trampoline made earlier belong to the engine just given up, so both are
    // made again here.
    prepare();
    evaluateOnce(text, true);
}

// True means "do not try again", not "loaded": a script stopped by the time limit also returns
// true but leaves m_hasScript false.
bool JavascriptApi::evaluateOnce(const QString& text, bool reportFailure)
{
    QStringList stackTrace;
    QJSValue result;
    bool interrupted = false;
    {
        TimeLimit limit(*m_engine, m_timeLimit);
        result = m_engine->evaluate(text, logName(), 1, &stackTrace);
        // Read inside the block, since the end of `limit` clears the flag.
        interrupted = m_engine->isInterrupted();
    }
    if (interrupted) {
        // Past the time limit: a second engine would take as long again.
        log().warn(QStringLiteral("#js Script %1 did not finish within %2 s").arg(logName()).arg(m_timeLimit));
        m_lease.keepFromReuse();
        return true;
    }
    // The stack trace reveals any thrown value, even a number or a string that isError() would not
    // recognise. A script whose last expression yields an Error object counts as failed too.
    if (!stackTrace.isEmpty() || result.isError()) {
        if (reportFailure)
            m_exceptionHandler(result);
        return false;
    }
    m_hasScript = true;
    return true;
}

void JavascriptApi::nativeLog(const QJSValue& level, const QJSValue& source, const QJSValue& message) const
{
    if (!level.isNumber() || !std::isfinite(level.toNumber()) || source.isUndefined() || source.isNull()
        || message.isUndefined() || message.isNull())
        return;
    const QString sourceText = source.toString();
    // Named locals, because the logger receives raw pointers into these arrays and they must live
    // until the call returns.
    const QByteArray file = sourceText.toUtf8();
    const QByteArray function = logName().toUtf8();
    // The fraction is cut and the range clamped before the cast, which would be undefined for
    // larger values: 2.9 gives 2, and 1e12 gives INT_MAX.
    const double number = std::trunc(level.toNumber());
    const int logLevel = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : int(number);
    ZimLog::sharedObject().logLevel(
        logLevel, file.constData(), function.constData(), -1, sourceText, message.toString());
}

// A subclass can call this only after the base constructor has evaluated the script, so the
// script's functions see the object but its top-level code does not.
void JavascriptApi::setNativeObject(const QString& globalName, QObject* object)
{
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    m_engine->globalObject().setProperty(globalName, m_engine->newQObject(object));
}

// Finds properties of the global object: function declarations and var. A function bound by a
// top-level let or const is not one of them and counts as missing, as does a global that is not
// callable.
QJSValue JavascriptApi::function(const QString& methodName) const
{
    const QJSValue value = m_engine->globalObject().property(methodName);
    return value.isCallable() ? value : QJSValue();
}

QJSValueList JavascriptApi::scriptArguments(const QVariantList& arguments) const
{
    QJSValueList list;
    list.reserve(arguments.size());
    for (const QVariant& argument : arguments)
        list.append(m_engine->toScriptValue(argument));
    return list;
}

// The trampoline catches inside the script and answers { ok, value } or { ok, error }, so a
// function that returns an Error object is told apart from one that throws it. An interrupted call
// has no usable answer and becomes noValue.
JavascriptApi::Outcome JavascriptApi::invoke(const QJSValue& function, const QJSValueList& arguments, double seconds)
{
    QJSValue array = m_engine->newArray(uint(arguments.size()));
    for (qsizetype i = 0; i < arguments.size(); ++i)
        array.setProperty(quint32(i), arguments.at(i));
    QJSValue answer;
    bool interrupted = false;
    {
        TimeLimit limit(*m_engine, seconds);
        answer = m_trampoline.call({ function, array });
        interrupted = m_engine->isInterrupted();
    }
    if (interrupted || !answer.isObject() || !answer.property(QStringLiteral("ok")).isBool())
        return { Outcome::noValue, {} };
    if (answer.property(QStringLiteral("ok")).toBool())
        return { Outcome::value, answer.property(QStringLiteral("value")) };
    return { Outcome::exception, answer.property(QStringLiteral("error")) };
}

std::optional<QVariantMap> JavascriptApi::call(const QString& methodName, const QVariantList& arguments)
{
    const QJSValue fn = function(methodName);
    if (fn.isUndefined()) {
        log().warn(QStringLiteral("#js Method with name %1 not found").arg(methodName));
        return std::nullopt;
    }
    const Outcome outcome = invoke(fn, scriptArguments(arguments), m_timeLimit);
    switch (outcome.kind) {
    case Outcome::noValue:
        log().warn(QStringLiteral("#js Method with name %1 did not return a result").arg(methodName));
        return std::nullopt;
    case Outcome::exception:
        m_exceptionHandler(outcome.result);
        return std::nullopt;
    case Outcome::value:
        break;
    }
    // A function that returned normally but gave no plain object, undefined for instance, ends as
    // none without a log line.
    return dictionaryOf(outcome.result);
}

// Runs the function once and returns the shared state, which may already be finished. The
// function's own return value is ignored; only resolve, reject, an exception or the time limit
// answers the call.
std::shared_ptr<JavascriptApi::CallState> JavascriptApi::startAsync(
    const QString& methodName, const QVariantList& arguments, Completion completion)
{
    auto state = std::make_shared<CallState>();
    state->completion = std::move(completion);
    const QJSValue fn = function(methodName);
    if (fn.isUndefined()) {
        log().warn(QStringLiteral("#js Method with name %1 not found").arg(methodName));
        state->complete({ std::nullopt, JavascriptError { JavascriptError::error, QStringLiteral("not found") } });
        return state;
    }
    // Owned by the engine: the script may keep resolve and reject beyond this call.
    auto* answer = new JavascriptAnswer(state);
    const QJSValue answerObject = m_engine->newQObject(answer);
    QJSValueList list { answerObject.property(QStringLiteral("resolve")),
        answerObject.property(QStringLiteral("reject")) };
    list.append(scriptArguments(arguments));

    // Exceptions of this call answer it; the bridge's own handler is back once the call has ended.
    const auto callHandler = [state](const QJSValue& exception) {
        const QString text = exceptionText(exception);
        log().warn(QStringLiteral("JS Error: ") + text);
        // If the script resolved before it threw, the exception is still logged but no longer
        // changes the answer.
        state->complete({ std::nullopt, JavascriptError { JavascriptError::error, text } });
    };
    m_exceptionHandler = callHandler;
    const Outcome outcome = invoke(fn, list, m_timeLimit);
    if (outcome.kind == Outcome::exception)
        m_exceptionHandler(outcome.result);
    else if (outcome.kind == Outcome::noValue)
        state->complete({ std::nullopt,
            JavascriptError { JavascriptError::error, QStringLiteral("did not finish within the time limit") } });
    m_exceptionHandler = m_defaultExceptionHandler;
    return state;
}

// The time limit covers the engine call alone. If the function returns and the script never
// answers, the completion does not run.
void JavascriptApi::callAsyncWithCompletionHandler(
    const QString& methodName, const QVariantList& arguments, Completion completion)
{
    startAsync(methodName, arguments, std::move(completion));
}

std::optional<QVariantMap> JavascriptApi::callBlockingReturningObject(
    const QString& methodName, const QVariantList& arguments)
{
    if (qvIsMainThread()) {
        log().warn(QStringLiteral("#js callBlockingReturningString should not be called on the main thread!"));
        return std::nullopt;
    }
    // Taken before the script starts, so its running time counts: with a limit of 20 s and 5 s
    // spent in the function, the wait below lasts at most 15 s.
    const auto deadline
        = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_timeLimit));
    std::optional<QVariantMap> slot;
    bool answered = false;
    QEventLoop* waiting = nullptr;
    const std::shared_ptr<CallState> state
        = startAsync(methodName, arguments, [&slot, &answered, &waiting](const JavascriptResult& result) {
              if (result.error)
                  log().warn(QStringLiteral("#js Error: ") + result.error->description());
              else
                  slot = dictionaryOf(*result.value);
              answered = true;
              // Null while the script answers during startAsync(): no loop exists yet, and
              // `answered` alone then makes the wait unnecessary.
              if (waiting)
                  waiting->quit();
          });
    if (!answered) {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() > 0) {
            QEventLoop loop;
            // The loop is the timer's context object, so a timer still pending when the answer
            // comes first goes away with the loop.
            QTimer::singleShot(remaining, &loop, &QEventLoop::quit);
            waiting = &loop;
            loop.exec();
            // Cleared before the loop is destroyed, so the completion never holds a pointer to a
            // dead one.
            waiting = nullptr;
        }
    }
    // From here on a late resolve or reject finds the call finished and changes nothing.
    state->finished = true;
    state->completion = nullptr;
    if (!answered)
        log().warn(
            QStringLiteral("#js Method with name %1 gave no answer within %2 s").arg(methodName).arg(m_timeLimit));
    return slot;
}

#include "javascript_api.moc"
