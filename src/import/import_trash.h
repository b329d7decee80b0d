// Sending an imported source file to the user's Trash (the freedesktop Trash), with a folder
// ".QuorvelTrash" beside the file for when the Trash refuses it.
#pragma once

#include <QString>

#include <optional>

/// Name of the folder made beside a file that the Trash refused.
QString importTrashFallbackFolderName();

/// Moves the file to the Trash; when the Trash refuses it, into ".QuorvelTrash" in the file's own
/// folder (under a free name, so an earlier file there is never replaced). Answers where the file
/// went ("" for the Trash itself), or none when it stayed where it was. Failures are logged only.
/// Any thread.
std::optional<QString> moveImportedFileToTrash(const QString& path);

/// Runs `moveImportedFileToTrash` on the main thread `delaySeconds` from now and returns at once.
void scheduleMoveImportedFileToTrash(const QString& path, double delaySeconds = 2.0);
