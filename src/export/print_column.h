// One column of a print-layout kit table: its value key, width, inner margins and text look.
#pragma once

#include "export/print_geometry.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <memory>
#include <optional>

class ZRValueTransformer;

class WTPrintColumn {
public:
    QString identifier; ///< key of the column's value in a row dictionary
    double width = 0; ///< points; 0 shares the width the fixed columns leave
    std::shared_ptr<WTPrintMargins> margins; ///< inner spacing of the cells; none counts as zero
    std::optional<QFont> font; ///< none uses the document's font
    QColor textColor = Qt::black;
    /// Turns a row's raw value into the shown value; none shows the value as it is. Used on the
    /// thread that lays the pages out.
    std::shared_ptr<const ZRValueTransformer> valueTransformer;
    qint64 textAlignment = 0; ///< 0 left, 1 right, 2 centre
    quint64 imageAlignment
        = 0; ///< 0 centre, 1 top, 2 top left, 3 top right, 4 left, 5 bottom, 6 bottom left, 7 bottom right, 8 right
    quint64 imageScaling = 3; ///< 0 down only, 1 to fit (stretched), 2 none, 3 up or down
    double x = 0; ///< left edge from the left page margin; set by the page

    static std::shared_ptr<WTPrintColumn> columnWithIdentifier(
        const QString& identifier, double width = 0, std::shared_ptr<WTPrintMargins> margins = nullptr);

    /// A copy at x 0 that shares this column's margins.
    std::shared_ptr<WTPrintColumn> copy() const;
    /// "WTPrintColumn <identifier> x:<x> w:<width>".
    QString description() const;

    double leftMargin() const { return margins ? margins->left : 0; }
    double rightMargin() const { return margins ? margins->right : 0; }
    double topMargin() const { return margins ? margins->top : 0; }
    double bottomMargin() const { return margins ? margins->bottom : 0; }
};

using WTPrintColumnList = QList<std::shared_ptr<WTPrintColumn>>;
