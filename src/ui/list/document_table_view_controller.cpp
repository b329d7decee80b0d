/*
 * Builds the columns of the document table and sets up the view that shows them. Each column joins
 * a header, a function from a document and an item role to a value, and a sort key; textColumn
 * makes the ones that hold text, while the status image column is written out by hand.
 * configureTable gives the list to the model and then addresses the header's sections by number,
 * so moving a column means changing those numbers too.
 */
#include "ui/list/document_table_view_controller.h"

#include "analysis/value_transformers.h"
#include "browse/linked_titles.h"
#include "library/quorvel_library.h"
#include "model/document_values.h"
#include "model/library_environment.h"
#include "model/schema.h"
#include "ui/list/document_cell_delegate.h"
#include "ui/toolkit/image_view.h"
#include "ui/toolkit/localize.h"

#include <QHeaderView>

namespace {

using Column = ZRDocumentListModel::Column;

// A missing text becomes an empty string for the display role. A role that is neither display nor
// alignment gets an invalid variant, which leaves the view to its default.
QVariant shownText(int role, const std::optional<QString>& text, Qt::Alignment alignment = Qt::AlignLeft)
{
    if (role == Qt::TextAlignmentRole)
        return QVariant(int(alignment | Qt::AlignVCenter));
    return role == Qt::DisplayRole ? QVariant(text.value_or(QString())) : QVariant();
}

/// An amount of the library's currency, in the user's number format.
std::optional<QString> amountText(const DocumentSchema& d, const std::optional<Decimal>& value)
{
    // An amount that is not known stays none and ends up as an empty cell, not as a zero.
    if (!value)
        return std::nullopt;
    return ZRAmountTransformer(zrValueContext(d.context())).transformedValue(QVariant::fromValue(*value)).toString();
}

Column textColumn(const QString& header, const QString& sortKey,
    std::function<std::optional<QString>(const DocumentSchema&)> text, Qt::Alignment alignment = Qt::AlignLeft)
{
    // The function captures text and alignment by value, because the model goes on using the
    // column after configureTable has returned.
    return { header,
        [text, alignment](const DocumentSchema& d, int role) {
            // The role is tested first so that text(d), which may format an amount or a date, is
            // not run for the font, colour and other roles a view asks for.
            return role == Qt::DisplayRole || role == Qt::TextAlignmentRole ? shownText(role, text(d), alignment)
                                                                            : QVariant();
        },
        sortKey };
}

} // namespace

void ZRDocumentTableViewController::configureTable(ZRTableView* table)
{
    ZRQuorvelLibrary* own = library();
    // Without a library the headers name USD. The string goes into the headers only; the cells do
    // not use it.
    const QString currency = own ? own->currency() : QStringLiteral("USD");
    const Qt::Alignment right = Qt::AlignRight;
    QList<Column> columns;
    columns.append({ QString(),
        [](const DocumentSchema& d, int role) -> QVariant {
            if (role != Qt::DecorationRole)
                return QVariant();
            const QString name = qvConfirmedImageName(d);
            // A document without an image name gets an invalid variant, so its cell stays blank.
            return name.isEmpty() ? QVariant() : QVariant(ZRDocumentCellDelegate::statusImage(name, 24));
        },
        QString() });
    columns.append(textColumn(localizedText(QStringLiteral("Date")), QStringLiteral("date"),
        [](const DocumentSchema& d) { return dateString(d, zrValueContext(d.context())); }));
    columns.append(textColumn(localizedText(QStringLiteral("Contact")), QStringLiteral("qvContactTitle"),
        [](const DocumentSchema& d) { return std::optional<QString>(zrListContactTitle(d)); }));
    columns.append(textColumn(localizedText(QStringLiteral("Category")), QStringLiteral("qvCategoryTitle"),
        [](const DocumentSchema& d) { return std::optional<QString>(zrListCategoryTitle(d)); }));
    columns.append(textColumn(localizedText(QStringLiteral("Title")), QStringLiteral("title"),
        [](const DocumentSchema& d) { return std::optional<QString>(d.title()); }));
    columns.append(textColumn(
        localizedFormat(QStringLiteral("Net in %@"), { currency }), QString(),
        [](const DocumentSchema& d) { return amountText(d, documentMoney(d).netNormalized()); }, right));
    columns.append(textColumn(
        localizedFormat(QStringLiteral("Tax in %@"), { currency }), QString(),
        [](const DocumentSchema& d) { return amountText(d, documentMoney(d).taxNormalized()); }, right));
    columns.append(textColumn(
        localizedFormat(QStringLiteral("Amount in %@"), { currency }), QStringLiteral("amount"),
        [](const DocumentSchema& d) { return amountText(d, documentMoney(d).amountNormalized()); }, right));
    columns.append(textColumn(localizedText(QStringLiteral("Payment Date")), QStringLiteral("paymentDate"),
        [](const DocumentSchema& d) -> std::optional<QString> {
            const QDateTime paid = d.paymentDate();
            // An unset date becomes none here, so the transformer is given valid dates only and
            // the cell stays empty.
            if (!paid.isValid())
                return std::nullopt;
            return ZRShortDateTransformer(zrValueContext(d.context())).transformedValue(paid).toString();
        }));
    ZRDocumentListModel* model = arrayController()->model();
    // The columns are set before the header calls below, which address sections by number and need
    // them to exist.
    model->setColumns(columns);

    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(22);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setItemDelegateForColumn(0, new ZRImageItemDelegate(table));
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    table->setColumnWidth(0, 24);
    table->horizontalHeader()->setStretchLastSection(false);
    // Counting the image column as 0, section 4 is the title. It takes the width the others leave,
    // which is why the last section is not stretched.
    table->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    table->setAutosaveName(QStringLiteral("DocumentTableView"));
    table->buildHeaderMenu();
    // Newest first until a header is clicked; the header's order applies from then on.
    table->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
    // Turning sorting on sorts at once by the header's current indicator, so the indicator is set
    // first; section 1 is the date.
    table->setSortingEnabled(true);
}

QStringList ZRDocumentTableViewController::columnTitles() const
{
    QStringList titles;
    // The image column has an empty header but still gets an entry, so positions match column
    // numbers: index 1 is the date, index 4 the title.
    for (const ZRDocumentListModel::Column& c : arrayController()->model()->columns())
        titles.append(c.header);
    return titles;
}
