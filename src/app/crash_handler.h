// The crash handler: on a fatal signal it writes the signal and the call stack into a report file
// and lets the signal end the process as it would have. The next start finds the report.
#pragma once

#include <QString>

/// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT, writing to `reportPath`
/// (its folder must exist). Call on the main thread; a later call replaces the path.
void zimInstallCrashHandler(const QString& reportPath);
