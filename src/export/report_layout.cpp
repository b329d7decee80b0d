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

// What the summary row adds up: the documents' money, given, or read when a page first takes the
// summary row (the last rows of a report are laid out after its first page shows).
struct ReportSums {
    std::function<QList<ZRDocumentMoney>()> read;
    std::optional<QList<ZRDocumentMoney>> money;
    bool noteAdded = false; ///< whether the note row was decided on

    const QList<ZRDocumentMoney>& documents()
    {
        if (!money) {
            money = read();
            read = {};
        }
        return *money;
    }
};

std::shared_ptr<ZRPrintDocumentSectionDefault> makeSection(const QVariantList& configuration, WTPrintRows rows,
    std::function<QVariantMap(qsizetype)> valueRow, std::shared_ptr<ReportSums> sums, const ZRReportOptions& options,
    const QFont& baseFont, const WTPrintPaper& paper)
{
    const ZRReportColumns columns = zrReportColumns(configuration, baseFont);
    // The rows are made into their shown texts as pages take them (and read then when they come
    // from documents); the sums are added when a page reaches the summary row.
    if (options.showSum) {
        rows.append(QVariantMap { { QStringLiteral("summary"), true } });
        if (sums->money) {
            sums->noteAdded = true;
            if (const std::optional<QVariantMap> note = zrReportNoteRow(*sums->money))
                rows.append(*note);
        }
    }
    auto section = std::make_shared<ZRPrintDocumentSectionDefault>();
    section->baseFont = baseFont;
    section->titleString = options.title;
    section->headers = columns.headers;
    section->values = rows;
    // The section owns the function, so it outlives none of its calls.
    ZRPrintDocumentSectionDefault* self = section.get();
    section->prepareRow = [self, sums, valueRow = std::move(valueRow)](QVariantMap& row, qsizetype index) {
        if (ZRPrintDocumentSectionDefault::isSummaryRow(row)) {
            row = zrReportSummaryRow(sums->documents());
            // The note follows the summary when the sums leave documents out; known only now
            // when the money is read here.
            if (!sums->noteAdded) {
                sums->noteAdded = true;
                if (const std::optional<QVariantMap> note = zrReportNoteRow(sums->documents()))
                    self->values.append(*note);
            }
        } else if (valueRow && row.isEmpty()) {
            row = zrReportDisplayRow(valueRow(index));
        } else if (!ZRPrintDocumentSectionDefault::isNoteRow(row)) {
            row = zrReportDisplayRow(row);
        }
    };
    section->setColumnMargins(WTPrintMargins::margins(5));
    section->setColumns(columns.columns);
    section->pageMargins = *WTPrintMargins::marginsWithTop(20, 20, 40, 40);
    section->pageSize = options.showLandscape ? paper.landscapeSize() : paper.size();
    return section;
}

std::shared_ptr<ReportSums> givenSums(const QList<ZRDocumentMoney>& documents)
{
    auto sums = std::make_shared<ReportSums>();
    sums->money = documents;
    return sums;
}

} // namespace

std::shared_ptr<ZRPrintDocumentSectionDefault> zrMakeReportSection(const QVariantList& configuration,
    const QList<QVariantMap>& valueRows, const QList<ZRDocumentMoney>& documents, const ZRReportOptions& options,
    const QFont& baseFont, const WTPrintPaper& paper)
{
    WTPrintRows rows;
    rows.reserve(valueRows.size() + 2);
    rows.append(valueRows);
    return makeSection(configuration, std::move(rows), {}, givenSums(documents), options, baseFont, paper);
}

std::shared_ptr<ZRPrintDocumentSectionDefault> zrMakeReportSection(const QVariantList& configuration,
    qsizetype rowCount, std::function<QVariantMap(qsizetype)> valueRow, const QList<ZRDocumentMoney>& documents,
    const ZRReportOptions& options, const QFont& baseFont, const WTPrintPaper& paper)
{
    // A row that a page has not taken yet is empty (an empty map holds no memory); its index is
    // the value row's place.
    WTPrintRows rows(rowCount);
    rows.reserve(rowCount + 2);
    return makeSection(
        configuration, std::move(rows), std::move(valueRow), givenSums(documents), options, baseFont, paper);
}

std::shared_ptr<ZRPrintDocumentSectionDefault> zrMakeReportSection(const QVariantList& configuration,
    const QList<DocumentSchema*>& documents, bool sign, const ZRReportOptions& options, const QFont& baseFont,
    const WTPrintPaper& paper)
{
    auto shown = std::make_shared<QList<DocumentSchema*>>();
    shown->reserve(documents.size());
    for (DocumentSchema* document : documents)
        if (document)
            shown->append(document);
    auto sums = std::make_shared<ReportSums>();
    sums->read = [shown, sign] {
        QList<ZRDocumentMoney> money;
        money.reserve(shown->size());
        // Only the attributes of the money are read, each document's under one taking of the lock.
        const QList<ZRColumns::RowColumn> amounts { { ZRColumns::RowKey::Amount } };
        ZRColumns::ValueRowReader reader(sign, {}, nullptr, nullptr, &amounts);
        for (DocumentSchema* document : std::as_const(*shown)) {
            reader.read(*document);
            money.append(reader.money());
        }
        return money;
    };
    // The library's rates once for the rows of its documents, read with the first row.
    ObjectContext* context = shown->isEmpty() ? nullptr : shown->first()->context();
    auto rates = std::make_shared<std::optional<QList<double>>>();
    const auto valueRow = [shown, sign, context, rates](qsizetype place) {
        const DocumentSchema& document = *shown->at(place);
        if (document.context() != context)
            return ZRColumns::valuesForDocumentSchema(document, sign);
        if (!*rates)
            *rates = ZRColumns::libraryTaxRates(context);
        return ZRColumns::valuesForDocumentSchema(document, sign, **rates);
    };
    WTPrintRows rows(shown->size());
    rows.reserve(shown->size() + 2);
    return makeSection(configuration, std::move(rows), valueRow, std::move(sums), options, baseFont, paper);
}
