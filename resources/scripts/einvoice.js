// The e-invoice script: reads the invoice embedded in a hybrid PDF, renders an XML invoice or an invoice
// record as a PDF, and answers the invoice's facts under "info". Reading and rendering are native code,
// reached through the object "qvEInvoice" that the application gives this script; an empty answer of the
// native side means there is no result, which the script reports as a reject.

function hasKeys(answer) {
    return answer !== null && typeof answer === "object" && Object.keys(answer).length > 0;
}

function settle(resolve, reject, answer, failure) {
    if (hasKeys(answer)) {
        resolve(answer);
    } else {
        reject(failure);
    }
}

// pdfBase64: the PDF bytes as Base64 text.
function swiftAsyncParseZugferdPdf(resolve, reject, pdfBase64) {
    settle(resolve, reject, qvEInvoice.parseZugferdPdf(pdfBase64), "no embedded invoice");
}

// xml: the invoice's XML text; language: the reader's language code.
function swiftAsyncPdfFromXml(resolve, reject, xml, language) {
    settle(resolve, reject, qvEInvoice.pdfFromXml(xml, language), "no invoice in the XML");
}

// record: the invoice record object; language: the reader's language code.
function swiftAsyncPdfFromJson(resolve, reject, record, language) {
    settle(resolve, reject, qvEInvoice.pdfFromJson(record, language), "no invoice in the record");
}
