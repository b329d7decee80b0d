/*
 * Checks text recognition against a drawn invoice page whose words are known in advance. The first
 * tests follow a page from image to found items and on into a PDF, where an external text
 * extractor has to find the words again. Others cover the choice of languages and the reading of
 * options, which need no image. The last ones run recognition on threads and stop it midway, to
 * pin down that pages can be read in parallel, that a page starts no further threads and that a
 * cancelled run returns no page.
 */
#include "import/text_recognition.h"
#include "invoice_page_image.h"
#include "pdf/image_encoders.h"
#include "pdf/smart_pdf_document.h"
#include "pdf/smart_pdf_page.h"
#include "pdf_tools.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Splits at single spaces in line order, which is the order and granularity the recogniser's items
// are compared with.
QStringList invoiceWords()
{
    QStringList words;
    for (const ScannedLine& line : invoiceLines())
        words += line.text.split(QLatin1Char(' '));
    return words;
}

// A page without items gives an empty list, and an item without text gives an empty string, so
// positions still match those of the items. The loop runs over the copy that value_or returns,
// which lives until the loop ends.
QStringList itemTexts(const SmartFoundPage& page)
{
    QStringList texts;
    for (const SmartFoundItem& item : page.items.value_or(std::vector<SmartFoundItem> {}))
        texts.append(item.text.value_or(QString()));
    return texts;
}

// A one-page PDF showing `image` over the whole A4 page, as a scanner would write it.
QByteArray imagePagePdf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block is needed: the painter ends first, then the writer finishes the PDF, and
        // only then are the bytes complete enough to return.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF());
        // With the image's own resolution one image pixel is one unit of the painter, so drawing
        // it at its pixel size fills the page: A4 at 300 dpi is about 2480 by 3508 units.
        writer.setResolution(int(smartDPI(image)));
        QPainter painter(&writer);
        painter.drawImage(QRect(QPoint(0, 0), image.size()), image);
    }
    return bytes;
}

} // namespace

TEST(TextRecognition, InvoicePageAt300DpiIsRecognisedAndItsWordsAreFoundInTheWrittenPdf)
{
    const QImage image = invoicePageImage(300);
    TextRecognitionOptions options;
    options.best = true;
    const std::optional<SmartFoundPage> page = recognizeText(image, options);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->size && page->size->size());
    // Sizes are in points, 72 to the inch: 2480 pixels at 300 dpi are 2480 / 300 * 72 = 595.2, and
    // 3508 pixels are 841.9.
    EXPECT_NEAR(page->size->size()->width(), 595.2, 0.5);
    EXPECT_NEAR(page->size->size()->height(), 841.9, 0.5);
    EXPECT_FALSE(page->fonts);
    EXPECT_FALSE(page->dpi);

    const QStringList texts = itemTexts(*page);
    // Compares the whole list, so a missing, additional, split or reordered word fails.
    EXPECT_EQ(texts, invoiceWords());
    for (const SmartFoundItem& item : *page->items) {
        ASSERT_TRUE(item.cf);
        EXPECT_GT(*item.cf, 0.0);
        EXPECT_LE(*item.cf, 1.0);
        ASSERT_TRUE(item.box && item.box->rect());
        // Boxes share the page's coordinates, with the origin at a corner, and must lie wholly
        // within it.
        EXPECT_TRUE(QRectF(QPointF(0, 0), *page->size->size()).contains(*item.box->rect()));
    }
    // The word in the top-left corner is measured from the top, in points: it starts where it was
    // drawn and its box is about as tall as its 14-point letters.
    const QRectF first = *page->items->front().box->rect();
    EXPECT_NEAR(first.left(), 36, 4);
    EXPECT_NEAR(first.top(), 36, 6);
    EXPECT_GT(first.height(), 5);
    EXPECT_LT(first.height(), 20);
    // Words of one line carry that line's confidence.
    EXPECT_EQ(page->items->at(1).cf, page->items->at(2).cf);

    // The PDF made here holds nothing but a picture, so any text extracted later must come from
    // the found page. It has to be set before dataRepresentation writes the bytes.
    std::unique_ptr<SmartPDFDocument> document = SmartPDFDocument::fromData(imagePagePdf(image));
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 1);
    document->smartPage(0)->setFoundPage(*page);
    const QString extracted = pdftotextOf(document->dataRepresentation());
    // Looks for each word anywhere in the output, since the extractor's spacing and line breaks
    // are of no interest.
    for (const QString& word : invoiceWords())
        EXPECT_TRUE(extracted.contains(word)) << word.toStdString() << " in " << extracted.toStdString();
}

