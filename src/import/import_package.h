// What files handed to the application ask for: an import package (a folder of files with an
// optional "Info.plist" of a note and links) and an import file (a property-list array of invoice
// records). Both come from outside the application, so everything here is read defensively. No
// state; any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <optional>

/// The items of an import package.
struct ZRImportPackage {
    std::optional<QString> note; ///< "note" of "Info.plist", when it is a text
    QList<QUrl> urls; ///< the http and https links of "urls", in their order
    QStringList files; ///< the regular files directly inside "Files", by name
};

/// Reads the package folder `folder`. A missing or unreadable "Info.plist" gives no note and no
/// links; an entry of "urls" that is not an http or https URL is logged and skipped alone. Links
/// and folders inside "Files" are not taken (a link could reach any file of the user).
ZRImportPackage zrReadImportPackage(const QString& folder);

/// Reads an import file: its invoice records (the dictionaries of a property-list array; other
/// members are skipped). None when the file is not a property-list array.
std::optional<QVariantList> zrReadImportFile(const QString& path);
