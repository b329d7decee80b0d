// The programs this user runs, for support messages: one line per program that has a start time
// and an executable outside the system's own helper folders, read from /proc.
#pragma once

#include <QString>

/// One line per running program, "<name>  | <executable>@(), <start>" (the version and build
/// fields stay empty: a plain executable names neither), the earliest start of each executable,
/// sorted case-insensitively and joined with "\n". Programs of other users, kernel threads and
/// the helpers under /usr/lib, /usr/libexec and /lib are left out.
QString zimRunningProgramsList();
