// A thin writer of XLSX workbooks over libxlsxwriter: worksheets, a current row that advances with
// each row of values, formats, single cells, formulas with their cached value, and column widths.
// Texts are always written as text cells, so a value such as "=1+1" stays text. One thread at a time.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

/// A cell value written as a formula, with the result shown until the spreadsheet recalculates.
struct ZRXLSFormula {
    QString formula; ///< such as "=SUM($B$2:$B$11)"
    double cachedValue = 0;
    static ZRXLSFormula formulaWithValue(const QString& formula, double value) { return { formula, value }; }
};
Q_DECLARE_METATYPE(ZRXLSFormula)

class ZRXLS {
public:
    /// A new workbook to be written at `path` when it is closed.
    explicit ZRXLS(const QString& path);
    /// Closes the workbook when that has not happened yet.
    ~ZRXLS();
    ZRXLS(const ZRXLS&) = delete;
    ZRXLS& operator=(const ZRXLS&) = delete;

    /// Adds a worksheet (an empty name: the writer's default "Sheet1", …); later writes go to it and
    /// the current row starts at 0. False when the name is refused (the sheet is not added).
    bool makeWorksheet(const QString& name = QString());
    /// A new format of the workbook, which also becomes the current format.
    lxw_format* makeFormat();
    /// The format of later cell writes; null clears it.
    void setFormat(lxw_format* format) { m_format = format; }
    /// Writes the values into the current row from column 0 (numbers and Decimals as numbers, a
    /// ZRXLSFormula as formula, everything else as text), then moves to the next row.
    void writeObjects(const QVariantList& values);
    /// The index of the current row (0-based).
    int row() const { return m_row; }
    /// The column of the next single-cell write.
    void setCol(int column) { m_column = column; }
    /// Writes one value at the current row and column with `format`.
    void writeObject(const QVariant& value, lxw_format* format);
    /// Sets the width of one column.
    void writeColumn(int column, double width, lxw_format* format);
    /// Writes the file; false when libxlsxwriter reports an error (logged). Later calls do nothing.
    bool close();

private:
    void writeCell(int row, int column, const QVariant& value, lxw_format* format);

    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_format = nullptr;
    int m_row = 0;
    int m_column = 0;
};
