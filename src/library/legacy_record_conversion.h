// Turns the records of an old-format library into change records of the current sync format, and its
// stored files into asset files of the client that writes the converted library.
//
// Threads: any thread; the files are copied and checksummed on a few worker threads, and the call
// returns when all of them are done.
#pragma once

#include "foundation/json_value.h"

#include <QString>

#include <optional>
#include <vector>

class LegacyStoreReader;

/// Where the conversion reads files from and writes assets to.
struct LegacyConversionPlaces {
    QString documentsFolder; ///< the old package's "Documents"
    QString clientId; ///< the client the assets are stored under
    QString assetFolder; ///< that client's folder in the new package's "assets" (it exists)
};

/// The records of categories, contacts (from senders), documents and tags, each kind in the order the
/// store keeps it; each copied file becomes the next asset index, from 0 on without gaps. None with
/// `error` when an asset's folders cannot be made.
std::optional<std::vector<JsonValue>> convertLegacyRecords(
    const LegacyStoreReader& store, const LegacyConversionPlaces& places, QString* error);
