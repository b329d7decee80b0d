/*
 * Builds the input for the feature script, calls it and filters its answer. On the document path
 * PDF bytes become a word record plus the full text, the record goes out as JSON together with a
 * configuration map, and an answer that reports success gets the text added. The page path wraps
 * one page in the same kind of record but sends a shorter configuration and adds no text. Both
 * need the native analysis object, which the constructor registers before a call can be made.
 */
#include "import/feature_script.h"

#include "foundation/json_helpers.h"
#include "foundation/log.h"
#include "import/feature_analysis.h"
#include "library/document_library_adapter.h"
#include "library/quorvel_library.h"
#include "library/quorvel_library_environment.h"
#include "pdf/page_text.h"
#include "pdf/smart_pdf_text.h"

#include <QLocale>
#include <QObject>

#include <poppler-document.h>
#include <poppler-page.h>

/// The native side of the feature script: its two entry points hand their arguments to the C++ analysis.
class FeatureAnalysisNative : public QObject {
    Q_OBJECT
public:
    // Q_INVOKABLE puts the method into the meta-object, where it is looked up by name at run time.
    // Renaming it or changing its parameters still compiles here, so the script has to be changed
    // along with it.
    Q_INVOKABLE QVariantMap parseFeatures(const QString& json, const QVariantMap& configuration) const
    {
        return swiftParseFeatures(json, configuration);
    }
    Q_INVOKABLE QVariantMap parseFound(const QString& json, const QVariantMap& configuration) const
    {
        return swiftParseFound(json, configuration);
    }
};

namespace {

// None means the record could not be encoded. The warning is logged here, so callers just return
// none and the script is not called.
std::optional<QString> recordJson(const SmartFoundDocument& info)
{
    const std::optional<QByteArray> data = info.toData(false);
    if (!data) {
        log().warn(QStringLiteral("#js JSON encoding failed"));
        return std::nullopt;
    }
    return QString::fromUtf8(*data);
}

QString localeCurrency()
{
    // QLocale() is the application's default locale. Its ISO code is empty when the locale belongs
    // to no country, as with the plain C locale, hence the fallback.
    const QString code = QLocale().currencySymbol(QLocale::CurrencyIsoCode);
    return code.isEmpty() ? QStringLiteral("USD") : code;
}

} // namespace

FeatureScriptLibrary FeatureScriptLibrary::of(const ZRQuorvelLibrary& library)
{
    FeatureScriptLibrary result;
    // The currency comes from the library itself, so it is filled in even when there is no adapter
    // and the other fields keep their defaults.
    result.currency = library.currency();
    // The shared pointer lives as long as the if block and keeps the adapter alive while its
    // settings are copied.
    if (const std::shared_ptr<DocumentLibraryAdapter> adapter = library.environment().adapter()) {
        const LibraryModelSettings settings = adapter->settings();
        result.hasSettings = settings.hasSettings;
        result.taxRates = settings.taxRates;
        result.preferMDY = settings.monthFirst;
        result.featurePages = settings.featurePages;
    }
    return result;
}

QVariantMap featureScriptConfiguration(const std::optional<FeatureScriptLibrary>& library, bool documentPath)
{
    // A library without a settings record counts as no settings: its rates, date order and page
    // count are ignored. Its currency is still used further down.
    const bool settings = library && library->hasSettings;
    QVariantMap configuration;
    configuration.insert(QStringLiteral("preferMDY"), settings && library->preferMDY);
    configuration.insert(QStringLiteral("debug"), debugEnabled());
    if (!documentPath)
        return configuration;
    // The list is inserted even when empty, so "taxRates" is present in every document
    // configuration.
    QVariantList rates;
    if (settings) {
        for (double rate : library->taxRates)
            rates.append(rate);
    }
    configuration.insert(QStringLiteral("taxRates"), rates);
    configuration.insert(QStringLiteral("currency"), library ? library->currency : localeCurrency());
    // A page setting of 5 is passed on as 5, while 0 or a negative number becomes 3. Without
    // settings the value is a variant holding nullptr, which is valid and so differs from an empty
    // QVariant.
    configuration.insert(QStringLiteral("maxPages"),
        settings ? QVariant(library->featurePages > 0 ? library->featurePages : 3) : QVariant::fromValue(nullptr));
    return configuration;
}

namespace {

FeatureScriptInput inputOf(SmartFoundDocument words, const SmartFoundDocument& lines)
{
    FeatureScriptInput input { std::move(words), {} };
    QStringList texts;
    // value_or returns a copy that the loop keeps alive, and missing pages or items simply give no
    // rounds.
    for (const SmartFoundPage& page : lines.pages.value_or(std::vector<SmartFoundPage>())) {
        // An item without text still adds an empty string, so "A", nothing, "B" becomes "A", a
        // blank line and "B".
        for (const SmartFoundItem& item : page.items.value_or(std::vector<SmartFoundItem>()))
            texts.append(item.text.value_or(QString()));
    }
    input.text = texts.join(u'\n');
    return input;
}

} // namespace

