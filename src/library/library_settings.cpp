/*
 * Gives access to the settings records, the next reference number and the currency lists of a
 * library. The shared and local settings are looked up in the object context once and then kept as
 * plain pointers, which close() and releaseLoadState() set to null when the context goes.
 * Reference numbers are previewed by one method and advanced by another. The currency choice is
 * put together from the library's default, the codes its documents use and a fixed table.
 */
#include "library/quorvel_library.h"

#include "foundation/log.h"
#include "library/quorvel_library_environment.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "settings/token.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

const QStringList& knownCurrencyCodes()
{
    // Current and historic ISO 4217 codes and a few crypto currencies, in ascending order.
    static const QStringList codes = [] {
        // The table is not sorted at run time, so a new code has to be inserted at its place in
        // the ascending order.
        static const char* const list[] = { "ADP", "AED", "AFA", "AFN", "ALK", "ALL", "AMD", "ANG", "AOA", "AOK", "AON",
            "AOR", "ARA", "ARL", "ARM", "ARP", "ARS", "ATS", "AUD", "AWG", "AZM", "AZN", "BAD", "BAM", "BAN", "BBD",
            "BDT", "BEC", "BEF", "BEL", "BGL", "BGM", "BGN", "BGO", "BHD", "BIF", "BMD", "BND", "BOB", "BOL", "BOP",
            "BOV", "BRB", "BRC", "BRE", "BRL", "BRN", "BRR", "BRZ", "BSD", "BTC", "BTN", "BTS", "BUK", "BWP", "BYB",
            "BYN", "BYR", "BZD", "CAD", "CDF", "CHF", "CHW", "CLE", "CLF", "CLP", "CNH", "CNX", "CNY", "COP", "COU",
            "CRC", "CSD", "CSK", "CUC", "CUP", "CVE", "CYP", "CZK", "DASH", "DDM", "DEM", "DJF", "DKK", "DOGE", "DOP",
            "DZD", "EAC", "ECS", "ECV", "EEK", "EGP", "EMC", "EQE", "ERN", "ESA", "ESB", "ESP", "ETB", "ETH", "EUR",
            "FCT", "FIM", "FJD", "FKP", "FRF", "FTC", "GBP", "GEK", "GEL", "GHC", "GHS", "GIP", "GMD", "GNF", "GNS",
            "GQE", "GRD", "GTQ", "GWE", "GWP", "GYD", "HKD", "HNL", "HRD", "HRK", "HTG", "HUF", "IDR", "IEP", "ILP",
            "ILR", "ILS", "INR", "IQD", "IRR", "ISJ", "ISK", "ITL", "JMD", "JOD", "JPY", "KES", "KGS", "KHR", "KMF",
            "KPW", "KRH", "KRO", "KRW", "KWD", "KYD", "KZT", "LAK", "LBP", "LKR", "LRD", "LSL", "LSM", "LTC", "LTL",
            "LTT", "LUC", "LUF", "LUL", "LVL", "LVR", "LYD", "MAD", "MAF", "MCF", "MDC", "MDL", "MGA", "MGF", "MKD",
            "MKN", "MLF", "MMK", "MNT", "MOP", "MRO", "MRU", "MTL", "MTP", "MUR", "MVP", "MVR", "MWK", "MXN", "MXP",
            "MXV", "MYR", "MZE", "MZM", "MZN", "NAD", "NGN", "NIC", "NIO", "NLG", "NMC", "NOK", "NPR", "NVC", "NXT",
            "NZD", "OMR", "PAB", "PEI", "PEN", "PES", "PGK", "PHP", "PKR", "PLN", "PLZ", "PPC", "PTE", "PYG", "QAR",
            "RHD", "ROL", "RON", "RSD", "RUB", "RUR", "RWF", "SAR", "SBD", "SCR", "SDD", "SDG", "SDP", "SEK", "SGD",
            "SHP", "SIT", "SKK", "SLL", "SOS", "SRD", "SRG", "SSP", "STD", "STN", "STR", "SUR", "SVC", "SYP", "SZL",
            "THB", "TJR", "TJS", "TMM", "TMT", "TND", "TOP", "TPE", "TRL", "TRY", "TTD", "TWD", "TZS", "UAH", "UAK",
            "UGS", "UGX", "USD", "USN", "USS", "UYI", "UYP", "UYU", "UZS", "VEB", "VEF", "VND", "VNN", "VTC", "VUV",
            "WST", "XAF", "XAG", "XAU", "XBA", "XBB", "XBC", "XBD", "XCD", "XDR", "XEU", "XFO", "XFU", "XMR", "XOF",
            "XPD", "XPF", "XPM", "XPT", "XRE", "XRP", "XSU", "XTS", "XUA", "XXX", "YDD", "YER", "YUD", "YUM", "YUN",
            "YUR", "ZAL", "ZAR", "ZMK", "ZMW", "ZRN", "ZRZ", "ZWD", "ZWL", "ZWR" };
        // Runs once, on the first call; later calls return a reference to the same list.
        QStringList result;
        for (const char* code : list)
            result.append(QString::fromLatin1(code));
        return result;
    }();
    return codes;
}

