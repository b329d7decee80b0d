/*
 * Turns a list of documents into one PDF on one of two paths. The plain path joins the stored
 * files; the formatted one hands each file with its four corner stamps, the paper and the title to
 * the stamped writer. Both writers name the inputs they could not read by index in the list they
 * were given, and the code here maps those indexes back to document uids. The result's path is
 * filled only after a successful write, so an empty path means that nothing was written.
 */
#include "export/pdf_export.h"

#include "export/joined_pdf.h"
#include "export/paper_provider.h"
#include "export/stamped_pdf.h"
#include "foundation/log.h"
#include "model/document_assets.h"
#include "model/document_template_record.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "settings/token.h"
#include "zimkit/date.h"
#include "zimkit/file.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

QString renderedStamp(const DocumentSchema& document, const QString& storedTemplate)
{
    // An empty template gives an empty stamp without evaluating any tokens.
    if (storedTemplate.isEmpty())
        return {};
    return ZRToken::stringForObject(ZRDocumentTemplateRecord(document), std::optional<QString>(storedTemplate))
        .value_or(QString());
}

ZRStampTexts stampsFor(const DocumentSchema& document, const SettingsSchema* shared)
{
    if (!shared)
        return {};
    // The values are positional, so this order must match that of ZRStampTexts.
    return { renderedStamp(document, shared->sTemplatePDFTopLeft()),
        renderedStamp(document, shared->sTemplatePDFTopRight()),
        renderedStamp(document, shared->sTemplatePDFBottomLeft()),
        renderedStamp(document, shared->sTemplatePDFBottomRight()) };
}

QString targetPath(const QString& target)
{
    return target.isEmpty() ? zrPrivateTempFolderFileNameWithSuffix(QStringLiteral("pdf")) : target;
}

} // namespace

QString zrFormattedPdfTitle()
{
    return QStringLiteral("%1 - %2").arg(
        QStringLiteral("Quorvel"), formatDateWithStyle(QDateTime::currentDateTime(), 2));
}

QString zrFormattedPdfCreator()
{
    return QStringLiteral("%1/%2 (EXPORT)").arg(QStringLiteral("Quorvel"), QCoreApplication::applicationVersion());
}

ZRPdfExportResult zrJoinedPdfForPositions(const QList<DocumentSchema*>& documents, const QString& target, bool duplex)
{
    QStringList sources;
    // Runs parallel to `sources`, because documents without a stored file are left out of both.
    // With files for the first and third of three documents, index 1 of the join is the third
    // document, which `documents[1]` would get wrong.
    QList<const DocumentSchema*> joined;
    for (const DocumentSchema* document : documents) {
        if (const auto file = qvAssetFileUrl(*document)) {
            sources.append(*file);
            joined.append(document);
        }
    }
    const ZRJoinedPdfResult written = writeJoinedPDF(target, sources, duplex);
    ZRPdfExportResult result;
    for (const int index : written.unreadable)
        result.unreadableUids.append(joined[index]->uid());
    if (written.written)
        result.path = target;
    log().info(QStringLiteral("#export Joined PDF of %1 documents: %2 pages, %3 unreadable")
                   .arg(documents.size())
                   .arg(written.pageCount)
                   .arg(written.unreadable.size()));
    return result;
}

ZRPdfExportResult zrPdfForPositions(const QList<DocumentSchema*>& documents, bool duplex, bool numbers,
    const QString& target, const SettingsSchema* shared, const QRectF& paper)
{
    QList<ZRStampedDocument> stamped;
    // Every document gets an entry, with an empty path when it has no stored file, so index i here
    // is also index i in `documents` and no second list is needed.
    for (const DocumentSchema* document : documents)
        stamped.append(
            { qvAssetFileUrl(*document).value_or(QString()), numbers ? stampsFor(*document, shared) : ZRStampTexts() });
    const ZRStampedPdfResult written = writeStampedPDF(target, stamped,
        ZRStampedPdfOptions { paper, duplex, numbers, zrFormattedPdfTitle(), zrFormattedPdfCreator() });
    ZRPdfExportResult result;
    for (const int index : written.unreadable)
        result.unreadableUids.append(documents[index]->uid());
    if (written.written)
        result.path = target;
    log().info(QStringLiteral("#export Framed PDF of %1 documents: %2 pages, %3 unreadable")
                   .arg(documents.size())
                   .arg(written.pageCount)
                   .arg(written.unreadable.size()));
    return result;
}

ZRPdfExportResult zrExportPDFForPositions(const QList<DocumentSchema*>& documents, const QString& target,
    bool formatted, bool duplex, const SettingsSchema* shared)
{
    // Settled once, so that the result names the file really used when a temporary one was chosen.
    const QString path = targetPath(target);
    if (formatted)
        return zrPdfForPositions(documents, duplex, true, path, shared, defaultPaperSize());
    return zrJoinedPdfForPositions(documents, path, duplex);
}
