// Script engines kept for reuse on worker threads. Building and tearing down a QJSEngine for every
// imported document costs more than the script it runs, so a bridge made on a worker thread takes
// an idle engine of that thread that ran the same script, and gives it back when it goes. Engines
// are not passed between scripts: after one script's globals were removed, the engine's cached
// global lookups now and then read another script's emptied slot (its native helper came back
// undefined in about one use of a hundred when the analysis and e-invoice scripts alternated). Each use still starts
// from a clean global object: giving an engine back removes every global the use added and restores every one it
// changed (the built-ins as the engine made them); an engine whose globals cannot all be restored,
// or whose script may have declared top-level let, const or class bindings (which no script can
// remove), is not reused. The main thread makes a new engine for each use, as it seldom runs scripts
// and an engine it kept would outlive the application object.
//
// Threads: a lease and its engine belong to the thread that made the lease.
#pragma once

#include <QJSValue>
#include <QString>

#include <memory>

class QJSEngine;

class JavascriptEngineLease {
public:
    /// An idle engine of this thread that served `script`, or a new one.
    explicit JavascriptEngineLease(const QString& script);
    /// Cleans the engine's globals and keeps it for the thread's next lease (or deletes it).
    ~JavascriptEngineLease();
    JavascriptEngineLease(const JavascriptEngineLease&) = delete;
    JavascriptEngineLease& operator=(const JavascriptEngineLease&) = delete;

    QJSEngine* engine() const { return m_engine.get(); }
    /// Whether the engine served an earlier use.
    bool isReused() const { return m_reused; }
    /// Deletes the engine and makes a new one in its place.
    void renew();
    /// The engine is deleted at the end of this lease instead of being kept.
    void keepFromReuse() { m_reusable = false; }

    /// How many engines leases have made in this process; any thread.
    static int enginesMade();

private:
    QString m_script;
    std::unique_ptr<QJSEngine> m_engine;
    QJSValue m_reset; ///< restores the globals as the engine made them; answers whether it could
    bool m_reused = false;
    bool m_reusable = true;
};
