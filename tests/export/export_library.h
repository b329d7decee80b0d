// An open library in a temporary package with documents for the export tests: an export template,
// tax rates, contacts, categories, tags, stored PDFs and originals; and listings of what an export
// wrote, as `ls -R` and `unzip -Z1` show them.
#pragma once

#include "decimal_text.h"
#include "event_wait.h"
#include "file_fixture.h"
#include "foundation/constants.h"
#include "library/library_fixture.h"
#include "library/quorvel_library_environment.h"
#include "model/context_helpers.h"
#include "model/document_assets.h"
#include "model/document_links.h"
#include "model/document_tags.h"
#include "model/document_values.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "settings/template_storage.h"
#include "settings/token.h"

#include <QDirIterator>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

/// Pins the locale the export formats with for the life of the object.
struct PinnedLocale {
    explicit PinnedLocale(const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates))
    {
        QLocale::setDefault(locale);
    }
    ~PinnedLocale() { QLocale::setDefault(previous); }
    QLocale previous = QLocale();
};

/// What one fixture document holds; absent members stay unset.
struct DocumentFacts {
    QString title;
    std::optional<Decimal> gross;
    std::optional<Decimal> tax;
    std::optional<bool> credit;
    QString currency = QStringLiteral("EUR");
    std::optional<Decimal> exchangeRate;
    std::optional<Decimal> amount; ///< the stored amount in the default currency
    QDateTime date;
    bool document = false; ///< a typed document instead of a receipt
    QByteArray pdf = QByteArrayLiteral("%PDF-1.4 fixture");
    QByteArray original; ///< empty: no original
    QString originalType = QStringLiteral("image/png");
};

struct ExportLibrary {
    PinnedLocale locale;
    TestPackage package;
    ZRQuorvelLibrary library;

    explicit ExportLibrary(LibraryServices services = {})
        : library(std::move(services))
    {
        EXPECT_EQ(library.read(package.path, qvLibraryPackageType()), std::nullopt);
        SettingsSchema* shared = library.settingsShare();
        TaxRateMap rates;
        for (double rate : { 19.0, 7.0 }) {
            TaxRate taxRate;
            taxRate.rate = rate;
            rates.insert(taxRateKey(rate), taxRate);
        }
        shared->setQvTaxRates(rates);
        shared->setSCurrency(QStringLiteral("EUR"));
        // The export name is the document's title below "<year>/" folders the tests choose.
        setExportTemplate({ ZRToken::make(ZRTokenKind::Plain, QStringLiteral("Title"), QStringLiteral("title")) });
        library.environment().setDefaultCurrencyCode(QStringLiteral("EUR"));
    }
    ~ExportLibrary() { library.close(); }

    void setExportTemplate(const ZRTemplate& elements)
    {
        library.settingsShare()->setSTemplateExport(qvQuorvelDataSerialize(ZRArchivedObject(elements)));
        library.moc()->processPendingChanges();
    }

    ObjectContext* moc() const { return library.moc(); }

    DocumentSchema* add(const DocumentFacts& facts)
    {
        DocumentSchema* d = DocumentSchema::qvCreateRecordWithMoc(moc());
        d->setTitle(facts.title);
        d->setValue(QStringLiteral("currencyCode"), facts.currency);
        if (facts.date.isValid())
            d->setDate(facts.date);
        if (facts.gross)
            d->setValue(QStringLiteral("gross"), QVariant::fromValue(*facts.gross));
        if (facts.tax)
            d->setValue(QStringLiteral("tax"), QVariant::fromValue(*facts.tax));
        if (facts.amount)
            d->setValue(QStringLiteral("amount"), QVariant::fromValue(*facts.amount));
        if (facts.exchangeRate)
            d->setValue(QStringLiteral("exchangeRate"), QVariant::fromValue(*facts.exchangeRate));
        d->setValue(QStringLiteral("credit"), facts.credit ? QVariant(*facts.credit) : QVariant());
        if (facts.document)
            setQvIsDocument(*d, true);
        if (!facts.pdf.isEmpty())
            qvAssetSetObjCWithData(*d, facts.pdf, QStringLiteral("scan.pdf"), QStringLiteral("application/pdf"));
        if (!facts.original.isEmpty())
            qvAssetOriginalSetObjCWithData(*d, facts.original, QStringLiteral("original"), facts.originalType);
        EXPECT_TRUE(qvSaveAndHandleError(moc()));
        // The store writes asset files on its own queue.
        EXPECT_TRUE(waitUntil([&] {
            const auto pdf = qvAssetFileUrl(*d);
            const auto original = qvAssetOriginalFileUrl(*d);
            return (facts.pdf.isEmpty() || (pdf && QFileInfo::exists(*pdf)))
                && (facts.original.isEmpty() || (original && QFileInfo::exists(*original)));
        }));
        return d;
    }
};

/// Every file and folder below `folder`, relative and sorted, folders ending in "/".
inline QStringList listing(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries.append(
            QDir(folder).relativeFilePath(path) + (QFileInfo(path).isDir() ? QStringLiteral("/") : QString()));
    }
    entries.sort();
    return entries;
}

/// The entry names of a ZIP archive as `unzip -Z1` lists them, sorted.
inline QStringList zipListing(const QString& archive)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), { QStringLiteral("-Z1"), archive });
    if (!unzip.waitForFinished(60000) || unzip.exitCode() != 0)
        return { QStringLiteral("<unreadable>") };
    QStringList entries = QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    entries.sort();
    return entries;
}

/// The Unix mode of every entry of a ZIP archive as `zipinfo` prints it ("drwxr-xr-x"), by name.
inline QMap<QString, QString> zipModes(const QString& archive)
{
    QProcess zipinfo;
    zipinfo.start(QStringLiteral("zipinfo"), { QStringLiteral("-l"), archive });
    QMap<QString, QString> modes;
    if (!zipinfo.waitForFinished(60000) || zipinfo.exitCode() != 0)
        return modes;
    // "drwxr-xr-x  3.0 unx        0 bx        0 stor 24-Dec-27 23:00 Quorvel/": the mode first, the
    // name last (names here hold no two spaces in a row).
    static const QRegularExpression line(QStringLiteral("^([-dl][-rwxsStT]{9})\\s.*\\d\\d:\\d\\d (.+)$"));
    for (const QString& text : QString::fromUtf8(zipinfo.readAllStandardOutput()).split(u'\n')) {
        if (const QRegularExpressionMatch match = line.match(text); match.hasMatch())
            modes.insert(match.captured(2), match.captured(1));
    }
    return modes;
}
