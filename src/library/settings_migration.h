// Carries the settings of a converted old library ("Settings.plist" in its package, and the
// application's defaults of the time) into the library's two settings records, once per library.
//
// Threads: the thread of the records' context (the main thread for a library's records).
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>

class LocalSchema;
class SettingsSchema;

/// Reads one user default; an invalid QVariant when the key holds nothing.
using UserDefaultLookup = std::function<QVariant(const QString& key)>;

/// The application's standard defaults (QSettings), the store of the old user-defaults rows.
QVariant standardUserDefault(const QString& key);

/// Copies every row of the mapping from `plistPath` (values of the wrong type take their fallback) and
/// from `userDefault` into the records and sets `sDidMigrateFromPlist`. Does nothing, and answers
/// false, when the shared record is marked already or no file is at `plistPath`. `now` is the recent
/// import date's fallback.
bool migrateSettingsFromPlist(SettingsSchema& share, LocalSchema& local, const QString& plistPath,
    const UserDefaultLookup& userDefault, const QDateTime& now);
