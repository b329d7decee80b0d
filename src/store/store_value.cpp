/*
 * Converts attribute values between what a caller hands in, the canonical value of a kind, and the
 * form kept in the database. coerce makes the canonical value, toStorage and fromStorage carry it
 * to the database and back, and compare and equal expect it on both sides without converting
 * first. An invalid QVariant means "absent", but coerce also returns it when a conversion fails;
 * isAcceptable tells the two apart.
 */
#include "store/store_value.h"

#include "foundation/decimal.h"
#include "foundation/meta_type_kinds.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>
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

    // Bool counts as a number, so a flag converts to 1 or 0 for numeric kinds; the Decimal case of
    // coerce shuts it out again.
    bool isNumberType(int id) { return id == QMetaType::Bool || isBuiltInNumberType(id); }

    bool isIntegerType(int id) { return isNumberType(id) && id != QMetaType::Double && id != QMetaType::Float; }

    // The limits are inclusive: for Int16, 32767 passes and 32768 fails. Kinds other than Int16
    // and Int32 pass unchecked.
    bool integerInRange(qint64 v, AttributeKind kind)
    {
        if (kind == AttributeKind::Int16)
            return v >= std::numeric_limits<qint16>::min() && v <= std::numeric_limits<qint16>::max();
        if (kind == AttributeKind::Int32)
            return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
        return true;
    }

} // namespace

int compareDecimalText(const QString& a, const QString& b)
{
    const auto da = Decimal::fromString(a);
    const auto db = Decimal::fromString(b);
    // Text that is no decimal sorts before every decimal and equals other such text, so "abc"
    // against "5" gives -1 and the order stays consistent for sorting.
    if (!da || !db)
        return bool(da) == bool(db) ? 0 : (da ? 1 : -1);
    const auto c = *da <=> *db;
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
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
        // Malformed UTF-8 does not fail here; the bad bytes turn into replacement characters.
        if (id == QMetaType::QByteArray)
            return QString::fromUtf8(value.toByteArray());
        if (isNumberType(id) || id == QMetaType::QChar)
            return value.toString();
        return QVariant();
    case AttributeKind::Flag:
        // Any nonzero number is true, 0.5 included; text such as "true" is not converted.
        if (isNumberType(id))
            return QVariant(value.toDouble() != 0.0);
        return QVariant();
    case AttributeKind::Int16:
    case AttributeKind::Int32:
    case AttributeKind::Int64:
        // The width is not checked here: 40000 for Int16 comes back as 40000, and isAcceptable is
        // what refuses it.
        if (isIntegerType(id))
            return QVariant(value.toLongLong());
        if (isNumberType(id)) {
            const double d = value.toDouble();
            // Only whole numbers convert: 3.0 gives 3, 3.5 gives absent. The bound stays just
            // under 2^63 (about 9.22e18), because casting a double beyond the qint64 range is
            // undefined.
            if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
                return QVariant(static_cast<qint64>(d));
        }
        return QVariant();
    case AttributeKind::Double:
        if (isNumberType(id))
            return QVariant(value.toDouble());
        return QVariant();
    case AttributeKind::Decimal: {
        std::optional<Decimal> d;
        if (value.metaType() == QMetaType::fromType<Decimal>())
            return value;
        // Text is trimmed before parsing. Integers take their own branch, since a detour through
        // double would round those beyond 2^53. If no branch yields a number, d stays empty and
        // the result is absent.
        if (id == QMetaType::QString)
            d = Decimal::fromString(QStringView(value.toString()).trimmed());
        else if (isIntegerType(id) && id != QMetaType::Bool)
            d = Decimal::fromInt(value.toLongLong());
        else if (isNumberType(id) && id != QMetaType::Bool)
            d = Decimal::fromDouble(value.toDouble());
        return d ? QVariant::fromValue(*d) : QVariant();
    }
    case AttributeKind::Date:
        // Neither text nor numbers are read as dates, and an invalid date-time counts as absent.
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
    // Absent is acceptable for every kind, so a required value has to be checked elsewhere.
    if (!value.isValid() || value.isNull())
        return true;
    // A value held in its kind's own type (as the contexts hold them) needs no conversion to tell.
    const int id = value.metaType().id();
    // A case that breaks has not refused the value; it only leaves the decision to the conversion
    // below.
    switch (kind) {
    case AttributeKind::Text:
        if (id == QMetaType::QString)
            return true;
        break;
    case AttributeKind::Flag:
        if (id == QMetaType::Bool)
            return true;
        break;
    case AttributeKind::Int16:
    case AttributeKind::Int32:
    case AttributeKind::Int64:
        // The id test proves the held type, which the direct read of constData relies on. An
        // out-of-range value falls through so that the reason gets written: 70000 for Int16 ends
        // as "70000 is out of the int16 range".
        if (id == QMetaType::LongLong && integerInRange(*static_cast<const qlonglong*>(value.constData()), kind))
            return true;
        break;
    case AttributeKind::Double:
        if (id == QMetaType::Double)
            return true;
        break;
    case AttributeKind::Decimal:
        if (value.metaType() == QMetaType::fromType<Decimal>())
            return true;
        break;
    case AttributeKind::Date:
        if (id == QMetaType::QDateTime && static_cast<const QDateTime*>(value.constData())->isValid())
            return true;
        break;
    case AttributeKind::Data:
        if (id == QMetaType::QByteArray)
            return true;
        break;
    }
    // Absent input has already returned, so an invalid result here can only mean a failed
    // conversion.
    const QVariant c = coerce(value, kind);
    if (!c.isValid()) {
        if (reason)
            *reason = QStringLiteral("a value of type %1 is not a %2")
                          .arg(QString::fromLatin1(value.metaType().name()), attributeKindName(kind));
        return false;
    }
    // Testing the converted value also catches other source types, such as the double 40000.0 for
    // Int16.
    if ((kind == AttributeKind::Int16 || kind == AttributeKind::Int32) && !integerInRange(c.toLongLong(), kind)) {
        if (reason)
            *reason = QStringLiteral("%1 is out of the %2 range").arg(c.toLongLong()).arg(attributeKindName(kind));
        return false;
    }
    return true;
}

