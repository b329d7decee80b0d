/*
 * Turns documents into table rows and writes them as a CSV file, and writes their JSON forms as a
 * JSON file. For CSV, Rows resolves the visible columns once, has its reader load one document at
 * a time and keeps texts that repeat; appendLine then quotes the values into a byte buffer that is
 * written out whenever it passes about a mebibyte. Dates become text while the row is made, but
 * Decimals stay numbers until appendField formats them, so a negative amount is not mistaken for a
 * formula. The JSON path uses neither columns nor rows.
 */
#include "export/export_table.h"

#include "analysis/value_transformers.h"
#include "foundation/decimal.h"
#include "foundation/log.h"
#include "model/document_json.h"
#include "model/document_values.h"
#include "model/library_environment.h"
#include "model/schema.h"
#include "zimkit/file.h"
#include "zimkit/json.h"
#include "zimkit/string.h"

#include <QDateTime>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace ZRExportTable {

QString valueText(const QVariant& value, const ZRValueContext& context)
{
    if (!value.isValid() || value.isNull())
        return QString();
    // Decimal is tested ahead of the switch because its type id is only assigned at run time and
    // cannot be a case label.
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
        // Numbers and booleans take Qt's own conversion here, without the locale; a type that has
        // no text form gives an empty cell instead of an error.
        return value.canConvert<QString>() ? value.toString() : QString();
    }
}

// Builds the whole value map for one document and picks from it by column id. Rows falls back to
// this for a document of another context, so both have to give the same cells.
QVariantList valuesForDocumentSchema(const DocumentSchema& document, const ZRColumnList& columns, bool sign)
{
    const QVariantMap row = ZRColumns::valuesForDocumentSchema(document, sign);
    const ZRValueContext context = zrValueContext(document.context());
    QVariantList values;
    for (const QVariant& column : ZRColumns::visibleColumns(columns)) {
        // The default keeps a place for a column the map lacks; skipping it would shift all later
        // cells under the wrong titles.
        const QVariant value = row.value(column.toMap().value(QStringLiteral("id")).toString(), QStringLiteral(""));
        const bool isDate = value.typeId() == QMetaType::QDateTime;
        // Only dates are turned into text here. A Decimal passes through as a number, so the CSV
        // writer can still tell it from a text.
        values.append(isDate ? QVariant(valueText(value, context)) : value);
    }
    return values;
}

namespace {

    ObjectContext* contextOf(const QList<DocumentSchema*>& documents)
    {
        // No documents, or a null first one, gives no context; Rows then works with the value
        // context that needs no library.
        return documents.isEmpty() || !documents.first() ? nullptr : documents.first()->context();
    }

    QList<std::optional<ZRColumns::RowColumn>> rowColumnsOf(const ZRColumnList& columns, const QList<double>& rates)
    {
        QList<std::optional<ZRColumns::RowColumn>> keys;
        // An id without a key stays in the list as an empty optional, so index i here is the i-th
        // visible column, as in the header.
        for (const QVariant& column : ZRColumns::visibleColumns(columns))
            keys.append(ZRColumns::rowColumnOf(column.toMap().value(QStringLiteral("id")).toString(), rates));
        return keys;
    }

    QList<ZRColumns::RowColumn> presentOf(const QList<std::optional<ZRColumns::RowColumn>>& keys)
    {
        // Drops the empty places, so these indexes no longer match the visible columns; the list
        // serves only to tell the reader which keys are wanted.
        QList<ZRColumns::RowColumn> present;
        for (const std::optional<ZRColumns::RowColumn>& key : keys)
            if (key)
                present.append(*key);
        return present;
    }

} // namespace

// Members are initialised in the order the class declares them, and the later ones use the
// earlier: the rates feed the columns, the columns feed the key list, and the reader is handed
// pointers to the links, the value context and that list. Moving a declaration in the header can
// therefore hand over a member that is not yet built.
Rows::Rows(const QList<DocumentSchema*>& documents, const ZRColumnList& columns, bool sign)
    : m_context(contextOf(documents))
    , m_columns(columns)
    , m_sign(sign)
    , m_taxRates(ZRColumns::libraryTaxRates(m_context))
    , m_visibleColumns(rowColumnsOf(columns, m_taxRates))
    , m_rowColumns(presentOf(m_visibleColumns))
    , m_valueContext(m_context ? zrValueContext(m_context) : ZRValueContext::withoutLibrary())
    , m_links(m_context)
    , m_reader(sign, m_taxRates, &m_links, &m_valueContext, &m_rowColumns)
{
    const auto sharedOf = [](ZRColumns::RowKey key) {
        switch (key) {
        case ZRColumns::RowKey::Date:
            return Shared::Date;
        case ZRColumns::RowKey::Provider:
            return Shared::Contact;
        case ZRColumns::RowKey::Category:
            return Shared::Category;
        case ZRColumns::RowKey::Tags:
            return Shared::Tags;
        default:
            return Shared::None;
        }
    };
    // Runs parallel to m_visibleColumns. A column without a key gets None, so values() reaches its
    // check for an empty optional before it dereferences one.
    for (const std::optional<ZRColumns::RowColumn>& key : m_visibleColumns)
        m_visibleShared.append(key ? sharedOf(key->key) : Shared::None);
}

