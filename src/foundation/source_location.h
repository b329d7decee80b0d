// The call site a log line or an assertion line names. It is std::source_location wherever the
// standard library provides one; clang before 15 lacks the builtin libstdc++ builds it on, so the
// fuzz build (Debian 12's clang 14) gets a stand-in with the same members from older builtins.
#pragma once

#include <cstdint>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
using ZimSourceLocation = std::source_location;
#else
class ZimSourceLocation {
public:
    static constexpr ZimSourceLocation current(const char* file = __builtin_FILE(),
        const char* function = __builtin_FUNCTION(), std::uint_least32_t line = __builtin_LINE(),
        std::uint_least32_t column = __builtin_COLUMN()) noexcept
    {
        ZimSourceLocation where;
        where.m_file = file;
        where.m_function = function;
        where.m_line = line;
        where.m_column = column;
        return where;
    }

    constexpr const char* file_name() const noexcept { return m_file; }
    constexpr const char* function_name() const noexcept { return m_function; }
    constexpr std::uint_least32_t line() const noexcept { return m_line; }
    constexpr std::uint_least32_t column() const noexcept { return m_column; }

private:
    const char* m_file = "";
    const char* m_function = "";
    std::uint_least32_t m_line = 0;
    std::uint_least32_t m_column = 0;
};
#endif
