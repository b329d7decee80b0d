#include "import/text_recognition.h"

#include "foundation/log.h"
#include "pdf/image_encoders.h"
#include "zimkit/defaults.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QPainter>

#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr qint64 maximumPixels = 100'000'000;

void logLine(int level, const char* function, int line, const QString& message)
{
    ZimLog::sharedObject().logLevel(level, __FILE__, function, line, std::nullopt, message);
}

struct LanguageName {
    const char* identifier;
    const char* traineddata;
};

// The languages the application offers, with the identifier the settings store for each.
constexpr std::array<LanguageName, 5> languageNames { {
    { "en-US", "eng" },
    { "de-DE", "deu" },
    { "fr-FR", "fra" },
    { "it-IT", "ita" },
    { "es-ES", "spa" },
} };

QString traineddataFor(const QString& identifier)
{
    const QString language = identifier.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
    for (const LanguageName& name : languageNames) {
        if (QString::fromLatin1(name.identifier).section(QLatin1Char('-'), 0, 0) == language)
            return QLatin1String(name.traineddata);
    }
    return {};
}

// The installed traineddata, read once: packages are not installed while the application runs.
QStringList installedLanguages()
{
    static std::once_flag once;
    static QStringList installed;
    std::call_once(once, [] {
        tesseract::TessBaseAPI api;
        if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
            logLine(ZimLogLevelWarning, "installedLanguages()", __LINE__,
                QStringLiteral("Text recognition: no engine to list the installed languages"));
            return;
        }
        std::vector<std::string> languages;
        api.GetAvailableLanguagesAsVector(&languages);
        for (const std::string& language : languages)
            installed.append(QString::fromStdString(language));
    });
    return installed;
}

// One engine per thread, kept while the languages and the dictionary switch stay the same: loading
// the models costs far more than a page, and engines are not safe to share between threads.
struct ThreadEngine {
    QString key;
    std::unique_ptr<tesseract::TessBaseAPI> api;
};

