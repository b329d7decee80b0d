/*
 * Carries out an export: checks and clears the target, writes the chosen outputs, and packs them
 * into a ZIP if asked. run() drives the rest in a fixed order, since file names must be unique
 * before a writer asks for them and the target must be free before a folder or archive is put
 * there. The outputs go straight to the target folder, or to a temporary one that is then zipped
 * to the target. A refused, cancelled or impossible run sets a status, whereas a failed output
 * only adds a text and the others still run.
 */
#include "export/export_run.h"

#include "export/datev_export.h"
#include "export/export_table.h"
#include "export/export_zip.h"
#include "export/xlsx_export.h"
#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "library/library_data_folder.h"
#include "library/library_modules.h"
#include "library/quorvel_library.h"
#include "model/document_assets.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "zimkit/defaults.h"
#include "zimkit/file.h"
#include "zimkit/string.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

/// Writes one file; `notes` takes the user's texts about documents the file leaves out.
using FileWriter = bool (*)(
    const QList<DocumentSchema*>& documents, const QString& path, const ZRExportOptions& options, QStringList& notes);

/// The name the user knows a document by in the closing summary.
QString shownName(const DocumentSchema& document)
{
    return document.title().isEmpty() ? promisedFileName(document) : document.title();
}

// Puts each named document's name into `format` at "%@". The texts come in the order of
// `documents`, not of `uids`, and a uid without a document here yields none.
QStringList shownNames(const QList<DocumentSchema*>& documents, const QStringList& uids, const QString& format)
{
    QStringList names;
    if (uids.isEmpty())
        return names;
    const QSet<QString> named(uids.begin(), uids.end());
    for (const DocumentSchema* document : documents)
        if (named.contains(document->uid()))
            names.append(QString(format).replace(QStringLiteral("%@"), shownName(*document)));
    return names;
}

bool writeDATEV(
    const QList<DocumentSchema*>& documents, const QString& path, const ZRExportOptions&, QStringList& notes)
{
    const ZRDatevResult result
        = ZRExportDATEV::exportDATEVForPositions(documents, path, ZRExportDATEV::defaultGeneratingSystem());
    // Noted whether or not the archive was written, so left-out documents are reported beside a
    // success.
    notes += shownNames(documents, result.skippedUids,
        lc(QStringLiteral("%@ is not in DATEV.zip: it needs an amount, a date and a PDF file.")));
    return result.written;
}

bool writeXLSX(
    const QList<DocumentSchema*>& documents, const QString& path, const ZRExportOptions& options, QStringList&)
{
    // The table's callback holds `rows` by reference, so `rows` has to outlive the export call
    // below.
    const ZRExportTable::Rows rows(documents, options.columns, options.sign);
    const ZRXLSTable table { options.columns,
        [&rows](const DocumentSchema& document) { return rows.values(document); } };
    return exportXLSForPositions(documents, path, options.xlsGrouped, table);
}

bool writeCSV(
    const QList<DocumentSchema*>& documents, const QString& path, const ZRExportOptions& options, QStringList&)
{
    return ZRExportTable::exportCSVForPositions(documents, path, options.columns, options.sign);
}

bool writeJSON(const QList<DocumentSchema*>& documents, const QString& path, const ZRExportOptions&, QStringList&)
{
    return ZRExportTable::exportJSONForPositions(documents, path);
}

/// One file of the export's top level.
struct FileStep {
    ZRExportOutput output;
    const char* fileName;
    bool ZRExportOptions::*isOn;
    FileWriter write; ///< null: this build has no writer, the switch is not offered
};

// In the order they are written; the PDFs and the originals follow them.
const FileStep kFileSteps[] = {
    { ZRExportOutput::DATEV, "DATEV.zip", &ZRExportOptions::datev, &writeDATEV },
    { ZRExportOutput::XLSX, "Quorvel.xlsx", &ZRExportOptions::xls, &writeXLSX },
    { ZRExportOutput::CSV, "Quorvel.csv", &ZRExportOptions::csv, &writeCSV },
    { ZRExportOutput::JSON, "Quorvel.json", &ZRExportOptions::json, &writeJSON },
};

