// The text layer records: the text of a page with where each piece stands, and the text of a whole
// document as the feature script reads it. Boxes have their origin at the page's top-left corner with y
// growing downwards, in PDF points for text taken from a PDF page and in image points for recognised text.
//
// Every field is optional; a record with every field absent is valid. The JSON form uses each field's name
// as its key. Reading is strict: a present key whose value has the wrong kind (null inside a list included)
// fails the whole read; a missing or null key leaves the field absent; unknown keys are ignored.
//
// Threads: plain values with no shared state. Every read or write uses its own parser and writer, so any
// thread may call them at once; a failure is one warning line in the log and an empty result, never a throw.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

class QvJSONKeyedEncoder;
class QvJSONKeyedDecoder;

/// A box on the page: left edge, top edge measured downwards from the top of the page, width, height.
struct SmartFoundBox {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> w;
    std::optional<double> h;

    SmartFoundBox() = default;
    /// A box with all four fields from `rect` given as (left, bottom, width, height). With `flip` the box's
    /// y is (the page height, 0 without `pageSize`) − bottom − height; without it y is the bottom as given.
    SmartFoundBox(const QRectF& rect, bool flip, std::optional<QSizeF> pageSize = std::nullopt);

    /// (x, y, w, h), or none when any of the four is absent.
    std::optional<QRectF> rect() const;

    void encode(QvJSONKeyedEncoder& e) const;
    void decode(QvJSONKeyedDecoder& d);
};

/// The size of a page, in the units of its items' boxes. Height first, as in the JSON form.
struct SmartFoundSize {
    std::optional<double> h;
    std::optional<double> w;

    SmartFoundSize() = default;
    /// h = the height and w = the width of `size`.
    explicit SmartFoundSize(const QSizeF& size);

    /// (w, h), or none when either is absent.
    std::optional<QSizeF> size() const;

    void encode(QvJSONKeyedEncoder& e) const;
    void decode(QvJSONKeyedDecoder& d);
};

/// The font of a piece of text. Held, read and written only; nothing here fills or interprets it.
struct SmartFoundFont {
    std::optional<QString> name;
    std::optional<double> size;
    std::optional<bool> bold;
    std::optional<bool> caps;
    std::optional<bool> italic;
    std::optional<bool> mono;
    std::optional<bool> serif;
    std::optional<bool> underline;

    void encode(QvJSONKeyedEncoder& e) const;
    void decode(QvJSONKeyedDecoder& d);
};

/// One piece of text (a line or a word) with its box.
struct SmartFoundItem {
    std::optional<SmartFoundBox> box;
    std::optional<SmartFoundFont> font;
    /// The text as found, not trimmed.
    std::optional<QString> text;
    /// Carried through reading and writing unchanged; nothing reads it.
    std::optional<double> bl;
    /// Confidence of recognised text, 0 to 1; absent for text taken from a PDF page.
    std::optional<double> cf;

    SmartFoundItem() = default;
    /// An item with that text and box; font, bl and cf absent.
    SmartFoundItem(const QString& text, std::optional<SmartFoundBox> box);

    void encode(QvJSONKeyedEncoder& e) const;
    void decode(QvJSONKeyedDecoder& d);
};

/// The text layer of one page: its size and its text pieces in the order they were found.
struct SmartFoundPage {
    std::optional<SmartFoundSize> size;
    std::optional<std::vector<SmartFoundItem>> items;
    std::optional<std::vector<SmartFoundFont>> fonts;
    std::optional<double> dpi;

    SmartFoundPage() = default;
    /// A page with that size; items, fonts and dpi absent.
    explicit SmartFoundPage(const SmartFoundSize& size);

    /// The page read from a JSON text; none (and one warning) when the bytes are not such a page.
    static std::optional<SmartFoundPage> fromJsonData(QByteArrayView json);
    /// The JSON text as UTF-8: plain (no blanks, slashes escaped, table order) or pretty (indented, keys
    /// sorted, slashes as is). None (and one warning) when a number is not finite.
    std::optional<QByteArray> toData(bool pretty) const;
    /// `toData` as text; "{}" when writing fails.
    QString toJSONString(bool pretty) const;

    void encode(QvJSONKeyedEncoder& e) const;
    void decode(QvJSONKeyedDecoder& d);
};

/// The text of a PDF document, page by page.
struct SmartFoundDocument {
    std::optional<QString> author;
    std::optional<QString> creator;
    /// "pdf" when made from a PDF document.
    std::optional<QString> source;
    std::optional<std::vector<SmartFoundPage>> pages;

    /// As for SmartFoundPage.
    static std::optional<SmartFoundDocument> fromJsonData(QByteArrayView json);
    std::optional<QByteArray> toData(bool pretty) const;
    QString toJSONString(bool pretty) const;

    void encode(QvJSONKeyedEncoder& e) const;
    void decode(QvJSONKeyedDecoder& d);
};

/// A found feature with its box. Held, read and written only.
struct SmartFoundFeature {
    std::optional<SmartFoundBox> box;
    std::optional<double> score;
    std::optional<QString> string;
    std::optional<QString> type;

    void encode(QvJSONKeyedEncoder& e) const;
    void decode(QvJSONKeyedDecoder& d);
};

/// A text with the features found in it. Held, read and written only.
struct SmartFoundExtraction {
    std::optional<std::vector<SmartFoundFeature>> features;
    std::optional<QString> text;

    void encode(QvJSONKeyedEncoder& e) const;
    void decode(QvJSONKeyedDecoder& d);
};