tesseract::TessBaseAPI* engineFor(const QString& languages, bool dictionaries)
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Imports recognise pages on several threads at once; OpenMP threads inside each engine
        // would only compete with them.
        if (qEnvironmentVariableIsEmpty("OMP_THREAD_LIMIT"))
            qputenv("OMP_THREAD_LIMIT", "1");
    });
    thread_local ThreadEngine engine;
    const QString key = languages + (dictionaries ? QStringLiteral("|dict") : QString());
    if (engine.api && engine.key == key)
        return engine.api.get();
    engine.api.reset();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // The dictionaries can only be chosen when the engine starts.
    const char* loadDictionary = dictionaries ? "1" : "0";
    std::vector<std::string> names { "load_system_dawg", "load_freq_dawg" };
    std::vector<std::string> values { loadDictionary, loadDictionary };
    const QByteArray language = languages.toUtf8();
    if (api->Init(nullptr, language.constData(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
        return nullptr;
    api->SetPageSegMode(tesseract::PSM_AUTO);
    // The engine's own chatter (resolution guesses and the like) would go to stderr; what matters
    // is logged here.
    api->SetVariable("debug_file", "/dev/null");
    engine.api = std::move(api);
    engine.key = key;
    return engine.api.get();
}

// Tesseract reads 8-bit grey; transparent areas count as paper (white).
QImage greyImage(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    return opaque.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

TextRecognitionOptions TextRecognitionOptions::fromDefaults()
{
    TextRecognitionOptions options;
    const QString language = zrDefaultsValue(QStringLiteral("VisionLanguage")).toString();
    if (!language.isEmpty())
        options.language = language;
    options.guessLanguage = zrDefaultsBool(QStringLiteral("VisionGuessLanguage"));
    options.best = zrDefaultsBool(QStringLiteral("VisionBest"));
    options.languageCorrection = zrDefaultsBool(QStringLiteral("VisionLangCorrection"));
    return options;
}

QString tesseractLanguages(const TextRecognitionOptions& options, const QStringList& installed)
{
    QString chosen = traineddataFor(options.language);
    if (chosen.isEmpty() || !installed.contains(chosen))
        chosen = QStringLiteral("eng");
    QStringList languages { chosen };
    if (options.guessLanguage) {
        for (const QString& language : installed) {
            if (language != chosen && language != QLatin1String("osd") && !languages.contains(language))
                languages.append(language);
        }
    }
    return languages.join(QLatin1Char('+'));
}

std::optional<SmartFoundPage> recognizeText(const QImage& image)
{
    return recognizeText(image, TextRecognitionOptions::fromDefaults());
}

std::optional<SmartFoundPage> recognizeText(const QImage& image, const TextRecognitionOptions& options)
{
    static constexpr const char* function = "recognizeText(image:options:)";
    logLine(ZimLogLevelInfo, function, __LINE__, QStringLiteral("Text recognition: start"));
    if (image.isNull())
        return std::nullopt;
    if (qint64(image.width()) * qint64(image.height()) > maximumPixels) {
        logLine(ZimLogLevelWarning, function, __LINE__,
            QStringLiteral("Text recognition: image of %1 × %2 pixels is too large")
                .arg(image.width())
                .arg(image.height()));
        return std::nullopt;
    }
    const QString languages = tesseractLanguages(options, installedLanguages());
    tesseract::TessBaseAPI* api = engineFor(languages, options.languageCorrection);
    if (!api) {
        logLine(ZimLogLevelWarning, function, __LINE__,
            QStringLiteral("Text recognition: no engine for the languages %1").arg(languages));
        return std::nullopt;
    }

    const QSizeF points = smartPointSize(image);
    SmartFoundPage page { SmartFoundSize(points) };
    page.items.emplace();

    // The fast level reads the page at half its resolution.
    QImage grey = greyImage(image);
    double dpi = smartDPI(image);
    if (!options.best && grey.width() >= 2 && grey.height() >= 2) {
        grey = grey.scaled(grey.width() / 2, grey.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        dpi /= 2;
    }
    const double scaleX = points.width() / grey.width();
    const double scaleY = points.height() / grey.height();

    api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    api->SetSourceResolution(std::max(1, int(std::lround(dpi))));
    if (api->Recognize(nullptr) != 0) {
        logLine(
            ZimLogLevelWarning, function, __LINE__, QStringLiteral("Text recognition: the engine failed on the page"));
        api->Clear();
        return page;
    }

    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
        double lineConfidence = 0;
        do {
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE))
                lineConfidence = std::clamp(double(it->Confidence(tesseract::RIL_TEXTLINE)) / 100.0, 0.0, 1.0);
            const std::unique_ptr<char[]> word(it->GetUTF8Text(tesseract::RIL_WORD));
            const QString text = word ? QString::fromUtf8(word.get()).trimmed() : QString();
            int left = 0, top = 0, right = 0, bottom = 0;
            if (text.isEmpty() || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
                continue;
            SmartFoundBox box;
            box.x = left * scaleX;
            box.y = top * scaleY;
            box.w = (right - left) * scaleX;
            box.h = (bottom - top) * scaleY;
            SmartFoundItem item(text, box);
            item.cf = lineConfidence;
            page.items->push_back(std::move(item));
        } while (it->Next(tesseract::RIL_WORD));
    }
    api->Clear();
    logLine(
        ZimLogLevelInfo, function, __LINE__, QStringLiteral("Text recognition: end, %1 words").arg(page.items->size()));
    return page;
}

QStringList availableRecognitionLanguages()
{
    const QStringList installed = installedLanguages();
    QStringList identifiers;
    for (const LanguageName& name : languageNames) {
        if (installed.contains(QLatin1String(name.traineddata)))
            identifiers.append(QLatin1String(name.identifier));
    }
    if (identifiers.isEmpty())
        logLine(ZimLogLevelWarning, "availableRecognitionLanguages()", __LINE__,
            QStringLiteral("Text recognition: no installed language"));
    return identifiers;
}
