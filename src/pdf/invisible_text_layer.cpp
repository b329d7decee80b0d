/*
 * Adds invisible text with extractable characters to a PDF page from a list of found text boxes,
 * and paints the same boxes visibly for debugging. Both entry points place the items with
 * invisibleTextItems and turn them with textRotationTransform, so they share one geometry. The
 * writer hands out character codes while it builds the content stream, then makes the font from
 * the finished code table, and appends the streams to the page last. Placed rectangles are in page
 * space with y rising, so a rectangle's top() is its lower edge.
 */
#include "pdf/invisible_text_layer.h"

#include "foundation/json_helpers.h"
#include "foundation/log.h"
#include "pdf/glyphless_font.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <exception>
#include <map>

namespace {

bool isFinite(double value) { return std::isfinite(value); }

QByteArray number(double value)
{
    // Enough digits for sub-point placement, never an exponent (PDF numbers have none).
    QByteArray text = QByteArray::number(value, 'f', 4);
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    // Trimming turns 12.5000 into 12.5 and 3.0000 into 3; a tiny negative value rounds to -0.0000
    // and would end as "-0".
    return text == "-0" ? QByteArray("0") : text;
}

// Pads but does not cut, so the value must fit in 16 bits, as the codes of CodeTable and UTF-16
// units do.
QByteArray hex16(uint value) { return QByteArray::number(value, 16).rightJustified(4, '0').toUpper(); }

/// The character codes of one layer: each distinct code point gets a two-byte code from 1 up, so
/// the ToUnicode map stays as small as the text.
class CodeTable {
public:
    /// The code of `codePoint`; 0 (no mapping) once all codes are taken.
    uint code(char32_t codePoint)
    {
        const auto found = m_codes.find(codePoint);
        if (found != m_codes.end())
            return found->second;
        // Codes run from 1 to 0xFFFE without gaps, since entries are never removed; highestCode()
        // relies on this to equal the table's size. A character already in the table keeps its
        // code even when the table is full.
        if (m_codes.size() >= 0xFFFE)
            return 0;
        const uint next = uint(m_codes.size()) + 1;
        m_codes.emplace(codePoint, next);
        return next;
    }
    uint highestCode() const { return uint(m_codes.size()); }

    QByteArray toUnicodeMap() const
    {
        QByteArray map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                         "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                         "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                         "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        std::vector<std::pair<uint, char32_t>> byCode;
        for (const auto& [codePoint, code] : m_codes)
            byCode.emplace_back(code, codePoint);
        // The table is ordered by code point, so the swapped pairs are sorted to list the codes in
        // rising order.
        std::sort(byCode.begin(), byCode.end());
        // At most 100 entries per block.
        for (size_t start = 0; start < byCode.size(); start += 100) {
            // 250 codes give blocks of 100, 100 and 50; the number written before a block has to
            // match its entries.
            const size_t end = std::min(byCode.size(), start + 100);
            map += QByteArray::number(qulonglong(end - start)) + " beginbfchar\n";
            for (size_t i = start; i < end; ++i) {
                map += '<' + hex16(byCode[i].first) + "> <";
                // A code point above U+FFFF becomes two UTF-16 units, so U+1F600 is written as
                // <D83DDE00>.
                const QString text = QString::fromUcs4(&byCode[i].second, 1);
                for (QChar unit : text)
                    map += hex16(unit.unicode());
                map += ">\n";
            }
            map += "endbfchar\n";
        }
        map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        return map;
    }

private:
    std::map<char32_t, uint> m_codes;
};

QPDFObjectHandle fontFileStream(QPDF& qpdf)
{
    const QByteArray& data = glyphlessFontData();
    QPDFObjectHandle stream = qpdf.newStream(std::string(data.constData(), size_t(data.size())));
    // PDF expects the length of the uncompressed TrueType program here.
    stream.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(data.size()));
    return stream;
}

