// The crash marker of the crash reporter: a file in the private application folder that exists
// while the application runs, so the next start knows whether this run ended without quitting.
#pragma once

#include <QString>

/// The crash reporter's manager. Its endpoint is the setting "CrashReporterURL"; empty means off,
/// and nothing is sent or kept then. It knows whether the previous run ended without quitting.
class ZimManager {
public:
    static ZimManager& sharedManager();
    /// Marks this run as started; the mark goes at a normal quit.
    void start();
    /// Removes the mark (a normal quit).
    void stop();
    bool didCrashLastTime() const { return m_didCrashLastTime; }
    bool isReporting() const { return !m_endpoint.isEmpty(); }

private:
    QString markerPath() const;
    bool m_started = false;
    bool m_didCrashLastTime = false;
    QString m_endpoint;
};
