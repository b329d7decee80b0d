/*
 * Reads the words of an image with Tesseract and returns them as items placed in the page's point
 * size. recognizeText picks a language set from the options and the installed models, makes a grey
 * and perhaps halved copy, and lets readPage run an engine cached for the thread. When guessing is
 * on, the words of this first reading vote for a language; if the set lacked it, the page is read
 * again, and the second reading replaces the first unless it scores clearly worse. Cancellation is
 * polled during recognition and tested again after it.
 */
#include "import/text_recognition.h"

#include "foundation/log.h"
#include "pdf/image_encoders.h"
#include "zimkit/defaults.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr qint64 maximumPixels = 100'000'000;

// Function and line come from the caller, so that a log entry names the place that reports and not
// this helper.
void logLine(int level, const char* function, int line, const QString& message)
{
    ZimLog::sharedObject().logLevel(level, __FILE__, function, line, std::nullopt, message);
}

// Lookups compare only the part of the identifier before the hyphen, so that part must stay unique
// in the table below.
struct LanguageName {
    const char* identifier;
    const char* traineddata;
};

// The languages the application offers, with the identifier the settings store for each: those of
// the regions whose tax rates the application knows, which are the countries of its libraries.
constexpr std::array<LanguageName, 36> languageNames { {
    { "en-US", "eng" },
    { "de-DE", "deu" },
    { "fr-FR", "fra" },
    { "it-IT", "ita" },
    { "es-ES", "spa" },
    { "nl-NL", "nld" },
    { "pt-PT", "por" },
    { "pl-PL", "pol" },
    { "cs-CZ", "ces" },
    { "sk-SK", "slk" },
    { "sl-SI", "slv" },
    { "hr-HR", "hrv" },
    { "bs-BA", "bos" },
    { "sr-RS", "srp" },
    { "mk-MK", "mkd" },
    { "bg-BG", "bul" },
    { "ro-RO", "ron" },
    { "hu-HU", "hun" },
    { "el-GR", "ell" },
    { "tr-TR", "tur" },
    { "da-DK", "dan" },
    { "sv-SE", "swe" },
    { "nb-NO", "nor" },
    { "fi-FI", "fin" },
    { "et-EE", "est" },
    { "lv-LV", "lav" },
    { "lt-LT", "lit" },
    { "is-IS", "isl" },
    { "mt-MT", "mlt" },
    { "ca-ES", "cat" },
    { "ru-RU", "rus" },
    { "uk-UA", "ukr" },
    { "he-IL", "heb" },
    { "ja-JP", "jpn" },
    { "zh-CN", "chi_sim" },
    { "si-LK", "sin" },
} };

// The region is ignored and both separators are accepted: de-AT, de_CH and DE all give deu. An
// unlisted language gives an empty string, which callers must handle before they name an engine's
// languages.
QString traineddataFor(const QString& identifier)
{
    QString language = identifier.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
    // Norwegian Bokmål and plain Norwegian read with the one model.
    if (language == QLatin1String("no") || language == QLatin1String("nn"))
        language = QStringLiteral("nb");
    for (const LanguageName& name : languageNames) {
        if (QString::fromLatin1(name.identifier).section(QLatin1Char('-'), 0, 0) == language)
            return QLatin1String(name.traineddata);
    }
    return {};
}

// Common words of each language, folded (lower case, no accents), with the words receipts and
// invoices print. Short words count as much as long ones: a page holds many of them.
struct CommonWords {
    // Words are separated by spaces and must have the form foldedWord produces, such as ruckgeld
    // for Rückgeld; otherwise they never match. Single letters would be useless, as the guess
    // skips them.
    const char* traineddata;
    const char* words;
};

