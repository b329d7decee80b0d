// Text recognition of one page image through Tesseract: the words found, each with its box in the
// image's own points (top-left origin, y down) and the confidence of its line, as a text layer.
//
// The settings are the user defaults "VisionLanguage" (one language such as "en-US"),
// "VisionGuessLanguage" (the language is guessed; true while unset, as the preferences show it),
// "VisionBest" (the full-resolution image; otherwise one at half the resolution, faster) and
// "VisionLangCorrection" (the language's dictionaries), read anew on every call.
//
// Guessing: a page is first read with the languages that likely fit it (those of the library's
// country, the chosen one and the user's locale, with English), then its words are matched against
// the common words of each installed language; when another language fits clearly better, the page
// is read once more with it and the reading with the higher confidence is kept.
//
// Threads: any. Each thread keeps one engine of its own for as long as the settings stay the same,
// so recognitions on different threads run side by side; a call blocks its thread until done.
#pragma once

#include "pdf/found_records.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// What one recognition runs with.
struct TextRecognitionOptions {
    /// A language identifier ("en-US", "de"); the language part picks the traineddata.
    QString language = QStringLiteral("en-US");
    bool guessLanguage = false;
    bool best = false;
    bool languageCorrection = false;
    /// Traineddata names that likely fit the page (the library's country's), tried first when guessing.
    QStringList hintLanguages;
    /// The language part of the user's locale ("de"); a hint when guessing.
    QString localeLanguage;
    /// Asked again and again while the engine reads (on its thread): true stops the recognition,
    /// which then gives no page. Empty: never stopped.
    std::function<bool()> cancelled;

    /// The options from the user defaults; "en-US" when no language is set.
    static TextRecognitionOptions fromDefaults();
};

/// The Tesseract languages ("deu+eng") of the first reading for `options` among the `installed`
/// ones. Without guessing the chosen one, "eng" when that is not installed or not known. When
/// guessing: the installed hints, the chosen language and the locale's, at most three, with "eng"
/// last. "osd" is never a language to recognise.
QString tesseractLanguages(const TextRecognitionOptions& options, const QStringList& installed);

/// The installed language whose common words (receipt and invoice words among them) the `words`
/// hold most, when at least three of them; empty otherwise. Words are compared without case and
/// accents, so an English reading of a German page still points to German.
QString guessedTesseractLanguage(const QStringList& words, const QStringList& installed);

/// The traineddata names for the languages spoken in a region (ISO 3166 code, any case): "de" →
/// "deu", "ch" → "deu", "fra", "ita"; empty for a region not known.
QStringList tesseractLanguagesOfRegion(const QString& region);

/// The recognised words of `image` as a text layer: its size is the image's size in points, one
/// item per word in reading order (lines, then the words of each line) with its box in image
/// points and its line's confidence (0 to 1). A failure while recognising (logged) gives the page
/// without items, so a caller always gets its page. None when recognition cannot start: a null
/// image, one above 100 megapixels, or no engine for the languages (logged), and when
/// `options.cancelled` stopped it.
std::optional<SmartFoundPage> recognizeText(const QImage& image, const TextRecognitionOptions& options);
/// The same with the options from the user defaults.
std::optional<SmartFoundPage> recognizeText(const QImage& image);

/// The language identifiers ("en-US", "de-DE", ...) of the installed traineddata that a language
/// setting can choose; empty when the engine finds none (logged).
QStringList availableRecognitionLanguages();
