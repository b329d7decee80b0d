// Attribute kinds of the object store and the value rules shared by objects, predicates and SQL:
// one place decides how a kind is coerced, compared, folded and bound, so that a predicate gives
// the same rows in memory and in SQLite.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

/// The storable kinds of an attribute. Every attribute may be absent (an invalid QVariant).
enum class AttributeKind {
    Text, ///< QString
    Flag, ///< bool, stored as 0/1
    Int16, ///< qint64 within the 16-bit range
    Int32, ///< qint64 within the 32-bit range
    Int64, ///< qint64
    Double, ///< double
    Decimal, ///< Decimal (foundation/decimal.h), stored as its canonical text
    Date, ///< QDateTime, stored as milliseconds since 1970-01-01 UTC
    Data, ///< QByteArray
};

QString attributeKindName(AttributeKind kind);

namespace storevalue {

/// The value converted to the kind's canonical QVariant type; invalid when absent or not
/// convertible (see isAcceptable).
QVariant coerce(const QVariant& value, AttributeKind kind);

/// Whether a value may be saved in an attribute of this kind (absent always may); a save with an
/// unacceptable value fails validation.
bool isAcceptable(const QVariant& value, AttributeKind kind, QString* reason = nullptr);

/// Equality of two canonical values of one kind; two absent values are equal.
bool equal(const QVariant& a, const QVariant& b, AttributeKind kind);

/// Three-way order of two present canonical values of one kind (the order SQLite uses for the
/// stored form).
int compare(const QVariant& a, const QVariant& b, AttributeKind kind);

/// Three-way order of two texts by code point: the order of their UTF-8 bytes, which is how SQLite
/// compares stored text. (UTF-16 code units differ from it: they put characters beyond U+FFFF
/// before U+E000…U+FFFF.)
int compareText(QStringView a, QStringView b);

/// The SQLite storage form of a canonical value (what gets bound and what is read back).
QVariant toStorage(const QVariant& value, AttributeKind kind);
QVariant fromStorage(const QVariant& stored, AttributeKind kind);

/// Options of text comparisons: [c] ignores case, [d] ignores diacritics.
enum FoldOption { FoldNone = 0, FoldCase = 1, FoldDiacritics = 2 };

/// The text with case and/or diacritics folded ("MÜLLER" and "Müller" fold alike with [cd]).
QString fold(const QString& text, int options);

/// Exact three-way comparison of two stored decimal texts (the SQLite collation QVDEC).
int compareDecimalText(const QString& a, const QString& b);

} // namespace storevalue
