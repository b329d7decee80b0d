/*
 * Builds the point-based values that page layout works with. Papers come from the paper provider,
 * or from Qt's standard page sizes when it offers none, and pass through paperFrom so that both
 * orientations are filled together. The general listing drops a paper without a usable size, while
 * the lookup for one printer turns it into an error. The font helpers work on copies, and the
 * rectangle helpers move edges to whole points.
 */
#include "export/print_geometry.h"

#include <QPageSize>

#include <cmath>

std::shared_ptr<WTPrintMargins> WTPrintMargins::margins(double all) { return marginsWithTop(all, all, all, all); }

// The arguments run clockwise from the top, unlike the struct's members, so an aggregate
// initialisation with the same four numbers would mix up the sides.
std::shared_ptr<WTPrintMargins> WTPrintMargins::marginsWithTop(double top, double right, double bottom, double left)
{
    auto margins = std::make_shared<WTPrintMargins>();
    margins->left = left;
    margins->top = top;
    margins->bottom = bottom;
    margins->right = right;
    return margins;
}

std::shared_ptr<WTPrintMargins> WTPrintMargins::marginsInMillimeters(double all) { return margins(all * mmFactor); }

std::shared_ptr<WTPrintMargins> WTPrintMargins::marginsInMillimetersWithTop(
    double top, double right, double bottom, double left)
{
    return marginsWithTop(top * mmFactor, right * mmFactor, bottom * mmFactor, left * mmFactor);
}

std::shared_ptr<WTPrintMargins> WTPrintMargins::marginsInInches(double all) { return margins(all * inchesFactor); }

std::shared_ptr<WTPrintMargins> WTPrintMargins::marginsInInchesWithTop(
    double top, double right, double bottom, double left)
{
    return marginsWithTop(top * inchesFactor, right * inchesFactor, bottom * inchesFactor, left * inchesFactor);
}

// The sides may come in either order: 842 by 595 gives size 595 by 842 and landscape 842 by 595.
// This overwrites an earlier setLandscapeSize, so a special landscape form has to be set
// afterwards.
void WTPrintPaper::setSize(const QSizeF& size)
{
    const double small = std::min(size.width(), size.height());
    const double large = std::max(size.width(), size.height());
    m_size = QSizeF(small, large);
    m_landscapeSize = QSizeF(large, small);
}

QString WTPrintPaper::description() const
{
    return QStringLiteral("WTPrintPaper %1 (%2) {%3, %4}")
        .arg(name, displayName)
        .arg(m_size.width())
        .arg(m_size.height());
}

namespace {

WTPrintPaper paperFrom(const ZRPaper& paper)
{
    WTPrintPaper result;
    result.name = paper.name;
    result.displayName = paper.displayName;
    result.setSize(paper.size);
    return result;
}

QList<ZRPaper> standardPapers()
{
    QList<ZRPaper> papers;
    for (int id = 0; id < QPageSize::LastPageSize; ++id) {
        const QPageSize page(static_cast<QPageSize::PageSizeId>(id));
        if (page.isValid() && id != QPageSize::Custom)
            papers.append(ZRPaper { page.sizePoints().toSizeF(), page.key(), page.name() });
    }
    return papers;
}

} // namespace

WTPrintPaper WTPrintPaper::defaultPaper() { return paperFrom(zrDefaultPaper()); }

QMap<QString, WTPrintPaper> WTPrintPaper::papers()
{
    const auto provider = zrPaperProvider();
    QList<ZRPaper> list = provider ? provider->papers() : QList<ZRPaper>();
    // Decided before unusable papers are dropped, so a provider whose papers all lack a size
    // yields an empty map, not the standard sizes.
    if (list.isEmpty())
        list = standardPapers();
    // A paper the provider can't measure is skipped here; the printer lookup reports it.
    QMap<QString, WTPrintPaper> result;
    for (const ZRPaper& paper : list)
        if (paper.size.width() > 0 && paper.size.height() > 0)
            result.insert(paper.name, paperFrom(paper));
    return result;
}

std::optional<WTPrintPaper> WTPrintPaper::paperNamed(const QString& name)
{
    const auto all = papers();
    const auto it = all.constFind(name);
    if (it == all.constEnd())
        return std::nullopt;
    return *it;
}

WTPrintPaper::PrinterPapers WTPrintPaper::paperSizesAndNamesForPrinter(const QString& printerName)
{
    const auto provider = zrPaperProvider();
    if (!provider)
        return { std::nullopt,
            WTPrintPaperError { QStringLiteral("Exception: Can't create printer list"),
                QStringLiteral("An error ocurred while creating a list of printers") } };
    const auto list = provider->papersForPrinter(printerName);
    // Neither papers nor an error means that no printer matched; an empty map stands for a printer
    // without papers.
    if (!list)
        return {};
    return extractInfoFromPrinter(*list);
}

WTPrintPaper::PrinterPapers WTPrintPaper::extractInfoFromPrinter(const QList<ZRPaper>& printerPapers)
{
    QMap<QString, WTPrintPaper> result;
    for (const ZRPaper& paper : printerPapers) {
        // The negated comparison lets NaN fail too. The first bad paper discards those already
        // collected, and one lacking both sides reports its height.
        if (!(paper.size.height() > 0))
            return { std::nullopt,
                WTPrintPaperError { QStringLiteral("Execption: Can't get paper height"),
                    QStringLiteral("An error ocurred while getting the paper height") } };
        if (!(paper.size.width() > 0))
            return { std::nullopt,
                WTPrintPaperError { QStringLiteral("Execption: Can't get paper width"),
                    QStringLiteral("An error ocurred while getting the paper width") } };
        result.insert(paper.name, paperFrom(paper));
    }
    return { result, std::nullopt };
}

QFont wtFont(const QStringList& families, double points)
{
    QFont font;
    font.setFamilies(families);
    return wtFontWithSize(font, points);
}

QFont wtFontWithSize(const QFont& font, double points)
{
    QFont sized(font);
    // Rounds 10.4 to 10 and 10.5 to 11. The minimum of 1 is there because Qt ignores a pixel size
    // of zero or less.
    sized.setPixelSize(std::max(1, static_cast<int>(std::lround(points))));
    sized.setHintingPreference(QFont::PreferNoHinting);
    return sized;
}

QFont wtBoldFont(const QFont& font)
{
    QFont bold(font);
    bold.setBold(true);
    return bold;
}

// Qt's pixelSize() is -1 for a font sized in points.
double wtFontSize(const QFont& font) { return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF(); }

QRectF wtIntegralRectInwards(const QRectF& rect)
{
    const double left = std::ceil(rect.left());
    const double top = std::ceil(rect.top());
    const double right = std::floor(rect.right());
    const double bottom = std::floor(rect.bottom());
    // Edges inside one point cross over: 0.2 to 0.8 gives 1 and 0, so the width is clamped to 0
    // instead of -1.
    return QRectF(left, top, std::max(0.0, right - left), std::max(0.0, bottom - top));
}

QRectF wtIntegralRectOutwards(const QRectF& rect)
{
    const double left = std::floor(rect.left());
    const double top = std::floor(rect.top());
    // The size is taken from the rounded edges: left 0.6 with width 10 ends at 10.6, so the result
    // runs from 0 to 11. Rounding the width by itself would leave 10 and cut the right edge.
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}