TEST(TextRecognition, EverySettingRecognisesTheInvoice)
{
    struct Case {
        const char* name;
        TextRecognitionOptions options;
    };
    // Starts from the default options and applies one change, so each row differs from the first
    // in a single setting.
    auto with = [](auto change) {
        TextRecognitionOptions options;
        change(options);
        return options;
    };
    const std::vector<Case> cases {
        { "fast, at half the resolution", with([](TextRecognitionOptions&) {}) },
        { "accurate", with([](TextRecognitionOptions& o) { o.best = true; }) },
        { "German", with([](TextRecognitionOptions& o) { o.language = QStringLiteral("de-DE"); }) },
        { "every language", with([](TextRecognitionOptions& o) { o.guessLanguage = true; }) },
        { "with dictionaries", with([](TextRecognitionOptions& o) { o.languageCorrection = true; }) },
    };
    const QImage image = invoicePageImage(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SmartFoundPage> page = recognizeText(image, c.options);
        ASSERT_TRUE(page);
        const QStringList texts = itemTexts(*page);
        // German and English words are both required whatever the language setting. Each must be
        // an item of its own, as the list is searched for whole entries, but misreadings elsewhere
        // on the page are tolerated.
        for (const char* word : { "Rechnung", "4711", "Invoice", "1234.56" })
            EXPECT_TRUE(texts.contains(QLatin1String(word))) << word << " in " << texts.join(' ').toStdString();
    }
}

TEST(TextRecognition, ImagesWithoutTextOrThatCannotBeReadReturnAtOnce)
{
    QImage blank(1240, 1754, QImage::Format_RGB32);
    // 5906 dots per metre are 5906 * 0.0254 = 150 dpi, which makes 1240 by 1754 pixels an A4 page.
    blank.setDotsPerMeterX(5906);
    blank.setDotsPerMeterY(5906);
    blank.fill(Qt::white);
    QImage dot(1, 1, QImage::Format_ARGB32);
    dot.fill(Qt::transparent);
    // Above 100 megapixels; one bit a pixel keeps the fixture small.
    QImage huge(10001, 10001, QImage::Format_Mono);

    // The started field separates two outcomes: no page at all for an image that is refused, and a
    // page with an empty item list for one that was read without finding text.
    struct Case {
        const char* name;
        QImage image;
        bool started;
    };
    const std::vector<Case> cases {
        { "null image", QImage(), false },
        { "too many pixels", huge, false },
        { "blank page", blank, true },
        { "one transparent pixel", dot, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SmartFoundPage> page = recognizeText(c.image, TextRecognitionOptions {});
        ASSERT_EQ(page.has_value(), c.started);
        if (!page)
            continue;
        // The list must be present though empty, and the page size must be filled in as well.
        ASSERT_TRUE(page->items);
        EXPECT_TRUE(page->items->empty());
        ASSERT_TRUE(page->size && page->size->size());
        EXPECT_EQ(*page->size->size(), smartPointSize(c.image));
    }
}

TEST(TextRecognition, LanguagesFollowTheSettingAndWhatIsInstalled)
{
    // The "osd" entry is Tesseract's data for orientation and script, not a language, and no
    // expected result contains it.
    const QStringList installed { QStringLiteral("deu"), QStringLiteral("eng"), QStringLiteral("osd"),
        QStringLiteral("spa") };
    // Hints and locale have defaults, so rows that do not need them can stop after the expected
    // value.
    struct Case {
        const char* language;
        bool guess;
        const char* expected;
        QStringList hints = {};
        const char* locale = "";
    };
    // Without guessing there is one language, with English as the fallback. With guessing, hints
    // come first: hint "spa", locale "de" and setting "en-US" give "spa+deu+eng". Hints that are
    // not installed drop out: of "deu", "fra" and "ita" only "deu" stays, followed by "spa" from
    // the setting and then English. Other installed languages are not added, so "en-US" alone
    // stays "eng".
    const std::vector<Case> cases {
        { "en-US", false, "eng" },
        { "de-DE", false, "deu" },
        { "de_AT", false, "deu" },
        { "ES", false, "spa" },
        { "fr-FR", false, "eng" }, // known but not installed
        { "nl-NL", false, "eng" }, // not known
        { "", false, "eng" },
        // Guessing starts with the likely languages, English last.
        { "de-DE", true, "deu+eng" },
        { "en-US", true, "eng" },
        { "en-US", true, "spa+deu+eng", { QStringLiteral("spa") }, "de" },
        { "es-ES", true, "deu+spa+eng", { QStringLiteral("deu"), QStringLiteral("fra"), QStringLiteral("ita") } },
        { "en-US", true, "deu+eng", {}, "de" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.guess ? " guessing" : ""));
        TextRecognitionOptions options;
        options.language = QLatin1String(c.language);
        options.guessLanguage = c.guess;
        options.hintLanguages = c.hints;
        options.localeLanguage = QLatin1String(c.locale);
        EXPECT_EQ(tesseractLanguages(options, installed), QLatin1String(c.expected));
    }
}

