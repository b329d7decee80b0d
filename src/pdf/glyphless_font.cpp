#include "pdf/glyphless_font.h"

#include <QtEndian>

#include <cstdint>
#include <map>
#include <string>

namespace {

class Writer {
public:
    void u16(int value)
    {
        const auto v = quint16(value);
        m_bytes.append(char(v >> 8));
        m_bytes.append(char(v & 0xff));
    }
    void u32(quint32 value)
    {
        u16(int(value >> 16));
        u16(int(value & 0xffff));
    }
    void zeros(int count) { m_bytes.append(QByteArray(count, '\0')); }
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

quint32 checksum(const QByteArray& table)
{
    QByteArray padded = table;
    while (padded.size() % 4)
        padded.append('\0');
    quint32 sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += qFromBigEndian<quint32>(padded.constData() + i);
    return sum;
}

QByteArray headTable()
{
    Writer w;
    w.u32(0x00010000); // version
    w.u32(0x00010000); // font revision
    w.u32(0); // checksum adjustment, set once the whole font is known
    w.u32(0x5F0F3CF5); // magic
    w.u16(0x000B); // baseline at y 0, integer scaling, left side bearing at x 0
    w.u16(glyphlessUnitsPerEm);
    w.zeros(16); // created, modified
    w.u16(0); // xMin
    w.u16(glyphlessDescent); // yMin
    w.u16(glyphlessAdvance); // xMax
    w.u16(glyphlessAscent); // yMax
    w.u16(0); // mac style
    w.u16(3); // lowest readable size
    w.u16(2); // direction hint
    w.u16(0); // short loca offsets
    w.u16(0); // glyph data format
    return w.bytes();
}

QByteArray hheaTable()
{
    Writer w;
    w.u32(0x00010000);
    w.u16(glyphlessAscent);
    w.u16(glyphlessDescent);
    w.u16(0); // line gap
    w.u16(glyphlessAdvance); // advance width max
    w.u16(0); // min left side bearing
    w.u16(0); // min right side bearing
    w.u16(0); // x max extent
    w.u16(1); // caret slope rise
    w.u16(0); // caret slope run
    w.u16(0); // caret offset
    w.zeros(8); // reserved
    w.u16(0); // metric data format
    w.u16(2); // number of horizontal metrics
    return w.bytes();
}

QByteArray maxpTable()
{
    Writer w;
    w.u32(0x00010000);
    w.u16(2); // glyphs
    w.zeros(4 * 2); // points, contours, composite points, composite contours
    w.u16(2); // zones
    w.zeros(9 * 2); // twilight points ... component depth
    return w.bytes();
}

QByteArray hmtxTable()
{
    Writer w;
    for (int glyph = 0; glyph < 2; ++glyph) {
        w.u16(glyphlessAdvance);
        w.u16(0);
    }
    return w.bytes();
}

QByteArray locaTable()
{
    // Both glyphs are empty: every offset is 0.
    Writer w;
    w.zeros(3 * 2);
    return w.bytes();
}

QByteArray cmapTable()
{
    // One Windows Unicode subtable mapping nothing: the PDF font maps its codes to the glyph.
    Writer w;
    w.u16(0); // version
    w.u16(1); // subtables
    w.u16(3); // Windows
    w.u16(1); // Unicode BMP
    w.u32(12); // offset of the subtable
    w.u16(4); // format
    w.u16(24); // length
    w.u16(0); // language
    w.u16(2); // 2 × segments
    w.u16(2); // search range
    w.u16(0); // entry selector
    w.u16(0); // range shift
    w.u16(0xFFFF); // end code
    w.u16(0); // reserved pad
    w.u16(0xFFFF); // start code
    w.u16(1); // id delta
    w.u16(0); // id range offset
    return w.bytes();
}

QByteArray nameTable()
{
    Writer w;
    w.u16(0); // format
    w.u16(0); // records
    w.u16(6); // string offset
    return w.bytes();
}

QByteArray postTable()
{
    Writer w;
    w.u32(0x00030000); // no glyph names
    w.u32(0); // italic angle
    w.u16(-100); // underline position
    w.u16(50); // underline thickness
    w.zeros(5 * 4); // fixed pitch, memory hints
    return w.bytes();
}

QByteArray buildFont()
{
    // Tables sorted by tag, as the table directory requires.
    const std::map<std::string, QByteArray> tables = {
        { "cmap", cmapTable() },
        { "glyf", QByteArray() },
        { "head", headTable() },
        { "hhea", hheaTable() },
        { "hmtx", hmtxTable() },
        { "loca", locaTable() },
        { "maxp", maxpTable() },
        { "name", nameTable() },
        { "post", postTable() },
    };
    const int count = int(tables.size());
    int power = 1;
    int selector = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++selector;
    }
    Writer directory;
    directory.u32(0x00010000);
    directory.u16(count);
    directory.u16(power * 16);
    directory.u16(selector);
    directory.u16(count * 16 - power * 16);

    QByteArray body;
    qsizetype offset = 12 + 16 * count;
    qsizetype headOffset = 0;
    Writer entries;
    for (const auto& [tag, table] : tables) {
        if (tag == "head")
            headOffset = offset;
        entries.u32(qFromBigEndian<quint32>(tag.data()));
        entries.u32(checksum(table));
        entries.u32(quint32(offset));
        entries.u32(quint32(table.size()));
        QByteArray padded = table;
        while (padded.size() % 4)
            padded.append('\0');
        body.append(padded);
        offset += padded.size();
    }
    QByteArray font = directory.bytes();
    font.append(entries.bytes());
    font.append(body);
    const quint32 adjustment = 0xB1B0AFBA - checksum(font);
    qToBigEndian(adjustment, font.data() + headOffset + 8);
    return font;
}

} // namespace

const QByteArray& glyphlessFontData()
{
    static const QByteArray data = buildFont();
    return data;
}
