#pragma once

#include <QList>
#include <QLocale>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

/// One paper size, in points (72 per inch).
struct ZRPaper {
    QSizeF size;
    QString name; ///< a stable key, e.g. "A4"
    QString displayName; ///< the localized name shown to the user
};

/// Where the export and print code learns about papers and printers. The window layer installs one
/// that asks the system's printers; without it the code falls back to the locale's standard paper.
class ZRPaperProvider {
public:
    virtual ~ZRPaperProvider() = default;
    /// The paper of the default printer (or of the shared print settings).
    virtual ZRPaper defaultPaper() const = 0;
    /// Every paper the default printer offers.
    virtual QList<ZRPaper> papers() const = 0;
    /// The papers of the first printer whose name equals `printerName` ignoring case; none when no
    /// printer matches.
    virtual std::optional<QList<ZRPaper>> papersForPrinter(const QString& printerName) const = 0;
};

/// Installs the process-wide provider (null removes it). Call on the GUI thread before the first
/// export or report.
void zrSetPaperProvider(std::shared_ptr<ZRPaperProvider> provider);
/// The installed provider, or null.
std::shared_ptr<ZRPaperProvider> zrPaperProvider();

/// A4 portrait, or US Letter in the United States and Canada (where Letter is the norm).
ZRPaper zrFallbackPaper(const QLocale& locale = QLocale());

/// The default paper: the provider's, or the locale's fallback.
ZRPaper zrDefaultPaper();

/// The default paper as a rectangle at the origin.
QRectF defaultPaperSize();
