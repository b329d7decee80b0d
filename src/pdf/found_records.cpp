/*
 * Turns the text layer records into JSON and back, and converts their optional numbers to and from
 * Qt's rectangles and sizes. Both fromJsonData methods go through readRecord and both toData
 * methods through writeRecord; toJSONString adds a UTF-8 decode on top. The coder works through
 * the encode and decode of the record, and nested records such as a page's items have their own
 * pair. A key must be spelled alike in both halves of a pair, or a written value is not found when
 * it is read back.
 */
#include "pdf/found_records.h"

#include "foundation/json_helpers.h"
#include "foundation/log.h"

#include <QStringDecoder>

namespace {

// The operation names the warning lines carry, so a log reader sees which direction failed.
constexpr const char* kReadOperation = "from(jsonData:)";
constexpr const char* kWriteOperation = "toData(pretty:)";

// The line number is a parameter because `__LINE__` expands where it is written: taken in here, it
// would name this helper for every failure instead of the read or write that failed.
void warnThrown(const char* operation, const QString& description, int line)
{
    ZimLog::sharedObject().logLevel(
        ZimLogLevelWarning, __FILE__, operation, line, log().context(), QStringLiteral("Thrown error: ") + description);
}

// The template argument tells the decoder which record to build. The reason for a failure goes to
// the log only; the caller sees just an empty result.
template <class Record> std::optional<Record> readRecord(QByteArrayView json)
{
    QString error;
    auto record = QvJSONDecoder().decode<Record>(json, &error);
    if (!record)
        warnThrown(kReadOperation, error, __LINE__);
    return record;
}

template <class Record> std::optional<QByteArray> writeRecord(const Record& record, bool pretty)
{
    // Indentation, sorted keys and unescaped slashes come as one choice, so the two forms of a
    // record can differ in more than blanks. A full page in pretty form lists dpi, fonts, items,
    // size, whatever the order of the calls in its encode.
    const QvJSONEncoder encoder(
        pretty ? JsonWritePretty | JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes : JsonWriteCompact);
    QString error;
    auto bytes = encoder.encode(record, &error);
    if (!bytes)
        warnThrown(kWriteOperation, error, __LINE__);
    return bytes;
}

// Gives text that parses as an object even on failure. Since "{}" also reads back as a record with
// every field absent, a caller that must tell a failed write from an empty record needs toData.
template <class Record> QString writeRecordText(const Record& record, bool pretty)
{
    const auto bytes = writeRecord(record, pretty);
    if (!bytes)
        return QStringLiteral("{}");
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    // The decoder's call operator returns a lazy proxy, and the conversion to QString does the
    // work. With `auto` here, hasError below would be asked before anything was decoded.
    QString text = decoder(*bytes);
    return decoder.hasError() ? QStringLiteral("{}") : text;
}

} // namespace

// Subtracting the height as well as the bottom gives the top edge, measured downwards. On a page
// 792 high, (72, 700, 100, 12) becomes y = 792 − 700 − 12 = 80; with `flip` but no page size it
// becomes −712.
SmartFoundBox::SmartFoundBox(const QRectF& rect, bool flip, std::optional<QSizeF> pageSize)
    : x(rect.x())
    , y(flip ? (pageSize ? pageSize->height() : 0.0) - rect.y() - rect.height() : rect.y())
    , w(rect.width())
    , h(rect.height())
{
}

std::optional<QRectF> SmartFoundBox::rect() const
{
    // These test presence, not value: a box at x = 0 passes, and a negative y is handed on as it
    // is.
    if (!x || !y || !w || !h)
        return std::nullopt;
    return QRectF(*x, *y, *w, *h);
}

void SmartFoundBox::encode(QvJSONKeyedEncoder& e) const
{
    e.encodeIfPresent(QStringLiteral("x"), x);
    e.encodeIfPresent(QStringLiteral("y"), y);
    e.encodeIfPresent(QStringLiteral("w"), w);
    e.encodeIfPresent(QStringLiteral("h"), h);
}

