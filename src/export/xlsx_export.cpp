/*
 * Splits documents into groups, gives each group a worksheet with a distinct name, and fills it
 * with a header, the document rows and the sums. exportXLSForPositions drives this: it collects
 * the groups, names them one after another against the names already used, and lets writePositions
 * fill each sheet that was accepted. The row counter of the workbook writer ties the steps
 * together, since the sum formulas take their range from it. The file comes into being at the
 * closing call, whose result is returned.
 */
#include "export/xlsx_export.h"

#include "export/text_limits.h"
#include "export/xls.h"
#include "foundation/decimal.h"
#include "foundation/log.h"
#include "model/linked_records.h"
#include "model/schema.h"
#include "zimkit/string.h"

#include <QCollator>

#include <xlsxwriter.h>

#include <algorithm>

namespace {

constexpr int kMaxSheetNameLength = 31;
constexpr double kColumnWidthUnit = 12;

int codePointCount(const QString& text) { return int(text.toUcs4().size()); }

QString withoutEdgeApostrophes(QString text)
{
    while (text.startsWith(u'\''))
        text.remove(0, 1);
    while (text.endsWith(u'\''))
        text.chop(1);
    return text;
}

// Ignores case because spreadsheets treat "Food" and "food" as the same sheet name.
bool isTaken(const QString& name, const QStringList& taken)
{
    return std::any_of(taken.begin(), taken.end(),
        [&](const QString& other) { return other.compare(name, Qt::CaseInsensitive) == 0; });
}

/// One worksheet of the grouped workbook.
struct Group {
    QString title;
    QList<DocumentSchema*> documents;
};

/// The documents per category (contact), keyed by the record's uid, in the order of their titles.
QList<Group> groupsOf(const QList<DocumentSchema*>& documents, ZRXLSGrouping grouping, Group& unassigned)
{
    // One set of links, built from the first document's context, serves the whole list, so the
    // documents are expected to share that context.
    const ZRLinkedRecords links(documents.isEmpty() || !documents.first() ? nullptr : documents.first()->context());
    // QHash has no stable order, so the uids are also kept in order of first appearance; groups
    // with equal titles then keep that order through the stable sort.
    QList<QString> order;
    QHash<QString, Group> groups;
    for (DocumentSchema* document : documents) {
        const BaseSchema* record = grouping == ZRXLSGrouping::ByCategory
            ? static_cast<const BaseSchema*>(links.category(*document))
            : static_cast<const BaseSchema*>(links.contact(*document));
        if (!record) {
            unassigned.documents.append(document);
            continue;
        }
        // Keyed by uid rather than title, so two records with the same title stay separate groups
        // and get numbered sheet names later.
        const QString uid = record->uid();
        auto found = groups.find(uid);
        if (found == groups.end()) {
            found = groups.insert(uid, Group { record->title(), {} });
            order.append(uid);
        }
        found->documents.append(document);
    }
    QList<Group> sorted;
    for (const QString& uid : order)
        sorted.append(groups.value(uid));
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(sorted.begin(), sorted.end(),
        [&](const Group& a, const Group& b) { return collator.compare(a.title, b.title) < 0; });
    return sorted;
}

} // namespace

QString zrWorksheetName(const QString& title, const QStringList& taken)
{
    QString cleaned = title;
    for (const QChar forbidden : { u'[', u']', u':', u'*', u'?', u'/', u'\\' })
        cleaned.replace(forbidden, u'_');
    // Apostrophes are stripped before the cut so that they use up none of the 31 places, and again
    // after it because the cut can leave one at the new end.
    cleaned = withoutEdgeApostrophes(zrLeftCodePoints(withoutEdgeApostrophes(cleaned), kMaxSheetNameLength));
    // A title that was empty or held nothing but apostrophes still needs a name.
    if (cleaned.isEmpty())
        cleaned = QStringLiteral("_");
    QString name = cleaned;
    for (int number = 2; isTaken(name, taken); ++number) {
        const QString suffix = QStringLiteral(" (%1)").arg(number);
        // The suffix is paid for by shortening the title: for a cut title of 31 characters, " (2)"
        // takes 4, so 27 remain and the name is again 31 long. Each try starts from the cleaned
        // title, so suffixes do not pile up.
        name = withoutEdgeApostrophes(zrLeftCodePoints(cleaned, kMaxSheetNameLength - codePointCount(suffix))) + suffix;
    }
    return name;
}

