// The files of a new library that the sync layer's writer makes: the description file and the
// creating client's first transaction.
#pragma once

#include <QString>

class StateCreate;

/// The identifiers a creation made.
struct CreatedLibrary {
    QString workspaceId;
    QString createClientId;
};

/// Writes "info.json" and transaction index 0 of a new creating client into a prepared package.
/// Failures are logged by the writers; the package is to be opened all the same.
CreatedLibrary writeNewLibraryFiles(const QString& packagePath, const StateCreate& state);
