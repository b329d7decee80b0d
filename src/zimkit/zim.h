// Uniform type identifiers: a table of the identifiers the application uses, with their MIME types,
// file-name extensions and conformance, over shared-mime-info (QMimeDatabase) for MIME aliases and
// content sniffing.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// Lookups between MIME types, type identifiers and extensions. All functions are thread-safe.
class Zim {
public:
    /// The type identifier of a MIME type (aliases such as "image/jpg" included), or none.
    static std::optional<QString> utiForMIME(const QString& mime);
    /// The MIME type of a type identifier, "public.data" giving "application/octet-stream"; or none.
    static std::optional<QString> mimeForUTI(const QString& uti);
    /// The preferred file-name extension of a type identifier (without dot), or none.
    static std::optional<QString> filenameExtensionForUTI(const QString& uti);
    /// The type identifier of a file-name extension (without dot, any case), or none.
    static std::optional<QString> utiForFilenameExtension(const QString& extension);
    /// The MIME type of a file decided by its extension ("x.pdf" gives "application/pdf"), or none.
    /// Takes a path or a "file:" URL text; the file need not exist.
    static std::optional<QString> mimeForURL(const QString& pathOrUrl);
    /// The type identifier of an existing item: a folder by its extension (a package type) or
    /// "public.folder"; a file by its extension, else by its content, else "public.data".
    static QString utiForFile(const QString& path);
    /// Whether `uti` is `parent` or conforms to it through the table (every type conforms to
    /// "public.item"; files to "public.data").
    static bool conformsTo(const QString& uti, const QString& parent);
    /// Whether items of this type are folders shown as one file (a package).
    static bool isPackageType(const QString& uti);
};
