/*
 * Both entry points parse their input and pass the result to readDocument, which tries one syntax
 * reader after the other and accepts an invoice only when it is usable.
 */
#include "import/einvoice_reader.h"

#include "import/einvoice_cross_industry.h"
#include "import/einvoice_ubl.h"
#include "import/einvoice_xml.h"

namespace {

std::optional<EInvoice> readDocument(const std::optional<XmlDocument>& document, QString* error)
{
    // The parser was given the same error pointer, so it is left untouched here.
    if (!document)
        return std::nullopt;
    const XmlElement root = document->root();
    std::optional<EInvoice> invoice = readCrossIndustryInvoice(root);
    // An empty result from the first reader leads to the UBL attempt; the error is set only when
    // both give none.
    if (!invoice)
        invoice = readUblInvoice(root);
    if (!invoice) {
        if (error)
            *error = QStringLiteral("no invoice syntax this reader knows");
        return std::nullopt;
    }
    if (!invoice->isUsable()) {
        if (error)
            *error = QStringLiteral("no invoice number or date with a total or a line");
        return std::nullopt;
    }
    return invoice;
}

} // namespace

std::optional<EInvoice> readEInvoiceXml(QByteArrayView bytes, QString* error)
{
    return readDocument(XmlDocument::parse(bytes, error), error);
}

std::optional<EInvoice> readEInvoiceXmlText(const QString& text, QString* error)
{
    return readDocument(XmlDocument::parseText(text, error), error);
}
