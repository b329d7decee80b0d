// The export run: a chosen set of documents written into a folder or a ZIP archive as the
// per-device switches say (CSV, JSON, PDFs, original files; the workbook, the joined and the
// formatted PDFs and the DATEV archive where this build has their writers). Free of widgets: the
// questions about an existing target go through the prompts the caller gives. Main thread.
#pragma once

#include "export/export_columns.h"
#include "library/quorvel_library.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DocumentSchema;
class LocalSchema;
class ZRExport;

/// The outputs of an export.
enum class ZRExportOutput { DATEV, XLSX, CSV, JSON, PDF, JoinedPDF, FormattedPDF, Originals };

/// The switches of one run, read from the per-device settings at its start.
struct ZRExportOptions {
    bool datev = false;
    bool xls = false;
    int xlsGrouped = 0; ///< 0 one sheet, 1 by category, 2 by contact
    bool csv = false;
    bool json = false;
    bool pdf = false;
    bool pdfFormatted = false;
    bool pdfDuplex = false;
    bool original = false;
    bool zip = false;
    bool sign = false;
    int pdfMode = 0; ///< the user default "ExportPDFMode": 1 one joined file, else one file per document
    ZRColumnList columns; ///< the CSV's and the workbook's columns

    /// The switches of `local`, the columns as the configuration shows them, and `pdfMode`.
    static ZRExportOptions fromSettings(const LocalSchema& local, const ZRColumnList& columns, int pdfMode);
    /// The user default "ExportPDFMode" (0 when never set).
    static int pdfModeDefault();
};

/// What the user is asked about the target; an empty prompt answers no.
struct ZRExportPrompts {
    /// Something stands at the target: true replaces it (it goes to the Trash).
    std::function<bool(const QString& target)> confirmReplace;
    /// It could not go to the Trash: true deletes it, false ends the export.
    std::function<bool(const QString& target)> confirmDelete;
};

/// How a run ended.
struct ZRExportResult {
    enum class Status {
        Completed, ///< written; `failures` lists the outputs that were not
        Cancelled, ///< the user kept the existing target; nothing written
        Failed, ///< refused or broken off; `message` says why
    };
    Status status = Status::Completed;
    QString message; ///< the user's text when Failed
    QStringList failures; ///< the user's texts of single outputs that were not written

    /// The error the user is shown when the run failed: the application's domain, code 0.
    LibraryError error() const;
};

Q_DECLARE_METATYPE(ZRExportResult)

class ZRExportRun {
public:
    /// `pdfWriter` (may be null) writes the joined and formatted PDFs when it can.
    ZRExportRun(ZRQuorvelLibrary& library, ZRExportOptions options, ZRExportPrompts prompts, ZRExport* pdfWriter);

    /// Whether this build writes the output with `pdfWriter` (null: none of the PDF writers).
    static bool writes(ZRExportOutput output, const ZRExport* pdfWriter);
    /// Whether at least one output that is written is switched on.
    static bool canExport(const LocalSchema& local, const ZRExport* pdfWriter);

    /// The reason (the user's text) why `target` may not be written, or none: it is, or holds, the
    /// library's package, its private data folder, the application's private folder or the home
    /// folder, or lies inside the package.
    std::optional<QString> refusalForTarget(const QString& target) const;

    /// Writes the documents to `target` (a folder, or with `zip` the archive file).
    ZRExportResult run(const QList<DocumentSchema*>& documents, const QString& target);

private:
    bool prepareTarget(const QString& target, ZRExportResult& result) const;
    void writeOutputs(const QList<DocumentSchema*>& documents, const QString& folder, QStringList& failures);
    void writePDFs(const QList<DocumentSchema*>& documents, const QString& folder, QStringList& failures);
    void writeOriginals(const QList<DocumentSchema*>& documents, const QString& folder, QStringList& failures);

    ZRQuorvelLibrary& m_library;
    ZRExportOptions m_options;
    ZRExportPrompts m_prompts;
    ZRExport* m_pdfWriter;
};
