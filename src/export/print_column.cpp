/*
 * Builds, copies and describes the columns of a print table.
 */
#include "export/print_column.h"

std::shared_ptr<WTPrintColumn> WTPrintColumn::columnWithIdentifier(
    const QString& identifier, double width, std::shared_ptr<WTPrintMargins> margins)
{
    auto column = std::make_shared<WTPrintColumn>();
    column->identifier = identifier;
    column->width = width;
    column->margins = std::move(margins);
    return column;
}

std::shared_ptr<WTPrintColumn> WTPrintColumn::copy() const
{
    // This copies the shared pointers too, so margins changed in place through one column also
    // change in the other; only the position starts again.
    auto column = std::make_shared<WTPrintColumn>(*this);
    column->x = 0;
    return column;
}

QString WTPrintColumn::description() const
{
    return QStringLiteral("WTPrintColumn %1 x:%2 w:%3").arg(identifier).arg(x, 0, 'f', 6).arg(width, 0, 'f', 6);
}
