// The bridge to the scripts the application ships: each instance loads one script resource (gzip-compressed
// UTF-8 text compiled into the application as ":/scripts/<name>.bin", never read from anywhere else), keeps
// the inflated text in a process-wide cache, evaluates it in a clean global object (of an engine that the
// thread reuses, see javascript_engine_pool.h) with the native logging function "nativeLogInfo"(level,
// source, message), and calls the script's global functions plainly, with a completion, or blocking until
// the script resolves or rejects.
//
// Threads: an instance and its engine belong to the thread that created it; call it only there. The script
// cache is shared and locked. Every evaluation and call runs under a time limit: a watchdog thread interrupts
// the engine when it passes, so a script that loops or never answers cannot hold the calling thread. Nothing
// here throws: every failure is a log line ("#js" channel, level 2) and an empty result.
#pragma once

#include "import/javascript_engine_pool.h"
#include <QByteArray>
#include <QByteArrayView>

#include <QJSValue>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QObject;

/// Why a completion-based call failed: an exception in the script (`error`) or the script's reject.
struct JavascriptError {
    enum Kind { error, reject };
    Kind kind = error;
    QString text;

    /// The case name followed by its payload, as log lines show it: "reject(no invoice)".
    QString description() const;
};

/// The answer of a completion-based call: the value the script resolved with, or the error.
struct JavascriptResult {
    std::optional<QJSValue> value;
    std::optional<JavascriptError> error;

    bool isSuccess() const { return value.has_value(); }
};

/// The bytes of a gzip or zlib stream inflated (the header decides); none, with `error` set, when they are
/// neither or inflate to more than 64 MiB.
std::optional<QByteArray> inflateScriptResource(QByteArrayView bytes, QString* error = nullptr);

/// A script value as plain data: objects become QVariantMap, arrays QVariantList, whole numbers up to 2^53
/// qint64, other numbers double, null a null QVariant (std::nullptr_t); functions and undefined members are
/// left out. Nesting deeper than 64 levels (a cycle, for one) is left out too.
QVariant javascriptPlainValue(const QJSValue& value);

class JavascriptApi {
public:
    using Completion = std::function<void(const JavascriptResult&)>;

    virtual ~JavascriptApi();
    JavascriptApi(const JavascriptApi&) = delete;
    JavascriptApi& operator=(const JavascriptApi&) = delete;

    /// Calls the global function `methodName` with resolve, reject and then `arguments`. `completion` gets
    /// the first answer only: resolve, reject, or an exception thrown by the script; later ones are ignored.
    /// A missing function completes at once with an `error`. An answer the script gives after the engine
    /// call has returned (from a promise job, when the thread's events are processed) still counts.
    virtual void callAsyncWithCompletionHandler(
        const QString& methodName, const QVariantList& arguments, Completion completion);
    /// The completion-based call, waiting for the answer at most `timeLimit()` seconds in all (processing
    /// the thread's events meanwhile); the resolved object as a map, or none (rejected, thrown, not an
    /// object, no answer in time). Refuses the main thread: none at once, no script runs. An answer after
    /// the wait has ended is ignored.
    virtual std::optional<QVariantMap> callBlockingReturningObject(
        const QString& methodName, const QVariantList& arguments);
    /// Calls the global function `methodName` with `arguments`; its result as a map when it is a plain
    /// object, otherwise none (also for a missing function, an exception or the time limit).
    virtual std::optional<QVariantMap> call(const QString& methodName, const QVariantList& arguments);

    /// Whether the script was loaded and evaluated without an exception.
    bool hasScript() const { return m_hasScript; }
    /// The resource name, which is also the cache key.
    const QString& name() const { return m_name; }
    /// The name of the script's log lines: the clear name, or the resource name without one.
    QString logName() const;

    /// Seconds one evaluation or call may take (for a blocking call: including the wait for its answer).
    double timeLimit() const { return m_timeLimit; }
    void setTimeLimit(double seconds) { m_timeLimit = seconds; }
    static constexpr double defaultTimeLimitSeconds = 20;

protected:
    /// Loads and evaluates the resource `name` (letters, digits, "_" and "-" only). A bridge whose resource is
    /// missing, does not inflate or is not UTF-8 is still made, without a script; every call then reports
    /// the function as not found.
    JavascriptApi(const QString& name, const std::optional<QString>& clearName);

    /// Makes `object` the global `globalName` of the script's context, for native helpers of subclasses.
    /// Not owned; it must outlive this instance.
    void setNativeObject(const QString& globalName, QObject* object);

private:
    struct CallState;
    struct Outcome;
    std::shared_ptr<CallState> startAsync(
        const QString& methodName, const QVariantList& arguments, Completion completion);
    Outcome invoke(const QJSValue& function, const QJSValueList& arguments, double seconds);
    void prepare();
    void load();
    void evaluate(const QString& text);
    bool evaluateOnce(const QString& text, bool reportFailure);
    void nativeLog(const QJSValue& level, const QJSValue& source, const QJSValue& message) const;
    QJSValue function(const QString& methodName) const;
    QJSValueList scriptArguments(const QVariantList& arguments) const;

    const QString m_name;
    const std::optional<QString> m_clearName;
    double m_timeLimit = defaultTimeLimitSeconds;
    bool m_hasScript = false;
    std::unique_ptr<QObject> m_native; // the receiver of nativeLogInfo; outlives the engine
    JavascriptEngineLease m_lease;
    QJSEngine* m_engine = nullptr; // the lease's
    QJSValue m_trampoline; // calls a function and tells a thrown exception from a returned value
    std::function<void(const QJSValue&)> m_exceptionHandler;
    std::function<void(const QJSValue&)> m_defaultExceptionHandler;

    friend class JavascriptNative;
    friend class JavascriptAnswer;
};
