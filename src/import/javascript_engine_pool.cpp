#include "import/javascript_engine_pool.h"

#include "foundation/concurrency.h"

#include <QCoreApplication>
#include <QJSEngine>

#include <atomic>
#include <vector>

namespace {

std::atomic<int> g_enginesMade { 0 };

constexpr size_t kIdlePerThread = 2;

struct IdleEngine {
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

// Taken when the engine is new: the global object's own properties and their descriptors. The reset
// uses only functions taken then, so a script that replaces Reflect or Array.prototype cannot
// change what it does.
const char* const kResetMaker = R"JS(
(function (g, apply, ownKeys, describe, define, remove, indexOf) {
    var keys = ownKeys(g);
    var descriptors = [];
    for (var i = 0; i < keys.length; i++)
        descriptors[i] = describe(g, keys[i]);
    return function () {
        var clean = true;
        var now = ownKeys(g);
        for (var i = 0; i < now.length; i++) {
            var key = now[i];
            if (apply(indexOf, keys, [key]) >= 0 || remove(g, key))
                continue;
            // A top-level var or function cannot be deleted, only emptied.
            var d = describe(g, key);
            if (d && d.writable)
                define(g, key, { value: undefined });
            else
                clean = false;
        }
        for (var j = 0; j < keys.length; j++) {
            var was = descriptors[j], is = describe(g, keys[j]);
            if (is && is.value === was.value && is.get === was.get && is.set === was.set
                && is.writable === was.writable && is.enumerable === was.enumerable
                && is.configurable === was.configurable)
                continue;
            try {
                define(g, keys[j], was);
            } catch (e) {
                clean = false;
            }
        }
        return clean;
    };
})
)JS";

// The other functions it takes, read while the engine is new.
const char* const kResetTools = R"JS(
[Reflect.apply, Reflect.ownKeys, Object.getOwnPropertyDescriptor, Object.defineProperty, Reflect.deleteProperty,
    Array.prototype.indexOf]
)JS";

IdleEngine makeEngine()
{
    IdleEngine made;
    made.engine = std::make_unique<QJSEngine>();
    ++g_enginesMade;
    // The engine has no globalThis: the global object comes from here.
    QJSValueList arguments { made.engine->globalObject() };
    const QJSValue tools = made.engine->evaluate(QString::fromUtf8(kResetTools));
    for (quint32 i = 0, n = tools.property(QStringLiteral("length")).toUInt(); i < n; ++i)
        arguments.append(tools.property(i));
    made.reset = made.engine->evaluate(QString::fromUtf8(kResetMaker)).call(arguments);
    return made;
}

} // namespace

JavascriptEngineLease::JavascriptEngineLease()
{
    std::vector<IdleEngine>& idle = idleEngines();
    if (mayKeepEngines() && !idle.empty()) {
        m_engine = std::move(idle.back().engine);
        m_reset = std::move(idle.back().reset);
        idle.pop_back();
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
    if (!m_reusable || !mayKeepEngines() || idle.size() >= kIdlePerThread || !m_reset.isCallable()) {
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
    idle.push_back({ std::move(m_engine), std::move(m_reset) });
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
