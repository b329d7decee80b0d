// The feature analysis: the facts of a receipt or invoice (date, gross, tax with its rates, IBAN,
// currency) and the positioned values the PDF view's overlay offers, found in a document's text layer
// records. It answers what the feature script's two entry points answer: "swiftParseFeatures" for a
// document and "swiftParseFound" for one page.
//
// Result keys: "success" (bool), "text" (the analysed pages' text, row by row), "found" (list of
// { "type": "amount" | "day" | "iban" | "identifier", "box": { "x", "y", "w", "h" }, "value", "page" }, boxes in
// PDF page space: origin at the page's bottom-left corner, y growing upwards) and "info" (a map with "ocr",
// "date" (day number of zimkit's `days`), "gross", "tax", "taxRate" (only for a single rate), "taxes" (list of
// [rate, amount]), "iban", "currency" and "found" again). Amounts and rates are doubles, day numbers qint64,
// as a script's answer would carry them. Keys with nothing found are left out. "info" carries no "text": the
// document's content is the whole PDF's text, which the caller has, not the few pages analysed here.
//
// Threads: pure functions over plain values; the finders' tables are built once per process, so any
// thread may call at once. Never throws; text that yields nothing answers "success" true with what there is.
#pragma once

#include "pdf/found_records.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

/// The library's preferences the analysis reads.
struct FeatureAnalysisOptions {
    /// The library's default currency code: taken when the text names none.
    QString currency = QStringLiteral("USD");
    /// Read ambiguous numeric dates (03/04/2024) month first.
    bool preferMDY = false;
    /// The library's tax rates in percent; a rate found in the text that is one of them is preferred.
    QList<double> taxRates;
    /// Pages of the document that are read; none or 0 and below: all pages handed over.
    std::optional<int> maxPages;

    /// The options of the feature script's configuration object ("currency", "preferMDY", "taxRates",
    /// "maxPages"); missing or mistyped keys keep their defaults.
    static FeatureAnalysisOptions fromConfiguration(const QVariantMap& configuration);
};

/// The answer of "swiftParseFeatures" for a document's records.
QVariantMap parseFeaturesAnalysis(const SmartFoundDocument& document, const FeatureAnalysisOptions& options);

/// The answer of "swiftParseFound": the positioned values of the pages handed over (the overlay sends one
/// page per call). Reads only `preferMDY` and `currency` of the options.
QVariantMap parseFoundAnalysis(const SmartFoundDocument& document, const FeatureAnalysisOptions& options);

/// The entry points in the script's own form: the document record's JSON text and the configuration
/// object. A text that is no document record answers "success" false.
QVariantMap swiftParseFeatures(const QString& documentJson, const QVariantMap& configuration);
QVariantMap swiftParseFound(const QString& documentJson, const QVariantMap& configuration);
