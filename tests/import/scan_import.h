// The import's content steps for one page of the scan set: an image (or a PDF without text) becomes a
// PDF with recognised text, and the feature analysis reads its values with the settings of the library
// the page goes into. Then the values found are compared with what the page says.
#pragma once

#include "import/feature_script.h"
#include "import/import_text_recognition.h"
#include "import/ocr_pdf_conversion.h"
#include "scan_set.h"
#include "zimkit/date.h"

#include <QVariantMap>

#include <cmath>
#include <map>
#include <optional>
#include <string>

struct ScanImport {
    std::optional<QByteArray> pdf; ///< none when the conversion failed
    QString failure;
    QVariantMap info; ///< the analysis' "info"
    QString text; ///< the text of the PDF
};

inline FeatureScriptLibrary scanLibrary(const ScanDocument& d)
{
    return FeatureScriptLibrary { true, d.libraryRates, d.libraryCurrency, false, 3 };
}

/// Converts (unless a text PDF) and analyses one page's file.
inline ScanImport importScan(const ScanDocument& d, const QByteArray& data, const QString& uti)
{
    ScanImport result;
    if (uti == QLatin1String("com.adobe.pdf")) {
        result.pdf = data;
    } else {
        result.pdf = convertToOCRPDF(
            data, uti, nullptr, &result.failure, libraryRecognitionLanguages(d.libraryRates, d.libraryCurrency));
    }
    if (!result.pdf)
        return result;
    JavascriptFeaturesAPI api;
    const std::optional<QVariantMap> answer = api.parseFeaturesForImportWithData(*result.pdf, scanLibrary(d));
    if (answer) {
        result.info = answer->value(QStringLiteral("info")).toMap();
        result.text = answer->value(QStringLiteral("text")).toString();
    }
    return result;
}

/// Per field ("date", "gross", "tax", "rate", "iban", "currency") whether the import found what the page says;
/// fields the page does not state are left out.
inline std::map<std::string, bool> scanFieldsRight(const ScanDocument& d, const QVariantMap& info)
{
    std::map<std::string, bool> right;
    const auto cents = [&](const char* key) -> std::optional<qint64> {
        const QVariant value = info.value(QLatin1String(key));
        if (!value.isValid())
            return std::nullopt;
        return qint64(std::llround(value.toDouble() * 100));
    };
    const QVariant date = info.value(QStringLiteral("date"));
    right["date"] = date.isValid() && date.toLongLong() == days(QDateTime(d.values.date, QTime(12, 0)));
    right["gross"] = cents("gross") == d.values.gross;
    if (!d.receipt) {
        right["tax"] = cents("tax") == d.values.tax;
        std::optional<qint64> rate;
        if (info.contains(QStringLiteral("taxRate"))) {
            rate = cents("taxRate");
        } else {
            const QVariantList taxes = info.value(QStringLiteral("taxes")).toList();
            if (taxes.size() == 1)
                rate = qint64(std::llround(taxes.first().toList().value(0).toDouble() * 100));
        }
        right["rate"] = rate == d.values.rate;
    }
    if (!d.values.iban.isEmpty())
        right["iban"] = info.value(QStringLiteral("iban")).toString().remove(QLatin1Char(' ')) == d.values.iban;
    right["currency"] = info.value(QStringLiteral("currency")).toString() == d.values.currency;
    return right;
}

/// What was found, for messages.
inline std::string scanFound(const QVariantMap& info)
{
    QStringList parts;
    for (const char* key : { "date", "gross", "tax", "taxRate", "iban", "currency" })
        parts.append(QStringLiteral("%1=%2").arg(QLatin1String(key), info.value(QLatin1String(key)).toString()));
    return parts.join(QLatin1Char(' ')).toStdString();
}
