#include "import/javascript_engine_pool.h"

#include "foundation/concurrency.h"

#include <QCoreApplication>
#include <QJSEngine>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

std::atomic<int> g_enginesMade { 0 };

constexpr qsizetype kIdlePerScript = 2;

struct IdleEngine {
    QString script;
    std::unique_ptr<QJSEngine> engine;
    QJSValue reset; // declared after the engine: released before it
};

/// The idle engines of the calling thread, deleted when the thread ends.
std::vector<IdleEngine>& idleEngines()
{
    thread_local std::vector<IdleEngine> idle;
    return idle;
}

bool mayKeepEngines() { return QCoreApplication::instance() && !qvIsMainThread(); }

// Taken when the engine is new: the own properties and their descriptors of the global object and
// of the built-ins a script could change for the next one (the prototypes first, so that what a
// script added to Object.prototype is gone before the descriptors, plain objects, are used). The
// reset uses only functions taken then, so a script that replaces Reflect or Array.prototype cannot
// change what it does.
const char* const kResetMaker = R"JS(
(function (objects, apply, ownKeys, describe, define, remove, indexOf, create) {
    var saved = [];
    for (var o = 0; o < objects.length; o++) {
        var keys = ownKeys(objects[o]);
        var descriptors = [];
        var names = create(null); // the text keys, for a lookup that no prototype answers
        for (var i = 0; i < keys.length; i++) {
            descriptors[i] = describe(objects[o], keys[i]);
            if (typeof keys[i] === "string")
                names[keys[i]] = true;
        }
        saved[o] = [keys, descriptors, names];
    }
    function restore(target, keys, descriptors, names) {
        var clean = true;
        var now = ownKeys(target);
        for (var i = 0; i < now.length; i++) {
            var key = now[i];
            var known = typeof key === "string" ? names[key] === true : apply(indexOf, keys, [key]) >= 0;
            if (known || remove(target, key))
                continue;
            // A top-level var or function cannot be deleted, only emptied.
            var d = describe(target, key);
            if (d && d.writable) {
                var empty = create(null);
                empty.value = undefined;
                define(target, key, empty);
            } else {
                clean = false;
            }
        }
        for (var j = 0; j < keys.length; j++) {
            var was = descriptors[j], is = describe(target, keys[j]);
            if (is && is.value === was.value && is.get === was.get && is.set === was.set
                && is.writable === was.writable && is.enumerable === was.enumerable
                && is.configurable === was.configurable)
                continue;
            try {
                define(target, keys[j], was);
            } catch (e) {
                clean = false;
            }
        }
        return clean;
    }
    return function () {
        var clean = true;
        for (var o = 0; o < objects.length; o++)
            clean = restore(objects[o], saved[o][0], saved[o][1], saved[o][2]) && clean;
        return clean;
    };
})
)JS";

// What it takes, read while the engine is new: the built-ins (the global object is added to them),
// then the functions.
const char* const kResetTools = R"JS(
[[Object.prototype, Function.prototype, Array.prototype, String.prototype, Number.prototype, Boolean.prototype,
    Symbol.prototype, RegExp.prototype, Date.prototype, Error.prototype, Promise.prototype, Map.prototype,
    Set.prototype, JSON, Math, Reflect, Object, Array, String, Number, Promise],
    Reflect.apply, Reflect.ownKeys, Object.getOwnPropertyDescriptor, Object.defineProperty, Reflect.deleteProperty,
    Array.prototype.indexOf, Object.create]
)JS";

IdleEngine makeEngine()
{
    IdleEngine made;
    made.engine = std::make_unique<QJSEngine>();
    ++g_enginesMade;
    // The engine has no globalThis: the global object comes from here.
    const QJSValue tools = made.engine->evaluate(QString::fromUtf8(kResetTools));
    QJSValue objects = tools.property(0);
    objects.setProperty(objects.property(QStringLiteral("length")).toUInt(), made.engine->globalObject());
    QJSValueList arguments;
    for (quint32 i = 0, n = tools.property(QStringLiteral("length")).toUInt(); i < n; ++i)
        arguments.append(tools.property(i));
    made.reset = made.engine->evaluate(QString::fromUtf8(kResetMaker)).call(arguments);
    return made;
}

} // namespace

JavascriptEngineLease::JavascriptEngineLease(const QString& script)
    : m_script(script)
{
    std::vector<IdleEngine>& idle = idleEngines();
    const auto kept = std::find_if(
        idle.rbegin(), idle.rend(), [&script](const IdleEngine& engine) { return engine.script == script; });
    if (mayKeepEngines() && kept != idle.rend()) {
        m_engine = std::move(kept->engine);
        m_reset = std::move(kept->reset);
        idle.erase(std::next(kept).base());
        m_engine->setInterrupted(false);
        m_reused = true;
        return;
    }
    IdleEngine made = makeEngine();
    m_engine = std::move(made.engine);
    m_reset = std::move(made.reset);
}

JavascriptEngineLease::~JavascriptEngineLease()
{
    if (!m_engine)
        return;
    std::vector<IdleEngine>& idle = idleEngines();
    const auto sameScript = std::count_if(
        idle.begin(), idle.end(), [this](const IdleEngine& engine) { return engine.script == m_script; });
    if (!m_reusable || !mayKeepEngines() || sameScript >= kIdlePerScript || !m_reset.isCallable()) {
        m_reset = QJSValue();
        m_engine.reset();
        return;
    }
    m_engine->setInterrupted(false);
    const QJSValue clean = m_reset.call();
    if (!clean.isBool() || !clean.toBool()) {
        m_reset = QJSValue();
        m_engine.reset();
        return;
    }
    idle.push_back({ m_script, std::move(m_engine), std::move(m_reset) });
}

void JavascriptEngineLease::renew()
{
    m_reset = QJSValue();
    m_engine.reset();
    IdleEngine made = makeEngine();
    m_engine = std::move(made.engine);
    m_reset = std::move(made.reset);
    m_reused = false;
    m_reusable = true;
}

int JavascriptEngineLease::enginesMade() { return g_enginesMade.load(); }
