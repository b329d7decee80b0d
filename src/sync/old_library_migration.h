// Converts a library package of the old format (a relational store "Database.sqlite", a folder
// "Documents" and "Settings.plist") into a new package: a description file, one transaction of a
// client that no machine takes as its own, that client's assets and a copy of the settings file. The
// old package is only read. Opening the new package then reads the converted records like another
// machine's changes.
//
// Threads: any thread but the main one (a large library takes a while); touches only the two packages.
#pragma once

#include <QString>

#include <optional>

/// How a conversion ended; `message` is for the user when it did not convert.
struct OldLibraryMigrationResult {
    bool converted = false;
    QString message;
};

/// Why `target` cannot take the converted library: it is, holds or lies inside the old package or the
/// open library (empty when none is open). None when it can.
std::optional<QString> oldLibraryTargetRefusal(
    const QString& target, const QString& oldPackage, const QString& openLibrary);

/// The chosen place after the save dialog: refuses it as above before anything is touched, moves what
/// stands there to the Trash and converts.
OldLibraryMigrationResult migrateOldLibrary(
    const QString& oldPackage, const QString& target, const QString& openLibrary);

/// Writes the new package at `toPath` from the old one at `fromPath`. Nothing is made when the old store
/// cannot be read; a package that could not be finished (folders, transaction) goes to the Trash.
OldLibraryMigrationResult migrateLibraryToNG(const QString& fromPath, const QString& toPath);