const QString kPDFFolder = QStringLiteral("Quorvel");
const QString kOriginalsFolder = QStringLiteral("Originals");

QStringList unreadablePDFs(const QList<DocumentSchema*>& documents, const QStringList& uids)
{
    return shownNames(documents, uids, lc(QStringLiteral("The PDF of %@ could not be read.")));
}

QString fileNotWritten(const QString& name)
{
    return lc(QStringLiteral("%@ could not be written.")).replace(QStringLiteral("%@"), name);
}

/// The absolute path with every link of its existing part resolved, so two names of one folder
/// compare equal.
QString resolvedPath(const QString& path)
{
    // Example: if /a/link points to /b and nothing is at /a/link/new, the parent resolves to /b
    // and the result is /b/new.
    const QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    if (info.exists())
        return info.canonicalFilePath();
    const QString parent = info.absolutePath();
    // A root is its own parent; stopping here ends the recursion.
    if (parent == info.absoluteFilePath())
        return parent;
    return QDir::cleanPath(resolvedPath(parent) + u'/' + info.fileName());
}

bool isSameOrInside(const QString& path, const QString& folder)
{
    // The slash keeps /a/bc from counting as inside /a/b; a root already ends in one.
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

} // namespace

LibraryError ZRExportResult::error() const { return { applicationErrorDomain(), 0, message }; }

ZRExportOptions ZRExportOptions::fromSettings(const LocalSchema& local, const ZRColumnList& columns, int pdfMode)
{
    ZRExportOptions options;
    options.datev = local.lExportDATEV();
    options.xls = local.lExportXLS();
    options.xlsGrouped = int(local.lExportXLSGrouped());
    options.csv = local.lExportCSV();
    options.json = local.lExportJSON();
    options.pdf = local.lExportPDF();
    options.pdfFormatted = local.lExportPDFFormatted();
    options.pdfDuplex = local.lExportPDFDuplex();
    options.original = local.lExportOriginal();
    options.zip = local.lExportZIP();
    options.sign = local.lExportSign();
    options.pdfMode = pdfMode;
    options.columns = columns;
    return options;
}

int ZRExportOptions::pdfModeDefault() { return int(zrDefaultsValue(QStringLiteral("ExportPDFMode")).toLongLong()); }

ZRExportRun::ZRExportRun(
    ZRQuorvelLibrary& library, ZRExportOptions options, ZRExportPrompts prompts, ZRExport* pdfWriter)
    : m_library(library)
    , m_options(std::move(options))
    , m_prompts(std::move(prompts))
    , m_pdfWriter(pdfWriter)
{
}

// Outputs in kFileSteps depend on their writer function and the two PDF layouts on `pdfWriter`.
// The rest, plain PDFs and originals, need neither, as they are copied from the documents' files.
bool ZRExportRun::writes(ZRExportOutput output, const ZRExport* pdfWriter)
{
    for (const FileStep& step : kFileSteps)
        if (step.output == output)
            return step.write != nullptr;
    switch (output) {
    case ZRExportOutput::JoinedPDF:
    case ZRExportOutput::FormattedPDF:
        return pdfWriter && pdfWriter->canExportPDF();
    default:
        return true;
    }
}

// One switch that is on and has a writer is enough. ZIP, sign and the PDF layout switches are not
// asked, since they only shape an output and produce none alone.
bool ZRExportRun::canExport(const LocalSchema& local, const ZRExport* pdfWriter)
{
    const std::pair<ZRExportOutput, bool> switches[] = {
        { ZRExportOutput::PDF, local.lExportPDF() },
        { ZRExportOutput::Originals, local.lExportOriginal() },
        { ZRExportOutput::XLSX, local.lExportXLS() },
        { ZRExportOutput::JSON, local.lExportJSON() },
        { ZRExportOutput::DATEV, local.lExportDATEV() },
        { ZRExportOutput::CSV, local.lExportCSV() },
    };
    for (const auto& [output, on] : switches)
        if (on && writes(output, pdfWriter))
            return true;
    return false;
}

