// The two settings records of a library: the shared, synced record (SettingsSchema, one per
// library, fixed uid) and the record of this device (LocalSchema, uid = device identifier).
// Used on the context's thread (the main context's, for the library's records).
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "foundation/json_value.h"
#include "model/schema.h"
#include "settings/tax_rate.h"

#include <QLocale>
#include <QMap>

class SettingsSchema : public BaseSchema {
    QV_SCHEMA_CLASS(SettingsSchema)
public:
    QString sCurrency() const { return textValue(QStringLiteral("sCurrency")); }
    /// A null value clears the attribute.
    void setSCurrency(const QString& v)
    {
        setValue(QStringLiteral("sCurrency"), v.isNull() ? QVariant() : QVariant(v));
    }
    bool sDidMigrateFromPlist() const { return flagValue(QStringLiteral("sDidMigrateFromPlist")); }
    void setSDidMigrateFromPlist(bool v) { setValue(QStringLiteral("sDidMigrateFromPlist"), QVariant(v)); }
    bool sFeatureCurrency() const { return flagValue(QStringLiteral("sFeatureCurrency")); }
    void setSFeatureCurrency(bool v) { setValue(QStringLiteral("sFeatureCurrency"), QVariant(v)); }
    bool sFeatureDateFormatMDY() const { return flagValue(QStringLiteral("sFeatureDateFormatMDY")); }
    void setSFeatureDateFormatMDY(bool v) { setValue(QStringLiteral("sFeatureDateFormatMDY"), QVariant(v)); }
    qint64 sFeaturePages() const { return integerValue(QStringLiteral("sFeaturePages")); }
    void setSFeaturePages(qint64 v) { setValue(QStringLiteral("sFeaturePages"), QVariant(v)); }
    bool sFeaturePlainNumbers() const { return flagValue(QStringLiteral("sFeaturePlainNumbers")); }
    void setSFeaturePlainNumbers(bool v) { setValue(QStringLiteral("sFeaturePlainNumbers"), QVariant(v)); }
    qint64 sFinancialYearDay() const { return integerValue(QStringLiteral("sFinancialYearDay")); }
    void setSFinancialYearDay(qint64 v) { setValue(QStringLiteral("sFinancialYearDay"), QVariant(v)); }
    qint64 sFinancialYearMonth() const { return integerValue(QStringLiteral("sFinancialYearMonth")); }
    void setSFinancialYearMonth(qint64 v) { setValue(QStringLiteral("sFinancialYearMonth"), QVariant(v)); }
    double sImportDateRecent() const { return realValue(QStringLiteral("sImportDateRecent")); }
    void setSImportDateRecent(double v) { setValue(QStringLiteral("sImportDateRecent"), QVariant(v)); }
    qint64 sJournalViewPerYear() const { return integerValue(QStringLiteral("sJournalViewPerYear")); }
    void setSJournalViewPerYear(qint64 v) { setValue(QStringLiteral("sJournalViewPerYear"), QVariant(v)); }
    bool sPaymentDateSignificant() const { return flagValue(QStringLiteral("sPaymentDateSignificant")); }
    void setSPaymentDateSignificant(bool v) { setValue(QStringLiteral("sPaymentDateSignificant"), QVariant(v)); }
    qint64 sReferenceCounter() const { return integerValue(QStringLiteral("sReferenceCounter")); }
    void setSReferenceCounter(qint64 v) { setValue(QStringLiteral("sReferenceCounter"), QVariant(v)); }
    QString sSepaDebitorBIC() const { return textValue(QStringLiteral("sSepaDebitorBIC")); }
    /// A null value clears the attribute.
    void setSSepaDebitorBIC(const QString& v)
    {
        setValue(QStringLiteral("sSepaDebitorBIC"), v.isNull() ? QVariant() : QVariant(v));
    }
    QString sSepaDebitorIBAN() const { return textValue(QStringLiteral("sSepaDebitorIBAN")); }
    /// A null value clears the attribute.
    void setSSepaDebitorIBAN(const QString& v)
    {
        setValue(QStringLiteral("sSepaDebitorIBAN"), v.isNull() ? QVariant() : QVariant(v));
    }
    QString sSepaDebitorName() const { return textValue(QStringLiteral("sSepaDebitorName")); }
    /// A null value clears the attribute.
    void setSSepaDebitorName(const QString& v)
    {
        setValue(QStringLiteral("sSepaDebitorName"), v.isNull() ? QVariant() : QVariant(v));
    }
    bool sShowBank() const { return flagValue(QStringLiteral("sShowBank")); }
    void setSShowBank(bool v) { setValue(QStringLiteral("sShowBank"), QVariant(v)); }
    bool sShowCategory() const { return flagValue(QStringLiteral("sShowCategory")); }
    void setSShowCategory(bool v) { setValue(QStringLiteral("sShowCategory"), QVariant(v)); }
    bool sShowContact() const { return flagValue(QStringLiteral("sShowContact")); }
    void setSShowContact(bool v) { setValue(QStringLiteral("sShowContact"), QVariant(v)); }
    bool sShowNotes() const { return flagValue(QStringLiteral("sShowNotes")); }
    void setSShowNotes(bool v) { setValue(QStringLiteral("sShowNotes"), QVariant(v)); }
    bool sShowPayment() const { return flagValue(QStringLiteral("sShowPayment")); }
    void setSShowPayment(bool v) { setValue(QStringLiteral("sShowPayment"), QVariant(v)); }
    bool sShowReference() const { return flagValue(QStringLiteral("sShowReference")); }
    void setSShowReference(bool v) { setValue(QStringLiteral("sShowReference"), QVariant(v)); }
    bool sShowTag() const { return flagValue(QStringLiteral("sShowTag")); }
    void setSShowTag(bool v) { setValue(QStringLiteral("sShowTag"), QVariant(v)); }
    bool sShowTax() const { return flagValue(QStringLiteral("sShowTax")); }
    void setSShowTax(bool v) { setValue(QStringLiteral("sShowTax"), QVariant(v)); }
    bool sShowTitle() const { return flagValue(QStringLiteral("sShowTitle")); }
    void setSShowTitle(bool v) { setValue(QStringLiteral("sShowTitle"), QVariant(v)); }
    QByteArray sTaxRatesJson() const { return dataValue(QStringLiteral("sTaxRatesJson")); }
    /// A null value clears the attribute.
    void setSTaxRatesJson(const QByteArray& v)
    {
        setValue(QStringLiteral("sTaxRatesJson"), v.isNull() ? QVariant() : QVariant(v));
    }
    QString sTemplateBankReason() const { return textValue(QStringLiteral("sTemplateBankReason")); }
    /// A null value clears the attribute.
    void setSTemplateBankReason(const QString& v)
    {
        setValue(QStringLiteral("sTemplateBankReason"), v.isNull() ? QVariant() : QVariant(v));
    }
    QString sTemplateExport() const { return textValue(QStringLiteral("sTemplateExport")); }
    /// A null value clears the attribute.
    void setSTemplateExport(const QString& v)
    {
        setValue(QStringLiteral("sTemplateExport"), v.isNull() ? QVariant() : QVariant(v));
    }
    QString sTemplatePDFBottomLeft() const { return textValue(QStringLiteral("sTemplatePDFBottomLeft")); }
    /// A null value clears the attribute.
    void setSTemplatePDFBottomLeft(const QString& v)
    {
        setValue(QStringLiteral("sTemplatePDFBottomLeft"), v.isNull() ? QVariant() : QVariant(v));
    }
    QString sTemplatePDFBottomRight() const { return textValue(QStringLiteral("sTemplatePDFBottomRight")); }
    /// A null value clears the attribute.
    void setSTemplatePDFBottomRight(const QString& v)
    {
        setValue(QStringLiteral("sTemplatePDFBottomRight"), v.isNull() ? QVariant() : QVariant(v));
    }
    QString sTemplatePDFTopLeft() const { return textValue(QStringLiteral("sTemplatePDFTopLeft")); }
    /// A null value clears the attribute.
    void setSTemplatePDFTopLeft(const QString& v)
    {
        setValue(QStringLiteral("sTemplatePDFTopLeft"), v.isNull() ? QVariant() : QVariant(v));
    }
    QString sTemplatePDFTopRight() const { return textValue(QStringLiteral("sTemplatePDFTopRight")); }
    /// A null value clears the attribute.
    void setSTemplatePDFTopRight(const QString& v)
    {
        setValue(QStringLiteral("sTemplatePDFTopRight"), v.isNull() ? QVariant() : QVariant(v));
    }
    QString sTemplateReference() const { return textValue(QStringLiteral("sTemplateReference")); }
    /// A null value clears the attribute.
    void setSTemplateReference(const QString& v)
    {
        setValue(QStringLiteral("sTemplateReference"), v.isNull() ? QVariant() : QVariant(v));
    }

