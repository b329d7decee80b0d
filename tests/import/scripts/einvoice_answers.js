// Answers of the e-invoice entry points that the native side never gives, for the interface's edge cases.
function swiftAsyncPdfFromXml(resolve, reject, xml, language) {
    var info = { gross: 12.5, currency: "CHF" };
    if (xml === "no pdf") {
        resolve({ info: info });
    } else if (xml === "line break") {
        resolve({ info: info, pdfData: "JVBE\nRi0x" });
    } else if (xml === "language") {
        resolve({ info: info, pdfData: language === "en" ? "ZW4=" : "eHg=" });
    } else {
        reject("no invoice");
    }
}

function swiftAsyncParseZugferdPdf(resolve, reject, pdf) {
    resolve(42);
}