/// The Type0 font over the glyph-less TrueType font: every code is drawn as the blank glyph of
/// half an em, and the ToUnicode map says which character it stands for.
QPDFObjectHandle layerFont(QPDF& qpdf, const CodeTable& codes)
{
    const QByteArray name = "/QuorvelInvisible";
    QPDFObjectHandle descriptor = qpdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /FontDescriptor /FontName "
        + name.toStdString() + " /Flags 4 /FontBBox [0 " + std::to_string(glyphlessDescent) + " "
        + std::to_string(glyphlessAdvance) + " " + std::to_string(glyphlessAscent) + "] /ItalicAngle 0 /Ascent "
        + std::to_string(glyphlessAscent) + " /Descent " + std::to_string(glyphlessDescent) + " /CapHeight "
        + std::to_string(glyphlessAscent) + " /StemV 80 >>"));
    descriptor.replaceKey("/FontFile2", fontFileStream(qpdf));

    // Every code maps to glyph 1, the blank one.
    QByteArray glyphMap;
    // Two bytes per code, high byte first, indexed by the code: a highest code of 3 gives 0000
    // 0001 0001 0001. The explicit length 2 matters, because without it the literal would end at
    // its first zero byte. The map covers just the codes handed out so far, so the table must be
    // complete by now.
    for (uint code = 0; code <= codes.highestCode(); ++code)
        glyphMap += code == 0 ? QByteArray("\x00\x00", 2) : QByteArray("\x00\x01", 2);
    QPDFObjectHandle cidToGid = qpdf.newStream(std::string(glyphMap.constData(), size_t(glyphMap.size())));

    // There is no /W array, so /DW gives every code the same advance; the stretch worked out in
    // appendInvisibleTextLayer depends on that.
    QPDFObjectHandle cidFont
        = qpdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /CIDFontType2 /BaseFont "
            + name.toStdString() + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW "
            + std::to_string(glyphlessAdvance) + " >>"));
    cidFont.replaceKey("/FontDescriptor", descriptor);
    cidFont.replaceKey("/CIDToGIDMap", cidToGid);

    const QByteArray toUnicode = codes.toUnicodeMap();
    // With Identity-H the two bytes in the content stream are the CID itself, so one number serves
    // as index into the glyph map and as key of the ToUnicode map.
    QPDFObjectHandle font = qpdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type0 /BaseFont " + name.toStdString() + " /Encoding /Identity-H >>"));
    font.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray({ cidFont }));
    font.replaceKey("/ToUnicode", qpdf.newStream(std::string(toUnicode.constData(), size_t(toUnicode.size()))));
    return font;
}

/// A resource name not yet used in `dictionary`.
std::string freeName(QPDFObjectHandle dictionary, const std::string& base)
{
    // If the name is taken, as by an earlier layer on the same page, the next is /QvInvisible1, so
    // the existing text keeps its own font and code table.
    std::string name = "/" + base;
    for (int n = 1; dictionary.hasKey(name); ++n)
        name = "/" + base + std::to_string(n);
    return name;
}

// QTransform and PDF both multiply row vectors, so the six values go out in this order without
// transposing.
QByteArray cmOperator(const QTransform& t)
{
    return number(t.m11()) + ' ' + number(t.m12()) + ' ' + number(t.m21()) + ' ' + number(t.m22()) + ' '
        + number(t.dx()) + ' ' + number(t.dy()) + " cm\n";
}

// Guards the unchecked dereferences of size, width, height and items in the functions below, which
// call this first.
bool usable(const SmartFoundPage& layer) { return layer.size && layer.size->w && layer.size->h && layer.items; }

} // namespace

// The sign is kept: 450 gives 90, and -90 stays -90.
int reducedTextRotation(int degrees) { return degrees % 360; }

QTransform textRotationTransform(int degrees, const QRectF& bounds)
{
    const int r = reducedTextRotation(degrees);
    if (r == 0)
        return {};
    const QPointF centre = bounds.center();
    double sx = 1;
    double sy = 1;
    // A quarter turn swaps the sides, so the content is first scaled to the swapped shape: bounds
    // of 600 × 800 are scaled by 1.333 and 0.75 to 800 × 600, and the turn brings them back to 600
    // × 800. Empty bounds skip this to avoid dividing by zero.
    if (r % 180 != 0 && bounds.width() > 0 && bounds.height() > 0) {
        sx = bounds.height() / bounds.width();
        sy = bounds.width() / bounds.height();
    }
    QTransform rotation;
    rotation.rotate(r);
    // The factors apply from left to right: centre to the origin, scale, turn, and back. With y
    // rising, a positive angle turns counterclockwise.
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform::fromScale(sx, sy) * rotation
        * QTransform::fromTranslate(centre.x(), centre.y());
}