// Answers for the document last passed to m_reader.read(), so values() has to call that first.
QVariant Rows::sharedText(Shared kind) const
{
    // Each made as the value row makes it, once per distinct source.
    const auto cached = [](auto& cache, const auto& key, const auto& make) {
        // `make` runs only on a miss. The cached text is never refreshed, which is why the records
        // must not change while this object is in use.
        auto it = cache.find(key);
        if (it == cache.end())
            it = cache.emplace(key, make()).first;
        return QVariant(it->second);
    };
    const auto make = [this](ZRColumns::RowKey key) { return m_reader.value({ key }).toString(); };
    switch (kind) {
    case Shared::Date: {
        const QDateTime& date = m_reader.dayDate();
        // Documents without a valid date share one entry under the smallest 64-bit number, far
        // from the milliseconds of any real document date.
        return cached(m_dateTexts, date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
            [&] { return make(ZRColumns::RowKey::Date); });
    }
    case Shared::Contact:
        return cached(m_contactTitles, m_reader.contactUid(), [&] { return make(ZRColumns::RowKey::Provider); });
    case Shared::Category:
        return cached(m_categoryTitles, m_reader.categoryUid(), [&] { return make(ZRColumns::RowKey::Category); });
    case Shared::Tags:
        return cached(m_tagTexts, m_reader.tagsJson(), [&] { return make(ZRColumns::RowKey::Tags); });
    case Shared::None:
        break;
    }
    return QVariant();
}

QVariantList Rows::values(const DocumentSchema& document) const
{
    // The reader and the cached texts belong to m_context, so a document from elsewhere, or any
    // document when there is no context, takes the slower single-document path.
    if (!m_context || document.context() != m_context)
        return valuesForDocumentSchema(document, m_columns, m_sign);
    m_reader.read(document);
    QVariantList values;
    values.reserve(m_visibleColumns.size());
    for (qsizetype i = 0; i < m_visibleColumns.size(); ++i) {
        if (m_visibleShared[i] != Shared::None) {
            values.append(sharedText(m_visibleShared[i]));
            continue;
        }
        if (!m_visibleColumns[i]) {
            values.append(QStringLiteral(""));
            continue;
        }
        const QVariant value = m_reader.value(*m_visibleColumns[i]);
        const bool isDate = value.typeId() == QMetaType::QDateTime;
        values.append(isDate ? QVariant(valueText(value, m_valueContext)) : value);
    }
    return values;
}

QStringList localizedHeaders(const ZRColumnList& columns)
{
    // Walks the same visibleColumns() list as the rows do, which keeps titles and cells aligned.
    QStringList titles;
    for (const QVariant& column : ZRColumns::visibleColumns(columns))
        titles.append(column.toMap().value(QStringLiteral("title")).toString());
    return titles;
}

namespace {

    // A spreadsheet would run a text starting like this as a formula, quoted or not; the apostrophe
    // keeps it text. Numbers (a minus sign) are not texts and stay as they are.
    bool startsLikeFormula(const QString& text)
    {
        if (text.isEmpty())
            return false;
        switch (text.front().unicode()) {
        case u'=':
        case u'+':
        case u'-':
        case u'@':
        case u'\t':
        case u'\r':
            return true;
        default:
            return false;
        }
    }

    /// The context's number marks as UTF-8, read once per file instead of once per cell.
    struct CellFormat {
        explicit CellFormat(const ZRValueContext& valueContext)
            : context(valueContext)
            , point(escaped(valueContext.locale.decimalPoint()))
            , group(escaped(valueContext.locale.groupSeparator()))
            , minus(escaped(valueContext.locale.negativeSign()))
            , grouping(!(valueContext.locale.numberOptions() & QLocale::OmitGroupSeparator))
        {
        }

        // The marks go straight between a field's quotes without passing appendEscaped, so a quote
        // in one has to be doubled here.
        static QByteArray escaped(const QString& mark) { return mark.toUtf8().replace('"', "\"\""); }

        // Held by reference: the context has to outlive this object.
        const ZRValueContext& context;
        QByteArray point;
        QByteArray group;
        QByteArray minus;
        bool grouping;
    };