// Expects a fresh worksheet whose current row is 0: the header takes row 0 and the documents start
// at row 1, which the sum range relies on.
void writePositions(const QList<DocumentSchema*>& documents, ZRXLS& xls, const ZRXLSTable& table)
{
    lxw_format* bold = xls.makeFormat();
    format_set_bold(bold);
    lxw_format* sum = xls.makeFormat();
    format_set_num_format(sum, "#,##0.00");
    format_set_bold(sum);

    QVariantList headers;
    QList<QVariantMap> visible;
    for (const QVariant& column : table.columns) {
        const QVariantMap record = column.toMap();
        if (!record.value(QStringLiteral("hidden")).toBool()) {
            visible.append(record);
            headers.append(record.value(QStringLiteral("title")).toString());
        }
    }
    xls.writeObjects(headers);
    // makeFormat leaves its latest format current; clearing it here keeps the document rows plain,
    // while the sum cells are given their format directly.
    xls.setFormat(nullptr);

    QList<Decimal> sums(visible.size());
    for (const DocumentSchema* document : documents) {
        const QVariantList values = table.values(*document);
        // Values are matched to visible columns by position, and the double bound tolerates a list
        // that is shorter or longer than the columns.
        for (int column = 0; column < values.size() && column < sums.size(); ++column) {
            if (values[column].metaType() == QMetaType::fromType<Decimal>())
                sums[column] += values[column].value<Decimal>();
        }
        xls.writeObjects(values);
    }

    for (int column = 0; column < visible.size(); ++column) {
        const QVariantMap& record = visible[column];
        if (record.value(QStringLiteral("sum")).toBool()) {
            // The current row is now the one after the last document. With 10 documents it is 11,
            // so zero-based rows 1 to 10 in column 1 give "=SUM($B$2:$B$11)". Writing single cells
            // does not advance the row, so all sums share it.
            const int row = xls.row();
            char range[64] = {};
            lxw_rowcol_to_range_abs(range, 1, lxw_col_t(column), lxw_row_t(row - 1), lxw_col_t(column));
            xls.setCol(column);
            xls.writeObject(QVariant::fromValue(ZRXLSFormula::formulaWithValue(
                                QStringLiteral("=SUM(%1)").arg(QLatin1String(range)), sums[column].toDouble())),
                sum);
        }
        // A missing "col" reads as 0 and counts as 1, giving width 12; a "col" of 2 gives 24.
        const int factor = record.value(QStringLiteral("col")).toInt();
        xls.writeColumn(column, kColumnWidthUnit * (factor > 0 ? factor : 1), nullptr);
    }
}

bool exportXLSForPositions(
    const QList<DocumentSchema*>& documents, const QString& path, int groupBy, const ZRXLSTable& table)
{
    ZRXLS xls(path);
    const auto grouping = ZRXLSGrouping(groupBy);
    if (grouping == ZRXLSGrouping::OneSheet) {
        if (xls.makeWorksheet())
            writePositions(documents, xls, table);
    } else if (grouping == ZRXLSGrouping::ByCategory || grouping == ZRXLSGrouping::ByContact) {
        Group unassigned { lc(QStringLiteral("Unassigned")), {} };
        QList<Group> groups = groupsOf(documents, grouping, unassigned);
        // Put first before the names are made, so this group gets its plain name and a category
        // with the same title is the one numbered " (2)".
        if (!unassigned.documents.isEmpty())
            groups.prepend(unassigned);
        QStringList names;
        for (const Group& group : groups) {
            const QString name = zrWorksheetName(group.title, names);
            names.append(name);
            if (xls.makeWorksheet(name))
                writePositions(group.documents, xls, table);
        }
        log().info(QStringLiteral("#export Workbook grouped %1: %2 sheets").arg(groupBy).arg(groups.size()));
    }
    // Closed here rather than by the destructor, which could not report a failed write.
    return xls.close();
}
