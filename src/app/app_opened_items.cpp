/*
 * Sorts what other programs hand over, without opening or importing anything itself. zrOpenedPlan
 * turns each name into a path, asks zrOpenedKind about it and lets a library displace the other
 * files. zrURLImportContent works apart from them and decodes the PDF carried in a URL, with the
 * length check before the decoding.
 */
#include "app/app_opened_items.h"

#include "library/library_package.h"
#include "zimkit/zim.h"

#include <QFileInfo>
#include <QUrlQuery>

ZROpenedKind zrOpenedKind(const QString& path)
{
    if (isLibraryPackageFolder(path))
        return ZROpenedKind::library;
    const QFileInfo info(path);
    if (!info.exists())
        return ZROpenedKind::other;
    const QString uti = Zim::utiForFile(path);
    // The type alone decides here, so an existing path that failed the folder test above can still
    // count as a library.
    if (Zim::conformsTo(uti, QStringLiteral("de.vantrel.quorvel.library"))
        || Zim::conformsTo(uti, QStringLiteral("com.forvane.quorvel.library")))
        return ZROpenedKind::library;
    if (info.isDir() && uti == QLatin1String("de.vantrel.quorvel.import-package"))
        return ZROpenedKind::importPackage;
    if (info.isFile() && uti == QLatin1String("com.forvane.quorvel.import"))
        return ZROpenedKind::importFile;
    // Tested after the import type, so an import file named "QuorvelMove-1" is still an
    // importFile.
    if (info.isFile() && info.fileName().startsWith(QLatin1String("QuorvelMove-")))
        return ZROpenedKind::moveMarker;
    return ZROpenedKind::other;
}

ZROpenedPlan zrOpenedPlan(const QStringList& names)
{
    ZROpenedPlan plan;
    for (const QString& name : names) {
        const QString path = name.startsWith(QLatin1String("file:")) ? QUrl(name).toLocalFile() : name;
        switch (zrOpenedKind(path)) {
        case ZROpenedKind::library:
            plan.library = path;
            break;
        case ZROpenedKind::importFile:
        case ZROpenedKind::importPackage:
        case ZROpenedKind::moveMarker:
        case ZROpenedKind::other:
            plan.files.append(path);
            break;
        }
    }
    // Cleared after the loop so that files named before and after the library are both dropped.
    if (!plan.library.isEmpty())
        plan.files.clear();
    return plan;
}

ZRURLImportContent zrURLImportContent(const QUrl& url, qsizetype maximumBytes)
{
    ZRURLImportContent result;
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("content")))
        return result;
    // QUrlQuery does not turn "+" into a blank, so base 64 text containing that character arrives
    // intact.
    const QString content = query.queryItemValue(QStringLiteral("content"), QUrl::FullyDecoded);
    if (content.isEmpty())
        return result;
    // Four characters carry three bytes; a longer text is refused before anything is decoded.
    if (content.size() > (maximumBytes + 2) / 3 * 4) {
        result.status = ZRURLImportContent::Status::tooLarge;
        return result;
    }
    const auto decoded = QByteArray::fromBase64Encoding(content.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1() turns characters outside Latin-1 into "?", which the decoder refuses.
    if (!decoded || decoded.decoded.isEmpty()) {
        result.status = ZRURLImportContent::Status::notBase64;
        return result;
    }
    // The length check above rounds up to whole groups of four: a limit of 4 bytes admits 8
    // characters, which can decode to 6 bytes. The exact size is therefore tested again.
    if (decoded.decoded.size() > maximumBytes) {
        result.status = ZRURLImportContent::Status::tooLarge;
        return result;
    }
    if (!decoded.decoded.startsWith("%PDF-")) {
        result.status = ZRURLImportContent::Status::notPDF;
        return result;
    }
    result.status = ZRURLImportContent::Status::pdf;
    result.pdf = decoded.decoded;
    return result;
}
