/*
 * Puts values into worksheets through libxlsxwriter, choosing the kind of cell from the meta type
 * of each value. The workbook opens with the object, makeWorksheet picks the sheet that later
 * writes go to, and close hands the result to the library. When the workbook could not be started
 * or no sheet was added, the cell writes do nothing and close reports false for a missing
 * workbook.
 */
#include "export/xls.h"

#include "foundation/decimal.h"
#include "foundation/log.h"

#include <QDateTime>
#include <QFile>

#include <xlsxwriter.h>

ZRXLS::ZRXLS(const QString& path)
    : m_workbook(workbook_new(QFile::encodeName(path).constData()))
{
    if (!m_workbook)
        log().warn(QStringLiteral("#export Cannot start a workbook"));
}

ZRXLS::~ZRXLS() { close(); }

bool ZRXLS::makeWorksheet(const QString& name)
{
    if (!m_workbook)
        return false;
    const QByteArray utf8 = name.toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(m_workbook, name.isEmpty() ? nullptr : utf8.constData());
    // A refused name leaves the former sheet and its row current, so callers check the result
    // before they write.
    if (!sheet) {
        log().warn(QStringLiteral("#export A worksheet name was refused (%1 characters)").arg(name.size()));
        return false;
    }
    m_sheet = sheet;
    m_row = 0;
    m_column = 0;
    return true;
}

lxw_format* ZRXLS::makeFormat()
{
    m_format = m_workbook ? workbook_add_format(m_workbook) : nullptr;
    return m_format;
}

void ZRXLS::writeObjects(const QVariantList& values)
{
    for (int column = 0; column < values.size(); ++column)
        writeCell(m_row, column, values[column], m_format);
    ++m_row;
}

void ZRXLS::writeObject(const QVariant& value, lxw_format* format) { writeCell(m_row, m_column, value, format); }

void ZRXLS::writeColumn(int column, double width, lxw_format* format)
{
    if (m_sheet)
        worksheet_set_column(m_sheet, lxw_col_t(column), lxw_col_t(column), width, format);
}

// The exact meta type decides, not whether a value could be converted: the text "12" stays text,
// while an int 12 becomes a number.
void ZRXLS::writeCell(int row, int column, const QVariant& value, lxw_format* format)
{
    if (!m_sheet)
        return;
    const auto r = lxw_row_t(row);
    const auto c = lxw_col_t(column);
    if (value.metaType() == QMetaType::fromType<ZRXLSFormula>()) {
        const auto formula = value.value<ZRXLSFormula>();
        worksheet_write_formula_num(m_sheet, r, c, formula.formula.toUtf8().constData(), format, formula.cachedValue);
    } else if (value.metaType() == QMetaType::fromType<Decimal>()) {
        worksheet_write_number(m_sheet, r, c, value.value<Decimal>().toDouble(), format);
    } else if (value.metaType() == QMetaType::fromType<double>() || value.metaType() == QMetaType::fromType<int>()
        || value.metaType() == QMetaType::fromType<qlonglong>() || value.metaType() == QMetaType::fromType<float>()) {
        worksheet_write_number(m_sheet, r, c, value.toDouble(), format);
    } else {
        // A date goes out as ISO text, and an invalid one gives an empty text and so a blank cell.
        const QString text = value.metaType() == QMetaType::fromType<QDateTime>()
            ? value.toDateTime().toString(Qt::ISODate)
            : value.toString();
        // A blank cell still carries its format, which a skipped cell would not.
        if (text.isEmpty())
            worksheet_write_blank(m_sheet, r, c, format);
        else
            worksheet_write_string(m_sheet, r, c, text.toUtf8().constData(), format);
    }
}

bool ZRXLS::close()
{
    if (!m_workbook)
        return false;
    const lxw_error error = workbook_close(m_workbook);
    // workbook_close frees the workbook even when it fails, so the handle is cleared before the
    // error check and the destructor's close returns at once.
    m_workbook = nullptr;
    m_sheet = nullptr;
    if (error != LXW_NO_ERROR) {
        log().warn(QStringLiteral("#export Cannot write the workbook: %1").arg(QString::fromUtf8(lxw_strerror(error))));
        return false;
    }
    return true;
}
