// Reading outside XML safely, and walking the tree by element names. The parser (libxml2) never loads a DTD,
// never expands or even accepts a document type declaration (so no entity can be declared, internal or
// external), never touches the network, and refuses input over 64 MiB or nested deeper than 256 elements.
//
// Threads: a document and its elements belong to one thread at a time; parsing may run on any thread.
#pragma once

#include "foundation/decimal.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

/// One element of a parsed document, or none (every call on none answers none or the empty text). Names are
/// matched by their local part, whatever the prefix or namespace: the readers know which syntax they read
/// from the root's namespace. Valid while its document lives.
class XmlElement {
public:
    XmlElement() = default;

    bool isNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }

    QString localName() const;
    QString namespaceUri() const;
    /// The text of the element and its descendants, white space at both ends removed.
    QString text() const;
    /// As `text()`, with every inner run of white space made one blank (for names and one-line values).
    QString simplifiedText() const;
    /// The attribute of that (unqualified) name; the empty text when missing.
    QString attribute(const char* name) const;

    /// The first child element of that local name; a name may list alternatives separated by "|".
    XmlElement child(const char* name) const;
    /// Every child element of that local name (alternatives as in `child`), in document order.
    std::vector<XmlElement> children(const char* name) const;
    /// The first element down the path of local names separated by "/", each step as in `child`:
    /// "PostalTradeAddress/CityName".
    XmlElement at(const char* path) const;
    /// Every element at the end of the path: all matches of the last step below the first match of the steps
    /// before it.
    std::vector<XmlElement> all(const char* path) const;
    /// Shorthand for at(path).simplifiedText().
    QString value(const char* path) const { return at(path).simplifiedText(); }

private:
    friend class XmlDocument;
    explicit XmlElement(const void* node)
        : m_node(node)
    {
    }
    const void* m_node = nullptr;
};

class XmlDocument {
public:
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;
    XmlDocument(XmlDocument&&) noexcept;

    static constexpr qint64 maxInputBytes = 64 * 1024 * 1024;
    static constexpr int maxDepth = 256;

    /// The document of `bytes` in the encoding their declaration (or byte order mark) gives; none for input
    /// that is not well-formed, too large, too deep or carries a document type declaration. `error` gets a
    /// short reason without any of the content.
    static std::optional<XmlDocument> parse(QByteArrayView bytes, QString* error = nullptr);
    /// The same for text: the declaration's encoding is ignored.
    static std::optional<XmlDocument> parseText(const QString& text, QString* error = nullptr);

    XmlElement root() const;
    /// The whole document as text (written out again in UTF-8, its declaration saying so).
    QString toText() const;

private:
    struct Free {
        void operator()(void* document) const;
    };
    explicit XmlDocument(void* document);
    static std::optional<XmlDocument> parse(QByteArrayView bytes, const char* encoding, QString* error);

    std::unique_ptr<void, Free> m_document;
};

/// An XML boolean: "true" (in any case) or "1".
inline bool xmlBoolean(const QString& text) { return text.compare(u"true", Qt::CaseInsensitive) == 0 || text == u"1"; }
/// An XML decimal ("12.50", "+3", "-0.5"); none for anything else.
std::optional<Decimal> xmlDecimal(const QString& text);
/// The decimal text of the element; none when missing or not a decimal.
std::optional<Decimal> xmlDecimal(const XmlElement& element);
/// A calendar date: "2024-03-12" (a time zone after it is ignored), or the date formats of the cross
/// industry syntaxes, chosen by `format`: "102" yyyyMMdd, "610" yyyyMM (its first day), "616" yyyyww (the
/// Monday of that week). Without a format the text decides. None for anything else.
std::optional<QDate> xmlDate(const QString& text, const QString& format = {});
