// What the support form can attach, free of widgets: the preferences as an XML property list (without
// identifiers and paths), the log files of the log folder, and "library.zip" (the library's change
// log: its "transactions" folder and "info.json"). Any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

/// The keys never attached: the identifiers of the client, the device and the user.
const QStringList& zrSupportPrivateKeys();

/// `values` limited to `keys`, without the private keys and without values that name files (absolute
/// paths, file URLs, home-relative paths), as an XML property list. Values a property list cannot hold
/// are left out.
QByteArray zrSupportPreferencesPlist(const QVariantMap& values, const QStringList& keys);

/// The paths of the files of `folder` whose names end in ".log", in listing order.
QStringList zrSupportLogFiles(const QString& folder);

/// Writes the "transactions" folder and "info.json" of the library package at `packagePath` into a ZIP
/// archive at `target`, named below the package's own folder name ("Name.quorvel/info.json"). False (and
/// `error`) when neither exists or the archive cannot be written.
bool zrZipLibraryLog(const QString& packagePath, const QString& target, QString* error = nullptr);