    /// `text` in UTF-8 with its double quotes doubled, written through a pointer into room made once
    /// (at most three bytes a unit); appending byte by byte costs more than the text itself.
    void appendEscaped(QByteArray& out, QStringView text)
    {
        const qsizetype start = out.size();
        const qsizetype most = start + text.size() * 3;
        // Growing to at least twice the capacity keeps repeated appends from copying the buffer
        // for every field.
        if (out.capacity() < most)
            out.reserve(std::max(most, out.capacity() * 2));
        // Sized for the worst case first and cut to the bytes really written at the end; `to`
        // stays valid because nothing resizes the buffer in between.
        out.resize(most);
        char* to = out.data() + start;
        const qsizetype size = text.size();
        qsizetype i = 0;
        while (i < size) {
            const char16_t unit = text[i].unicode();
            if (unit < 0x80) {
                if (unit == u'"')
                    *to++ = '"';
                *to++ = char(unit);
            } else if (unit < 0x800) {
                *to++ = char(0xC0 | (unit >> 6));
                *to++ = char(0x80 | (unit & 0x3F));
            } else if (!QChar::isSurrogate(unit)) {
                *to++ = char(0xE0 | (unit >> 12));
                *to++ = char(0x80 | ((unit >> 6) & 0x3F));
                *to++ = char(0x80 | (unit & 0x3F));
            } else {
                // A run of non-ASCII units with a surrogate goes through Qt's conversion, so pairs
                // and lone halves come out as they always did; no run splits a pair.
                qsizetype end = i + 1;
                // The run stops at the first ASCII unit, so it cannot hold a double quote and
                // needs no doubling.
                while (end < size && text[end].unicode() >= 0x80)
                    ++end;
                const QByteArray utf8 = text.sliced(i, end - i).toUtf8();
                to = std::copy(utf8.cbegin(), utf8.cend(), to); // at most three bytes a unit
                i = end;
                continue;
            }
            ++i;
        }
        out.resize(to - out.data());
    }

    /// A decimal as valueText writes it ("#,##0.00" in the locale, no negative zero), without a
    /// transformer per cell.
    /// The rounded value's text as toFixedString(2) writes it ("-1234.50"), straight from its digits
    /// when they fit in 64 bits (the amounts of documents do); empty otherwise.
    QByteArray fixedText(const Decimal& rounded)
    {
        // Answered before the sign is looked at, so -0.004, which rounds to zero, shows as "0.00"
        // without a minus.
        if (rounded.isZero())
            return QByteArrayLiteral("0.00");
        // Rounded to two places, the exponent is at least -2; 10^19 > 2^64 bounds the digits.
        const int shift = rounded.exponent() + 2;
        // Scales the digits to whole hundredths: mantissa 12345 with exponent -1 has shift 1 and
        // becomes 123450, which the code below writes as "1234.50".
        unsigned __int128 cents = rounded.mantissa();
        if (shift < 0 || shift > 18)
            return {};
        for (int i = 0; i < shift; ++i)
            cents *= 10;
        // Below 10^18 the value fits quint64 and has at most 18 digits; with the point and a minus
        // that is 20 of the 24 characters.
        if (cents >= static_cast<unsigned __int128>(1'000'000'000'000'000'000ULL))
            return {};
        char digits[24];
        char* end = digits + sizeof digits;
        // Filled from the back, since the division yields the last digit first.
        char* at = end;
        quint64 rest = quint64(cents);
        for (int i = 0; i < 2; ++i, rest /= 10)
            *--at = char('0' + rest % 10);
        *--at = '.';
        // Runs at least once, so amounts below one keep their leading zero: 5 hundredths give
        // "0.05".
        do {
            *--at = char('0' + rest % 10);
            rest /= 10;
        } while (rest > 0);
        if (rounded.isNegative())
            *--at = '-';
        return QByteArray(at, end - at);
    }

    void appendDecimal(QByteArray& out, const Decimal& value, const CellFormat& format)
    {
        const Decimal rounded = value.rounded(2, Decimal::RoundHalfUp);
        QByteArray plain = fixedText(rounded);
        // Empty means the digits did not fit the fast path; the general conversion then gives text
        // of the same shape.
        if (plain.isEmpty())
            plain = rounded.toFixedString(2).toLatin1();
        // `at` is the first digit. The ASCII minus is skipped because the locale's own sign has
        // been written in its place.
        qsizetype at = 0;
        if (plain.startsWith('-')) {
            out += format.minus;
            at = 1;
        }
        qsizetype point = plain.indexOf('.', at);
        if (point < 0)
            point = plain.size();
        for (qsizetype i = at; i < point; ++i) {
            // A separator goes where a multiple of three digits is left before the point: in
            // "1234567.00" the point is at 7, so before indexes 1 and 4, giving 1,234,567 with a
            // comma as mark. `i > at` stops one from leading "123" or following the minus of
            // "-123".
            if (format.grouping && i > at && (point - i) % 3 == 0)
                out += format.group;
            out += plain[i];
        }
        if (point + 1 < plain.size()) {
            out += format.point;
            out.append(plain.constData() + point + 1, plain.size() - point - 1);
        }
    }