// Guards two directions: the target may not lie in the library package, nor may it be or contain a
// kept folder, because prepareTarget moves whatever stands at the target to the Trash. With the
// home folder /home/u, /home is refused and /home/u/out is not, unless the package or another kept
// folder is there.
std::optional<QString> ZRExportRun::refusalForTarget(const QString& target) const
{
    const QString path = resolvedPath(target);
    QStringList kept { resolvedPath(QDir::homePath()), resolvedPath(zrPrivateApplicationSupportFolder()) };
    // An empty path must stay empty: resolvedPath would turn it into the current directory and
    // protect that instead.
    const QString package = m_library.fileUrl().isEmpty() ? QString() : resolvedPath(m_library.fileUrl());
    if (!package.isEmpty())
        kept.append(package);
    if (m_library.infoFile())
        if (const auto data = libraryDataFolderUrl(m_library.infoFile()->workspaceId, m_library.libraryUrl()))
            kept.append(resolvedPath(*data));
    bool refused = !package.isEmpty() && isSameOrInside(path, package);
    for (const QString& folder : kept)
        refused = refused || isSameOrInside(folder, path);
    if (!refused)
        return std::nullopt;
    return lc(QStringLiteral("The export cannot be written there: the place holds the library or your home folder."));
}

// Frees the target path before writing. On false, `result` holds the status, and a text if it is
// Failed; the refusal comes first so that nothing is asked or removed for a forbidden place.
bool ZRExportRun::prepareTarget(const QString& target, ZRExportResult& result) const
{
    if (const auto refusal = refusalForTarget(target)) {
        result.status = ZRExportResult::Status::Failed;
        result.message = *refusal;
        return false;
    }
    const QFileInfo info(target);
    // exists() follows links and is false for a dangling one, which still occupies the path, hence
    // the second test.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A prompt that is not set counts as a no, so nothing is replaced without consent.
    if (!m_prompts.confirmReplace || !m_prompts.confirmReplace(target)) {
        result.status = ZRExportResult::Status::Cancelled;
        return false;
    }
    if (zrMoveToTrash(target))
        return true;
    log().warn(QStringLiteral("#export the old target could not go to the Trash"));
    // Asks again, because the user agreed to a replacement and a deletion cannot be undone through
    // the Trash.
    if (!m_prompts.confirmDelete || !m_prompts.confirmDelete(target)) {
        result.status = ZRExportResult::Status::Cancelled;
        return false;
    }
    // isDir() is also true for a link to a folder; such a link goes to zrRemoveFile, so that the
    // folder it points to is not emptied.
    const bool removed = info.isDir() && !info.isSymLink() ? zrRemoveFolder(target) : zrRemoveFile(target);
    if (!removed || QFileInfo(target).exists()) {
        result.status = ZRExportResult::Status::Failed;
        result.message = lc(QStringLiteral("The existing export could not be deleted."));
        return false;
    }
    return true;
}

ZRExportResult ZRExportRun::run(const QList<DocumentSchema*>& documents, const QString& target)
{
    ZRExportResult result;
    // Has to come first: the writers and the failure texts read the promised names settled here.
    uniquePromisedFileNamesForDocumentEntities(documents, false);
    if (!prepareTarget(target, result))
        return result;

    QString folder = target;
    std::optional<QString> temporary;
    if (m_options.zip) {
        temporary = zrNewEmptyTempFolder();
        // A subfolder of the temporary folder takes the outputs, and an empty string marks a
        // failed creation for the check below.
        folder = temporary ? QDir(*temporary).filePath(qvUUID()) : QString();
    }
    if (folder.isEmpty() || !zrMakeDirs(folder)) {
        if (temporary)
            zrRemoveFolder(*temporary);
        result.status = ZRExportResult::Status::Failed;
        result.message = lc(QStringLiteral("Folder creation did fail. Aborting."));
        return result;
    }

    // Failures here leave the status as it is; the ZIP is made from whatever was written.
    writeOutputs(documents, folder, result.failures);

    if (m_options.zip) {
        QString reason;
        if (!zrZipFolderContents(folder, target, &reason)) {
            log().warn(QStringLiteral("#export ZIP failed: ") + reason);
            result.status = ZRExportResult::Status::Failed;
            result.message = lc(QStringLiteral("Sorry, something went wrong creating the ZIP file"));
        }
        // Runs after a failed ZIP too. The dereference holds because a missing temporary folder
        // has already led to the return above.
        zrRemoveFolder(*temporary);
    }
    log().info(QStringLiteral("#export %1 documents, %2 outputs not written")
                   .arg(documents.size())
                   .arg(result.failures.size()));
    return result;
}