std::optional<FeatureScriptInput> featureScriptInput(const QByteArray& pdf, int maxPages)
{
    routePopplerDiagnostics();
    // Poppler reads the bytes in place: `pdf` outlives the document.
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(pdf.constData(), int(pdf.size())));
    // Data that cannot be opened gives a null pointer. A document counts as locked only while its
    // password is missing, so a file encrypted with an empty user password passes.
    if (!document || document->is_locked())
        return std::nullopt;
    return inputOf(foundWordsDocument(*document, maxPages), foundLinesDocument(*document));
}

std::optional<FeatureScriptInput> featureScriptInputInWorker(
    const QByteArray& pdf, int maxPages, const ZRPdfWorkerCancel& cancelled)
{
    // The variant holds either the text or the reason for stopping. That reason is dropped here,
    // so callers can't tell a cancelled read from a failed one.
    std::variant<ZRWorkerText, ZRPdfWorkerStop> read = zrWorkerReadText(pdf, maxPages, cancelled);
    ZRWorkerText* text = std::get_if<ZRWorkerText>(&read);
    if (!text)
        return std::nullopt;
    return inputOf(std::move(text->words), text->lines);
}

JavascriptFeaturesAPI::JavascriptFeaturesAPI()
    : JavascriptFeaturesAPI(QStringLiteral("dump02"), QStringLiteral("js-features"))
{
}

// The public constructor delegates to this one, so any script gets the same native object. The
// unique_ptr stays the owner, as only a raw pointer is passed on.
JavascriptFeaturesAPI::JavascriptFeaturesAPI(const QString& name, const QString& clearName)
    : JavascriptApi(name, clearName)
    , m_analysis(std::make_unique<FeatureAnalysisNative>())
{
    setNativeObject(QStringLiteral("qvFeatureAnalysis"), m_analysis.get());
}

// Defined here because the unique_ptr needs the complete FeatureAnalysisNative to delete it, and
// the header only declares that class.
JavascriptFeaturesAPI::~JavascriptFeaturesAPI() = default;

std::optional<QVariantMap> JavascriptFeaturesAPI::parseFeaturesForImportWithData(
    const QByteArray& pdf, const std::optional<FeatureScriptLibrary>& library, const ZRPdfWorkerCancel* isolated)
{
    // The limit of three pages is fixed here; the library's page setting reaches the script as "maxPages".
    const std::optional<FeatureScriptInput> input = isolated && zrPdfWorkerAvailable()
        ? featureScriptInputInWorker(pdf, 3, *isolated)
        : featureScriptInput(pdf, 3);
    if (!input)
        return std::nullopt;
    std::optional<QVariantMap> answer = parseFeatures(input->record, library);
    if (!answer)
        return std::nullopt;
    // The type is tested first because toBool() would also accept the number 1 or the string
    // "true". A missing key gives an invalid variant and fails the same test.
    const QVariant success = answer->value(QStringLiteral("success"));
    if (success.typeId() != QMetaType::Bool || !success.toBool())
        return std::nullopt;
    // Replaces a "text" the script may have returned itself.
    answer->insert(QStringLiteral("text"), input->text);
    return answer;
}

std::optional<QVariantMap> JavascriptFeaturesAPI::parseFeatures(
    const SmartFoundDocument& info, const std::optional<FeatureScriptLibrary>& library)
{
    const std::optional<QString> json = recordJson(info);
    if (!json)
        return std::nullopt;
    const QVariantMap configuration = featureScriptConfiguration(library, true);
    // The guard keeps the possibly large JSON from being concatenated when debugging is off.
    if (debugEnabled()) {
        log().debug(QStringLiteral("#js parseFeatures Config: ") + qvJSONSafeValue(configuration));
        log().debug(QStringLiteral("#js parseFeatures JSON: ") + *json);
    }
    std::optional<QVariantMap> answer = call(methodName, { *json, configuration });
    if (debugEnabled())
        log().debug(
            QStringLiteral("#js parseFeatures JSON: ") + qvJSONSafeValue(answer ? QVariant(*answer) : QVariant()));
    return answer;
}

std::optional<QVariantMap> JavascriptFeaturesAPI::parseFound(
    const SmartFoundDocument& info, const std::optional<FeatureScriptLibrary>& library)
{
    const std::optional<QString> json = recordJson(info);
    if (!json)
        return std::nullopt;
    // With false the configuration has neither rates, currency nor page limit.
    return call(methodName2, { *json, featureScriptConfiguration(library, false) });
}

std::optional<QVariantMap> JavascriptFeaturesAPI::parseFeaturesFromPdfPage(
    const SmartPDFPage* page, const std::optional<FeatureScriptLibrary>& library)
{
    if (!page)
        return std::nullopt;
    // Only the pages are set, and the record's other fields keep their defaults.
    SmartFoundDocument info;
    info.pages = std::vector<SmartFoundPage> { foundWords(*page) };
    std::optional<QVariantMap> answer = parseFound(info, library);
    if (!answer)
        return std::nullopt;
    const QVariant success = answer->value(QStringLiteral("success"));
    if (success.typeId() != QMetaType::Bool || !success.toBool())
        return std::nullopt;
    return answer;
}

#include "feature_script.moc"
