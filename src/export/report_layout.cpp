#include "export/report_layout.h"

#include "analysis/value_transformers.h"
#include "export/export_columns.h"
#include "export/value_row.h"
#include "model/schema.h"

#include <QDateTime>

#include <utility>

QFont zrReportBaseFont() { return wtFont({ QStringLiteral("Helvetica Neue"), QStringLiteral("Helvetica") }, 8); }

ZRReportColumns zrReportColumns(const QVariantList& configuration, const QFont& baseFont)
{
    ZRReportColumns result;
    result.headers.insert(QStringLiteral("type"), QStringLiteral("header"));
    for (const QVariant& entry : configuration) {
        const QVariantMap column = entry.toMap();
        if (column.value(QStringLiteral("hidden")).toBool())
            continue;
        const QString identifier = column.value(QStringLiteral("id")).toString();
        result.headers.insert(identifier, column.value(QStringLiteral("title")));
        auto printColumn = WTPrintColumn::columnWithIdentifier(identifier);
        printColumn->font = baseFont;
        printColumn->textColor = Qt::black;
        printColumn->width = column.value(QStringLiteral("fixed")).toBool() ? 70 : 0;
        printColumn->textAlignment = column.value(QStringLiteral("align")).toInt();
        result.columns.append(printColumn);
    }
    return result;
}

QVariantMap zrReportDisplayRow(const QVariantMap& valueRow)
{
    QVariantMap shown = valueRow;
    for (auto it = shown.begin(); it != shown.end(); ++it) {
        if (it->metaType() == QMetaType::fromType<Decimal>()) {
            *it = it.key() == QLatin1String("exchangeRate") ? zrTransformedValue<ZRExchangeTransformer>(*it)
                                                            : zrTransformedValue<ZRAmountTransformer>(*it);
        } else if (it->metaType().id() == QMetaType::QDateTime || it->metaType().id() == QMetaType::QDate) {
            *it = zrTransformedValue<ZRShortDateTransformer>(*it);
        }
    }
    return shown;
}

QVariantMap zrReportSummaryRow(const QList<ZRDocumentMoney>& documents)
{
    Decimal tax;
    Decimal net;
    Decimal amount;
    for (const ZRDocumentMoney& money : documents) {
        if (money.lacksExchangeRate())
            continue;
        tax += money.signedTaxNormalized().value_or(Decimal());
        net += money.signedNetNormalized().value_or(Decimal());
        amount += money.signedAmountNormalized().value_or(Decimal());
    }
    const auto text
        = [](const Decimal& value) { return zrTransformedValue<ZRAmountTransformer>(QVariant::fromValue(value)); };
    return QVariantMap { { QStringLiteral("summary"), true }, { QStringLiteral("taxNorm"), text(tax) },
        { QStringLiteral("netNorm"), text(net) }, { QStringLiteral("amount"), text(amount) } };
}

std::optional<QVariantMap> zrReportNoteRow(const QList<ZRDocumentMoney>& documents)
{
    const QString note = zrLackingExchangeRateNote(zrCountLackingExchangeRate(documents));
    if (note.isEmpty())
        return std::nullopt;
    return QVariantMap { { QStringLiteral("note"), note } };
}