std::vector<InvisibleTextItem> invisibleTextItems(const SmartFoundPage& layer, const QRectF& bounds)
{
    std::vector<InvisibleTextItem> placed;
    if (!usable(layer))
        return placed;
    const double layerWidth = *layer.size->w;
    const double layerHeight = *layer.size->h;
    const double sx = bounds.width() / layerWidth;
    const double sy = bounds.height() / layerHeight;
    // A zero or non-finite layer size would put every item at infinity.
    if (!isFinite(sx) || !isFinite(sy) || sx <= 0 || sy <= 0)
        return placed;
    for (const SmartFoundItem& item : *layer.items) {
        if (!item.text || !item.box || !item.box->x || !item.box->y || !item.box->w || !item.box->h)
            continue;
        // Dropping blank text also ensures that each placed item has a code point, which
        // appendInvisibleTextLayer needs when it divides by their number.
        if (item.text->trimmed().isEmpty())
            continue;
        const SmartFoundBox& box = *item.box;
        // The layer measures y down from its top edge and the page upward, hence the flip. On a
        // 1000 × 2000 layer over a 500 × 1000 page at the origin, a box at 100, 200 of 300 × 40
        // lands at 50, 880 with 150 × 20.
        const QRectF rect(
            bounds.left() + *box.x * sx, bounds.top() + (layerHeight - *box.y - *box.h) * sy, *box.w * sx, *box.h * sy);
        if (!isFinite(rect.x()) || !isFinite(rect.y()) || !isFinite(rect.width()) || !isFinite(rect.height())
            || rect.width() <= 0 || rect.height() <= 0)
            continue;
        placed.push_back({ *item.text, rect });
    }
    return placed;
}

bool appendInvisibleTextLayer(QPDFPageObjectHelper& page, const SmartFoundPage& layer, int textRotation)
{
    if (!usable(layer))
        return true;
    log().trace(
        QStringLiteral("Draws %1 found items. debug = false").arg(qulonglong(layer.items ? layer.items->size() : 0)));
    try {
        const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
        // A MediaBox may name its corners in either order; normalizing keeps width and height from
        // being negative.
        const QRectF bounds = QRectF(QPointF(box.llx, box.lly), QPointF(box.urx, box.ury)).normalized();
        const std::vector<InvisibleTextItem> items = invisibleTextItems(layer, bounds);
        if (items.empty())
            return true;
        const QTransform rotation = textRotationTransform(textRotation, bounds);
        if (!isFinite(rotation.m11()) || !isFinite(rotation.m22()) || !rotation.isInvertible())
            return true;

        QPDF& qpdf = page.getObjectHandle().getQPDF();
        // The true argument asks qpdf for the page's own copy of inherited or indirect resources,
        // so the new font does not appear in other pages that use the same dictionary.
        QPDFObjectHandle resources = page.getAttribute("/Resources", true);
        if (!resources.isDictionary()) {
            resources = QPDFObjectHandle::newDictionary();
            page.getObjectHandle().replaceKey("/Resources", resources);
        }
        QPDFObjectHandle fonts = resources.getKey("/Font");
        if (!fonts.isDictionary()) {
            fonts = QPDFObjectHandle::newDictionary();
        } else if (fonts.isIndirect()) {
            // An indirect font dictionary may serve several pages, so the entry is added to a
            // copy; the fonts already listed are still shared.
            fonts = fonts.shallowCopy();
        }
        resources.replaceKey("/Font", fonts);
        const std::string fontName = freeName(fonts, "QvInvisible");

        CodeTable codes;
        QByteArray content = "q\n";
        if (!rotation.isIdentity())
            content += cmOperator(rotation);
        // Text mode 3 neither fills nor strokes. The font size is 1, so the Tm matrix of each item
        // carries the whole scale.
        content += "BT\n3 Tr\n" + QByteArray::fromStdString(fontName) + " 1 Tf\n";
        const double advance = double(glyphlessAdvance) / glyphlessUnitsPerEm;
        const double descent = double(-glyphlessDescent) / glyphlessUnitsPerEm;
        for (const InvisibleTextItem& item : items) {
            const QList<uint> codePoints = item.text.toUcs4();
            QByteArray shown;
            for (uint codePoint : codePoints)
                shown += hex16(codes.code(char32_t(codePoint)));
            // Stretched horizontally to the box; one em tall, the baseline above the descent.
            const double stretch = item.rect.width() / (double(codePoints.size()) * advance);
            // With a half-em advance, ten characters in a box 150 wide give a stretch of 30, since
            // 10 × 0.5 × 30 = 150. Raising the baseline by the descent puts the font's lowest edge
            // on the lower edge of the box.
            content += number(stretch) + " 0 0 " + number(item.rect.height()) + ' ' + number(item.rect.x()) + ' '
                + number(item.rect.y() + descent * item.rect.height()) + " Tm\n<" + shown + "> Tj\n";
        }
        content += "ET\nQ\n";
        // The font can be made only now that the loop has handed out every code. `fonts` refers to
        // the dictionary already stored in the resources, so the entry reaches the page. If
        // building it throws, the page's content streams are still untouched.
        fonts.replaceKey(fontName, layerFont(qpdf, codes));

        // The page's own content is closed in q ... Q so its graphics state cannot reach the layer.
        page.addPageContents(qpdf.newStream("q\n"), true);
        page.addPageContents(qpdf.newStream("\nQ\n"), false);
        page.addPageContents(qpdf.newStream(std::string(content.constData(), size_t(content.size()))), false);
        return true;
    } catch (const std::exception& error) {
        log().warn(QStringLiteral("#pdf Cannot write a text layer of %1 items").arg(layer.items->size()));
        log().trace(QStringLiteral("#pdf qpdf: %1").arg(qvJSONQuote(QString::fromUtf8(error.what()))));
        return false;
    }
}

