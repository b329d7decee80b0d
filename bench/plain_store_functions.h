// The store's own SQLite function and collation for the plain programs the benchmarks compare
// with: the folding function of `[cd]` comparisons and the order of decimal text, so the same
// SQL runs on the same file.
#pragma once

#include "store/store_value.h"

#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <string_view>

namespace plainstore {

inline void fold(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])), sqlite3_value_bytes(argv[1]));
    const QByteArray folded = storevalue::fold(text, sqlite3_value_int(argv[0])).toUtf8();
    sqlite3_result_text(ctx, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// Plain decimals ("-12.5", "100"): sign, then the length of the integer part, then the digits.
inline int decimalOrder(void*, int n1, const void* s1, int n2, const void* s2)
{
    std::string_view a(static_cast<const char*>(s1), size_t(n1)), b(static_cast<const char*>(s2), size_t(n2));
    const bool na = !a.empty() && a[0] == '-', nb = !b.empty() && b[0] == '-';
    if (na != nb)
        return na ? -1 : 1;
    if (na) {
        a.remove_prefix(1);
        b.remove_prefix(1);
    }
    const size_t ia = std::min(a.find('.'), a.size()), ib = std::min(b.find('.'), b.size());
    const int m = ia != ib ? (ia < ib ? -1 : 1) : a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
    return na ? -m : m;
}

} // namespace plainstore

/// Registers "qv_fold" and the "QVDEC" collation on a plain connection.
inline void registerStoreFunctions(sqlite3* db)
{
    sqlite3_create_function_v2(
        db, "qv_fold", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &plainstore::fold, nullptr, nullptr, nullptr);
    sqlite3_create_collation_v2(db, "QVDEC", SQLITE_UTF8, nullptr, &plainstore::decimalOrder, nullptr);
}