namespace {

// A document's row before a page takes it: its place, under a key no column id of a value row has.
const QString kRowPlace = QStringLiteral("@row");

std::shared_ptr<ZRPrintDocumentSectionDefault> makeSection(const QVariantList& configuration, WTPrintRows rows,
    std::function<QVariantMap(qsizetype)> valueRow, const QList<ZRDocumentMoney>& documents,
    const ZRReportOptions& options, const QFont& baseFont, const WTPrintPaper& paper)
{
    const ZRReportColumns columns = zrReportColumns(configuration, baseFont);
    // The rows are made into their shown texts as pages take them (and read then when they come
    // from documents); the sums are added when the last page reaches the summary row.
    if (options.showSum) {
        rows.append(QVariantMap { { QStringLiteral("summary"), true } });
        if (const std::optional<QVariantMap> note = zrReportNoteRow(documents))
            rows.append(*note);
    }
    auto section = std::make_shared<ZRPrintDocumentSectionDefault>();
    section->baseFont = baseFont;
    section->titleString = options.title;
    section->headers = columns.headers;
    section->values = rows;
    section->prepareRow = [documents, valueRow = std::move(valueRow)](QVariantMap& row) {
        if (ZRPrintDocumentSectionDefault::isSummaryRow(row))
            row = zrReportSummaryRow(documents);
        else if (valueRow && row.contains(kRowPlace))
            row = zrReportDisplayRow(valueRow(row.value(kRowPlace).toLongLong()));
        else if (!ZRPrintDocumentSectionDefault::isNoteRow(row))
            row = zrReportDisplayRow(row);
    };
    section->setColumnMargins(WTPrintMargins::margins(5));
    section->setColumns(columns.columns);
    section->pageMargins = *WTPrintMargins::marginsWithTop(20, 20, 40, 40);
    section->pageSize = options.showLandscape ? paper.landscapeSize() : paper.size();
    return section;
}

} // namespace

std::shared_ptr<ZRPrintDocumentSectionDefault> zrMakeReportSection(const QVariantList& configuration,
    const QList<QVariantMap>& valueRows, const QList<ZRDocumentMoney>& documents, const ZRReportOptions& options,
    const QFont& baseFont, const WTPrintPaper& paper)
{
    WTPrintRows rows;
    rows.reserve(valueRows.size() + 2);
    rows.append(valueRows);
    return makeSection(configuration, std::move(rows), {}, documents, options, baseFont, paper);
}

std::shared_ptr<ZRPrintDocumentSectionDefault> zrMakeReportSection(const QVariantList& configuration,
    qsizetype rowCount, std::function<QVariantMap(qsizetype)> valueRow, const QList<ZRDocumentMoney>& documents,
    const ZRReportOptions& options, const QFont& baseFont, const WTPrintPaper& paper)
{
    WTPrintRows rows;
    rows.reserve(rowCount + 2);
    for (qsizetype i = 0; i < rowCount; ++i)
        rows.append(QVariantMap { { kRowPlace, i } });
    return makeSection(configuration, std::move(rows), std::move(valueRow), documents, options, baseFont, paper);
}

std::shared_ptr<ZRPrintDocumentSectionDefault> zrMakeReportSection(const QVariantList& configuration,
    const QList<DocumentSchema*>& documents, bool sign, const ZRReportOptions& options, const QFont& baseFont,
    const WTPrintPaper& paper)
{
    QList<DocumentSchema*> shown;
    QList<ZRDocumentMoney> money;
    shown.reserve(documents.size());
    money.reserve(documents.size());
    // Only the attributes of the money are read, each document's under one taking of the lock.
    const QList<ZRColumns::RowColumn> amounts { { ZRColumns::RowKey::Amount } };
    ZRColumns::ValueRowReader reader(sign, {}, nullptr, nullptr, &amounts);
    for (DocumentSchema* document : documents) {
        if (!document)
            continue;
        reader.read(*document);
        shown.append(document);
        money.append(reader.money());
    }
    // The library's rates once for the rows of its documents.
    ObjectContext* context = shown.isEmpty() ? nullptr : shown.first()->context();
    const QList<double> rates = ZRColumns::libraryTaxRates(context);
    const auto valueRow = [shown, sign, context, rates](qsizetype place) {
        const DocumentSchema& document = *shown.at(place);
        return document.context() == context ? ZRColumns::valuesForDocumentSchema(document, sign, rates)
                                             : ZRColumns::valuesForDocumentSchema(document, sign);
    };
    return zrMakeReportSection(configuration, shown.size(), valueRow, money, options, baseFont, paper);
}
