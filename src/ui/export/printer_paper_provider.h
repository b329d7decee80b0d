// The papers of the system's printers (CUPS through Qt's print support) for the export and print
// code, which never links the print support itself.
#pragma once

#include "export/paper_provider.h"

/// Answers from QPrinterInfo; a machine without printers answers the standard page sizes, and
/// the default paper is the default printer's, else the locale's. Main thread.
class ZRPrinterPaperProvider : public ZRPaperProvider {
public:
    ZRPaper defaultPaper() const override;
    QList<ZRPaper> papers() const override;
    std::optional<QList<ZRPaper>> papersForPrinter(const QString& printerName) const override;
};

/// Installs the provider for the process (start-up, on the GUI thread).
void zrInstallPrinterPaperProvider();
