// A document's files: the references `asset` (the PDF shown, exported and edited) and `assetOriginal`
// (the file as imported), the files behind them in the document's library, their data, copies, new
// assets, and the names documents get when exported or dragged out. Everything works against the
// library of the document's context (zrDocumentLibrary) and gives none without one. Call on the
// thread of the document's context.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DocumentSchema;

/// The stored reference (a null text when absent).
QString qvAsset(const DocumentSchema& document);
QString qvAssetOriginal(const DocumentSchema& document);
/// None clears the reference; a text beginning with "asset:" is stored; any other text changes nothing
/// and logs "Invalid qvAsset URL: …" (respectively "Invalid qvAssetOriginal URL: …").
void setQvAsset(DocumentSchema& document, const std::optional<QString>& assetUrl);
void setQvAssetOriginal(DocumentSchema& document, const std::optional<QString>& assetUrl);

/// The path of the reference's file in the open library's package (creating nothing); none when the
/// reference is absent or invalid, or no library is open.
std::optional<QString> qvAssetFileUrl(const DocumentSchema& document);
std::optional<QString> qvAssetOriginalFileUrl(const DocumentSchema& document);
/// The document's current PDF file: the file of its `asset` reference.
inline std::optional<QString> pdfFileUrl(const DocumentSchema& document) { return qvAssetFileUrl(document); }
/// The file-name extension of the original's media type ("jpg" for "image/jpeg"); none when unknown.
std::optional<QString> qvAssetOriginalPathExtension(const DocumentSchema& document);

/// The whole file; none without a file, or after a logged read error.
std::optional<QByteArray> qvAssetData(const DocumentSchema& document);
std::optional<QByteArray> qvAssetOriginalData(const DocumentSchema& document);
/// Writes the data to `path` atomically (temporary file, then rename); nothing without data. Write
/// errors are logged. True when the file was written.
bool copyFileToPath(const DocumentSchema& document, const QString& path);
bool copyOriginalFileToPath(const DocumentSchema& document, const QString& path);

/// Stores the data as a new asset of the open library and makes it the reference; nothing changes
/// without a library or when the store fails. Does not save.
void qvAssetSetObjCWithData(
    DocumentSchema& document, const QByteArray& data, const std::optional<QString>& name, const QString& mime);
void qvAssetOriginalSetObjCWithData(
    DocumentSchema& document, const QByteArray& data, const std::optional<QString>& name, const QString& mime);

/// Stores the data as a new PDF asset off the calling thread and, once it is on disk, sets `qvAsset`
/// on the GUI thread, provided the document (and its context) still exist. `done` (optional) runs on
/// the GUI thread afterwards with whether the reference was set; at once with false without a library.
/// For documents of the main context.
void storeAssetAsync(DocumentSchema& document, const QByteArray& data, const std::optional<QString>& name,
    const std::optional<QString>& type, std::function<void(bool)> done = {});

/// The export name without extension, rendered from the library's export template as a relative path:
/// empty, "." and ".." components and a leading "/" are dropped, each component is made a safe file
/// name, a trailing ".pdf" (any case) is removed. "quorvel-export" when there is no template or it
/// renders nothing; the document's uid when only an empty name would be left.
QString promisedFileNameTorso(const DocumentSchema& document);
/// The name the last unique-name call gave the document, else the torso with ".pdf".
QString promisedFileName(const DocumentSchema& document);
/// One export file name per document, in order, unique within the list ignoring case ("Invoice.pdf",
/// "invoice 1.pdf", …); with `withoutFolder` only the last path component is kept. Remembers the names
/// for promisedFileName until the next call. Thread-safe, but concurrent calls overwrite each other's
/// memory of names.
QStringList uniquePromisedFileNamesForDocumentEntities(const QList<DocumentSchema*>& documents, bool withoutFolder);

/// `fileName` (a relative export name) joined to `folder`, or none when the result would not lie
/// inside the folder.
std::optional<QString> exportFilePathInFolder(const QString& folder, const QString& fileName);

/// The stored keys the asset values depend on.
const QStringList& keyPathsForValuesAffectingQvAsset(); ///< "asset"
const QStringList& keyPathsForValuesAffectingQvAssetOriginal(); ///< "assetOriginal"
const QStringList& keyPathsForValuesAffectingQvAssetFileUrl(); ///< "asset"
const QStringList& keyPathsForValuesAffectingQvAssetOriginalFileUrl(); ///< "assetOriginal"
const QStringList& keyPathsForValuesAffectingPromisedFileName(); ///< "asset"
