/*
 * Passes the count, language, tax rates and currency to the demo-data script and hands back the
 * object it answers.
 */
#include "import/demo_data_script.h"

#include <QLocale>

JavascriptFakeAPI::JavascriptFakeAPI()
    : JavascriptApi(QStringLiteral("dump03"), QStringLiteral("js-fake"))
{
}

QString JavascriptFakeAPI::languageCode()
{
    const QLocale::Language language = QLocale().language();
    // The C locale names no real language, so it is treated as English.
    if (language == QLocale::C || language == QLocale::AnyLanguage)
        return QStringLiteral("en");
    // Part 1 holds the two-letter codes; a language without one falls back to "en".
    const QString code = QLocale::languageToCode(language, QLocale::ISO639Part1);
    return code.isEmpty() ? QStringLiteral("en") : code;
}

std::optional<QVariantMap> JavascriptFakeAPI::createFakeContent(
    qint64 count, const QString& currency, const TaxRateMap& taxRates)
{
    QVariantList rates;
    for (const TaxRate& rate : taxRates)
        rates.append(rate.rate);
    // Arguments go by position, so their order must match the script's function.
    return call(methodName, { count, languageCode(), rates, currency });
}
