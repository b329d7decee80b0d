/*
 * Supplies the fallback currency and the settings used without a library, with the application's
 * default locale.
 */
#include "analysis/value_context.h"

QString zrFallbackCurrencyCode() { return QStringLiteral("USD"); }

ZRValueContext ZRValueContext::withoutLibrary()
{
    ZRValueContext context;
    context.locale = QLocale();
    context.currencyCode = zrFallbackCurrencyCode();
    return context;
}
