// Found values: one fact located in a document's text (a date, an amount, a term, an identifier, an IBAN or a
// VAT identification number) with where it stands (page, box, character range) and how it looks. The PDF view's
// overlay hangs one on each value button; the analysis scores candidates with them.
//
// The keyed form is a map of the archived keys: each kind writes its base's keys first, then its own; fields
// that are not archived come back with their starting values.
//
// Threads: plain values; share one between threads only read-only.
#pragma once

#include "foundation/decimal.h"

#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

/// A character range in a page's text.
struct FoundRange {
    quint64 location = 0;
    quint64 length = 0;

    friend bool operator==(const FoundRange&, const FoundRange&) = default;
};

/// A found value of no particular kind; the base of the kinds below.
class ZRFoundElement {
public:
    ZRFoundElement() = default;
    explicit ZRFoundElement(const QString& string);
    virtual ~ZRFoundElement();
    ZRFoundElement(const ZRFoundElement&) = default;
    ZRFoundElement& operator=(const ZRFoundElement&) = default;

    bool ocr = false; ///< from recognised text
    bool landscape = false;
    bool letter = false; ///< the page has A4 size
    bool bold = false;
    qint64 page = 0;
    QString string;
    QString key; ///< a name callers give the value
    QVariant userInfo;
    std::optional<QVariantMap> debugInfo;
    double fontSize = 0;
    qint64 weightOfFont = 0;
    FoundRange range; ///< of the text in the page's string
    QRectF bbox; ///< in page coordinates
    QRectF pageBox;

    /// The value in its natural type; invalid for kinds without one.
    virtual QVariant value() const;
    /// Text for logs and tests.
    virtual QString description() const;

    /// Nearness of this value's box to `rect` (page coordinates), for values that share a row or a column:
    /// 1 for touching or overlapping boxes, falling linearly to 0 at a page width (row) or height (column)
    /// apart; −1 when they share neither. With a page box of zero extent on the axis every box of that row or
    /// column scores 1.
    double normalizedDistanceToRect(const QRectF& rect) const;

    QVariant fontBoldValue() const { return QVariant(bold); }
    QVariant fontSizeValue() const { return QVariant(fontSize); }

    /// Writes the archived keys of this kind (and its bases) into `coder`.
    virtual void encode(QVariantMap& coder) const;
    /// Reads what `encode` wrote; keys that are missing or of another type leave their field as it is.
    virtual void decode(const QVariantMap& coder);
};

/// A date found in the text.
class ZRFoundDate : public ZRFoundElement {
public:
    ZRFoundDate() = default;
    explicit ZRFoundDate(const QDateTime& date);

    QDateTime date;
    QString dateString; ///< the text as found

    /// Earlier pages first, then higher up on the page (larger y), then further right (larger x).
    qint64 sortWeight() const;

    QVariant value() const override;
    QString description() const override;
    void encode(QVariantMap& coder) const override;
    void decode(const QVariantMap& coder) override;
};

/// An amount found in the text, held as whole hundredths.
class ZRFoundNumber : public ZRFoundElement {
public:
    ZRFoundNumber() = default;
    ZRFoundNumber(qint64 value, quint64 decimalPlaces);

    qint64 valueInteger = 0; ///< the amount in hundredths (zimkit's `amountIntegerValue`)
    bool currencyNearby = false;
    QString numberString; ///< the text as found
    quint64 decimalPlaces = 0;
    double sortWeight = 0;
    QString currencyCode;
    double taxWeight = 0, grossWeight = 0, netWeight = 0;
    double taxFactor = 0, grossFactor = 0, netFactor = 0;
    /// Named feature scores; absent until a caller sets a map.
    std::optional<QVariantMap> features;

    qint64 integerValue() const { return valueInteger; }
    /// The amount as a decimal (`decimalPlaces` is not used).
    Decimal decimalNumber() const;

    /// Records the score `value` × `factor` under `name` in `features` (when present) as the entries
    /// "1-<name>-value", "1-<name>-factor" and "1-<name>-weight"; returns the score either way.
    double validateFeature(const QString& name, double value, double factor);

    QVariant value() const override;
    QString description() const override;
    void encode(QVariantMap& coder) const override;
    void decode(const QVariantMap& coder) override;
};

/// A term (a word the analysis looked for); `termInfo` is not archived.
class ZRFoundTerm : public ZRFoundElement {
public:
    using ZRFoundElement::ZRFoundElement;
    QVariant termInfo;
};

/// An identifier (an invoice or receipt number); the text is `string`.
class ZRFoundIdentifier : public ZRFoundElement {
public:
    using ZRFoundElement::ZRFoundElement;
};

/// An IBAN; the text is `string`.
class ZRFoundIBAN : public ZRFoundElement {
public:
    using ZRFoundElement::ZRFoundElement;
};

/// A VAT identification number; the text is `string`.
class ZRFoundVATID : public ZRFoundElement {
public:
    using ZRFoundElement::ZRFoundElement;
};
