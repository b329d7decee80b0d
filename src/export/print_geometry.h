// The print-layout kit's value types: margins, papers, fonts and the whole-point rectangles its
// views draw with. All lengths are points (1/72 inch) in coordinates whose y grows downwards.
#pragma once

#include "export/paper_provider.h"

#include <QFont>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

/// Points per millimetre and per inch.
inline constexpr double mmFactor = 72.0 / 25.4;
inline constexpr double inchesFactor = 72.0;

/// Four margins in points. Shared between columns as `std::shared_ptr`, so a column copy refers to
/// the same margins as its original.
struct WTPrintMargins {
    double left = 0;
    double top = 0;
    double bottom = 0;
    double right = 0;

    static std::shared_ptr<WTPrintMargins> margins(double all);
    static std::shared_ptr<WTPrintMargins> marginsWithTop(double top, double right, double bottom, double left);
    static std::shared_ptr<WTPrintMargins> marginsInMillimeters(double all);
    static std::shared_ptr<WTPrintMargins> marginsInMillimetersWithTop(
        double top, double right, double bottom, double left);
    static std::shared_ptr<WTPrintMargins> marginsInInches(double all);
    static std::shared_ptr<WTPrintMargins> marginsInInchesWithTop(double top, double right, double bottom, double left);

    bool operator==(const WTPrintMargins&) const = default;
};

/// A failure of the paper functions: the name and reason the printing system's failures carry.
struct WTPrintPaperError {
    QString name;
    QString reason;
};

/// One paper: the portrait form in `size`, the landscape form in `landscapeSize`.
class WTPrintPaper {
public:
    QString name; ///< the paper's identifier ("A4")
    QString displayName; ///< its localized name

    QSizeF size() const { return m_size; }
    QSizeF landscapeSize() const { return m_landscapeSize; }
    /// Stores the portrait form (the smaller side as width) and the landscape form.
    void setSize(const QSizeF& size);
    void setLandscapeSize(const QSizeF& size) { m_landscapeSize = size; }
    /// "WTPrintPaper <name> (<displayName>) {w, h}".
    QString description() const;

    /// The default paper (a new object on every call).
    static WTPrintPaper defaultPaper();
    /// The papers of the default printer, by name; the standard page sizes when no printer is known.
    static QMap<QString, WTPrintPaper> papers();
    /// The entry of `papers()` under the name; none when there is no such paper.
    static std::optional<WTPrintPaper> paperNamed(const QString& name);
    /// The papers of the first printer whose name equals `printerName` ignoring case; none when no
    /// printer matches; an error when the printer's papers can't be read.
    struct PrinterPapers {
        std::optional<QMap<QString, WTPrintPaper>> papers;
        std::optional<WTPrintPaperError> error;
    };
    static PrinterPapers paperSizesAndNamesForPrinter(const QString& printerName);
    /// The dictionary of a printer's papers; a paper without a width or height fails with the
    /// printing system's texts. A later paper of the same name replaces an earlier one.
    static PrinterPapers extractInfoFromPrinter(const QList<ZRPaper>& printerPapers);

private:
    QSizeF m_size;
    QSizeF m_landscapeSize;
};

/// The kit's fonts are sized in points and measured without a device: the size is a pixel size
/// (one pixel per point), rounded to whole points, and hinting is off so that a layout measured
/// once draws the same on screen, on a printer and in a PDF.
QFont wtFont(const QStringList& families, double points);
/// The same font at another size, or its bold form.
QFont wtFontWithSize(const QFont& font, double points);
QFont wtBoldFont(const QFont& font);
/// The font's size in points.
double wtFontSize(const QFont& font);

/// The rectangle with every edge moved inwards to whole points.
QRectF wtIntegralRectInwards(const QRectF& rect);
/// The rectangle widened to whole points (origin rounded down, far edges rounded up).
QRectF wtIntegralRectOutwards(const QRectF& rect);

/// The elements from `index` to the end; empty when the index is at or beyond the end.
template <class T> QList<T> WTPrintSubArrayFromIndex(const QList<T>& list, qsizetype index)
{
    if (index < 0)
        index = 0;
    if (index >= list.size())
        return {};
    return list.mid(index);
}
