/*
 * Gives an import operation a PDF with recognised text in place of its image bytes, and works out
 * which languages to try first. The library's tax rates and currency go through
 * libraryRecognitionLanguages to become hints for the conversion. The operation is written to only
 * once a PDF exists. The returned optional is the error: none means success, a text says why the
 * item failed.
 */
#include "import/import_text_recognition.h"

#include "import/feature_script.h"
#include "import/import_operation.h"
#include "import/ocr_pdf_conversion.h"
#include "import/text_recognition.h"
#include "library/quorvel_library.h"
#include "model/schema.h"
#include "settings/tax_rate.h"

#include <QHash>

// Gathers regions first and then their languages, with the currency's region ahead of those
// matched by tax rates. The code is upper-cased for the lookup, so "pln" finds "pl" and its
// languages lead the list; "EUR" is not in the table and leaves the choice to the rates.
QStringList libraryRecognitionLanguages(const QList<double>& taxRates, const QString& currency)
{
    // Currencies of one country; the euro and the dollar say nothing about the language.
    static const QHash<QString, QString> currencyRegions {
        { QStringLiteral("GBP"), QStringLiteral("gb") },
        { QStringLiteral("CHF"), QStringLiteral("ch") },
        { QStringLiteral("PLN"), QStringLiteral("pl") },
        { QStringLiteral("CZK"), QStringLiteral("cz") },
        { QStringLiteral("HUF"), QStringLiteral("hu") },
        { QStringLiteral("SEK"), QStringLiteral("se") },
        { QStringLiteral("NOK"), QStringLiteral("no") },
        { QStringLiteral("DKK"), QStringLiteral("dk") },
        { QStringLiteral("RON"), QStringLiteral("ro") },
        { QStringLiteral("BGN"), QStringLiteral("bg") },
        { QStringLiteral("TRY"), QStringLiteral("tr") },
        { QStringLiteral("ISK"), QStringLiteral("is") },
        { QStringLiteral("ILS"), QStringLiteral("il") },
        { QStringLiteral("JPY"), QStringLiteral("jp") },
        { QStringLiteral("CNY"), QStringLiteral("cn") },
        { QStringLiteral("RUB"), QStringLiteral("ru") },
        { QStringLiteral("UAH"), QStringLiteral("ua") },
        { QStringLiteral("RSD"), QStringLiteral("rs") },
    };
    QStringList regions;
    if (const QString region = currencyRegions.value(currency.toUpper()); !region.isEmpty())
        regions.append(region);
    regions += regionsWithDefaultRates(taxRates);
    QStringList languages;
    for (const QString& region : std::as_const(regions)) {
        for (const QString& language : tesseractLanguagesOfRegion(region)) {
            // Currency and rates can name the same region, and regions can share a language; the
            // first occurrence decides its place.
            if (!languages.contains(language))
                languages.append(language);
        }
    }
    return languages;
}

std::optional<QString> convertImageToPDF(ZRImportOperation& operation)
{
    if (!operation.data)
        return QStringLiteral("Data missing");
    if (!operation.uti)
        return QStringLiteral("UTI missing");
    QStringList hints;
    // Without a library the hints stay empty and the conversion still runs.
    if (ZRQuorvelLibrary* library = operation.library.data()) {
        const FeatureScriptLibrary settings = FeatureScriptLibrary::of(*library);
        hints = libraryRecognitionLanguages(settings.taxRates, settings.currency);
    }
    QString failure;
    // Cancel, Quit and closing the library cancel the operation; the recognition stops with it.
    SmartConversionProgress progress;
    // Capturing the operation by reference holds because `progress` does not outlive this
    // function.
    progress.setCancelSource([&operation] { return operation.isCancelled(); });
    std::optional<QByteArray> pdf
        = convertToOCRPDF(*operation.data, *operation.uti, &progress, &failure, hints, operation.pdfInWorker);
    // Without a PDF there is nothing recognised to mark: the item fails with this text instead of
    // going on without content.
    if (!pdf) {
        const QString text = QStringLiteral("Text recognition conversion did fail");
        return failure.isEmpty() ? text : text + QStringLiteral(": ") + failure;
    }
    // Nothing can fail from here on, so the bytes and the marks change together. `textRecognized`
    // is also what importPopulateDocWithInfo reads later, which keeps the document marked even
    // when the script's "ocr" says false.
    operation.data = std::move(*pdf);
    operation.textRecognized = true;
    // When there is no document yet, the flag above alone carries the mark.
    if (operation.doc)
        operation.doc->setOcr(true);
    return std::nullopt;
}
