// A predicate tree over one entity's attributes: evaluated in memory and compiled to SQL with
// bound parameters only (no value ever becomes SQL text). Both forms follow one rule set, so a
// predicate selects the same records either way, absent values included:
//   ==, != : absent equals only absent;  <, <=, >, >=, BETWEEN, CONTAINS, BEGINSWITH, ENDSWITH, IN:
//   false when the attribute (or the value) is absent;  NOT, AND, OR: two-valued logic.
// A flag map (a JSON object of member → true/false in a data or text attribute) is tested by the
// number of its true members, optionally only those among given names; an absent or unreadable
// map has none.
// Text comparisons take the options [c] (ignore case) and [d] (ignore diacritics).
#pragma once

#include "store/store_value.h"

#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EntityDescription;
class ManagedObject;
struct StoreError;

class CompiledPredicate;

class Predicate {
public:
    enum class Op {
        Equal,
        NotEqual,
        Less,
        LessOrEqual,
        Greater,
        GreaterOrEqual,
        Contains,
        BeginsWith,
        EndsWith,
        In, ///< value is a QVariantList
        Between, ///< value is a QVariantList of two bounds, both inclusive
        IsNull,
    };
    enum Options { None = 0, CaseInsensitive = 1, DiacriticInsensitive = 2, CaseDiacriticInsensitive = 3 };

    /// The empty predicate: matches everything; isEmpty() is true.
    Predicate() = default;

    static Predicate compare(const QString& key, Op op, const QVariant& value, int options = None);
    static Predicate equal(const QString& key, const QVariant& value, int options = None)
    {
        return compare(key, Op::Equal, value, options);
    }
    static Predicate notEqual(const QString& key, const QVariant& value, int options = None)
    {
        return compare(key, Op::NotEqual, value, options);
    }
    static Predicate in(const QString& key, const QVariantList& values, int options = None);
    static Predicate between(const QString& key, const QVariant& low, const QVariant& high);
    static Predicate isNull(const QString& key);
    static Predicate all(const QList<Predicate>& parts);
    static Predicate any(const QList<Predicate>& parts);
    static Predicate negate(const Predicate& p);
    static Predicate constant(bool value);
    /// The number of true members of the flag map in `key` (only those named in `among` when it is
    /// given, so an empty list counts none) compared with `count` by `op` (==, !=, <, <=, >, >=).
    static Predicate flagCount(
        const QString& key, Op op, int count, const std::optional<QStringList>& among = std::nullopt);
    /// `text` anywhere in one of the text attributes `keys`, ignoring case and diacritics: the OR of
    /// their CONTAINS[cd]. In SQL it is answered by the entity's text index when that holds every
    /// key and the folded text is long enough for it; otherwise by comparing each value.
    static Predicate containsText(const QStringList& keys, const QString& text);
    /// The shortest folded text (in characters) the text index answers; shorter texts are compared.
    static constexpr int kTextIndexMinimum = 3;
    /// The full-text query that finds `foldedText` in the index columns `columns`: one quoted
    /// phrase, so that nothing in the text is read as query syntax.
    static QString textIndexQuery(const QStringList& columns, const QString& foldedText);
    /// The flag map in `key` has `member` set to true.
    static Predicate hasFlag(const QString& key, const QString& member);

    Predicate operator&&(const Predicate& o) const;
    Predicate operator||(const Predicate& o) const;
    Predicate operator!() const { return negate(*this); }

    bool isEmpty() const { return !m_node; }
    /// Same tree: node kinds, keys, operators, options and values, children in order.
    bool operator==(const Predicate& o) const;
    bool operator!=(const Predicate& o) const { return !(*this == o); }

    /// Checks keys, value kinds and operators against the entity; fills `error` when invalid.
    bool validate(const EntityDescription& entity, StoreError& error) const;
    /// The predicate resolved against one entity, for evaluating many records; invalid (and
    /// `error` filled) when validate would fail.
    CompiledPredicate compile(const EntityDescription& entity, StoreError& error) const;
    /// In-memory evaluation; `valueAt` gives the canonical value of an attribute index. An
    /// invalid predicate evaluates to false.
    bool evaluate(const EntityDescription& entity, const std::function<QVariant(int)>& valueAt) const;
    bool evaluate(const ManagedObject& object) const;
    /// Appends a WHERE expression for the entity's table ("1" when empty) and its parameters.
    bool toSql(const EntityDescription& entity, QString& sql, QVariantList& params, StoreError& error) const;
    /// The text form, stable for equal trees (logs, badge caches): title ==[cd] "Café" AND NOT (star == TRUE).
    QString toString() const;

