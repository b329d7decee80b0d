#include "zimkit/value.h"

#include "foundation/meta_type_kinds.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

bool isNumber(const QVariant& value) { return isBuiltInNumberType(value.typeId()); }

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray;
}

/// The leading decimal number of a text, or nothing.
std::optional<double> leadingNumber(const QString& text)
{
    // The exponent counts only when digits follow it, so "1e" gives 1 and " -.5e3x" gives -500.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const auto match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double result = match.captured(1).toDouble(&ok);
    // A number too large for a double, such as "1e999", fails the conversion and counts as no
    // number.
    return ok ? std::optional<double>(result) : std::nullopt;
}

} // namespace

bool toBool(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumber(value))
        return value.toDouble() != 0;
    if (isText(value)) {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("yes") || text == QLatin1String("y")
            || text == QLatin1String("on"))
            return true;
        // "0.0" is false and "2 items" is true; a word such as "no" has no leading number and is
        // false too.
        const auto number = leadingNumber(text);
        return number && *number != 0;
    }
    return false;
}

qint64 toInt(const QVariant& value)
{
    // These types skip the detour through double, which holds 53 significant bits and would turn
    // 9007199254740993 into 9007199254740992.
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return value.toLongLong();
    const double number = toDouble(value);
    // NaN and the infinities give 0, while finite values beyond the range are clamped below.
    if (!std::isfinite(number))
        return 0;
    // As a double the largest qint64 rounds up to 2^63, which no longer fits, so the test must be
    // >= to keep the cast below defined.
    if (number >= double(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    if (number <= double(std::numeric_limits<qint64>::min()))
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(number));
}

double toDouble(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (isNumber(value))
        return value.toDouble();
    if (isText(value))
        return leadingNumber(value.toString()).value_or(0);
    return 0;
}

float toFloat(const QVariant& value) { return float(toDouble(value)); }

QString toString(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        // QVariant's own conversion would give "true" or "false".
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

QString toString(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

bool isTrue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString:
        // Text is not parsed here: "0" and "false" are both true, unlike in toBool.
        return !value.toString().isEmpty();
    case QMetaType::QByteArray:
        return !value.toByteArray().isEmpty();
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return !value.toList().isEmpty();
    case QMetaType::QVariantMap:
        return !value.toMap().isEmpty();
    case QMetaType::QVariantHash:
        return !value.toHash().isEmpty();
    default:
        // A value of a type not listed, a date for instance, counts as true because it got past
        // the null check.
        return isNumber(value) ? value.toDouble() != 0 : true;
    }
}