    /// The shared record: found by its fixed uid, or created (title "Shared settings") and saved.
    static SettingsSchema* qvSingletonWithMoc(ObjectContext* moc);
    static inline const QString kUid = QStringLiteral("00000000000000000000000001");

    /// The rates keyed by rate key. Reads the stored object form ({"19": {"rate": 19}, …}); the
    /// older list form ([{"rate": 19}, …]) is read too and keyed. Absent gives an empty map;
    /// undecodable data logs "Error decoding tax rates: " and gives an empty map, with `decoded`
    /// (when given) set to false.
    TaxRateMap qvTaxRates(bool* decoded = nullptr) const;
    /// Stores the object form (compact JSON, sorted). Does not save.
    void setQvTaxRates(const TaxRateMap& rates);
    /// The rates ascending, duplicates kept.
    QList<double> qvTaxRatesList() const;

    /// Stored value when above 0, else 1 (qvFeaturePages: else 3). Setters store a 16-bit value
    /// and save the context at once.
    int qvJournal() const;
    void setQvJournal(int value);
    int qvFinancialYearDay() const;
    void setQvFinancialYearDay(int value);
    int qvFinancialYearMonth() const;
    void setQvFinancialYearMonth(int value);
    int qvFeaturePages() const;
    void setQvFeaturePages(int value);
};

