// The names the sync engine gives attributes in change records where they differ from the
// attribute names. One table for the engine's set-up and for the records it writes and reads.
#pragma once

#include <QList>
#include <QString>

#include <utility>

/// (attribute name, record key) pairs the engine maps when writing records (nine pairs). Any thread.
const QList<std::pair<QString, QString>>& syncEngineFieldWritePairs();
/// The same for reading: the older key "ibanString" is read into `iban` as well (ten pairs). Any thread.
const QList<std::pair<QString, QString>>& syncEngineFieldReadPairs();
