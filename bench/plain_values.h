// Values of the benchmarks' plain programs: decimal texts as cents, money as "#,##0.00", days of
// times in milliseconds since the epoch.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace plainexport {

/// "1234.5" as 123450 cents; the texts are the store's plain decimal form.
inline int64_t cents(std::string_view decimal)
{
    bool negative = false;
    if (!decimal.empty() && decimal.front() == '-') {
        negative = true;
        decimal.remove_prefix(1);
    }
    int64_t whole = 0;
    size_t i = 0;
    for (; i < decimal.size() && decimal[i] != '.'; ++i)
        whole = whole * 10 + (decimal[i] - '0');
    int64_t fraction = 0;
    int digits = 0;
    for (++i; i < decimal.size() && digits < 2; ++i, ++digits)
        fraction = fraction * 10 + (decimal[i] - '0');
    for (; digits < 2; ++digits)
        fraction *= 10;
    const int64_t value = whole * 100 + fraction;
    return negative ? -value : value;
}

/// "#,##0.00" with "." for thousands and "," for the decimals.
inline void appendMoney(std::string& out, int64_t value)
{
    if (value < 0) {
        out += '-';
        value = -value;
    }
    const std::string whole = std::to_string(value / 100);
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out += '.';
        out += whole[i];
    }
    char fraction[4];
    std::snprintf(fraction, sizeof fraction, ",%02d", int(value % 100));
    out += fraction;
}

inline std::string money(int64_t value)
{
    std::string out;
    appendMoney(out, value);
    return out;
}

/// The plain decimal form of cents ("-12.30").
inline std::string plainDecimal(int64_t value)
{
    char buffer[32];
    const int64_t magnitude = value < 0 ? -value : value;
    std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", value < 0 ? "-" : "", static_cast<long long>(magnitude / 100),
        static_cast<long long>(magnitude % 100));
    return buffer;
}

/// The civil date of a UTC time, as "dd.MM.yy" (`iso`: "yyyy-MM-dd").
inline std::string day(int64_t ms, bool iso = false)
{
    if (ms < 0)
        return {};
    int64_t z = ms / 86400000 + 719468;
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    const int y = int(yoe + era * 400 + (m <= 2));
    char buffer[40];
    if (iso)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
    else
        std::snprintf(buffer, sizeof buffer, "%02d.%02d.%02d", d, m, y % 100);
    return buffer;
}

} // namespace plainexport
