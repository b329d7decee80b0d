#include "store/store_value.h"

#include <QLocale>
#include <QTimeZone>

#include <cmath>
#include <limits>

QString attributeKindName(AttributeKind kind)
{
    switch (kind) {
    case AttributeKind::Text:
        return QStringLiteral("text");
    case AttributeKind::Flag:
        return QStringLiteral("flag");
    case AttributeKind::Int16:
        return QStringLiteral("int16");
    case AttributeKind::Int32:
        return QStringLiteral("int32");
    case AttributeKind::Int64:
        return QStringLiteral("int64");
    case AttributeKind::Double:
        return QStringLiteral("double");
    case AttributeKind::Decimal:
        return QStringLiteral("decimal");
    case AttributeKind::Date:
        return QStringLiteral("date");
    case AttributeKind::Data:
        return QStringLiteral("data");
    }
    return QString();
}

namespace storevalue {

namespace {

    bool isNumberType(int id)
    {
        switch (id) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
        }
    }

    bool isIntegerType(int id) { return isNumberType(id) && id != QMetaType::Double && id != QMetaType::Float; }

    bool integerInRange(qint64 v, AttributeKind kind)
    {
        if (kind == AttributeKind::Int16)
            return v >= std::numeric_limits<qint16>::min() && v <= std::numeric_limits<qint16>::max();
        if (kind == AttributeKind::Int32)
            return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
        return true;
    }

    // Splits a decimal text into sign, integer digits (no leading zeros) and fraction digits
    // (no trailing zeros). Returns false for anything that is not a plain decimal number.
    bool splitDecimal(const QString& text, bool& negative, QString& whole, QString& fraction)
    {
        QString t = text.trimmed();
        negative = false;
        if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
            negative = t.startsWith(QLatin1Char('-'));
            t.remove(0, 1);
        }
        qint64 exponent = 0;
        const qsizetype e = t.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
        if (e >= 0) {
            bool ok = false;
            exponent = t.mid(e + 1).toLongLong(&ok);
            if (!ok || std::llabs(exponent) > 400)
                return false;
            t.truncate(e);
        }
        const qsizetype dot = t.indexOf(QLatin1Char('.'));
        whole = dot >= 0 ? t.left(dot) : t;
        fraction = dot >= 0 ? t.mid(dot + 1) : QString();
        if (whole.isEmpty() && fraction.isEmpty())
            return false;
        for (const QChar c : whole + fraction)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        // Apply the exponent by moving the point.
        while (exponent > 0) {
            whole += fraction.isEmpty() ? QStringLiteral("0") : fraction.left(1);
            fraction.remove(0, 1);
            --exponent;
        }
        while (exponent < 0) {
            fraction.prepend(whole.isEmpty() ? QStringLiteral("0") : whole.right(1));
            whole.chop(1);
            ++exponent;
        }
        while (whole.startsWith(QLatin1Char('0')))
            whole.remove(0, 1);
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        if (whole.isEmpty() && fraction.isEmpty())
            negative = false;
        return true;
    }

    QString decimalFromNumber(const QVariant& value)
    {
        if (isIntegerType(value.metaType().id()) && value.metaType().id() != QMetaType::Bool)
            return QString::number(value.toLongLong());
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return QString();
        // The shortest text that reads back as the same double.
        return canonicalDecimal(QString::number(d, 'g', QLocale::FloatingPointShortest));
    }

} // namespace

bool isDecimalText(const QString& text)
{
    bool negative;
    QString whole, fraction;
    return splitDecimal(text, negative, whole, fraction);
}

QString canonicalDecimal(const QString& text)
{
    bool negative;
    QString whole, fraction;
    if (!splitDecimal(text, negative, whole, fraction))
        return QString();
    QString out = negative ? QStringLiteral("-") : QString();
    out += whole.isEmpty() ? QStringLiteral("0") : whole;
    if (!fraction.isEmpty())
        out += QLatin1Char('.') + fraction;
    return out;
}

int compareDecimalText(const QString& a, const QString& b)
{
    bool na, nb;
    QString wa, fa, wb, fb;
    const bool okA = splitDecimal(a, na, wa, fa);
    const bool okB = splitDecimal(b, nb, wb, fb);
    if (!okA || !okB)
        return okA == okB ? 0 : (okA ? 1 : -1);
    if (na != nb)
        return na ? -1 : 1;
    int magnitude = 0;
    if (wa.size() != wb.size())
        magnitude = wa.size() < wb.size() ? -1 : 1;
    else if (const int w = wa.compare(wb); w != 0)
        magnitude = w < 0 ? -1 : 1;
    else {
        const qsizetype n = std::max(fa.size(), fb.size());
        const QString pa = fa.leftJustified(n, QLatin1Char('0'));
        const QString pb = fb.leftJustified(n, QLatin1Char('0'));
        const int f = pa.compare(pb);
        magnitude = f < 0 ? -1 : (f > 0 ? 1 : 0);
    }
    return na ? -magnitude : magnitude;
}

