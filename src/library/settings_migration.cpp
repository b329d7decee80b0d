/*
 * Moves an old library's settings into the shared and the local record in one pass.
 * ZRQuorvelLibrary::migrateSettings checks that there is something to do, then hands both records,
 * the file path and a defaults lookup to migrateSettingsFromPlist. Values from the file must have
 * exactly the expected type, while values from the user defaults may also be text, and the small
 * helpers at the top hold these two standards. A value that fails its test is replaced by a
 * fallback and never stops the run. The marker in the shared record is set last, and saving is
 * left to the caller.
 */
#include "library/settings_migration.h"

#include "foundation/log.h"
#include "library/library_package.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/settings_schema.h"
#include "settings/quorvel_settings.h"
#include "settings/tax_rate.h"
#include "zimkit/file.h"

#include <QDir>
#include <QLocale>
#include <QSettings>

namespace {

bool isBool(const QVariant& v) { return v.metaType().id() == QMetaType::Bool; }

// A Boolean does not count as an integer here, so a stored `true` takes the fallback of an integer
// setting instead of becoming 1.
bool isInteger(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isNumber(const QVariant& v) { return isInteger(v) || v.metaType().id() == QMetaType::Double; }

// A stored default as a Boolean: a number's truth. The desktop's settings file keeps every value as text
// ("true", "false", "1"), so those texts count as what they were written from.
std::optional<bool> defaultsBool(const QVariant& v)
{
    if (isBool(v))
        return v.toBool();
    if (isNumber(v))
        return v.toDouble() != 0;
    // Only the exact lower-case words match; other text must parse as a whole number. "1" gives
    // true and "0" false, while "True", "1.5" and an empty text give no value, so the caller's
    // fallback applies.
    if (v.metaType().id() == QMetaType::QString) {
        const QString t = v.toString();
        if (t == QLatin1String("true"))
            return true;
        if (t == QLatin1String("false"))
            return false;
        bool ok = false;
        const qint64 n = t.toLongLong(&ok);
        if (ok)
            return n != 0;
    }
    return std::nullopt;
}

// Accepts integers and text that is entirely a whole number: "2" gives 2. Booleans, doubles and
// text such as "2.0" give no value.
std::optional<qint64> defaultsInteger(const QVariant& v)
{
    if (isInteger(v))
        return v.toLongLong();
    if (v.metaType().id() == QMetaType::QString) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

// Writes a Boolean into an attribute that may be kept as a flag or as a small integer.
void setBoolean(ManagedObject& record, const QString& name, bool value)
{
    // The entity's own description decides the form: an attribute of another kind than Flag gets 0
    // or 1 as a 64-bit integer. A Flag, or a name the entity does not list, gets the Boolean
    // itself.
    for (const AttributeDescription& a : record.entity()->attributes())
        if (a.name == name && a.kind != AttributeKind::Flag) {
            record.setValue(name, QVariant(qint64(value)));
            return;
        }
    record.setValue(name, QVariant(value));
}

// The archived template's bytes as the template attributes keep them: base 64 without padding.
QVariant templateText(const QVariant& v)
{
    // A missing or non-binary value gives an invalid QVariant, which the caller still writes to
    // the attribute.
    if (v.metaType().id() != QMetaType::QByteArray)
        return {};
    QByteArray text = v.toByteArray().toBase64();
    // Two bytes encode to four characters ending in one "=", so three characters are kept. A
    // reader has to accept unpadded text.
    text.replace('=', QByteArray()).replace('\n', QByteArray()).replace('\r', QByteArray());
    return QString::fromLatin1(text);
}

// Only the type is tested, so an empty text in the file is kept and does not bring in the
// fallback.
QString textOr(const QVariant& v, const QString& fallback)
{
    return v.metaType().id() == QMetaType::QString ? v.toString() : fallback;
}

} // namespace

QVariant standardUserDefault(const QString& key) { return QSettings().value(key); }

bool migrateSettingsFromPlist(SettingsSchema& share, LocalSchema& local, const QString& plistPath,
    const UserDefaultLookup& userDefault, const QDateTime& now)
{
    // Both tests come before the first write, so a false answer means that neither record was
    // touched.
    if (share.sDidMigrateFromPlist() || !zrIsFile(plistPath))
        return false;
    const ZRQuorvelSettings file(plistPath, {});
    log().info(QStringLiteral("#sync #read migrateSettings plist once!"));

    // Strict reading for the file: a missing key, a number 1 or the text "true" all count as
    // false.
    auto fileBool = [&](const char* key) {
        const QVariant v = file.value(QString::fromLatin1(key));
        return isBool(v) && v.toBool();
    };
    auto userBool = [&](const char* key, bool fallback) {
        return defaultsBool(userDefault(QString::fromLatin1(key))).value_or(fallback);
    };

    // The locale may have no currency code, as the C locale does; then "USD" is the last resort.
    const QString localeCurrency = QLocale().currencySymbol(QLocale::CurrencyIsoCode);
    share.setSCurrency(textOr(file.value(QStringLiteral("ZRDefaultCurrency")),
        localeCurrency.isEmpty() ? QStringLiteral("USD") : localeCurrency));

    // The list counts as a whole or not at all: one entry that is not a number discards the rates
    // read before it, and the standard rates are used. An empty list is valid and gives an empty
    // map, not the standard rates.
    const QVariant rates = file.value(QStringLiteral("ZRPrefRatesVAT"));
    std::optional<TaxRateMap> rateMap;
    if (rates.metaType().id() == QMetaType::QVariantList) {
        rateMap = TaxRateMap();
        for (const QVariant& r : rates.toList()) {
            if (!isNumber(r)) {
                rateMap.reset();
                break;
            }
            rateMap->insert(qvKeyForTaxRate(r.toDouble()), TaxRate(r.toDouble()));
        }
    }
    share.setQvTaxRates(rateMap.value_or(taxRateKeys()));

    share.setSSepaDebitorName(textOr(file.value(QStringLiteral("SepaDebitorName")), QStringLiteral("")));
    share.setSSepaDebitorIBAN(textOr(file.value(QStringLiteral("SepaDebitorIBAN")), QStringLiteral("")));
    share.setSSepaDebitorBIC(textOr(file.value(QStringLiteral("SepaDebitorBIC")), QStringLiteral("")));
    const QVariant perYear = file.value(QStringLiteral("JournalViewPerYear"));
    // A value outside the range is not clipped to its edge: 32767 is kept, but 40000 becomes 1.
    share.setSJournalViewPerYear(isInteger(perYear) && perYear.toLongLong() >= -32768 && perYear.toLongLong() <= 32767
            ? perYear.toLongLong()
            : 1);

    setBoolean(share, QStringLiteral("sPaymentDateSignificant"), userBool("PaymentDateSignificant", false));
    setBoolean(local, QStringLiteral("lShowArchived"), userBool("ShowArchived", false));
    setBoolean(share, QStringLiteral("sShowReference"), userBool("showReference", false));
    const struct {
        const char* key;
        const char* target;
    } shown[] = { { "showTitle", "sShowTitle" }, { "showTax", "sShowTax" }, { "showSender", "sShowContact" },
        { "showCategory", "sShowCategory" }, { "showTags", "sShowTag" }, { "showNotes", "sShowNotes" },
        { "showPayment", "sShowPayment" }, { "showBank", "sShowBank" } };
    // These default to true, so a user who never touched a switch keeps the item shown; only a
    // stored false hides it.
    for (const auto& s : shown)
        setBoolean(share, QString::fromLatin1(s.target), userBool(s.key, true));

    const struct {
        const char* key;
        const char* target;
    } templates[] = { { "exportPattern", "sTemplateExport" }, { "reasonPattern", "sTemplateBankReason" },
        { "topLeftPattern", "sTemplatePDFTopLeft" }, { "topRightPattern", "sTemplatePDFTopRight" },
        { "bottomLeftPattern", "sTemplatePDFBottomLeft" }, { "bottomRightPattern", "sTemplatePDFBottomRight" },
        { "referencePattern", "sTemplateReference" } };
    for (const auto& t : templates)
        share.setValue(QString::fromLatin1(t.target), templateText(file.value(QString::fromLatin1(t.key))));

    const QVariant counter = file.value(QStringLiteral("referenceCounter"));
    // The file's strict rule applies here too: a counter stored as the text "12" starts again at
    // 0.
    share.setSReferenceCounter(isInteger(counter) ? counter.toLongLong() : 0);
    const QVariant recent = file.value(QStringLiteral("recentImportDate"));
    const QDateTime recentDate = recent.metaType().id() == QMetaType::QDateTime ? recent.toDateTime() : now;
    // The step through float rounds to its 24 significant bits. For present-day dates that means
    // multiples of 128 seconds: 1700000050 is stored as 1700000000. Don't compare the result with
    // an exact time.
    share.setSImportDateRecent(double(float(double(recentDate.toMSecsSinceEpoch()) / 1000.0)));

    // This switch is read from the library's file, unlike the other export switches below, which
    // come from the user defaults.
    setBoolean(local, QStringLiteral("lExportCSV"), fileBool("ExportCSV"));
    const struct {
        const char* key;
        const char* target;
        bool fallback;
    } exports[] = { { "ExportDATEV", "lExportDATEV", false }, { "ExportJSON", "lExportJSON", false },
        { "ExportOriginal", "lExportOriginal", false }, { "ExportPDF", "lExportPDF", true },
        { "ExportPDFFormatted", "lExportPDFFormatted", false }, { "ExportPDFDuplex", "lExportPDFDuplex", false } };
    for (const auto& e : exports)
        setBoolean(local, QString::fromLatin1(e.target), userBool(e.key, e.fallback));
    // Text is accepted here because the value comes from the user defaults; no value, or one
    // outside the range, gives 0.
    const std::optional<qint64> pdfMode = defaultsInteger(userDefault(QStringLiteral("ExportPDFMode")));
    local.setLExportPDFMode(pdfMode && *pdfMode >= -32768 && *pdfMode <= 32767 ? *pdfMode : 0);
    setBoolean(local, QStringLiteral("lExportXLS"), userBool("ExportXLS", true));
    setBoolean(local, QStringLiteral("lExportXLSGrouped"), userBool("ExportXLSGrouped", false));
    setBoolean(local, QStringLiteral("lExportSign"), userBool("ExportSign", false));
    setBoolean(local, QStringLiteral("lExportZIP"), userBool("ExportZIP", false));

    const struct {
        const char* key;
        const char* target;
    } report[] = { { "ReportAttach", "lReportAttach" }, { "ReportAttachFormatted", "lReportAttachFormatted" },
        { "ReportShowLandscape", "lReportLandscape" }, { "ReportSign", "lReportSign" },
        { "ReportShowSum", "lReportSum" } };
    // The report switches belong to the file, so a missing one is false. Some names change on the
    // way, such as "ReportShowSum" to `lReportSum`.
    for (const auto& r : report)
        setBoolean(local, QString::fromLatin1(r.target), fileBool(r.key));
    local.setLReportTitle(textOr(file.value(QStringLiteral("ReportTitle")), QStringLiteral("")));
    setBoolean(local, QStringLiteral("lDashboardAmountsNet"), userBool("DashboardAmountsNet", false));
    setBoolean(share, QStringLiteral("sFeatureDateFormatMDY"), userBool("DateFormatMDY", false));

    // Set after all the values, because the marker blocks every later run. The caller must save
    // the records when the answer is true.
    share.setSDidMigrateFromPlist(true);
    return true;
}

void ZRQuorvelLibrary::migrateSettings()
{
    SettingsSchema* share = settingsShare();
    if (!share || share->sDidMigrateFromPlist() || fileUrl().isEmpty())
        return;
    const QString plist = QDir(fileUrl()).filePath(LibraryPackage::settingsPlistName.toString());
    if (!zrIsFile(plist))
        return;
    // The local record is requested only once a file is known to exist. Without the record nothing
    // is marked, so a later call can try again.
    LocalSchema* local = settingsLocal();
    if (!local)
        return;
    if (!migrateSettingsFromPlist(*share, *local, plist, &standardUserDefault, QDateTime::currentDateTimeUtc()))
        return;
    // Reached only after a migration that ran, so calls that find nothing to migrate neither save
    // nor write the readme here.
    qvSaveAndHandleError(moc());
    writeReadmeFile(fileUrl());
}
