// Value transformers: dates, amounts, rates, percentages and IBANs shown in the user's locale and
// read back leniently from what a user types. Named by class name, as forms refer to them.
#pragma once

#include "analysis/value_context.h"
#include "foundation/decimal.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

/// Base of every transformer. An instance keeps its context; `transformedValue` turns a model value
/// into what is shown, `reverseTransformedValue` reads a shown or typed value back. Instances are
/// cheap and not shared: make one per thread (or per call, as `zrTransformedValue` does).
class ZRValueTransformer {
public:
    explicit ZRValueTransformer(ZRValueContext context = ZRValueContext::withoutLibrary());
    virtual ~ZRValueTransformer();

    virtual QVariant transformedValue(const QVariant& value) const = 0;
    /// The model value for a shown value; a null QVariant for none. One-way classes give none.
    virtual QVariant reverseTransformedValue(const QVariant& value) const;
    virtual bool allowsReverseTransformation() const { return false; }

    /// A new transformer of the named class ("ZRAmountTransformer"), or null for an unknown name.
    static std::unique_ptr<ZRValueTransformer> create(
        const QString& className, ZRValueContext context = ZRValueContext::withoutLibrary());

    const ZRValueContext& context() const { return m_context; }

protected:
    ZRValueContext m_context;
};

/// Transforms one value with a fresh transformer of class T, without a library's values.
template <class T> QVariant zrTransformedValue(const QVariant& value) { return T().transformedValue(value); }

/// Medium date with relative words ("Today", "Yesterday") for near days. Model to text.
class ZRRelativeDateTransformer : public ZRValueTransformer {
public:
    using ZRValueTransformer::ZRValueTransformer;
    QVariant transformedValue(const QVariant& value) const override;
};

/// Short date; reads typed dates leniently into the start of their day.
class ZRShortDateTransformer : public ZRValueTransformer {
public:
    using ZRValueTransformer::ZRValueTransformer;
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
    bool allowsReverseTransformation() const override { return true; }

    /// The day a user meant by the text, at its local day start; invalid when the text names none.
    QDateTime dateFromTypedText(const QString& text) const;
};

/// Full date with long time; reads back like the short form.
class ZRLongDateTransformer : public ZRShortDateTransformer {
public:
    using ZRShortDateTransformer::ZRShortDateTransformer;
    QVariant transformedValue(const QVariant& value) const override;
};

/// Decimal numbers as "#,##0.00" in the user's locale; reads any grouping and decimal marks.
class ZRDecimalTransformer : public ZRValueTransformer {
public:
    explicit ZRDecimalTransformer(ZRValueContext context = ZRValueContext::withoutLibrary());
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
    bool allowsReverseTransformation() const override { return true; }

    /// The number a user typed: the last separator is the decimal mark, earlier ones group.
    /// None for text without a number (never NaN).
    static std::optional<Decimal> decimalFromTypedText(const QString& text);

protected:
    /// Fraction digits shown.
    virtual int fractionDigits() const { return 2; }
    /// The decimal text of a value, or none; reports a value that is no decimal.
    std::optional<Decimal> modelDecimal(const QVariant& value) const;
    QString formatted(const Decimal& value) const;
    /// Digits of a plain decimal text ("-1234.5") with the locale's marks, grouped in threes
    /// when `grouping` is set and the locale groups.
    QString localized(const QString& plain, bool grouping) const;

private:
    /// `units` of 10^-places (|units| below 10^18) as the grouped text `formatted` gives.
    QString formattedUnits(qint64 units, int places) const;

    // The locale's marks, read once: a dashboard or a report formats thousands of amounts with
    // one transformer.
    QString m_groupSeparator; ///< empty when the locale leaves out grouping
    QString m_negativeSign;
    QString m_decimalPoint;
};

class ZRAmountTransformer : public ZRDecimalTransformer {
public:
    using ZRDecimalTransformer::ZRDecimalTransformer;
};

/// Amounts that may come with a currency: reading "12,50 $" gives {"value", "currencyCode"}.
class ZRAmountMagicTransformer : public ZRAmountTransformer {
public:
    using ZRAmountTransformer::ZRAmountTransformer;
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

/// Amounts shown after the library currency ("EUR 12.50").
class ZRAmountDefaultCurrencyTransformer : public ZRAmountTransformer {
public:
    using ZRAmountTransformer::ZRAmountTransformer;
    QVariant transformedValue(const QVariant& value) const override;
};

/// Exchange rates with five fraction digits.
class ZRExchangeTransformer : public ZRDecimalTransformer {
public:
    using ZRDecimalTransformer::ZRDecimalTransformer;

protected:
    int fractionDigits() const override { return 5; }
};

/// Fractions shown as percentages (0.19 as "19.00%"); typing 19 or 19% gives 0.19.
class ZRPercentTransformer : public ZRDecimalTransformer {
public:
    using ZRDecimalTransformer::ZRDecimalTransformer;
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

/// IBANs in upper case without blanks. Reading keeps an invalid IBAN (normalised) so the user
/// can correct it; `isValidValue` tells the field to show it as invalid.
class ZRIBANTransformer : public ZRValueTransformer {
public:
    using ZRValueTransformer::ZRValueTransformer;
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
    bool allowsReverseTransformation() const override { return true; }

    static QString normalized(const QVariant& value);
    /// True when the text is empty or a valid IBAN.
    static bool isValidValue(const QVariant& value);
};

class ZRUppercaseTransformer : public ZRValueTransformer {
public:
    using ZRValueTransformer::ZRValueTransformer;
    QVariant transformedValue(const QVariant& value) const override;
};

class ZRStringTransformer : public ZRValueTransformer {
public:
    using ZRValueTransformer::ZRValueTransformer;
    QVariant transformedValue(const QVariant& value) const override;
};

/// Integers as text; reading takes the leading integer of the text (0 when there is none).
class ZRIntegerNumberTransformer : public ZRValueTransformer {
public:
    using ZRValueTransformer::ZRValueTransformer;
    QVariant transformedValue(const QVariant& value) const override;
    QVariant reverseTransformedValue(const QVariant& value) const override;
    bool allowsReverseTransformation() const override { return true; }
};

/// None gives false, anything else its truth value.
class ZRYESTransformer : public ZRValueTransformer {
public:
    using ZRValueTransformer::ZRValueTransformer;
    QVariant transformedValue(const QVariant& value) const override;
};

/// None gives true; anything else the number 0 when true and 1 when false.
class ZRNOTransformer : public ZRValueTransformer {
public:
    using ZRValueTransformer::ZRValueTransformer;
    QVariant transformedValue(const QVariant& value) const override;
};

/// The text form of any value (decimals in their plain digits, dates as ISO text).
QString zrValueString(const QVariant& value);
/// The truth value of any value: numbers are true when not zero, texts such as "yes" or "1" are true.
bool zrValueBool(const QVariant& value);