QVariant coerce(const QVariant& value, AttributeKind kind)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    const int id = value.metaType().id();
    switch (kind) {
    case AttributeKind::Text:
        if (id == QMetaType::QString)
            return value;
        if (id == QMetaType::QByteArray)
            return QString::fromUtf8(value.toByteArray());
        if (isNumberType(id) || id == QMetaType::QChar)
            return value.toString();
        return QVariant();
    case AttributeKind::Flag:
        if (isNumberType(id))
            return QVariant(value.toDouble() != 0.0);
        return QVariant();
    case AttributeKind::Int16:
    case AttributeKind::Int32:
    case AttributeKind::Int64:
        if (isIntegerType(id))
            return QVariant(value.toLongLong());
        if (isNumberType(id)) {
            const double d = value.toDouble();
            if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
                return QVariant(static_cast<qint64>(d));
        }
        return QVariant();
    case AttributeKind::Double:
        if (isNumberType(id))
            return QVariant(value.toDouble());
        return QVariant();
    case AttributeKind::Decimal:
        if (id == QMetaType::QString) {
            const QString c = canonicalDecimal(value.toString());
            return c.isNull() ? QVariant() : QVariant(c);
        }
        if (isNumberType(id) && id != QMetaType::Bool) {
            const QString c = decimalFromNumber(value);
            return c.isEmpty() ? QVariant() : QVariant(c);
        }
        return QVariant();
    case AttributeKind::Date:
        if (id == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            return dt.isValid() ? QVariant(dt) : QVariant();
        }
        return QVariant();
    case AttributeKind::Data:
        if (id == QMetaType::QByteArray)
            return value;
        if (id == QMetaType::QString)
            return value.toString().toUtf8();
        return QVariant();
    }
    return QVariant();
}

bool isAcceptable(const QVariant& value, AttributeKind kind, QString* reason)
{
    if (!value.isValid() || value.isNull())
        return true;
    const QVariant c = coerce(value, kind);
    if (!c.isValid()) {
        if (reason)
            *reason = QStringLiteral("a value of type %1 is not a %2")
                          .arg(QString::fromLatin1(value.metaType().name()), attributeKindName(kind));
        return false;
    }
    if ((kind == AttributeKind::Int16 || kind == AttributeKind::Int32) && !integerInRange(c.toLongLong(), kind)) {
        if (reason)
            *reason = QStringLiteral("%1 is out of the %2 range").arg(c.toLongLong()).arg(attributeKindName(kind));
        return false;
    }
    return true;
}

bool equal(const QVariant& a, const QVariant& b, AttributeKind kind)
{
    const bool absentA = !a.isValid() || a.isNull();
    const bool absentB = !b.isValid() || b.isNull();
    if (absentA || absentB)
        return absentA == absentB;
    return compare(a, b, kind) == 0;
}

int compare(const QVariant& a, const QVariant& b, AttributeKind kind)
{
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (kind) {
    case AttributeKind::Text: {
        // SQLite compares UTF-8 bytes; UTF-16 code unit order differs only beyond the BMP.
        const int c = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case AttributeKind::Flag:
        return sign(int(a.toBool()), int(b.toBool()));
    case AttributeKind::Int16:
    case AttributeKind::Int32:
    case AttributeKind::Int64:
        return sign(a.toLongLong(), b.toLongLong());
    case AttributeKind::Double:
        return sign(a.toDouble(), b.toDouble());
    case AttributeKind::Decimal:
        return compareDecimalText(a.toString(), b.toString());
    case AttributeKind::Date:
        return sign(a.toDateTime().toMSecsSinceEpoch(), b.toDateTime().toMSecsSinceEpoch());
    case AttributeKind::Data: {
        const int c = a.toByteArray().compare(b.toByteArray());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
    return 0;
}

QVariant toStorage(const QVariant& value, AttributeKind kind)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (kind) {
    case AttributeKind::Flag:
        return QVariant(qint64(value.toBool() ? 1 : 0));
    case AttributeKind::Date:
        return QVariant(value.toDateTime().toMSecsSinceEpoch());
    default:
        return value;
    }
}

QVariant fromStorage(const QVariant& stored, AttributeKind kind)
{
    if (!stored.isValid() || stored.isNull())
        return QVariant();
    switch (kind) {
    case AttributeKind::Text:
        return stored.toString();
    case AttributeKind::Flag:
        return QVariant(stored.toLongLong() != 0);
    case AttributeKind::Int16:
    case AttributeKind::Int32:
    case AttributeKind::Int64:
        return QVariant(stored.toLongLong());
    case AttributeKind::Double:
        return QVariant(stored.toDouble());
    case AttributeKind::Decimal:
        return stored.toString();
    case AttributeKind::Date:
        return QVariant(QDateTime::fromMSecsSinceEpoch(stored.toLongLong(), Qt::UTC));
    case AttributeKind::Data:
        return stored.toByteArray();
    }
    return QVariant();
}

QString fold(const QString& text, int options)
{
    if (options == FoldNone || text.isEmpty())
        return text;
    QString s = text;
    if (options & FoldDiacritics) {
        // Decompose, then drop the combining marks (é → e, ü → u); ligatures and other
        // compatibility forms fold to their plain letters too.
        s = s.normalized(QString::NormalizationForm_KD);
        QString out;
        out.reserve(s.size());
        for (const QChar c : std::as_const(s)) {
            const auto cat = c.category();
            if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing)
                continue;
            out.append(c);
        }
        s = out;
    }
    if (options & FoldCase)
        s = s.toCaseFolded();
    return s;
}

} // namespace storevalue
