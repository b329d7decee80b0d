#include "export/export_table.h"

#include "analysis/value_transformers.h"
#include "foundation/decimal.h"
#include "foundation/log.h"
#include "model/document_json.h"
#include "model/library_environment.h"
#include "model/schema.h"
#include "zimkit/file.h"
#include "zimkit/json.h"
#include "zimkit/string.h"

#include <QDateTime>
#include <QSaveFile>
#include <QUrl>

namespace ZRExportTable {

QString valueText(const QVariant& value, const ZRValueContext& context)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return ZRDecimalTransformer(context).transformedValue(value).toString();
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return ZRShortDateTransformer(context).transformedValue(value).toString();
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    case QMetaType::QUrl:
        return value.toUrl().toString(QUrl::FullyEncoded);
    default:
        return value.canConvert<QString>() ? value.toString() : QString();
    }
}

QVariantList valuesForDocumentSchema(const DocumentSchema& document, const ZRColumnList& columns, bool sign)
{
    const QVariantMap row = ZRColumns::valuesForDocumentSchema(document, sign);
    const ZRValueContext context = zrValueContext(document.context());
    QVariantList values;
    for (const QVariant& column : ZRColumns::visibleColumns(columns)) {
        const QVariant value = row.value(column.toMap().value(QStringLiteral("id")).toString(), QStringLiteral(""));
        const bool isDate = value.typeId() == QMetaType::QDateTime;
        values.append(isDate ? QVariant(valueText(value, context)) : value);
    }
    return values;
}

namespace {

    ObjectContext* contextOf(const QList<DocumentSchema*>& documents)
    {
        return documents.isEmpty() || !documents.first() ? nullptr : documents.first()->context();
    }

} // namespace

Rows::Rows(const QList<DocumentSchema*>& documents, const ZRColumnList& columns, bool sign)
    : m_context(contextOf(documents))
    , m_columns(columns)
    , m_sign(sign)
    , m_taxRates(ZRColumns::libraryTaxRates(m_context))
    , m_valueContext(m_context ? zrValueContext(m_context) : ZRValueContext::withoutLibrary())
    , m_links(m_context)
{
    for (const QVariant& column : ZRColumns::visibleColumns(columns))
        m_visibleIds.append(column.toMap().value(QStringLiteral("id")).toString());
    m_wanted = QSet<QString>(m_visibleIds.begin(), m_visibleIds.end());
}

QVariantList Rows::values(const DocumentSchema& document) const
{
    if (!m_context || document.context() != m_context)
        return valuesForDocumentSchema(document, m_columns, m_sign);
    const QVariantMap row = ZRColumns::valuesForDocumentSchema(document, m_sign, m_taxRates, m_links, &m_wanted);
    QVariantList values;
    values.reserve(m_visibleIds.size());
    for (const QString& id : m_visibleIds) {
        const QVariant value = row.value(id, QStringLiteral(""));
        const bool isDate = value.typeId() == QMetaType::QDateTime;
        values.append(isDate ? QVariant(valueText(value, m_valueContext)) : value);
    }
    return values;
}

QStringList localizedHeaders(const ZRColumnList& columns)
{
    QStringList titles;
    for (const QVariant& column : ZRColumns::visibleColumns(columns))
        titles.append(column.toMap().value(QStringLiteral("title")).toString());
    return titles;
}

namespace {

    QString csvFieldText(const QVariant& value, const ZRValueContext& context)
    {
        QString text = valueText(value, context);
        // A spreadsheet would run a text starting like this as a formula, quoted or not; the
        // apostrophe keeps it text. Numbers (a minus sign) are not texts and stay as they are.
        static const QString formulaStarts = QStringLiteral("=+-@\t\r");
        if (value.typeId() == QMetaType::QString && !text.isEmpty() && formulaStarts.contains(text.front()))
            text.prepend(u'\'');
        return text;
    }

} // namespace

QByteArray makeCSVLineOfArray(const QVariantList& values, const ZRValueContext& context)
{
    QStringList fields;
    fields.reserve(values.size());
    for (const QVariant& value : values)
        fields.append(
            u'"' + replace(csvFieldText(value, context), QStringLiteral("\""), QStringLiteral("\"\"")) + u'"');
    return data(join(fields, QStringLiteral(";")) + u'\n');
}

bool exportCSVForPositions(
    const QList<DocumentSchema*>& documents, const QString& path, const ZRColumnList& columns, bool sign)
{
    const std::unique_ptr<QFile> file = fileHandleForNewFileWritingAtPath(path);
    if (!file)
        return false;
    const Rows rows(documents, columns, sign);
    const ZRValueContext& context = rows.context();
    QVariantList header;
    for (const QString& title : localizedHeaders(columns))
        header.append(title);
    bool written = file->write(makeCSVLineOfArray(header, context)) >= 0;
    for (const DocumentSchema* document : documents)
        written = written && file->write(makeCSVLineOfArray(rows.values(*document), context)) >= 0;
    written = written && file->flush();
    file->close();
    if (!written)
        log().warn(QStringLiteral("#export CSV write failed: ") + file->errorString());
    return written;
}

bool exportJSONForPositions(const QList<DocumentSchema*>& documents, const QString& path)
{
    const ZRDocumentForms forms(contextOf(documents));
    JsonArray array;
    array.reserve(size_t(documents.size()));
    for (const DocumentSchema* document : documents)
        array.push_back(JsonValue(forms.form(*document)));
    const QByteArray bytes = toJSONData(JsonValue(array));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        log().warn(QStringLiteral("#export JSON write failed: ") + file.errorString());
        return false;
    }
    return true;
}

} // namespace ZRExportTable