// No outcome is checked here: a value of the wrong kind shows up as the failure of the whole
// decode in readRecord. The same holds for the other decode methods.
void SmartFoundBox::decode(QvJSONKeyedDecoder& d)
{
    d.decodeIfPresent(QStringLiteral("x"), x);
    d.decodeIfPresent(QStringLiteral("y"), y);
    d.decodeIfPresent(QStringLiteral("w"), w);
    d.decodeIfPresent(QStringLiteral("h"), h);
}

// Both fields are doubles, so a swap would compile unnoticed. QSizeF(595, 842) becomes h = 842, w
// = 595, and size() puts the width first again.
SmartFoundSize::SmartFoundSize(const QSizeF& size)
    : h(size.height())
    , w(size.width())
{
}

std::optional<QSizeF> SmartFoundSize::size() const
{
    if (!w || !h)
        return std::nullopt;
    return QSizeF(*w, *h);
}

void SmartFoundSize::encode(QvJSONKeyedEncoder& e) const
{
    e.encodeIfPresent(QStringLiteral("h"), h);
    e.encodeIfPresent(QStringLiteral("w"), w);
}

void SmartFoundSize::decode(QvJSONKeyedDecoder& d)
{
    d.decodeIfPresent(QStringLiteral("h"), h);
    d.decodeIfPresent(QStringLiteral("w"), w);
}

// Each style flag has three states: a flag set to false is present and differs from an absent one.
void SmartFoundFont::encode(QvJSONKeyedEncoder& e) const
{
    e.encodeIfPresent(QStringLiteral("name"), name);
    e.encodeIfPresent(QStringLiteral("size"), size);
    e.encodeIfPresent(QStringLiteral("bold"), bold);
    e.encodeIfPresent(QStringLiteral("caps"), caps);
    e.encodeIfPresent(QStringLiteral("italic"), italic);
    e.encodeIfPresent(QStringLiteral("mono"), mono);
    e.encodeIfPresent(QStringLiteral("serif"), serif);
    e.encodeIfPresent(QStringLiteral("underline"), underline);
}

void SmartFoundFont::decode(QvJSONKeyedDecoder& d)
{
    d.decodeIfPresent(QStringLiteral("name"), name);
    d.decodeIfPresent(QStringLiteral("size"), size);
    d.decodeIfPresent(QStringLiteral("bold"), bold);
    d.decodeIfPresent(QStringLiteral("caps"), caps);
    d.decodeIfPresent(QStringLiteral("italic"), italic);
    d.decodeIfPresent(QStringLiteral("mono"), mono);
    d.decodeIfPresent(QStringLiteral("serif"), serif);
    d.decodeIfPresent(QStringLiteral("underline"), underline);
}

// The parameters hide the fields of the same name, so the move takes from the parameter. Passing
// no box keeps the text without a position.
SmartFoundItem::SmartFoundItem(const QString& text, std::optional<SmartFoundBox> box)
    : box(std::move(box))
    , text(text)
{
}

void SmartFoundItem::encode(QvJSONKeyedEncoder& e) const
{
    e.encodeIfPresent(QStringLiteral("box"), box);
    e.encodeIfPresent(QStringLiteral("font"), font);
    e.encodeIfPresent(QStringLiteral("text"), text);
    e.encodeIfPresent(QStringLiteral("bl"), bl);
    e.encodeIfPresent(QStringLiteral("cf"), cf);
}

void SmartFoundItem::decode(QvJSONKeyedDecoder& d)
{
    d.decodeIfPresent(QStringLiteral("box"), box);
    d.decodeIfPresent(QStringLiteral("font"), font);
    d.decodeIfPresent(QStringLiteral("text"), text);
    d.decodeIfPresent(QStringLiteral("bl"), bl);
    d.decodeIfPresent(QStringLiteral("cf"), cf);
}