void ZRExportRun::writeOutputs(const QList<DocumentSchema*>& documents, const QString& folder, QStringList& failures)
{
    for (const FileStep& step : kFileSteps) {
        if (!(m_options.*step.isOn) || !step.write)
            continue;
        const QString name = QString::fromLatin1(step.fileName);
        if (!step.write(documents, QDir(folder).filePath(name), m_options, failures))
            failures.append(fileNotWritten(name));
    }
    if (m_options.pdf)
        writePDFs(documents, folder, failures);
    if (m_options.original)
        writeOriginals(documents, folder, failures);
}

void ZRExportRun::writePDFs(const QList<DocumentSchema*>& documents, const QString& folder, QStringList& failures)
{
    const bool pdfWriter = writes(ZRExportOutput::JoinedPDF, m_pdfWriter);
    // Without a capable writer a joined PDF is not possible, and mode 1 falls through to one file
    // per document.
    if (m_options.pdfMode == 1 && pdfWriter) {
        const QString name = QStringLiteral("Quorvel.pdf");
        const QString path = QDir(folder).filePath(name);
        if (m_pdfWriter->exportPDFForPositions(documents, path, m_options.pdfFormatted, m_options.pdfDuplex).isEmpty())
            failures.append(fileNotWritten(name));
        failures += unreadablePDFs(documents, m_pdfWriter->unreadableDocumentUids());
        return;
    }
    const QString pdfFolder = QDir(folder).filePath(kPDFFolder);
    if (!zrMakeDirs(pdfFolder)) {
        failures.append(fileNotWritten(kPDFFolder));
        return;
    }
    for (DocumentSchema* document : documents) {
        const QString name = promisedFileName(*document);
        if (name.isEmpty())
            continue;
        const std::optional<QString> path = exportFilePathInFolder(pdfFolder, name);
        // The promised name may hold slashes, so the folders above the file are made too. The &&
        // order keeps an empty `path` from being dereferenced.
        bool written = path && zrMakeDirs(QFileInfo(*path).absolutePath());
        // Formatting needs the writer; without one the document's file is copied as it is.
        if (written && m_options.pdfFormatted && pdfWriter) {
            written = !m_pdfWriter->exportPDFForPositions({ document }, *path, true, false).isEmpty();
            failures += unreadablePDFs({ document }, m_pdfWriter->unreadableDocumentUids());
        } else if (written)
            written = copyFileToPath(*document, *path);
        if (!written)
            failures.append(fileNotWritten(kPDFFolder + u'/' + name));
    }
}

void ZRExportRun::writeOriginals(const QList<DocumentSchema*>& documents, const QString& folder, QStringList& failures)
{
    const QString originals = QDir(folder).filePath(kOriginalsFolder);
    if (!zrMakeDirs(originals)) {
        failures.append(fileNotWritten(kOriginalsFolder));
        return;
    }
    for (DocumentSchema* document : documents) {
        // Not every document has an original; one without is passed over and is no failure.
        if (!qvAssetOriginalFileUrl(*document))
            continue;
        // Drops the folder part, so originals lie side by side: "2024/Office/Invoice" becomes
        // "Invoice", and with the extension pdf "Invoice.pdf".
        QString name = promisedFileNameTorso(*document).section(u'/', -1);
        if (const std::optional<QString> extension = qvAssetOriginalPathExtension(*document))
            name += u'.' + *extension;
        const std::optional<QString> path = exportFilePathInFolder(originals, name);
        // Without their folders two names can coincide, so a free one is sought; the failure text
        // keeps the name first wanted.
        if (!path || !copyOriginalFileToPath(*document, zrUnusedFileName(*path)))
            failures.append(fileNotWritten(kOriginalsFolder + u'/' + name));
    }
}