    /// The text comparison of one operator with options, as used in memory and by SQLite.
    static bool matchText(int op, int options, const QString& left, const QString& right);
    /// The same on UTF-8 text (SQLite's values): when both texts are ASCII alone, folding changes
    /// no more than their letters' case, and they are compared where they lie, without a copy.
    static bool matchTextUtf8(int op, int options, QByteArrayView left, QByteArrayView right);
    /// The number of true members of a flag map (all, or only those named in `among` when given);
    /// 0 for data that is not a JSON object of booleans. Used in memory and by SQLite alike.
    static int countTrueFlags(QByteArrayView json, const QSet<QString>* among);
    /// The names of a flag count as SQLite receives them (one JSON array text), and read back.
    static QString flagNamesText(const QStringList& names);
    static QSet<QString> flagNamesFromText(QByteArrayView text);

    struct Node;

private:
    friend class CompiledPredicate;
    explicit Predicate(std::shared_ptr<const Node> node)
        : m_node(std::move(node))
    {
    }
    std::shared_ptr<const Node> m_node;
};

/// A predicate bound to an entity: attribute indexes resolved and values coerced to their kinds.
class CompiledPredicate {
public:
    CompiledPredicate() = default;
    bool isValid() const { return m_valid; }
    /// True for every record when built from the empty predicate.
    bool matches(const std::function<QVariant(int)>& valueAt) const;
    bool matches(const ManagedObject& object) const;
    /// The WHERE expression for the entity compiled for (or one that starts with its attributes;
    /// "1" when empty): `params` gets the values to bind in order and `shape` a key of the text
    /// that leaves the values out, so that equal keys mean equal text and the text can be kept per
    /// key; the text itself is appended to `sql` when given. Call on a valid predicate only.
    void toSql(const EntityDescription& entity, QString* sql, QString& shape, QVariantList& params) const;

    /// Decides, for a word the text index answers that is ANDed with other terms, whether it is
    /// checked on each row those terms leave (true) or the index's matches are joined (false).
    /// Gets the index's query and the other terms' WHERE expression with its parameters.
    using TextCheckChoice
        = std::function<bool(const QString& textQuery, const QString& othersSql, const QVariantList& othersParams)>;
    /// The choices of one statement: made on the first pass over the predicate, in the order the
    /// words are met, and taken again by a later pass once `replayed` is set back to 0.
    struct TextPlan {
        TextCheckChoice choose;
        std::vector<bool> perRow;
        size_t replayed = 0;
    };
    /// As above, with each such word's form chosen by `plan` (the shape says which was chosen).
    void toSql(
        const EntityDescription& entity, QString* sql, QString& shape, QVariantList& params, TextPlan* plan) const;

    struct Step;

private:
    friend class Predicate;
    bool m_valid = false;
    std::shared_ptr<const Step> m_root;
};

/// One sort key; absent values sort first in ascending order.
struct SortDescriptor {
    QString key;
    bool ascending = true;
};

/// What to fetch: the entity, a predicate, sort order, limit and offset, and optionally the
/// attributes to load at once (the others load on first access).
struct FetchRequest {
    QString entityName;
    Predicate predicate;
    QList<SortDescriptor> sortDescriptors;
    int fetchLimit = 0; ///< 0 = no limit
    int fetchOffset = 0;
    QStringList propertiesToFetch; ///< empty = every attribute

    /// In the properties of ObjectContext::fetchValues: the row's ObjectId (no attribute has a
    /// name that starts with "@").
    static QString objectIdProperty() { return QStringLiteral("@objectId"); }

    FetchRequest() = default;
    explicit FetchRequest(QString entity, Predicate p = {})
        : entityName(std::move(entity))
        , predicate(std::move(p))
    {
    }
};
