/*
 * Parses XML from outside into a libxml2 tree and offers it as light XmlElement handles, with
 * converters for the decimals and dates found in its text. XmlDocument owns the tree and the
 * handles only point into it, so they must not be used after the document is destroyed. During a
 * parse, replaced SAX callbacks stop the parser at a document type declaration or at excessive
 * depth and note the reason in a ParseState, which parse() reads afterwards to name the failure.
 * Lookups on an empty handle give empty results, so calls can be chained.
 */
#include "import/einvoice_xml.h"

#include <QStringList>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <mutex>

namespace {

const xmlNode* node(const void* p) { return static_cast<const xmlNode*>(p); }

// A null pointer, which libxml2 uses for "not there", becomes an empty string.
QString fromXml(const xmlChar* text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

/// Whether the local name of `element` is one of the alternatives of `names` ("A|B").
bool nameMatches(const xmlNode* element, const char* names, size_t length)
{
    // `names` is bounded by `length`, not by its terminator, because at() passes one step out of a
    // longer path. For "A|BC" and an element BC, the first round compares the range 0 to 1, the
    // second 2 to 4 and matches. Comparing lengths first rules out mere prefixes.
    const char* local = reinterpret_cast<const char*>(element->name);
    const size_t localLength = std::strlen(local);
    size_t start = 0;
    while (start <= length) {
        size_t end = start;
        while (end < length && names[end] != '|')
            ++end;
        if (end - start == localLength && std::strncmp(names + start, local, localLength) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// With several alternatives the first match in document order wins, not the first alternative
// listed.
const xmlNode* firstChild(const xmlNode* parent, const char* names, size_t length)
{
    for (const xmlNode* child = parent->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && nameMatches(child, names, length))
            return child;
    }
    return nullptr;
}

/// What the parser's callbacks found out about the input.
struct ParseState {
    // A copy of the parser's own handlers, so that a replaced callback can still call the one that
    // builds the tree.
    xmlSAXHandler defaults;
    bool doctype = false;
    bool tooDeep = false;
};

// Works only while parse() has _private pointing to its local state, that is, during the read
// itself.
ParseState* stateOf(void* context)
{
    return static_cast<ParseState*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

// A document type declaration is the only way to declare entities; invoices never carry one, so any
// declaration ends the parse before its content is read.
void refuseInternalSubset(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    stateOf(context)->doctype = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

// Sets the same flag as a document type declaration, so parse() reports both with the same reason.
void refuseEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    stateOf(context)->doctype = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

void startElementWithinDepth(void* context, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
    int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount, const xmlChar** attributes)
{
    const auto parser = static_cast<xmlParserCtxtPtr>(context);
    ParseState* state = stateOf(context);
    // Checked before the default handler creates the node, so the tree does not grow further. This
    // limit matters because XML_PARSE_HUGE relaxes libxml2's own.
    if (parser->nameNr > XmlDocument::maxDepth) {
        state->tooDeep = true;
        xmlStopParser(parser);
        return;
    }
    // The default handler adds the element to the tree; without this call the document would have
    // no elements.
    state->defaults.startElementNs(
        context, localname, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount, attributes);
}

void initLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

void ignoreGenericError(void*, const char*, ...) { }
void ignoreStructuredError(void*, xmlErrorPtr) { }

} // namespace

QString XmlElement::localName() const { return m_node ? fromXml(node(m_node)->name) : QString(); }

QString XmlElement::namespaceUri() const
{
    return m_node && node(m_node)->ns ? fromXml(node(m_node)->ns->href) : QString();
}

// Joins the text of the element and all its descendants. libxml2 allocates the string, so it is
// copied before being released with xmlFree.
QString XmlElement::text() const
{
    if (!m_node)
        return {};
    xmlChar* content = xmlNodeGetContent(node(m_node));
    const QString text = fromXml(content).trimmed();
    xmlFree(content);
    return text;
}

QString XmlElement::simplifiedText() const { return text().simplified(); }

QString XmlElement::attribute(const char* name) const
{
    if (!m_node)
        return {};
    xmlChar* value = xmlGetNoNsProp(node(m_node), reinterpret_cast<const xmlChar*>(name));
    if (!value) {
        // Attributes of invoices are unqualified, but a writer may still qualify one.
        for (const xmlAttr* attr = node(m_node)->properties; attr; attr = attr->next) {
            // Compares the local name alone, so the first attribute of that name counts, whatever
            // its prefix. When there is none, the result is empty, just as for an empty attribute.
            if (std::strcmp(reinterpret_cast<const char*>(attr->name), name) == 0) {
                value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attr));
                break;
            }
        }
    }
    const QString text = fromXml(value).trimmed();
    xmlFree(value);
    return text;
}

XmlElement XmlElement::child(const char* name) const
{
    return m_node ? XmlElement(firstChild(node(m_node), name, std::strlen(name))) : XmlElement();
}

std::vector<XmlElement> XmlElement::children(const char* name) const
{
    std::vector<XmlElement> result;
    if (!m_node)
        return result;
    const size_t length = std::strlen(name);
    for (const xmlNode* child = node(m_node)->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && nameMatches(child, name, length))
            result.push_back(XmlElement(child));
    }
    return result;
}

// Follows the first match at each step and does not go back: if the first "A" has no "B", "A/B" is
// absent even when a second "A" has one. For "OrderReference/ID" the first step is 14 characters
// long and the next starts after the slash. A step may itself list alternatives.
XmlElement XmlElement::at(const char* path) const
{
    const xmlNode* current = node(m_node);
    const char* step = path;
    while (current) {
        const char* slash = std::strchr(step, '/');
        const size_t length = slash ? size_t(slash - step) : std::strlen(step);
        current = firstChild(current, step, length);
        if (!slash)
            break;
        step = slash + 1;
    }
    return XmlElement(current);
}

// Only the last step can give several elements; the steps before it lead to one parent, as in
// at(). The parent path is copied because at() needs a terminated string.
std::vector<XmlElement> XmlElement::all(const char* path) const
{
    const char* last = std::strrchr(path, '/');
    if (!last)
        return children(path);
    const QByteArray parentPath(path, last - path);
    return at(parentPath.constData()).children(last + 1);
}

void XmlDocument::Free::operator()(void* document) const { xmlFreeDoc(static_cast<xmlDocPtr>(document)); }

XmlDocument::XmlDocument(void* document)
    : m_document(document)
{
}

XmlDocument::~XmlDocument() = default;
// Moving hands over the tree without copying its nodes, so existing handles stay usable as long as
// the new owner lives.
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;

XmlElement XmlDocument::root() const
{
    return XmlElement(xmlDocGetRootElement(static_cast<const xmlDoc*>(m_document.get())));
}

QString XmlDocument::toText() const
{
    xmlChar* written = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(static_cast<xmlDocPtr>(m_document.get()), &written, &size, "UTF-8");
    const QString text = written ? QString::fromUtf8(reinterpret_cast<const char*>(written), size) : QString();
    xmlFree(written);
    return text;
}

std::optional<XmlDocument> XmlDocument::parse(QByteArrayView bytes, QString* error)
{
    return parse(bytes, nullptr, error);
}

// The text is encoded as UTF-8 here, so that encoding is passed on explicitly; a declaration
// inside the text that names another one, such as ISO-8859-1, must not decide.
std::optional<XmlDocument> XmlDocument::parseText(const QString& text, QString* error)
{
    return parse(text.toUtf8(), "UTF-8", error);
}

std::optional<XmlDocument> XmlDocument::parse(QByteArrayView bytes, const char* encoding, QString* error)
{
    const auto fail = [error](const QString& reason) -> std::optional<XmlDocument> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    // The limit has to stay within the range of int, since the length is cast to int for libxml2
    // below.
    if (bytes.size() > maxInputBytes)
        return fail(QStringLiteral("larger than %1 bytes").arg(maxInputBytes));
    if (bytes.isEmpty())
        return fail(QStringLiteral("empty"));
    initLibxml();
    // The encoding layer reports to libxml2's generic handler, which writes to stderr; outside input
    // would print its bytes there. The handlers belong to the calling thread.
    xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
    xmlSetStructuredErrorFunc(nullptr, ignoreStructuredError);

    // Frees the parser on each way out. The document it produces is not freed with it, which is
    // why the failing branches below do that themselves.
    const std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> parser(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!parser || !parser->sax)
        return fail(QStringLiteral("no parser"));
    ParseState state;
    // Must be copied before the callbacks are replaced; otherwise startElementWithinDepth would
    // find itself here and call itself without end.
    state.defaults = *parser->sax;
    parser->_private = &state;
    parser->sax->internalSubset = refuseInternalSubset;
    parser->sax->externalSubset = refuseInternalSubset;
    parser->sax->entityDecl = refuseEntityDeclaration;
    parser->sax->startElementNs = startElementWithinDepth;

    // No entity substitution, no DTD loading or defaulting, no network. Large text nodes (embedded
    // attachments) are allowed: the input size and the depth are limited above and by the callbacks.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_HUGE;
    xmlDocPtr document = xmlCtxtReadMemory(parser.get(), bytes.data(), int(bytes.size()), nullptr, encoding, options);
    // The state is a local variable, so the parser must not keep its address.
    parser->_private = nullptr;
    // The callbacks' reasons are tested before well-formedness, because a stopped parse also
    // counts as not well-formed and the caller would get the vaguer message. `document` may be
    // null here; xmlFreeDoc accepts that.
    if (state.doctype || (document && (document->intSubset || document->extSubset))) {
        xmlFreeDoc(document);
        return fail(QStringLiteral("document type declarations are not accepted"));
    }
    if (state.tooDeep) {
        xmlFreeDoc(document);
        return fail(QStringLiteral("nested deeper than %1 elements").arg(maxDepth));
    }
    if (!document || !parser->wellFormed) {
        xmlFreeDoc(document);
        return fail(QStringLiteral("not well-formed XML"));
    }
    if (!xmlDocGetRootElement(document)) {
        xmlFreeDoc(document);
        return fail(QStringLiteral("no root element"));
    }
    // From here on the XmlDocument owns the tree and frees it.
    return XmlDocument(document);
}

// A leading plus sign is dropped, so "+5.00" is read as "5.00". Exponents are refused, since the
// XML Schema decimal has none: "1e3" gives no value instead of 1000.
std::optional<Decimal> xmlDecimal(const QString& text)
{
    QStringView view = QStringView(text).trimmed();
    if (view.startsWith(u'+'))
        view = view.mid(1);
    if (view.isEmpty() || view.contains(u'e') || view.contains(u'E'))
        return std::nullopt;
    return Decimal::fromString(view);
}

std::optional<Decimal> xmlDecimal(const XmlElement& element)
{
    return element ? xmlDecimal(element.text()) : std::nullopt;
}

std::optional<QDate> xmlDate(const QString& text, const QString& format)
{
    const QString digits = text.trimmed();
    // Turns a date that does not exist, such as 30 February, into no value.
    const auto valid = [](const QDate& date) { return date.isValid() ? std::optional<QDate>(date) : std::nullopt; };
    // Year and month only; Qt fills in the first day, so "202403" becomes 1 March 2024.
    if (format == u"610")
        return valid(QDate::fromString(digits, QStringLiteral("yyyyMM")));
    if (format == u"616") {
        if (digits.size() != 6)
            return std::nullopt;
        bool yearOk = false;
        bool weekOk = false;
        const int year = digits.left(4).toInt(&yearOk);
        const int week = digits.mid(4).toInt(&weekOk);
        if (!yearOk || !weekOk || week < 1 || week > 53)
            return std::nullopt;
        // 4 January always lies in the first ISO week.
        const QDate fourth(year, 1, 4);
        // Steps back to the Monday of week 1, then forward by whole weeks. For "202510", 4 January
        // 2025 is a Saturday, week 1 starts on 30 December 2024, and nine weeks later is 3 March
        // 2025.
        const QDate monday = fourth.addDays(1 - fourth.dayOfWeek()).addDays(7 * (week - 1));
        int weekYear = 0;
        monday.weekNumber(&weekYear);
        // Week 53 does not exist in each year. For "202553" the Monday is 29 December 2025, which
        // belongs to week 1 of 2026, so no date is returned.
        return weekYear == year ? valid(monday) : std::nullopt;
    }
    // 102 is a day; 203 and 204 add the time of day, which an invoice date does not need.
    const bool dayAndTime = (format == u"203" && digits.size() == 12) || (format == u"204" && digits.size() == 14);
    // Eight characters are read as a day whatever the format says. With format 203, "202403151430"
    // is cut to "20240315".
    if (digits.size() == 8 || dayAndTime)
        return valid(QDate::fromString(digits.left(8), QStringLiteral("yyyyMMdd")));
    // The size is tested before at() is used. What follows the tenth character is dropped, so
    // "2024-03-15+01:00" gives 15 March 2024 without a shift for the time zone.
    if (digits.size() >= 10 && digits.at(4) == u'-' && digits.at(7) == u'-')
        return valid(QDate::fromString(digits.left(10), QStringLiteral("yyyy-MM-dd")));
    return std::nullopt;
}
