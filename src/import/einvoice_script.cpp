/*
 * Connects the e-invoice script with the native reader and renderer. A public call encodes its
 * input, runs a script entry point and blocks for the answer; the script reaches back into
 * EInvoiceNative, whose methods return maps with "info" and, for the rendering ones, "pdfData".
 * PDF bytes cross in both directions as Base64 text, and what comes back is decoded strictly. An
 * import operation then fills the document from the answer, except for records, which yield only
 * the PDF.
 */
#include "import/einvoice_script.h"

#include "foundation/log.h"
#include "import/demo_data_script.h"
#include "import/einvoice_hybrid.h"
#include "import/einvoice_info.h"
#include "import/einvoice_pdf.h"
#include "import/einvoice_reader.h"
#include "import/einvoice_record.h"
#include "import/import_operation.h"
#include "import/invoice_record.h"

#include <QObject>

namespace {

// Makes one sheet and uses it for both the PDF and the info, so the two agree in language and
// wording.
QVariantMap rendered(const EInvoice& invoice, const QString& language)
{
    const EInvoiceSheet sheet = makeEInvoiceSheet(invoice, language);
    const QByteArray pdf = renderEInvoicePdf(sheet);
    if (pdf.isEmpty()) {
        log().warn(QStringLiteral("#js the invoice PDF could not be painted"));
        return {};
    }
    return { { QStringLiteral("pdfData"), QString::fromLatin1(pdf.toBase64()) },
        { QStringLiteral("info"), einvoiceInfo(invoice, sheet) } };
}

} // namespace

/// The native side of the e-invoice script: each entry point answers an empty map when it has no result,
/// which the script turns into a reject.
class EInvoiceNative : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QVariantMap parseZugferdPdf(const QString& base64) const
    {
        const std::optional<QByteArray> pdf = JavascriptEInvoiceAPI::decodeStrictBase64(base64);
        if (!pdf)
            return {};
        const std::optional<EInvoice> invoice = readHybridInvoice(*pdf);
        if (!invoice)
            return {};
        // Only the number of lines is logged, none of the invoice's content.
        log().info(QStringLiteral("#js embedded invoice read: %1 lines").arg(invoice->lines.size()));
        return { { QStringLiteral("info"), einvoiceInfo(*invoice, JavascriptFakeAPI::languageCode()) } };
    }

    // The language comes in as an argument, passed through the script by the C++ caller, whereas
    // parseZugferdPdf asks for the language code itself.
    Q_INVOKABLE QVariantMap pdfFromXml(const QString& xml, const QString& language) const
    {
        QString error;
        const std::optional<EInvoice> invoice = readEInvoiceXmlText(xml, &error);
        if (!invoice) {
            log().info(QStringLiteral("#js XML invoice not read (%1 characters): %2").arg(xml.size()).arg(error));
            return {};
        }
        return rendered(*invoice, language);
    }

    Q_INVOKABLE QVariantMap pdfFromJson(const QVariantMap& record, const QString& language) const
    {
        QString error;
        const std::optional<InvoiceRecord> invoice = InvoiceRecord::fromVariant(record, &error);
        if (!invoice) {
            log().info(QStringLiteral("#js invoice record not read: %1").arg(error));
            return {};
        }
        return rendered(einvoiceFromRecord(*invoice), language);
    }
};

JavascriptEInvoiceAPI::JavascriptEInvoiceAPI()
    : JavascriptEInvoiceAPI(QStringLiteral("dump01"), QStringLiteral("js-einvoice"))
{
}

JavascriptEInvoiceAPI::JavascriptEInvoiceAPI(const QString& name, const QString& clearName)
    : JavascriptApi(name, clearName)
    , m_native(std::make_unique<EInvoiceNative>())
{
    // Registered in the body because m_native is constructed only after the base class.
    setNativeObject(QStringLiteral("qvEInvoice"), m_native.get());
}

// Defined here, where EInvoiceNative is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
JavascriptEInvoiceAPI::~JavascriptEInvoiceAPI() = default;

std::optional<QByteArray> JavascriptEInvoiceAPI::decodeStrictBase64(const QString& text)
{
    // Padding is counted so that it can only stand at the end: "QQ==" decodes to "A", "Q=Q=" fails
    // at the second Q, "Q===" has too much padding and "QQ=" has the wrong length. Empty text
    // passes and gives empty bytes, not none.
    qsizetype padding = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool alphabet
            = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/';
        if (u == '=') {
            ++padding;
            continue;
        }
        if (!alphabet || padding > 0)
            return std::nullopt;
    }
    if (padding > 2 || text.size() % 4 != 0)
        return std::nullopt;
    // Only ASCII characters get this far, so toLatin1 loses nothing.
    QByteArray::FromBase64Result result
        = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(*result);
}

bool JavascriptEInvoiceAPI::parseEInvoice(
    const QByteArray& pdf, const ZRImportOperation& operation, DocumentSchema& doc)
{
    const std::optional<QVariantMap> answer = callBlockingReturningObject(
        QStringLiteral("swiftAsyncParseZugferdPdf"), { QString::fromLatin1(pdf.toBase64()) });
    if (!answer)
        return false;
    operation.importPopulateDocWithInfo(*answer, doc);
    return true;
}

std::optional<QByteArray> JavascriptEInvoiceAPI::pdfFromXml(
    const QString& xml, const ZRImportOperation& operation, DocumentSchema& doc)
{
    const std::optional<QVariantMap> answer = callBlockingReturningObject(
        QStringLiteral("swiftAsyncPdfFromXml"), { xml, JavascriptFakeAPI::languageCode() });
    if (!answer)
        return std::nullopt;
    const QVariant pdfData = answer->value(QStringLiteral("pdfData"));
    // A missing key gives an invalid variant whose text is empty, and empty text decodes
    // successfully; without this check the caller would get an empty PDF instead of none.
    if (pdfData.typeId() != QMetaType::QString)
        return std::nullopt;
    operation.importPopulateDocWithInfo(*answer, doc);
    return decodeStrictBase64(pdfData.toString());
}

std::optional<QByteArray> JavascriptEInvoiceAPI::pdfFromJson(const QVariantMap& record)
{
    const std::optional<QVariantMap> answer = callBlockingReturningObject(
        QStringLiteral("swiftAsyncPdfFromJson"), { record, JavascriptFakeAPI::languageCode() });
    if (!answer)
        return std::nullopt;
    const QVariant pdfData = answer->value(QStringLiteral("pdfData"));
    // The same type check as in pdfFromXml, for the same reason.
    if (pdfData.typeId() != QMetaType::QString)
        return std::nullopt;
    return decodeStrictBase64(pdfData.toString());
}

#include "einvoice_script.moc"