SettingsSchema* ZRQuorvelLibrary::settingsShare()
{
    // The cached record is usable only as long as the context it came from, so it must never
    // outlive m_moc.
    if (m_shared)
        return m_shared;
    if (!m_moc) {
        log().warn(logPrefix() + QStringLiteral(" settingsShare nil"));
        return nullptr;
    }
    m_shared = SettingsSchema::qvSingletonWithMoc(m_moc.get());
    return m_shared;
}

LocalSchema* ZRQuorvelLibrary::settingsLocal()
{
    if (m_local)
        return m_local;
    if (!m_moc) {
        log().warn(logPrefix() + QStringLiteral(" settingsLocal nil"));
        return nullptr;
    }
    m_local = LocalSchema::qvSingletonWithMoc(m_moc.get());
    return m_local;
}

// Only previews the number: the counter stays as it is, so repeated calls use the same count until
// updateNextReferenceNumber() runs. The current time also goes into the values, so a template that
// uses it can still give a different text.
QString ZRQuorvelLibrary::nextReferenceNumber()
{
    SettingsSchema* shared = settingsShare();
    // Without shared settings the number is built from counter 1 and no stored template; a
    // template that yields nothing gives an empty string.
    const qint64 counter = shared ? shared->sReferenceCounter() : 1;
    const ZRTemplateDictionary values = zrReferenceDictionary(counter, QDateTime::currentDateTime());
    const std::optional<QString> storedTemplate
        = shared ? std::optional<QString>(shared->sTemplateReference()) : std::nullopt;
    return ZRToken::stringForObject(values, storedTemplate).value_or(QString());
}

void ZRQuorvelLibrary::updateNextReferenceNumber()
{
    // The two signals enclose the change, so a listener can still read the old number at the first
    // and reads the new one at the second.
    Q_EMIT nextReferenceNumberWillChange();
    if (SettingsSchema* shared = settingsShare())
        shared->setSReferenceCounter(shared->sReferenceCounter() + 1);
    qvSaveAndHandleError(m_moc.get());
    Q_EMIT nextReferenceNumberChanged();
}

QString ZRQuorvelLibrary::displayName() const
{
    if (m_fileUrl.isEmpty())
        return QStringLiteral("Quorvel Space");
    // Only the last suffix is cut, so "My.Books.quorvel" is shown as "My.Books". A library without
    // a path gets the product name instead.
    return QFileInfo(QDir::cleanPath(m_fileUrl)).completeBaseName();
}

QString ZRQuorvelLibrary::currency() const { return m_environment->defaultCurrencyCode(); }

// Collects the codes of confirmed documents that are neither deleted nor archived, leaving out the
// default currency because supportedCurrencies() puts that one first. A failed fetch gives an
// empty list.
QStringList ZRQuorvelLibrary::usedCurrencyCodes()
{
    if (!m_moc)
        return {};
    const QString defaultCode = m_environment->defaultCurrencyCode();
    const Predicate predicate = Predicate::notEqual(QStringLiteral("deleted_"), true)
        && Predicate::notEqual(QStringLiteral("archived"), true)
        && Predicate::notEqual(QStringLiteral("currencyCode"), defaultCode)
        && Predicate::equal(QStringLiteral("confirmed"), true);
    StoreError error;
    const std::optional<QList<ManagedObject*>> documents
        = m_moc->fetch(FetchRequest(DocumentSchema::schemaEntityName(), predicate), &error);
    QStringList codes;
    for (ManagedObject* document : documents.value_or(QList<ManagedObject*>())) {
        const QVariant code = document->value(QStringLiteral("currencyCode"));
        // A document whose code is not a string, such as an unset one, adds nothing.
        if (code.metaType().id() == QMetaType::QString)
            codes.append(code.toString());
    }
    // std::unique removes only neighbouring duplicates, so the sort has to come first: USD, CHF,
    // USD becomes CHF, USD.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

// The order is the default currency, the used codes, a separator and then the whole table. With
// default EUR and documents in USD the list starts EUR, USD, "---", ADP, and both codes appear
// again further down.
QList<QVariantMap> ZRQuorvelLibrary::supportedCurrencies()
{
    const auto entry = [](const QString& name) { return QVariantMap { { QStringLiteral("name"), name } }; };
    QList<QVariantMap> list { entry(currency()) };
    for (const QString& code : usedCurrencyCodes())
        list.append(entry(code));
    // The separator is an ordinary entry with the name "---", so whoever shows the list must not
    // take it for a currency.
    list.append(entry(QStringLiteral("---")));
    for (const QString& code : knownCurrencyCodes())
        list.append(entry(code));
    return list;
}