// The order settles ties: guessedTesseractLanguage replaces its best only on strictly more hits,
// so of two equal languages the earlier entry wins.
constexpr std::array<CommonWords, 9> commonWords { {
    { "eng",
        "the and of for to with invoice total amount thank you street cash change payment customer date "
        "receipt due tax subtotal please balance qty price item items" },
    { "deu",
        "und der die das mit fur von bitte danke rechnung betrag summe gesamt gesamtbetrag mwst netto brutto "
        "datum strasse gmbh kasse bar ruckgeld zahlung uhr vielen dank steuer ust kunde nettobetrag menge "
        "einzelpreis gegeben zuruck" },
    { "fra",
        "le la les des et du pour avec facture total ttc tva montant merci rue especes rendu paiement client "
        "numero ht quantite prix date sous" },
    { "ita",
        "il di per della delle fattura totale iva importo grazie via contanti resto pagamento cliente "
        "scontrino documento quantita prezzo imponibile euro" },
    { "spa",
        "el los las del por para factura total iva importe gracias calle efectivo cambio pago cliente fecha "
        "ticket cantidad precio base imponible" },
    { "nld",
        "het een en van voor met factuur totaal btw bedrag bedankt straat contant wisselgeld betaling klant "
        "datum aantal prijs" },
    { "por",
        "os do da dos das para com fatura total iva valor obrigado rua dinheiro troco pagamento cliente data "
        "contribuinte quantidade preco" },
    { "pol",
        "faktura razem suma ptu vat dziekujemy ul gotowka reszta platnosc klient data paragon sprzedaz "
        "fiskalny brutto netto kwota ilosc cena" },
    { "swe", "och att det med for faktura totalt moms belopp tack kontant vaxel betalning kund datum antal pris" },
} };

// Decomposition splits ü into u and a combining mark, and the mark is no letter, so it falls away
// together with digits and punctuation. "Für:" becomes "fur", and "12,50" becomes empty.
QString foldedWord(const QString& word)
{
    QString folded;
    for (const QChar c : word.normalized(QString::NormalizationForm_D)) {
        if (c.isLetter())
            folded.append(c.toLower());
    }
    return folded;
}

