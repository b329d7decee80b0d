// The feature script's interface: a PDF (or one page) becomes the text layer record the script reads, with
// a small configuration from the library's settings, and the script's answer comes back as a map. The script
// (resource "dump02") hands both entry points to the C++ feature analysis through a native object.
//
// Threads: as the bridge (javascript_api.h): an instance belongs to the thread that made it; callers make
// their own, one per use. The library's settings are read from its thread-safe snapshot, so any thread may
// call. Nothing throws; every failure is nil (none) with the bridge's log lines.
#pragma once

#include "import/javascript_api.h"
#include "pdf/found_records.h"
#include "pdf/pdf_worker.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class SmartPDFPage;
class ZRQuorvelLibrary;

/// What the feature script's configuration takes from a library.
struct FeatureScriptLibrary {
    bool hasSettings = false; ///< the shared settings record exists
    QList<double> taxRates; ///< `qvTaxRatesList`
    QString currency; ///< the library's default currency code
    bool preferMDY = false; ///< `sFeatureDateFormatMDY`
    int featurePages = 3; ///< `qvFeaturePages`

    /// The settings of an open library, from the snapshot its environment keeps. Any thread.
    static FeatureScriptLibrary of(const ZRQuorvelLibrary& library);
};

/// The configuration object of the document path ("taxRates", "currency", "preferMDY", "maxPages", "debug")
/// or, without `documentPath`, of the page path ("preferMDY", "debug"). Without a library: no rates, the
/// locale's currency ("USD" when it has none), false and null.
QVariantMap featureScriptConfiguration(const std::optional<FeatureScriptLibrary>& library, bool documentPath);

/// What the document path hands to the script: the words of the first pages and the whole text.
struct FeatureScriptInput {
    SmartFoundDocument record; ///< author, creator, source "pdf" and the words of at most `maxPages` pages
    QString text; ///< the text of every page, line by line, the pages one after another
};

/// The input for PDF bytes; none when they are no PDF poppler can open (damaged, encrypted).
std::optional<FeatureScriptInput> featureScriptInput(const QByteArray& pdf, int maxPages = 3);
/// The same, read in the PDF worker; none also when `cancelled` stopped it or the worker failed.
std::optional<FeatureScriptInput> featureScriptInputInWorker(
    const QByteArray& pdf, int maxPages, const ZRPdfWorkerCancel& cancelled);

class FeatureAnalysisNative;

class JavascriptFeaturesAPI : public JavascriptApi {
public:
    JavascriptFeaturesAPI();
    ~JavascriptFeaturesAPI() override;

    const QString methodName = QStringLiteral("swiftParseFeatures"); ///< entry point for documents
    const QString methodName2 = QStringLiteral("swiftParseFound"); ///< entry point for found values of pages

    /// The import's analysis of PDF bytes: the words of the first three pages go to the script; a "success"
    /// answer gets the whole text of the PDF as "text". None for bytes that are no PDF, a missing answer, or
    /// an answer whose "success" is not the boolean true.
    /// With `isolated` the text is read in the PDF worker, which `isolated` stops (then: none).
    std::optional<QVariantMap> parseFeaturesForImportWithData(const QByteArray& pdf,
        const std::optional<FeatureScriptLibrary>& library, const ZRPdfWorkerCancel* isolated = nullptr);
    /// The script's document answer, "success" not looked at.
    std::optional<QVariantMap> parseFeatures(
        const SmartFoundDocument& info, const std::optional<FeatureScriptLibrary>& library);
    /// The script's page answer (found values with their boxes), "success" not looked at.
    std::optional<QVariantMap> parseFound(
        const SmartFoundDocument& info, const std::optional<FeatureScriptLibrary>& library);
    /// The page path with the "success" test; none for no page.
    std::optional<QVariantMap> parseFeaturesFromPdfPage(
        const SmartPDFPage* page, const std::optional<FeatureScriptLibrary>& library);

protected:
    /// Another script behind the same entry points (tests look at what the script receives).
    JavascriptFeaturesAPI(const QString& name, const QString& clearName);

private:
    std::unique_ptr<FeatureAnalysisNative> m_analysis;
};
