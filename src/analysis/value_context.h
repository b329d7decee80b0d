// What the value transformers need to know about the user and the open library.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

/// The process-wide default currency code: "USD" at process start; the sync read sets it to the open
/// library's currency and closing the library sets it back. Guarded: any thread may read or write.
QString sharedDefaultCurrencyCode();
void setSharedDefaultCurrencyCode(const QString& code);

/// The user's and the library's settings a transformer reads: locale, currency, the month-first
/// setting and the clock. Plain data; tests build one with fixed values.
struct ZRValueContext {
    QLocale locale;
    QString currencyCode; ///< the library's default currency
    bool monthFirst = false; ///< the library prefers month-day-year dates
    QDateTime now; ///< invalid: the real clock

    /// The user's locale, the shared default currency and the open library's month-first setting.
    static ZRValueContext current();
    /// The open library's month-first setting (false when no library is open). Guarded.
    static void setSharedMonthFirst(bool monthFirst);

    QDateTime currentDateTime() const { return now.isValid() ? now : QDateTime::currentDateTime(); }
};
