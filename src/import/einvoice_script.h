// The e-invoice script's interface: a PDF that carries an embedded invoice is read into the document being
// imported, an XML invoice is rendered as a PDF (and read into the document), and an invoice record of the
// demo data is rendered as a PDF. The script (resource "dump01") hands its three entry points to the native
// reader and renderer (einvoice_reader.h, einvoice_hybrid.h, einvoice_pdf.h) through an object of its own.
//
// Threads: as the bridge (javascript_api.h): an instance belongs to the thread that made it, one instance
// per use; the blocking calls refuse the main thread (answering false or none at once). Rendering needs a
// QGuiApplication (fonts). Nothing throws.
#pragma once

#include "import/javascript_api.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class DocumentSchema;
class EInvoiceNative;
class ZRImportOperation;

class JavascriptEInvoiceAPI : public JavascriptApi {
public:
    JavascriptEInvoiceAPI();
    ~JavascriptEInvoiceAPI() override;

    /// Whether `pdf` carries an invoice the script read; when it does, `operation` has filled `doc` from it.
    bool parseEInvoice(const QByteArray& pdf, const ZRImportOperation& operation, DocumentSchema& doc);
    /// The PDF the script rendered of the XML invoice `xml`; when the answer holds one, `doc` was filled
    /// from it first (also when its bytes then do not decode). None without an answer or its "pdfData".
    std::optional<QByteArray> pdfFromXml(const QString& xml, const ZRImportOperation& operation, DocumentSchema& doc);
    /// The PDF the script rendered of an invoice record (invoice_record.h); none on any failure.
    std::optional<QByteArray> pdfFromJson(const QVariantMap& record);

    /// The bytes of Base64 text made only of the Base64 alphabet (and its padding); none for anything else,
    /// line breaks included.
    static std::optional<QByteArray> decodeStrictBase64(const QString& text);

protected:
    /// Another script behind the same entry points (tests give answers the native side would not).
    JavascriptEInvoiceAPI(const QString& name, const QString& clearName);

private:
    std::unique_ptr<EInvoiceNative> m_native;
};
