// Shared set-up of the fuzz targets: the log stays silent (no file, no console), and a property
// that does not hold stops the run like a sanitizer report, so libFuzzer keeps the input.
#pragma once

#include "foundation/log.h"

#include <cstdio>
#include <cstdlib>

/// Drops every log line before it is formatted into a file or onto stderr.
inline void fuzzSilenceLog()
{
    ZimLog::sharedObject().setMaximumLevel(0);
    ZimLog::sharedObject().setConsoleLevel(0);
}

/// Aborts with the failed condition; libFuzzer saves the input as a crash.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);                   \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)
