// What the value transformers need to know about the user and the open library.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

/// The default currency code where no library has set one: "USD".
QString zrFallbackCurrencyCode();

/// The user's and the library's settings a transformer reads: locale, currency, the month-first
/// setting and the clock. Plain data; the model builds one for a library, tests with fixed values.
struct ZRValueContext {
    QLocale locale;
    QString currencyCode; ///< the library's default currency
    bool monthFirst = false; ///< the library prefers month-day-year dates
    QDateTime now; ///< invalid: the real clock

    /// The user's locale and the real clock, without a library: the fallback currency, day first.
    static ZRValueContext withoutLibrary();

    QDateTime currentDateTime() const { return now.isValid() ? now : QDateTime::currentDateTime(); }
};