    void appendField(QByteArray& out, const QVariant& value, const CellFormat& format)
    {
        out += '"';
        // Decimals come first and skip the apostrophe, so a negative amount still reads as a
        // number in a spreadsheet.
        if (value.metaType() == QMetaType::fromType<Decimal>()) {
            appendDecimal(out, value.value<Decimal>(), format);
        } else if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString();
            if (startsLikeFormula(text))
                out += '\'';
            appendEscaped(out, text);
        } else {
            // Whatever is neither a Decimal nor a text gets its cell text from valueText, still
            // with its quotes doubled.
            appendEscaped(out, valueText(value, format.context));
        }
        out += '"';
    }

    void appendLine(QByteArray& out, const QVariantList& values, const CellFormat& format)
    {
        for (qsizetype i = 0; i < values.size(); ++i) {
            // The separator stands between fields only; an empty list gives a bare line feed.
            if (i > 0)
                out += ';';
            appendField(out, values.at(i), format);
        }
        out += '\n';
    }

} // namespace

QByteArray makeCSVLineOfArray(const QVariantList& values, const ZRValueContext& context)
{
    QByteArray line;
    appendLine(line, values, CellFormat(context));
    return line;
}

bool exportCSVForPositions(
    const QList<DocumentSchema*>& documents, const QString& path, const ZRColumnList& columns, bool sign)
{
    // Opened before any document is read, so a target that cannot be created ends the export
    // early.
    const std::unique_ptr<QFile> file = fileHandleForNewFileWritingAtPath(path);
    if (!file)
        return false;
    const Rows rows(documents, columns, sign);
    // Keeps a reference into `rows`, so it has to be declared after it and go first.
    const CellFormat format(rows.context());
    QVariantList header;
    for (const QString& title : localizedHeaders(columns))
        header.append(title);
    QByteArray buffer;
    constexpr qsizetype kChunk = 1 << 20; // written in pieces of about this size
    // The extra 64 KiB leaves room for the line that crosses the limit, so the buffer seldom has
    // to grow.
    buffer.reserve(kChunk + 64 * 1024);
    appendLine(buffer, header, format);
    bool written = true;
    for (const DocumentSchema* document : documents) {
        appendLine(buffer, rows.values(*document), format);
        if (buffer.size() >= kChunk) {
            written = file->write(buffer) == buffer.size();
            // Empties the buffer but keeps its memory for the next piece.
            buffer.resize(0);
            if (!written)
                break;
        }
    }
    // After a failed piece nothing more is written. The flush is part of the result because QFile
    // buffers, and a full disk may show only there.
    written = written && file->write(buffer) == buffer.size() && file->flush();
    file->close();
    if (!written)
        log().warn(QStringLiteral("#export CSV write failed: ") + file->errorString());
    return written;
}

bool exportJSONForPositions(const QList<DocumentSchema*>& documents, const QString& path)
{
    // QSaveFile writes to a temporary file and replaces the target on commit; returning without a
    // commit leaves an existing file as it was.
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    // Each form is written as soon as it is made and the file in pieces, so neither the tree of
    // values nor the text is ever held whole; the bytes are those of the array written at once.
    const ZRDocumentForms forms(contextOf(documents));
    constexpr qsizetype kChunk = 1 << 20;
    QByteArray buffer;
    buffer.reserve(kChunk + 64 * 1024);
    buffer += '[';
    bool first = true;
    for (const DocumentSchema* document : documents) {
        // Catches both a failed open and a piece that failed in the round before.
        if (!written)
            break;
        // The comma precedes each form but the first, so the array has no trailing one and no
        // documents give "[]".
        if (!first)
            buffer += ',';
        first = false;
        buffer += toJSONData(JsonValue(forms.form(*document)));
        if (buffer.size() >= kChunk) {
            written = file.write(buffer) == buffer.size();
            buffer.resize(0);
        }
    }
    buffer += ']';
    // The order matters: commit is reached only when every piece, this last one included, was
    // written in full.
    if (!written || file.write(buffer) != buffer.size() || !file.commit()) {
        log().warn(QStringLiteral("#export JSON write failed: ") + file.errorString());
        return false;
    }
    return true;
}

} // namespace ZRExportTable
