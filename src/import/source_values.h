// What the watched-folders list shows of a source record: its folder, the folder as the user
// reads it, and whether moving imported files to the Trash may be switched on. UI-free; any
// thread that may read the record.
#pragma once

#include <QString>

class SourceSchema;

/// The source's folder as an absolute, cleaned path; empty when the record names none.
QString sourceFolderPath(const SourceSchema& source);
/// The folder's path with the home folder written as "~"; empty when the record names none.
QString sourceSubTitle(const SourceSchema& source);
/// True when the source moves imported files to the Trash already, or its folder holds nothing
/// but hidden entries (so switching it on cannot surprise the user with files already there);
/// false without a folder or when it is no folder.
bool sourceCanDeleteAfterImport(const SourceSchema& source);