void paintTextLayerDebug(QPainter& painter, const SmartFoundPage& layer, const QRectF& bounds, int textRotation,
    const QTransform& pageToDevice)
{
    if (!usable(layer))
        return;
    const size_t count = layer.items->size();
    log().trace(QStringLiteral("Draws %1 found items. debug = true").arg(qulonglong(count)));
    const std::vector<InvisibleTextItem> items = invisibleTextItems(layer, bounds);
    if (items.empty())
        return;
    // setTransform replaces the painter's matrix, so the caller's own is multiplied in here,
    // before the loop changes it.
    const QTransform toDevice = textRotationTransform(textRotation, bounds) * pageToDevice * painter.transform();
    // Text is laid out at a fixed pixel size and scaled to each box, since font sizes are whole pixels.
    constexpr int referenceSize = 100;
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(referenceSize);
    const QFontMetricsF metrics(font);

    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setFont(font);
    bool alternate = true;
    double opacity = 0.1;
    // The opacity rises with the item's place in the list, so the order can be seen: four items
    // get 0.1, 0.3, 0.5 and 0.7. The count includes skipped items and cannot be 0 once something
    // was placed.
    const double step = 0.8 / double(count);
    for (const InvisibleTextItem& item : items) {
        // Set again for each item, because drawing the text leaves another matrix on the painter.
        painter.setTransform(toDevice);
        QColor fill = alternate ? QColor(0, 255, 0) : QColor(0, 255, 255);
        fill.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
        painter.fillRect(item.rect, fill);
        opacity += step;
        alternate = !alternate;

        const double measured = metrics.horizontalAdvance(item.text);
        // Text without a measurable width shows its box alone; dividing by it would give no finite
        // scale.
        if (!(measured > 0))
            continue;
        // A box of 150 × 20 whose text measures 600 at the reference size gives 0.2 for the height
        // and 0.25 for the width.
        const double k = item.rect.height() / referenceSize;
        const double kx = item.rect.width() / measured;
        // Text space: y down from the box's lower-left corner, scaled from the reference size.
        const QTransform textToPage(kx, 0, 0, -k, item.rect.x(), item.rect.y());
        painter.setTransform(textToPage * toDevice);
        painter.setPen(QColor(255, 0, 0, 128));
        // The baseline lies one descent above the origin, so the lowest edge of the letters meets
        // the lower edge of the box, as in the written layer.
        painter.drawText(QPointF(0, -metrics.descent()), item.text);
        painter.setPen(Qt::NoPen);
    }
    painter.restore();
}