// The installed traineddata, read once: packages are not installed while the application runs.
QStringList installedLanguages()
{
    // Threads arriving during the first call wait for it. Afterwards the list is never written
    // again, so it can be read without a lock.
    static std::once_flag once;
    static QStringList installed;
    std::call_once(once, [] {
        tesseract::TessBaseAPI api;
        // Listing needs a started engine, here one with the English model. If that fails, the list
        // stays empty for the rest of the process, and tesseractLanguages then falls back to eng.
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

// Engines per thread, kept for the last few language sets: loading the models costs far more than a
// page, a guessed language switches between two sets page by page, and engines are not safe to share
// between threads.
struct ThreadEngine {
    // The language set plus the dictionary choice, such as "deu+eng|dict". Both are fixed when an
    // engine starts, so a change in either needs another engine.
    QString key;
    std::unique_ptr<tesseract::TessBaseAPI> api;
};

constexpr std::size_t enginesPerThread = 3;

// The returned engine belongs to this thread's cache. Use it only on the calling thread and do not
// keep it: a later call may evict it. Null means that no engine could be started for these
// languages.
tesseract::TessBaseAPI* engineFor(const QString& languages, bool dictionaries)
{
    // Imports read pages on several threads at once, a page per thread: the engine's own parallel
    // sections would only compete (and spin) for the same cores. The OpenMP runtime reads its
    // environment when it loads, before any code of ours runs, and its nesting limit belongs to
    // each thread: so every thread that reads pages turns the sections off for itself.
    thread_local const bool serial = [] {
        omp_set_max_active_levels(0);
        return true;
    }();
    Q_UNUSED(serial);
    thread_local std::vector<ThreadEngine> engines; // most recently used last
    const QString key = languages + (dictionaries ? QStringLiteral("|dict") : QString());
    for (auto it = engines.begin(); it != engines.end(); ++it) {
        if (it->key == key) {
            // Moves the engine found to the end and keeps the order of the others: from A, B, C a
            // hit on A gives B, C, A. A fourth set then evicts B, the one unused for longest.
            std::rotate(it, it + 1, engines.end());
            return engines.back().api.get();
        }
    }
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // The dictionaries can only be chosen when the engine starts.
    const char* loadDictionary = dictionaries ? "1" : "0";
    // Names and values are matched by position, so the two lists must keep the same length and
    // order.
    std::vector<std::string> names { "load_system_dawg", "load_freq_dawg" };
    std::vector<std::string> values { loadDictionary, loadDictionary };
    const QByteArray language = languages.toUtf8();
    // A failed start is not cached, so the next page tries again. Eviction comes later, which
    // means a failure costs no working engine.
    if (api->Init(nullptr, language.constData(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
        return nullptr;
    api->SetPageSegMode(tesseract::PSM_AUTO);
    // The engine's own chatter (resolution guesses and the like) would go to stderr; what matters
    // is logged here.
    api->SetVariable("debug_file", "/dev/null");
    if (engines.size() >= enginesPerThread)
        engines.erase(engines.begin());
    engines.push_back({ key, std::move(api) });
    return engines.back().api.get();
}

// Tesseract reads 8-bit grey; transparent areas count as paper (white).
QImage greyImage(const QImage& image)
{
    // Without an alpha channel a direct conversion is enough. With one, the image is painted over
    // white first, because transparent pixels often store black and dark text on them would vanish
    // in grey.
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        // The inner scope ends the painter before the image it paints on is converted.
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    return opaque.convertToFormat(QImage::Format_Grayscale8);
}

// The grey image may be smaller than the original while points keeps the size of the whole page;
// dpi belongs to the grey image and must be changed along with it.
struct PageImage {
    QImage grey;
    QSizeF points;
    double dpi = 0;
};

struct Reading {
    SmartFoundPage page;
    double confidence = 0; ///< the words' mean confidence, weighted by their length (0 to 1)
};

// One reading of the page with `languages`; none when no engine starts for them (logged). A failure
// while recognising gives the page without items.
std::optional<Reading> readPage(const PageImage& image, const QString& languages, bool dictionaries,
    const std::function<bool()>& cancelled, const char* function)
{
    tesseract::TessBaseAPI* api = engineFor(languages, dictionaries);
    if (!api) {
        logLine(ZimLogLevelWarning, function, __LINE__,
            QStringLiteral("Text recognition: no engine for the languages %1").arg(languages));
        return std::nullopt;
    }
    Reading reading { SmartFoundPage { SmartFoundSize(image.points) } };
    SmartFoundPage& page = reading.page;
    // The list exists from here on, so a page on which the engine fails has an empty list, not a
    // missing one. recognizeText relies on this when it logs the number of words.
    page.items.emplace();
    const QImage& grey = image.grey;
    // Turns pixels of the grey image into points. For a page 595 points wide read at 1240 pixels
    // the factor is about 0.48, so a word starting at pixel 620 lies at 297.5. A halved image
    // needs no other correction.
    const double scaleX = image.points.width() / grey.width();
    const double scaleY = image.points.height() / grey.height();

    // One byte per pixel, with the row length passed separately: QImage pads its rows to four
    // bytes, so a row of 101 pixels takes 104.
    api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    // The lower bound keeps a resolution that rounds to 0 from reaching the engine.
    api->SetSourceResolution(std::max(1, int(std::lround(image.dpi))));
    // The engine asks its monitor between words; a cancelled import ends the reading there.
    tesseract::ETEXT_DESC monitor;
    if (cancelled) {
        // The monitor takes a plain function pointer, so the callback travels through its untyped
        // pointer and is cast back here. The const_cast only satisfies that pointer's type. The
        // callback must outlive Recognize, which it does as the caller's reference.
        monitor.cancel = [](void* source, int) { return (*static_cast<const std::function<bool()>*>(source))(); };
        monitor.cancel_this = const_cast<std::function<bool()>*>(&cancelled);
    }
    const bool recognised = api->Recognize(&monitor) == 0;
    // Tested before the engine's result, since a cancelled reading may be incomplete whichever way
    // Recognize reports it. The answer is then none, not a partial page.
    if (cancelled && cancelled()) {
        logLine(ZimLogLevelInfo, function, __LINE__, QStringLiteral("Text recognition: cancelled"));
        // The engine stays in the cache, so each way out after recognition clears this page's
        // image and results.
        api->Clear();
        return std::nullopt;
    }
    if (!recognised) {
        logLine(
            ZimLogLevelWarning, function, __LINE__, QStringLiteral("Text recognition: the engine failed on the page"));
        api->Clear();
        return reading;
    }

    double weighted = 0;
    double characters = 0;
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
        double lineConfidence = 0;
        do {
            // The walk goes word by word. The line's confidence is fetched at its first word and
            // carried to the words after it, so items of one line share one cf. The engine counts
            // from 0 to 100, the items from 0 to 1.
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE))
                lineConfidence = std::clamp(double(it->Confidence(tesseract::RIL_TEXTLINE)) / 100.0, 0.0, 1.0);
            // The engine hands over a new[] array that the caller must free, hence the array form
            // of unique_ptr.
            const std::unique_ptr<char[]> word(it->GetUTF8Text(tesseract::RIL_WORD));
            const QString text = word ? QString::fromUtf8(word.get()).trimmed() : QString();
            int left = 0, top = 0, right = 0, bottom = 0;
            // In a do-while loop, continue goes to the condition, so the iterator still advances
            // past a blank word or one without a box.
            if (text.isEmpty() || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
                continue;
            const double wordConfidence = std::clamp(double(it->Confidence(tesseract::RIL_WORD)) / 100.0, 0.0, 1.0);
            // Long words weigh more than specks read as letters: ten characters at 0.9 and two at
            // 0.3 give 9.6 / 12 = 0.8, where a plain mean would give 0.6.
            weighted += wordConfidence * double(text.size());
            characters += double(text.size());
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
    // A page without words scores 0, which avoids a division by zero.
    reading.confidence = characters > 0 ? weighted / characters : 0;
    return reading;
}

} // namespace

// Settings that are unset keep the struct's own defaults, apart from the guess. The hint languages
// and the cancel callback are not filled in here; a caller that wants them sets them on the
// result.
TextRecognitionOptions TextRecognitionOptions::fromDefaults()
{
    TextRecognitionOptions options;
    const QString language = zrDefaultsValue(QStringLiteral("VisionLanguage")).toString();
    if (!language.isEmpty())
        options.language = language;
    // Unset, the key reads as the preferences show it: guessing on.
    const QVariant guess = zrDefaultsValue(QStringLiteral("VisionGuessLanguage"));
    options.guessLanguage = guess.isValid() ? zrDefaultsBoolFromValue(guess) : true;
    // Only the language part of the locale is kept: de_AT gives de.
    options.localeLanguage = QLocale().name().section(QLatin1Char('_'), 0, 0);
    options.best = zrDefaultsBool(QStringLiteral("VisionBest"));
    options.languageCorrection = zrDefaultsBool(QStringLiteral("VisionLangCorrection"));
    return options;
}

QString tesseractLanguages(const TextRecognitionOptions& options, const QStringList& installed)
{
    // A language that is unknown or has no installed model is replaced by English, so the answer
    // is never empty. Without guessing, this one model is the whole set.
    QString chosen = traineddataFor(options.language);
    if (chosen.isEmpty() || !installed.contains(chosen))
        chosen = QStringLiteral("eng");
    if (!options.guessLanguage)
        return chosen;
    // Each language more costs time on every page: the likeliest few, English last as the fallback
    // for the words every receipt prints in it.
    QStringList languages;
    // Takes at most two languages and skips duplicates and models that are not installed. English
    // is held back for the end, and osd is Tesseract's data for orientation and script, not a
    // language.
    const auto add = [&](const QString& language) {
        if (languages.size() < 2 && !language.isEmpty() && language != QLatin1String("eng")
            && language != QLatin1String("osd") && installed.contains(language) && !languages.contains(language))
            languages.append(language);
    };
    // The order of the calls is the priority: hints, then the setting, then the locale. Hints must
    // already be traineddata names, as they are not translated. With deu, fra and ita as installed
    // hints the first two fill the places, and the result is deu+fra+eng if English is installed.
    for (const QString& hint : options.hintLanguages)
        add(hint);
    add(chosen);
    add(traineddataFor(options.localeLanguage));
    // English is named even when it is not installed if nothing else was found, so that the engine
    // always gets a language; readPage logs the failure if it cannot start.
    if (installed.contains(QStringLiteral("eng")) || languages.isEmpty())
        languages.append(QStringLiteral("eng"));
    return languages.join(QLatin1Char('+'));
}

// Counts, for each listed language, how many words of the page are among its common words, and
// returns the installed one with the most, or an empty string when none stands out. Repeated words
// count each time.
QString guessedTesseractLanguage(const QStringList& words, const QStringList& installed)
{
    // Built on the first call and only read afterwards; the initialisation of a static local is
    // thread-safe.
    static const QHash<QString, QSet<QString>> table = [] {
        QHash<QString, QSet<QString>> made;
        for (const CommonWords& entry : commonWords) {
            const QStringList list = QString::fromLatin1(entry.words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            made.insert(QLatin1String(entry.traineddata), QSet<QString>(list.begin(), list.end()));
        }
        return made;
    }();
    QHash<QString, int> hits;
    for (const QString& word : words) {
        const QString folded = foldedWord(word);
        if (folded.size() < 2)
            continue;
        // A word shared by several lists counts for each of them: "total" scores for eng, fra, spa
        // and por alike, so the other words have to decide.
        for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
            if (it.value().contains(folded))
                ++hits[it.key()];
        }
    }
    QString best;
    // Starting at 2 with a strict comparison means that a language needs at least three hits; one
    // or two chance matches do not cause a second reading.
    int bestHits = 2;
    for (const CommonWords& entry : commonWords) {
        const QString language = QLatin1String(entry.traineddata);
        if (installed.contains(language) && hits.value(language) > bestHits) {
            best = language;
            bestHits = hits.value(language);
        }
    }
    return best;
}

// Keys are regions, not languages: si gives slv and ca gives fra, while traineddataFor reads the
// same letters as languages and gives sin and cat. The names returned are in the form
// hintLanguages needs. Order matters there, because only two places are free: ch brings in deu and
// fra before ita. An unknown region gives an empty list.
QStringList tesseractLanguagesOfRegion(const QString& region)
{
    static const QHash<QString, QStringList> table {
        { QStringLiteral("at"), { QStringLiteral("deu") } },
        { QStringLiteral("de"), { QStringLiteral("deu") } },
        { QStringLiteral("li"), { QStringLiteral("deu") } },
        { QStringLiteral("ch"), { QStringLiteral("deu"), QStringLiteral("fra"), QStringLiteral("ita") } },
        { QStringLiteral("lu"), { QStringLiteral("fra"), QStringLiteral("deu") } },
        { QStringLiteral("be"), { QStringLiteral("nld"), QStringLiteral("fra") } },
        { QStringLiteral("fr"), { QStringLiteral("fra") } },
        { QStringLiteral("it"), { QStringLiteral("ita") } },
        { QStringLiteral("es"), { QStringLiteral("spa") } },
        { QStringLiteral("nl"), { QStringLiteral("nld") } },
        { QStringLiteral("pt"), { QStringLiteral("por") } },
        { QStringLiteral("pl"), { QStringLiteral("pol") } },
        { QStringLiteral("cz"), { QStringLiteral("ces") } },
        { QStringLiteral("sk"), { QStringLiteral("slk") } },
        { QStringLiteral("si"), { QStringLiteral("slv") } },
        { QStringLiteral("hr"), { QStringLiteral("hrv") } },
        { QStringLiteral("ba"), { QStringLiteral("bos") } },
        { QStringLiteral("rs"), { QStringLiteral("srp") } },
        { QStringLiteral("me"), { QStringLiteral("srp") } },
        { QStringLiteral("mk"), { QStringLiteral("mkd") } },
        { QStringLiteral("bg"), { QStringLiteral("bul") } },
        { QStringLiteral("ro"), { QStringLiteral("ron") } },
        { QStringLiteral("hu"), { QStringLiteral("hun") } },
        { QStringLiteral("el"), { QStringLiteral("ell") } },
        { QStringLiteral("gr"), { QStringLiteral("ell") } },
        { QStringLiteral("cy"), { QStringLiteral("ell") } },
        { QStringLiteral("tr"), { QStringLiteral("tur") } },
        { QStringLiteral("dk"), { QStringLiteral("dan") } },
        { QStringLiteral("se"), { QStringLiteral("swe") } },
        { QStringLiteral("no"), { QStringLiteral("nor") } },
        { QStringLiteral("fi"), { QStringLiteral("fin"), QStringLiteral("swe") } },
        { QStringLiteral("ee"), { QStringLiteral("est") } },
        { QStringLiteral("lv"), { QStringLiteral("lav") } },
        { QStringLiteral("lt"), { QStringLiteral("lit") } },
        { QStringLiteral("is"), { QStringLiteral("isl") } },
        { QStringLiteral("mt"), { QStringLiteral("mlt") } },
        { QStringLiteral("ru"), { QStringLiteral("rus") } },
        { QStringLiteral("ua"), { QStringLiteral("ukr") } },
        { QStringLiteral("il"), { QStringLiteral("heb") } },
        { QStringLiteral("jp"), { QStringLiteral("jpn") } },
        { QStringLiteral("cn"), { QStringLiteral("chi_sim") } },
        { QStringLiteral("lk"), { QStringLiteral("sin") } },
        { QStringLiteral("ca"), { QStringLiteral("fra") } },
    };
    return table.value(region.toLower());
}

std::optional<SmartFoundPage> recognizeText(const QImage& image)
{
    return recognizeText(image, TextRecognitionOptions::fromDefaults());
}

// Gives none for a null or oversized image, when no engine starts for the first reading, and after
// a cancellation. A page on which the engine failed comes back with an empty list, so callers can
// tell the two apart.
std::optional<SmartFoundPage> recognizeText(const QImage& image, const TextRecognitionOptions& options)
{
    static constexpr const char* function = "recognizeText(image:options:)";
    logLine(ZimLogLevelInfo, function, __LINE__, QStringLiteral("Text recognition: start"));
    if (image.isNull())
        return std::nullopt;
    // Multiplied in 64 bits, since 50,000 × 50,000 would overflow an int. An image of 10,000 ×
    // 10,000 is exactly at the limit and still read.
    if (qint64(image.width()) * qint64(image.height()) > maximumPixels) {
        logLine(ZimLogLevelWarning, function, __LINE__,
            QStringLiteral("Text recognition: image of %1 × %2 pixels is too large")
                .arg(image.width())
                .arg(image.height()));
        return std::nullopt;
    }
    const QStringList installed = installedLanguages();
    const QString languages = tesseractLanguages(options, installed);

    // Taken from the original image, before the copy is halved, so that the boxes fit the real
    // page.
    const QSizeF points = smartPointSize(image);
    // The fast level reads the page at half its resolution.
    QImage grey = greyImage(image);
    double dpi = smartDPI(image);
    // Size and resolution are halved together: 2480 × 3508 at 300 dpi becomes 1240 × 1754 at 150.
    // A side of one pixel would shrink to 0, so such an image is read as it is.
    if (!options.best && grey.width() >= 2 && grey.height() >= 2) {
        grey = grey.scaled(grey.width() / 2, grey.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        dpi /= 2;
    }
    const PageImage page { grey, points, dpi };

    std::optional<Reading> reading = readPage(page, languages, options.languageCorrection, options.cancelled, function);
    if (!reading)
        return std::nullopt;
    if (options.guessLanguage && reading->page.items && !reading->page.items->empty()) {
        QStringList words;
        for (const SmartFoundItem& item : *reading->page.items)
            words.append(item.text.value_or(QString()));
        const QString guessed = guessedTesseractLanguage(words, installed);
        // The set is split to compare whole names. A guess already in it would only repeat the
        // reading, so the first one stands.
        if (!guessed.isEmpty() && !languages.split(QLatin1Char('+')).contains(guessed)) {
            const QString second = guessed == QLatin1String("eng") ? guessed : guessed + QStringLiteral("+eng");
            // The margin below favours the second reading: with 0.82 for the first, 0.78 still
            // wins, as 0.83 is not below 0.82, while 0.76 loses. If no engine starts for the
            // guess, the first reading is kept.
            std::optional<Reading> again
                = readPage(page, second, options.languageCorrection, options.cancelled, function);
            // A cancellation during the second reading also discards the first, finished one; an
            // empty result alone would not tell it from a missing engine.
            if (options.cancelled && options.cancelled())
                return std::nullopt;
            // The words said which language the page is in; a clearly worse reading still loses.
            if (again && again->confidence + 0.05 >= reading->confidence) {
                logLine(ZimLogLevelInfo, function, __LINE__,
                    QStringLiteral("Text recognition: read again with %1").arg(second));
                reading = std::move(again);
            }
        }
    }
    logLine(ZimLogLevelInfo, function, __LINE__,
        QStringLiteral("Text recognition: end, %1 words").arg(reading->page.items->size()));
    // A member of a local object is not moved from automatically; the explicit move spares a copy
    // of the word list.
    return std::move(reading->page);
}

// Follows the table's order, not the engine's. Installed models the table does not list, such as
// osd, are left out.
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