TEST(TextRecognition, ThePageLanguageIsGuessedFromItsCommonWords)
{
    const QStringList installed { QStringLiteral("deu"), QStringLiteral("eng"), QStringLiteral("fra"),
        QStringLiteral("ita") };
    struct Case {
        const char* text;
        const char* expected;
    };
    // An empty result means no guess. A single shared word is not enough for one: "VAT" stands in
    // both the English and the Polish row, yet the Polish one must not become "eng". Numbers alone
    // decide nothing either.
    const std::vector<Case> cases {
        // An English reading of a German page: the umlauts are lost, the words are not.
        { "Rechnung Nr. 4711 Munchen Nettobetrag 59,72 MwSt 7 % Gesamtbetrag Zahlbar bitte", "deu" },
        { "Facture n° 117 Total HT TVA 20 % Total TTC Paiement à 30 jours merci", "fra" },
        { "Fattura n. 331 Imponibile IVA 22% Totale documento grazie", "ita" },
        { "Invoice No. 10442 Subtotal VAT Total due thank you", "eng" },
        { "Faktura VAT nr 45 Razem netto Do zaplaty", "" }, // Polish is not installed here
        { "4711 59,72 12.03.2024", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The texts contain characters outside ASCII, hence fromUtf8. The function takes separate
        // words, as the recogniser delivers them.
        EXPECT_EQ(guessedTesseractLanguage(QString::fromUtf8(c.text).split(QLatin1Char(' ')), installed),
            QLatin1String(c.expected));
    }
}

TEST(TextRecognition, OptionsAreReadFromTheUserDefaults)
{
    QSettings settings;
    // Stored settings outlast a test run, so the unset state has to be made by removing the keys.
    settings.remove(QStringLiteral("VisionLanguage"));
    settings.remove(QStringLiteral("VisionGuessLanguage"));
    EXPECT_EQ(TextRecognitionOptions::fromDefaults().language, QStringLiteral("en-US"));
    EXPECT_TRUE(TextRecognitionOptions::fromDefaults().guessLanguage) << "as the preferences show an unset key";
    // A stored false must be told apart from a missing key, which counts as true.
    settings.setValue(QStringLiteral("VisionGuessLanguage"), false);
    EXPECT_FALSE(TextRecognitionOptions::fromDefaults().guessLanguage);

    settings.setValue(QStringLiteral("VisionLanguage"), QStringLiteral("it-IT"));
    settings.setValue(QStringLiteral("VisionGuessLanguage"), true);
    settings.setValue(QStringLiteral("VisionBest"), true);
    settings.setValue(QStringLiteral("VisionLangCorrection"), true);
    const TextRecognitionOptions options = TextRecognitionOptions::fromDefaults();
    EXPECT_EQ(options.language, QStringLiteral("it-IT"));
    EXPECT_TRUE(options.guessLanguage);
    EXPECT_TRUE(options.best);
    EXPECT_TRUE(options.languageCorrection);
}

TEST(TextRecognition, TheInstalledLanguagesAreOffered)
{
    const QStringList languages = availableRecognitionLanguages();
    for (const char* language : { "en-US", "de-DE", "fr-FR", "it-IT", "es-ES", "nl-NL", "pt-PT", "pl-PL" })
        EXPECT_TRUE(languages.contains(QLatin1String(language))) << language;
}

TEST(TextRecognition, PagesAreRecognisedOnSeveralThreadsAtOnce)
{
    // Each thread gets an engine of its own, with differing settings on purpose.
    const QImage image = invoicePageImage(200);
    constexpr int threads = 4;
    // Sized before the threads start and never resized while they run. Each worker writes to its
    // own element, so no lock is needed.
    std::vector<QStringList> texts(threads);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        // The index is captured by value because the loop goes on changing it while the workers
        // run.
        workers.emplace_back([&, i] {
            TextRecognitionOptions options;
            // The two conditions give four different pairs: threads 0 and 1 read as English, 2 and
            // 3 as German, and the even ones use the best quality.
            options.best = i % 2 == 0;
            options.language = i < 2 ? QStringLiteral("en-US") : QStringLiteral("de-DE");
            for (int round = 0; round < 2; ++round) {
                const std::optional<SmartFoundPage> page = recognizeText(image, options);
                if (page)
                    texts[i] += itemTexts(*page);
            }
        });
    }
    // All workers must have ended before their lists are read below.
    for (std::thread& worker : workers)
        worker.join();
    for (int i = 0; i < threads; ++i) {
        SCOPED_TRACE(i);
        // Two rounds with one hit each make 2. A failed round adds nothing and shows up here as a
        // lower count.
        EXPECT_EQ(texts[i].count(QStringLiteral("Rechnung")), 2) << texts[i].join(' ').toStdString();
        EXPECT_EQ(texts[i].count(QStringLiteral("1234.56")), 2) << texts[i].join(' ').toStdString();
    }
}