// Items stays absent rather than becoming an empty list, so code that adds text must create the
// vector before it dereferences the field.
SmartFoundPage::SmartFoundPage(const SmartFoundSize& size)
    : size(size)
{
}

std::optional<SmartFoundPage> SmartFoundPage::fromJsonData(QByteArrayView json)
{
    return readRecord<SmartFoundPage>(json);
}

std::optional<QByteArray> SmartFoundPage::toData(bool pretty) const { return writeRecord(*this, pretty); }

QString SmartFoundPage::toJSONString(bool pretty) const { return writeRecordText(*this, pretty); }

void SmartFoundPage::encode(QvJSONKeyedEncoder& e) const
{
    e.encodeIfPresent(QStringLiteral("size"), size);
    e.encodeIfPresent(QStringLiteral("items"), items);
    e.encodeIfPresent(QStringLiteral("fonts"), fonts);
    e.encodeIfPresent(QStringLiteral("dpi"), dpi);
}

void SmartFoundPage::decode(QvJSONKeyedDecoder& d)
{
    d.decodeIfPresent(QStringLiteral("size"), size);
    d.decodeIfPresent(QStringLiteral("items"), items);
    d.decodeIfPresent(QStringLiteral("fonts"), fonts);
    d.decodeIfPresent(QStringLiteral("dpi"), dpi);
}

// One value of the wrong kind in one item costs the whole document; pages already read are not
// returned.
std::optional<SmartFoundDocument> SmartFoundDocument::fromJsonData(QByteArrayView json)
{
    return readRecord<SmartFoundDocument>(json);
}

std::optional<QByteArray> SmartFoundDocument::toData(bool pretty) const { return writeRecord(*this, pretty); }

QString SmartFoundDocument::toJSONString(bool pretty) const { return writeRecordText(*this, pretty); }

void SmartFoundDocument::encode(QvJSONKeyedEncoder& e) const
{
    e.encodeIfPresent(QStringLiteral("author"), author);
    e.encodeIfPresent(QStringLiteral("creator"), creator);
    e.encodeIfPresent(QStringLiteral("source"), source);
    e.encodeIfPresent(QStringLiteral("pages"), pages);
}

void SmartFoundDocument::decode(QvJSONKeyedDecoder& d)
{
    d.decodeIfPresent(QStringLiteral("author"), author);
    d.decodeIfPresent(QStringLiteral("creator"), creator);
    d.decodeIfPresent(QStringLiteral("source"), source);
    d.decodeIfPresent(QStringLiteral("pages"), pages);
}

void SmartFoundFeature::encode(QvJSONKeyedEncoder& e) const
{
    e.encodeIfPresent(QStringLiteral("box"), box);
    e.encodeIfPresent(QStringLiteral("score"), score);
    e.encodeIfPresent(QStringLiteral("string"), string);
    e.encodeIfPresent(QStringLiteral("type"), type);
}

void SmartFoundFeature::decode(QvJSONKeyedDecoder& d)
{
    d.decodeIfPresent(QStringLiteral("box"), box);
    d.decodeIfPresent(QStringLiteral("score"), score);
    d.decodeIfPresent(QStringLiteral("string"), string);
    d.decodeIfPresent(QStringLiteral("type"), type);
}

// Unlike a page or document, this record and SmartFoundFeature have no entry points of their own:
// a caller hands them to the JSON coder and deals with its error itself.
void SmartFoundExtraction::encode(QvJSONKeyedEncoder& e) const
{
    e.encodeIfPresent(QStringLiteral("features"), features);
    e.encodeIfPresent(QStringLiteral("text"), text);
}

void SmartFoundExtraction::decode(QvJSONKeyedDecoder& d)
{
    d.decodeIfPresent(QStringLiteral("features"), features);
    d.decodeIfPresent(QStringLiteral("text"), text);
}