class LocalSchema : public BaseSchema {
    QV_SCHEMA_CLASS(LocalSchema)
public:
    bool lDashboardAmountsNet() const { return flagValue(QStringLiteral("lDashboardAmountsNet")); }
    void setLDashboardAmountsNet(bool v) { setValue(QStringLiteral("lDashboardAmountsNet"), QVariant(v)); }
    bool lExportCSV() const { return flagValue(QStringLiteral("lExportCSV")); }
    void setLExportCSV(bool v) { setValue(QStringLiteral("lExportCSV"), QVariant(v)); }
    QString lExportColumns() const { return textValue(QStringLiteral("lExportColumns")); }
    /// A null value clears the attribute.
    void setLExportColumns(const QString& v)
    {
        setValue(QStringLiteral("lExportColumns"), v.isNull() ? QVariant() : QVariant(v));
    }
    bool lExportDATEV() const { return flagValue(QStringLiteral("lExportDATEV")); }
    void setLExportDATEV(bool v) { setValue(QStringLiteral("lExportDATEV"), QVariant(v)); }
    bool lExportJSON() const { return flagValue(QStringLiteral("lExportJSON")); }
    void setLExportJSON(bool v) { setValue(QStringLiteral("lExportJSON"), QVariant(v)); }
    bool lExportOriginal() const { return flagValue(QStringLiteral("lExportOriginal")); }
    void setLExportOriginal(bool v) { setValue(QStringLiteral("lExportOriginal"), QVariant(v)); }
    bool lExportPDF() const { return flagValue(QStringLiteral("lExportPDF")); }
    void setLExportPDF(bool v) { setValue(QStringLiteral("lExportPDF"), QVariant(v)); }
    bool lExportPDFDuplex() const { return flagValue(QStringLiteral("lExportPDFDuplex")); }
    void setLExportPDFDuplex(bool v) { setValue(QStringLiteral("lExportPDFDuplex"), QVariant(v)); }
    bool lExportPDFFormatted() const { return flagValue(QStringLiteral("lExportPDFFormatted")); }
    void setLExportPDFFormatted(bool v) { setValue(QStringLiteral("lExportPDFFormatted"), QVariant(v)); }
    qint64 lExportPDFMode() const { return integerValue(QStringLiteral("lExportPDFMode")); }
    void setLExportPDFMode(qint64 v) { setValue(QStringLiteral("lExportPDFMode"), QVariant(v)); }
    bool lExportSign() const { return flagValue(QStringLiteral("lExportSign")); }
    void setLExportSign(bool v) { setValue(QStringLiteral("lExportSign"), QVariant(v)); }
    bool lExportXLS() const { return flagValue(QStringLiteral("lExportXLS")); }
    void setLExportXLS(bool v) { setValue(QStringLiteral("lExportXLS"), QVariant(v)); }
    /// The workbook's grouping: 0 one sheet, 1 by category, 2 by contact.
    qint64 lExportXLSGrouped() const { return integerValue(QStringLiteral("lExportXLSGrouped")); }
    void setLExportXLSGrouped(qint64 v) { setValue(QStringLiteral("lExportXLSGrouped"), QVariant(v)); }
    bool lExportZIP() const { return flagValue(QStringLiteral("lExportZIP")); }
    void setLExportZIP(bool v) { setValue(QStringLiteral("lExportZIP"), QVariant(v)); }
    bool lReportAttach() const { return flagValue(QStringLiteral("lReportAttach")); }
    void setLReportAttach(bool v) { setValue(QStringLiteral("lReportAttach"), QVariant(v)); }
    bool lReportAttachFormatted() const { return flagValue(QStringLiteral("lReportAttachFormatted")); }
    void setLReportAttachFormatted(bool v) { setValue(QStringLiteral("lReportAttachFormatted"), QVariant(v)); }
    QString lReportColumns() const { return textValue(QStringLiteral("lReportColumns")); }
    /// A null value clears the attribute.
    void setLReportColumns(const QString& v)
    {
        setValue(QStringLiteral("lReportColumns"), v.isNull() ? QVariant() : QVariant(v));
    }
    bool lReportLandscape() const { return flagValue(QStringLiteral("lReportLandscape")); }
    void setLReportLandscape(bool v) { setValue(QStringLiteral("lReportLandscape"), QVariant(v)); }
    bool lReportSign() const { return flagValue(QStringLiteral("lReportSign")); }
    void setLReportSign(bool v) { setValue(QStringLiteral("lReportSign"), QVariant(v)); }
    bool lReportSum() const { return flagValue(QStringLiteral("lReportSum")); }
    void setLReportSum(bool v) { setValue(QStringLiteral("lReportSum"), QVariant(v)); }
    QString lReportTitle() const { return textValue(QStringLiteral("lReportTitle")); }
    /// A null value clears the attribute.
    void setLReportTitle(const QString& v)
    {
        setValue(QStringLiteral("lReportTitle"), v.isNull() ? QVariant() : QVariant(v));
    }
    bool lShowArchived() const { return flagValue(QStringLiteral("lShowArchived")); }
    void setLShowArchived(bool v) { setValue(QStringLiteral("lShowArchived"), QVariant(v)); }
    QByteArray lTemplate() const { return dataValue(QStringLiteral("lTemplate")); }
    /// A null value clears the attribute.
    void setLTemplate(const QByteArray& v)
    {
        setValue(QStringLiteral("lTemplate"), v.isNull() ? QVariant() : QVariant(v));
    }

    /// This device's record: found by the device identifier, or created (title "Per device
    /// settings for " + identifier) and saved.
    static LocalSchema* qvSingletonWithMoc(ObjectContext* moc);

    /// The column lists as JSON; none when absent or unreadable (JSON with comments and trailing
    /// commas is read). Setting stores the JSON text, or none for a value JSON cannot hold.
    std::optional<JsonValue> qvReportColumns() const;
    void setQvReportColumns(const QVariant& value);
    std::optional<JsonValue> qvExportColumns() const;
    void setQvExportColumns(const QVariant& value);
};

/// The currency code the library's settings show: the record's own (an empty text included), else
/// the ISO code of the locale's currency, else "USD".
QString qvShownCurrencyCode(const SettingsSchema& settings, const QLocale& locale);

/// VAT rates received from another machine (rate key → rate in percent; none removes it), applied
/// to the library's rates as the writing machine changed them. On the thread of its context.
void qvApplyReceivedTaxRates(
    SettingsSchema& settings, const std::vector<std::pair<QString, std::optional<double>>>& rates);