// The threads of the process, as the kernel lists them.
int processThreads()
{
    // Linux keeps one subdirectory per live thread here, so the "." and ".." entries must be left
    // out of the count.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

TEST(TextRecognition, APageIsReadOnTheCallingThreadAlone)
{
    // Imports read pages on several threads at once: an engine that starts threads of its own for
    // a page only makes them compete (and spin) for the same cores. Such threads outlive the page
    // until their starting thread ends, so they are still there to count after it.
    const QImage image = invoicePageImage(200);
    int before = 0;
    int after = 0;
    QStringList texts;
    // A new thread keeps the measurement apart from engines used by earlier tests. Both counts are
    // taken inside it, so it is included in each and cancels out.
    std::thread worker([&] {
        TextRecognitionOptions options;
        options.language = QStringLiteral("en-US");
        // Qt's own image work may start its shared pool's threads: they are started here first.
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        EXPECT_FALSE(
            grey.scaled(grey.width() / 2, grey.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).isNull());
        before = processThreads();
        const std::optional<SmartFoundPage> page = recognizeText(image, options);
        if (page)
            texts = itemTexts(*page);
        after = processThreads();
    });
    worker.join();
    EXPECT_TRUE(texts.contains(QStringLiteral("Rechnung"))) << texts.join(' ').toStdString();
    // The check on the text above matters for this one: equal counts would prove nothing if no
    // page had been read.
    EXPECT_EQ(after, before);
}

TEST(TextRecognition, ARecognitionAskedToStopGivesNoPage)
{
    const QImage image = invoicePageImage(300);
    // Asked while the engine reads: stopping at its first question, or at a later one, ends it.
    for (const int answersBeforeStop : { 0, 3 }) {
        TextRecognitionOptions options;
        options.best = true;
        int asked = 0;
        // The counter rises after the comparison: with 3, the calls see 0, 1 and 2 and answer no,
        // then the fourth sees 3 and answers yes. With 0 the first call already stops. It is a
        // plain int, so the callback must not be called from two threads at once.
        options.cancelled = [&] { return asked++ >= answersBeforeStop; };
        EXPECT_FALSE(recognizeText(image, options)) << answersBeforeStop;
        // Shows that the stop came from the callback, since a missing page alone could have
        // another cause.
        EXPECT_GT(asked, answersBeforeStop) << "the engine asks while it reads";
    }
}
