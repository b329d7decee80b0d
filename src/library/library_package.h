// Names and small rules of the library package folder and the private data beside it.
#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace LibraryPackage {
inline constexpr QStringView packageExtension = u"quorvel"; ///< folder suffix of a library package
inline constexpr QStringView infoFileName = u"info.json";
inline constexpr QStringView transactionsFolderName = u"transactions";
inline constexpr QStringView assetsFolderName = u"assets";
inline constexpr QStringView readmeFileName = u"README.txt";
inline constexpr QStringView fakeFileName = u"fake.json";
inline constexpr QStringView settingsPlistName = u"Settings.plist";
inline constexpr QStringView oldDatabaseName = u"Database.sqlite";
} // namespace LibraryPackage

/// The product web site (user default "ProductWebSite"); the package README and the help links point into it.
QString quorvelWebSiteUrl();

/// True when `text` is 1 to `maxLength` characters of the identifier alphabet
/// "0123456789abcdefghjkmnpqrtuvwxyz" (what qvUUID makes), so it is safe as a single path component.
bool isIdentifierText(QStringView text, qsizetype maxLength = 64);

/// The library URL whose text names a library on this machine: "file://", the absolute cleaned
/// path percent-encoded, and a trailing "/". Symbolic links are not resolved.
QUrl libraryUrlForPath(const QString& packagePath);

/// True when `path` is a folder that opens as a library: its name ends in ".quorvel", it holds
/// "info.json", or it is a package of the old format (opening one offers its conversion).
bool isLibraryPackageFolder(const QString& path);

/// True when `path` is a package of the old format: a folder with "Database.sqlite" directly inside,
/// whatever its name.
bool isOldLibraryPackageFolder(const QString& path);

/// True when `path` (cleaned, made absolute) is `base` itself or lies below it. Compares the cleaned
/// texts only; symbolic links inside are not followed.
bool pathLiesUnder(const QString& path, const QString& base);

/// True when `path` still lies below `base` once symbolic links are resolved: its nearest existing
/// part, resolved, must be `base` resolved or lie below it. A dangling link is never below.
bool resolvedPathLiesUnder(const QString& path, const QString& base);

/// The package's README.txt text: 13 lines, LF-separated, no final line feed.
QString readmeFileText();

/// Writes README.txt atomically into the package folder; nothing happens without a folder, and a
/// failure to write is ignored (the file is informational only).
void writeReadmeFile(const std::optional<QString>& packagePath);
