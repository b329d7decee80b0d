/*
 * Builds each rename table on its first call and returns a reference that lasts for the rest of
 * the program. The read table starts from the write table, so a pair added there applies in both
 * directions.
 */
#include "library/sync_engine_field_pairs.h"

const QList<std::pair<QString, QString>>& syncEngineFieldWritePairs()
{
    static const QList<std::pair<QString, QString>> pairs {
        { QStringLiteral("archived"), QStringLiteral("hide") },
        { QStringLiteral("urlString"), QStringLiteral("url") },
        { QStringLiteral("currencyCode"), QStringLiteral("currency") },
        { QStringLiteral("dateCreated"), QStringLiteral("created") },
        { QStringLiteral("dateUpdated"), QStringLiteral("updated") },
        { QStringLiteral("deleted_"), QStringLiteral("_deleted") },
        { QStringLiteral("tagsJson"), QStringLiteral("tags") },
        { QStringLiteral("taxDetailsJson"), QStringLiteral("taxDetails") },
        { QStringLiteral("sTaxRatesJson"), QStringLiteral("sTaxRates") },
    };
    return pairs;
}

const QList<std::pair<QString, QString>>& syncEngineFieldReadPairs()
{
    static const QList<std::pair<QString, QString>> pairs = [] {
        QList<std::pair<QString, QString>> list = syncEngineFieldWritePairs();
        // Goes into the copy only, so "ibanString" is understood when reading but is not among the
        // keys mapped for writing.
        list.insert(1, { QStringLiteral("iban"), QStringLiteral("ibanString") });
        return list;
    }();
    return pairs;
}
