/*
 * Holds values found on a page together with their place, scores how near they lie to a rectangle,
 * and converts them to and from a variant map. The base class handles the place and the source
 * string; the date and number classes call its encode and decode first and then add their own
 * keys. Keys must match between each encode and decode pair, or a field silently keeps its old
 * value.
 */
#include "import/found_element.h"

#include "zimkit/date.h"
#include "zimkit/decimal.h"

#include <algorithm>
#include <cmath>

namespace {

/// The gap between two extents on one axis: 0 when they overlap or touch.
double axisGap(double originA, double extentA, double originB, double extentB)
{
    if (originA == originB)
        return 0;
    const bool aFirst = originA < originB;
    // The gap runs from the end of the first extent to the start of the second: 10 to 30 and 50 to
    // 60 give 50 - (10 + 20) = 20. Overlapping extents give a negative number, which becomes 0.
    const double gap = aFirst ? originB - (originA + extentA) : originA - (originB + extentB);
    return std::max(gap, 0.0);
}

/// Whether two extents on one axis share more than an edge.
bool axisOverlap(double originA, double extentA, double originB, double extentB)
{
    // Both comparisons are strict, so 0 to 10 and 10 to 20 do not overlap although their gap is 0.
    return originA < originB + extentB && originB < originA + extentA;
}

// A missing key yields an invalid variant and leaves the field as it was, so defaults survive
// older or partial maps.
template <typename T> void readInto(const QVariantMap& coder, const char* key, T& field)
{
    const QVariant value = coder.value(QLatin1String(key));
    if (value.canConvert<T>() && value.isValid())
        field = value.value<T>();
}

} // namespace

ZRFoundElement::ZRFoundElement(const QString& string)
    : string(string)
{
}

ZRFoundElement::~ZRFoundElement() = default;

QVariant ZRFoundElement::value() const { return QVariant(); }

QString ZRFoundElement::description() const { return QStringLiteral("<found value on page %1>").arg(page); }

// Returns 1 for boxes that meet, falling to 0 as the gap grows to the page's size, and -1 for
// boxes that share neither a row nor a column, however close they are.
double ZRFoundElement::normalizedDistanceToRect(const QRectF& rect) const
{
    const QRectF& b = bbox;
    const bool intersecting = b.intersects(rect);
    const double gapX = intersecting ? 0 : axisGap(b.x(), b.width(), rect.x(), rect.width());
    const double gapY = intersecting ? 0 : axisGap(b.y(), b.height(), rect.y(), rect.height());
    double f = 0;
    // Boxes side by side are measured against the page width: a gap of 150 on a page 600 wide
    // gives 0.25, so a score of 0.75. Boxes above one another use the height instead. A page box
    // without size would divide by zero, so the distance then counts as 0.
    if (axisOverlap(b.y(), b.height(), rect.y(), rect.height()))
        f = pageBox.width() > 0 ? gapX / pageBox.width() : 0;
    else if (axisOverlap(b.x(), b.width(), rect.x(), rect.width()))
        f = pageBox.height() > 0 ? gapY / pageBox.height() : 0;
    else
        return -1.0;
    return 1.0 - std::clamp(f, 0.0, 1.0);
}

void ZRFoundElement::encode(QVariantMap& coder) const
{
    coder.insert(QStringLiteral("page"), page);
    coder.insert(QStringLiteral("pageBox"), pageBox);
    coder.insert(QStringLiteral("bbox"), bbox);
    coder.insert(QStringLiteral("userInfo"), userInfo);
    coder.insert(QStringLiteral("string"), string);
    coder.insert(QStringLiteral("key"), key);
}

void ZRFoundElement::decode(const QVariantMap& coder)
{
    readInto(coder, "page", page);
    readInto(coder, "pageBox", pageBox);
    readInto(coder, "bbox", bbox);
    // The field is a variant itself and is assigned directly, so unlike the others it is cleared
    // when the key is missing.
    userInfo = coder.value(QStringLiteral("userInfo"));
    readInto(coder, "string", string);
    readInto(coder, "key", key);
}

ZRFoundDate::ZRFoundDate(const QDateTime& date)
    : date(date)
{
}

qint64 ZRFoundDate::sortWeight() const
{
    // Earlier pages weigh more, then larger y, then larger x. Page 1 with y 700 and x 50 gives
    // 99,990,000,000 + 7,000,000 + 50 = 99,997,000,050. One page is worth 10,000,000, so pages
    // stay apart as long as the y and x part is below that.
    const double weight = (10000.0 - double(page)) * 10000.0 * 1000.0 + 10000.0 * bbox.y() + bbox.x();
    return qint64(std::trunc(weight));
}

QVariant ZRFoundDate::value() const { return date.isValid() ? QVariant(date) : QVariant(); }

QString ZRFoundDate::description() const { return descriptionDate(date); }

void ZRFoundDate::encode(QVariantMap& coder) const
{
    ZRFoundElement::encode(coder);
    coder.insert(QStringLiteral("date"), date);
    coder.insert(QStringLiteral("dateString"), dateString);
}

void ZRFoundDate::decode(const QVariantMap& coder)
{
    ZRFoundElement::decode(coder);
    readInto(coder, "date", date);
    readInto(coder, "dateString", dateString);
}

ZRFoundNumber::ZRFoundNumber(qint64 value, quint64 decimalPlaces)
    : valueInteger(value)
    , decimalPlaces(decimalPlaces)
{
}

Decimal ZRFoundNumber::decimalNumber() const { return decimalNumberWithAmountInteger(valueInteger); }

// Returns value times factor, so 0.75 with factor 2 gives 1.5. The three entries are only a record
// of the calculation, made when features is set, and do not affect the result.
double ZRFoundNumber::validateFeature(const QString& name, double value, double factor)
{
    const double weight = value * factor;
    if (features) {
        features->insert(QStringLiteral("1-%1-value").arg(name), value);
        features->insert(QStringLiteral("1-%1-factor").arg(name), factor);
        features->insert(QStringLiteral("1-%1-weight").arg(name), weight);
    }
    return weight;
}

QVariant ZRFoundNumber::value() const { return QVariant::fromValue(decimalNumber()); }

QString ZRFoundNumber::description() const { return decimalNumber().toString(); }

void ZRFoundNumber::encode(QVariantMap& coder) const
{
    ZRFoundElement::encode(coder);
    coder.insert(QStringLiteral("value"), valueInteger);
    coder.insert(QStringLiteral("numberString"), numberString);
    coder.insert(QStringLiteral("debugInfo"), debugInfo ? QVariant(*debugInfo) : QVariant());
}

void ZRFoundNumber::decode(const QVariantMap& coder)
{
    ZRFoundElement::decode(coder);
    readInto(coder, "value", valueInteger);
    readInto(coder, "numberString", numberString);
    const QVariant debug = coder.value(QStringLiteral("debugInfo"));
    // Encoding writes an empty variant when there is no debug info. Testing for a real map keeps
    // that from turning into an empty map here.
    if (debug.typeId() == QMetaType::QVariantMap)
        debugInfo = debug.toMap();
}