bool equal(const QVariant& a, const QVariant& b, AttributeKind kind)
{
    // Settled before compare, which would read an absent integer as 0 and so find it equal to a
    // real 0.
    const bool absentA = !a.isValid() || a.isNull();
    const bool absentB = !b.isValid() || b.isNull();
    if (absentA || absentB)
        return absentA == absentB;
    return compare(a, b, kind) == 0;
}

// Orders by code point, which is also the byte order of the same texts in UTF-8; plain UTF-16
// order differs once surrogates meet U+E000 and above.
int compareText(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        int x = a[i].unicode();
        int y = b[i].unicode();
        if (x == y)
            continue;
        // Where both are at or above the surrogates, move the surrogates (code points above U+FFFF)
        // after U+E000…U+FFFF; below that, code units already order like code points.
        if (x >= 0xD800 && y >= 0xD800) {
            // The two ranges swap places without overlapping: E000…FFFF moves to D800…F7FF, and
            // D800…DFFF to F800…FFFF. For U+FFFD against U+1F600 (first unit D83D), x becomes F7FD
            // and y F83D, so U+FFFD sorts first.
            x += x >= 0xE000 ? -0x800 : 0x2000;
            y += y >= 0xE000 ? -0x800 : 0x2000;
        }
        return x < y ? -1 : 1;
    }
    // With one text a prefix of the other, the shorter sorts first.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int compare(const QVariant& a, const QVariant& b, AttributeKind kind)
{
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (kind) {
    case AttributeKind::Text:
        return compareText(a.toString(), b.toString());
    case AttributeKind::Flag:
        return sign(int(a.toBool()), int(b.toBool()));
    case AttributeKind::Int16:
    case AttributeKind::Int32:
    case AttributeKind::Int64:
        return sign(a.toLongLong(), b.toLongLong());
    case AttributeKind::Double:
        return sign(a.toDouble(), b.toDouble());
    case AttributeKind::Decimal: {
        const auto c = a.value<Decimal>() <=> b.value<Decimal>();
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case AttributeKind::Date:
        // Dates compare as instants in milliseconds, so one moment given in two time zones is
        // equal, just as its stored form is.
        return sign(a.toDateTime().toMSecsSinceEpoch(), b.toDateTime().toMSecsSinceEpoch());
    case AttributeKind::Data: {
        const int c = a.toByteArray().compare(b.toByteArray());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
    return 0;
}

// Expects a canonical value, as coerce returns it; the kinds not listed are stored unchanged.
QVariant toStorage(const QVariant& value, AttributeKind kind)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (kind) {
    case AttributeKind::Flag:
        return QVariant(qint64(value.toBool() ? 1 : 0));
    case AttributeKind::Date:
        return QVariant(value.toDateTime().toMSecsSinceEpoch());
    case AttributeKind::Decimal:
        // Decimals are kept as text, whose plain order is not numeric ("10" before "9");
        // compareDecimalText orders such text by value.
        return value.value<Decimal>().toString();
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
    case AttributeKind::Decimal: {
        const auto d = Decimal::fromString(stored.toString());
        // Stored text that does not parse reads as absent, not as zero.
        return d ? QVariant::fromValue(*d) : QVariant();
    }
    case AttributeKind::Date:
        // Only the instant was stored, so the date comes back in UTC whatever zone it was saved
        // with.
        return QVariant(QDateTime::fromMSecsSinceEpoch(stored.toLongLong(), Qt::UTC));
    case AttributeKind::Data:
        return stored.toByteArray();
    }
    return QVariant();
}

// Both sides of a comparison need the same options. Without FoldDiacritics nothing is normalized,
// so a precomposed é and an e with a combining accent stay different.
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
        // Marks can be dropped only after the decomposition has split them off: É becomes E plus
        // U+0301, the mark is skipped, and case folding then gives e.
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
