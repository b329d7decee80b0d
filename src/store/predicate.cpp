/*
 * Builds conditions over an entity's attributes as trees, binds them to one entity and decides
 * records with them in memory. The static builders each make a Node, and compile walks that tree,
 * turning names into attribute indexes, converting operands to the attribute's kind and folding
 * texts ahead into a parallel tree of Steps. evalStep then answers for one record, asking a
 * callback for each value it needs, so a ManagedObject or any other source can be tested. A
 * Predicate without a node accepts everything, and the code that combines conditions handles it
 * before building children. Equality and toString work on the uncompiled tree.
 */
#include "store/predicate.h"
#include "store/predicate_step.h"

#include "foundation/decimal.h"
#include "foundation/json_value.h"
#include "store/managed_object.h"
#include "store/store_error.h"
#include "store/store_model.h"

#include <algorithm>

namespace {

QString opText(Predicate::Op op)
{
    switch (op) {
    case Predicate::Op::Equal:
        return QStringLiteral("==");
    case Predicate::Op::NotEqual:
        return QStringLiteral("!=");
    case Predicate::Op::Less:
        return QStringLiteral("<");
    case Predicate::Op::LessOrEqual:
        return QStringLiteral("<=");
    case Predicate::Op::Greater:
        return QStringLiteral(">");
    case Predicate::Op::GreaterOrEqual:
        return QStringLiteral(">=");
    case Predicate::Op::Contains:
        return QStringLiteral("CONTAINS");
    case Predicate::Op::BeginsWith:
        return QStringLiteral("BEGINSWITH");
    case Predicate::Op::EndsWith:
        return QStringLiteral("ENDSWITH");
    case Predicate::Op::In:
        return QStringLiteral("IN");
    case Predicate::Op::Between:
        return QStringLiteral("BETWEEN");
    // An absence test is written as an equality with nil, hence the same sign as Equal.
    case Predicate::Op::IsNull:
        return QStringLiteral("==");
    }
    return QString();
}

// Writes a value for toString and error messages, and also decides equality in operator==: two
// values of one type count as equal when this text is the same, so a change that drops detail here
// makes different predicates equal.
QString valueText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("nil");
    // Decimal is a custom type whose metatype id is given at run time, so it cannot be a case
    // label of the switch below.
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>().toString();
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::QString: {
        QString s = v.toString();
        // Backslashes must be doubled before quotes are escaped; the other way round, the
        // backslash just added before a quote would be doubled too, and a"b would become a\\"b
        // instead of a\"b.
        s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    }
    case QMetaType::QDateTime:
        // Seconds with three decimals keep the milliseconds apart: 1500 ms since the epoch is
        // written as 1.500.
        return QStringLiteral("CAST(%1, \"NSDate\")")
            .arg(double(v.toDateTime().toMSecsSinceEpoch()) / 1000.0, 0, 'f', 3);
    case QMetaType::QByteArray:
        return QStringLiteral("<%1>").arg(QString::fromLatin1(v.toByteArray().toHex()));
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant& e : v.toList())
            parts.append(valueText(e));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    default:
        return v.toString();
    }
}

} // namespace

// One record for all node types; which fields count depends on `type`. Copies of a Predicate can
// share a node, and no code here changes one after its builder has returned it, which a new method
// must keep to.
struct Predicate::Node {
    NodeType type = NodeType::Constant;
    QString key;
    Op op = Op::Equal;
    QVariant value;
    int options = 0;
    // Operands of And and Or, each with a node of its own, or the single operand of Not.
    QList<Predicate> children;
    bool constant = true;
    // In a Text node this holds the names of the attributes to search instead.
    QStringList among; ///< flag names counted when `restricted`
    // Tells a count over an empty list of names, which is always 0, from a count over all flags;
    // `among` is empty in both cases.
    bool restricted = false;
    int count = 0; ///< compared with the number of true flags
};

// Nothing is checked against an entity here: an unknown key or an unfitting value shows only in
// compile.
Predicate Predicate::compare(const QString& key, Op op, const QVariant& value, int options)
{
    auto n = std::make_shared<Node>();
    n->type = NodeType::Comparison;
    n->key = key;
    n->op = op;
    n->value = value;
    n->options = options;
    // Equality with an absent value becomes the absence test, so both spellings give equal
    // predicates. NotEqual keeps its operator, and evalStep handles the absent operand.
    if (op == Op::Equal && isAbsent(value))
        n->op = Op::IsNull;
    return Predicate(n);
}

Predicate Predicate::in(const QString& key, const QVariantList& values, int options)
{
    return compare(key, Op::In, QVariant(values), options);
}

// The bounds travel as one list in the order low, high, which compile and evalStep read by
// position.
Predicate Predicate::between(const QString& key, const QVariant& low, const QVariant& high)
{
    return compare(key, Op::Between, QVariant(QVariantList { low, high }));
}

Predicate Predicate::isNull(const QString& key) { return compare(key, Op::IsNull, QVariant()); }

// Empty parts are dropped because they accept everything and because compile and toString read a
// child's node without checking it. With no part left the And has no children and is true.
Predicate Predicate::all(const QList<Predicate>& parts)
{
    auto n = std::make_shared<Node>();
    n->type = NodeType::And;
    for (const Predicate& p : parts)
        if (!p.isEmpty())
            n->children.append(p);
    return Predicate(n);
}

// Empty parts are left out here too, so they do not make the whole true as operator|| does: any of
// an empty part and x is just x. With no part left the result is false.
Predicate Predicate::any(const QList<Predicate>& parts)
{
    auto n = std::make_shared<Node>();
    n->type = NodeType::Or;
    for (const Predicate& p : parts)
        if (!p.isEmpty())
            n->children.append(p);
    return Predicate(n);
}

// An empty predicate accepts everything, so its negation is built from a true constant and rejects
// everything. This also guarantees the one child that evalStep and toString take with front().
Predicate Predicate::negate(const Predicate& p)
{
    auto n = std::make_shared<Node>();
    n->type = NodeType::Not;
    n->children.append(p.isEmpty() ? constant(true) : p);
    return Predicate(n);
}

Predicate Predicate::constant(bool value)
{
    auto n = std::make_shared<Node>();
    n->type = NodeType::Constant;
    n->constant = value;
    return Predicate(n);
}

// Without `among` all true flags are counted; with it only the named ones, so an empty list gives
// the count 0. The operator must be one of the six comparisons, which compile checks.
Predicate Predicate::flagCount(const QString& key, Op op, int count, const std::optional<QStringList>& among)
{
    auto n = std::make_shared<Node>();
    n->type = NodeType::Flags;
    n->key = key;
    n->op = op;
    n->count = count;
    n->restricted = among.has_value();
    n->among = among.value_or(QStringList());
    return Predicate(n);
}

// True when at least one of the attributes contains the text, ignoring case and diacritics;
// without keys it is false.
Predicate Predicate::containsText(const QStringList& keys, const QString& text)
{
    auto n = std::make_shared<Node>();
    n->type = NodeType::Text;
    n->among = keys;
    n->op = Op::Contains;
    n->value = text;
    n->options = CaseDiacriticInsensitive;
    return Predicate(n);
}

// Makes a full-text match expression limited to the given columns. For the columns title and body
// and the text say "hi" it is {title body} : "say ""hi""".
QString Predicate::textIndexQuery(const QStringList& columns, const QString& foldedText)
{
    // Inside a quoted phrase only the double quote is special, and it is escaped by doubling; the
    // column names are the model's own attribute names.
    QString phrase = foldedText;
    phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    phrase = QLatin1Char('"') + phrase + QLatin1Char('"');
    if (columns.isEmpty())
        return phrase;
    return QLatin1Char('{') + columns.join(QLatin1Char(' ')) + QStringLiteral("} : ") + phrase;
}

// A flag that is present but false does not count, so the member must be true, not merely listed.
Predicate Predicate::hasFlag(const QString& key, const QString& member)
{
    return flagCount(key, Op::GreaterOrEqual, 1, QStringList { member });
}

// Compares structure, not meaning: the order of children matters, so a AND b differs from b AND a.
bool Predicate::operator==(const Predicate& o) const
{
    if (m_node == o.m_node)
        return true;
    // Two predicates without a node have already compared equal above, so here exactly one side
    // may lack it.
    if (!m_node || !o.m_node)
        return false;
    const Node& a = *m_node;
    const Node& b = *o.m_node;
    if (a.type != b.type || a.key != b.key || a.op != b.op || a.options != b.options || a.constant != b.constant
        || a.among != b.among || a.restricted != b.restricted || a.count != b.count
        || a.children.size() != b.children.size())
        return false;
    // The child counts are known to be equal by now, so one index serves both lists.
    for (qsizetype i = 0; i < a.children.size(); ++i)
        if (a.children[i] != b.children[i])
            return false;
    // Values of one kind compare as values; the text form also tells apart kinds that QVariant
    // would convert into each other (the text "1" and the number 1).
    return a.value.metaType() == b.value.metaType() && valueText(a.value) == valueText(b.value);
}

// Writes the names as a compact JSON array, such as ["a","b"], which flagNamesFromText reads back.
QString Predicate::flagNamesText(const QStringList& names)
{
    JsonArray list;
    list.reserve(names.size());
    for (const QString& name : names)
        list.emplace_back(name);
    return QString::fromUtf8(JsonValue(std::move(list)).toJson(JsonWriteCompact));
}

// Malformed text or JSON that is not an array gives an empty set, which countTrueFlags takes as
// counting no flag rather than all of them. Repeated names collapse into one.
QSet<QString> Predicate::flagNamesFromText(QByteArrayView text)
{
    QSet<QString> names;
    if (const std::optional<JsonValue> parsed = JsonValue::parse(text); parsed && parsed->isArray())
        for (const JsonValue& v : parsed->toArray())
            names.insert(v.toString());
    return names;
}

// A null `among` counts every true flag, an empty set none; the two must not be mixed up by
// callers.
int Predicate::countTrueFlags(QByteArrayView json, const QSet<QString>* among)
{
    if (among && among->isEmpty())
        return 0;
    // A map without escapes names a member only where the name stands in its bytes: one that names
    // none of a few members counts none, found without reading it (the usual case for one tag).
    if (among && among->size() <= 8 && !json.contains('\\')
        && std::none_of(among->begin(), among->end(),
            [&](const QString& name) { return json.contains(QByteArrayView(name.toUtf8())); }))
        return 0;
    // The byte search above can only rule a map out. Looking for red in {"redo":true} finds the
    // bytes, gets here, and still counts 0 because the member names are compared whole.
    const std::optional<JsonObject> flags = jsonFlagMap(json);
    if (!flags)
        return 0;
    int n = 0;
    for (const auto& member : *flags)
        if (member.second.toBool() && (!among || among->contains(member.first)))
            ++n;
    return n;
}

// An empty side adds no condition, so the other is returned as it is. Chaining nests: a && b && c
// is an And of an And and c, which operator== tells apart from all({a, b, c}).
Predicate Predicate::operator&&(const Predicate& o) const
{
    if (isEmpty())
        return o;
    if (o.isEmpty())
        return *this;
    return all({ *this, o });
}

// An empty side accepts everything, so the OR does too and is itself empty; the other side's
// condition is dropped.
Predicate Predicate::operator||(const Predicate& o) const
{
    if (isEmpty() || o.isEmpty())
        return Predicate();
    return any({ *this, o });
}

namespace {

bool isAscii(QByteArrayView text)
{
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass
    // as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; });
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

} // namespace

// Gives the answer of matchText for UTF-8 bytes, but compares ASCII texts in place without making
// strings. The ordering operators and texts with other characters go to matchText.
bool Predicate::matchTextUtf8(int op, int options, QByteArrayView left, QByteArrayView right)
{
    const Op o = Op(op);
    const bool whereTheyLie = o == Op::Contains || o == Op::BeginsWith || o == Op::EndsWith || o == Op::Equal
        || o == Op::In || o == Op::NotEqual;
    // Outside ASCII, folding may turn a text into another of a different length (ß, é, ﬁ).
    if (!whereTheyLie || !isAscii(left) || !isAscii(right))
        return matchText(op, options, QString::fromUtf8(left), QString::fromUtf8(right));
    // Only the case option is looked at, since ASCII letters carry no diacritics.
    const bool caseless = options & CaseInsensitive;
    // Compares all of `right` with `left` from `at` on. It checks no bounds, so the caller must
    // make sure that at + right.size() does not pass the end of `left`.
    const auto equalAt = [&](qsizetype at) {
        for (qsizetype i = 0; i < right.size(); ++i) {
            const char a = left[at + i];
            const char b = right[i];
            if (a != b && (!caseless || lowerAscii(a) != lowerAscii(b)))
                return false;
        }
        return true;
    };
    // The size test comes first and keeps equalAt from reading past a shorter `left`.
    const bool same = left.size() == right.size() && equalAt(0);
    switch (o) {
    case Op::Contains:
        // An empty `right` matches at position 0 even in an empty `left`; a `right` longer than
        // `left` never enters the loop.
        for (qsizetype at = 0; at + right.size() <= left.size(); ++at)
            if (equalAt(at))
                return true;
        return false;
    case Op::BeginsWith:
        return right.size() <= left.size() && equalAt(0);
    case Op::EndsWith:
        return right.size() <= left.size() && equalAt(left.size() - right.size());
    case Op::NotEqual:
        return !same;
    // Equal and In end here.
    default:
        return same;
    }
}

// Folds both sides itself, so callers pass the texts as they are. Between and IsNull are not text
// matches and give false.
bool Predicate::matchText(int op, int options, const QString& left, const QString& right)
{
    const QString a = storevalue::fold(left, options);
    const QString b = storevalue::fold(right, options);
    // Every text contains the empty text, also an empty text that QString holds as null (which
    // startsWith and endsWith would otherwise tell apart from an empty one).
    if (b.isEmpty() && (Op(op) == Op::Contains || Op(op) == Op::BeginsWith || Op(op) == Op::EndsWith))
        return true;
    switch (Op(op)) {
    case Op::Equal:
    // In stands for equality with a single element here; going through the list is up to the
    // caller.
    case Op::In:
        return a == b;
    case Op::NotEqual:
        return a != b;
    case Op::Less:
        return storevalue::compareText(a, b) < 0;
    case Op::LessOrEqual:
        return storevalue::compareText(a, b) <= 0;
    case Op::Greater:
        return storevalue::compareText(a, b) > 0;
    case Op::GreaterOrEqual:
        return storevalue::compareText(a, b) >= 0;
    case Op::Contains:
        return a.contains(b);
    case Op::BeginsWith:
        return a.startsWith(b);
    case Op::EndsWith:
        return a.endsWith(b);
    default:
        return false;
    }
}

namespace {

// Returns false in every case, so that a caller can record the error and the failure in one
// statement.
bool fail(StoreError& error, const QString& message)
{
    error.domain = QStringLiteral("QuorvelStore");
    error.code = StoreError::InvalidPredicate;
    error.message = message;
    error.userInfo = { { QStringLiteral("reason"), message } };
    return false;
}

} // namespace

// A failure does not stop the walk: siblings are still built, `ok` stays false once cleared, and
// `error` describes the last failure met. The tree may then be incomplete, which is why matches
// checks validity before touching it.
CompiledPredicate Predicate::compile(const EntityDescription& entity, StoreError& error) const
{
    CompiledPredicate result;
    // Declared before the lambda is assigned, so that the lambda can call itself for the children.
    std::function<std::shared_ptr<const CompiledPredicate::Step>(const Predicate&)> build;
    bool ok = true;
    build = [&](const Predicate& p) -> std::shared_ptr<const CompiledPredicate::Step> {
        auto s = std::make_shared<CompiledPredicate::Step>();
        const Node& n = *p.m_node;
        s->type = n.type;
        s->constant = n.constant;
        if (n.type == NodeType::Text) {
            // One folded comparison per attribute: they decide in memory, and in SQL when the
            // text index cannot answer.
            s->value = n.value;
            s->foldedText = storevalue::fold(n.value.toString(), n.options);
            // The comparisons go through build as well, so an unknown or non-text attribute among
            // the keys fails there like in a hand-written comparison.
            for (const QString& key : n.among)
                s->children.push_back(build(compare(key, Op::Contains, n.value, n.options)));
            return s;
        }
        // Constants, And, Or and Not name no attribute, so only their children need binding.
        if (n.type != NodeType::Comparison && n.type != NodeType::Flags) {
            for (const Predicate& c : n.children)
                s->children.push_back(build(c));
            return s;
        }
        // Negative for an unknown name; both branches below test this before they ask the entity
        // for the attribute.
        s->index = entity.indexOf(n.key);
        if (n.type == NodeType::Flags) {
            if (s->index < 0) {
                ok = fail(error, QStringLiteral("keypath %1 not found in entity %2").arg(n.key, entity.name()));
                return s;
            }
            s->kind = entity.attribute(s->index).kind;
            s->op = n.op;
            // A set drops repeated names and makes the lookup per flag quick; the JSON form beside
            // it keeps the list as given.
            s->among = QSet<QString>(n.among.begin(), n.among.end());
            s->amongText = flagNamesText(n.among);
            s->restricted = n.restricted;
            s->count = n.count;
            if (s->kind != AttributeKind::Data && s->kind != AttributeKind::Text) {
                ok = fail(error, QStringLiteral("a flag count needs a data or text attribute: %1").arg(n.key));
                return s;
            }
            // Relies on Op declaring the six comparisons up to GreaterOrEqual. Another operator
            // placed before it would pass this check, and compareCount would answer false for it.
            if (int(n.op) > int(Op::GreaterOrEqual)) {
                ok = fail(error, QStringLiteral("a flag count takes ==, !=, <, <=, > or >=: %1").arg(n.key));
                return s;
            }
            return s;
        }
        if (s->index < 0) {
            ok = fail(error, QStringLiteral("keypath %1 not found in entity %2").arg(n.key, entity.name()));
            return s;
        }
        s->kind = entity.attribute(s->index).kind;
        s->op = n.op;
        s->options = n.options;
        const bool text = s->kind == AttributeKind::Text;
        if (s->options != 0 && !text) {
            ok = fail(error, QStringLiteral("options [c]/[d] need a text attribute: %1").arg(n.key));
            return s;
        }
        if ((n.op == Op::Contains || n.op == Op::BeginsWith || n.op == Op::EndsWith) && !text) {
            ok = fail(error, QStringLiteral("%1 needs a text attribute: %2").arg(opText(n.op), n.key));
            return s;
        }
        // Converts one operand to the attribute's kind. An absent operand is allowed and becomes
        // an invalid value; one that cannot be converted fills the error and gives false.
        auto coerceOne = [&](const QVariant& v, QVariant& out) {
            if (isAbsent(v)) {
                out = QVariant();
                return true;
            }
            out = storevalue::coerce(v, s->kind);
            if (!out.isValid())
                return fail(error,
                    QStringLiteral("value %1 does not fit the %2 attribute %3")
                        .arg(valueText(v), attributeKindName(s->kind), n.key));
            return true;
        };
        if (n.op == Op::In || n.op == Op::Between) {
            if (n.value.metaType().id() != QMetaType::QVariantList) {
                ok = fail(error, QStringLiteral("%1 needs a list: %2").arg(opText(n.op), n.key));
                return s;
            }
            const QVariantList list = n.value.toList();
            // evalStep reads both bounds by position without checking the size.
            if (n.op == Op::Between && list.size() != 2) {
                ok = fail(error, QStringLiteral("BETWEEN needs two bounds: %1").arg(n.key));
                return s;
            }
            for (const QVariant& v : list) {
                QVariant c;
                if (!coerceOne(v, c)) {
                    ok = false;
                    return s;
                }
                if (n.op == Op::In && isAbsent(c))
                    continue; // an absent attribute is never IN a list
                // An absent Between bound is kept so that low and high stay in their places;
                // evalStep then answers false. Both lists grow together, so index i means the same
                // element in each.
                s->values.append(c);
                s->foldedValues.append(storevalue::fold(c.toString(), s->options));
            }
            return s;
        }
        if (!coerceOne(n.value, s->value)) {
            ok = false;
            return s;
        }
        // Folded once here, so that equality and ordering tests with options fold only the
        // record's side for each record.
        if (text && !isAbsent(s->value))
            s->foldedText = storevalue::fold(s->value.toString(), s->options);
        return s;
    };
    // The empty predicate compiles to a valid result without a root, which matches takes as true
    // for any record.
    if (!m_node) {
        result.m_valid = true;
        return result;
    }
    result.m_root = build(*this);
    result.m_valid = ok;
    return result;
}

namespace {

using Step = CompiledPredicate::Step;

bool compareCount(Predicate::Op op, int n, int count)
{
    using Op = Predicate::Op;
    switch (op) {
    case Op::Equal:
        return n == count;
    case Op::NotEqual:
        return n != count;
    case Op::Less:
        return n < count;
    case Op::LessOrEqual:
        return n <= count;
    case Op::Greater:
        return n > count;
    case Op::GreaterOrEqual:
        return n >= count;
    default:
        return false;
    }
}

// An absent map counts 0 flags, so a count == 0 or < 1 is true for a record that has none.
int flagsOf(const QVariant& v, const QSet<QString>* among)
{
    if (isAbsent(v))
        return 0;
    const QByteArray bytes = v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
    return Predicate::countTrueFlags(bytes, among);
}

// Answers are only true or false, with no unknown: x < 5 is false for an absent x, so NOT (x < 5)
// is true for it. And, Or and Text stop at the first child that decides, and the values of later
// children are not asked for.
bool evalStep(const Step& s, const std::function<QVariant(int)>& valueAt)
{
    using Op = Predicate::Op;
    switch (s.type) {
    case NodeType::Flags:
        return compareCount(s.op, flagsOf(valueAt(s.index), s.restricted ? &s.among : nullptr), s.count);
    case NodeType::Constant:
        return s.constant;
    case NodeType::And:
        // Without children the loop leaves And true, and the one below leaves Or and Text false;
        // toString writes And and Or the same way.
        for (const auto& c : s.children)
            if (!evalStep(*c, valueAt))
                return false;
        return true;
    case NodeType::Or:
    case NodeType::Text:
        for (const auto& c : s.children)
            if (evalStep(*c, valueAt))
                return true;
        return false;
    case NodeType::Not:
        return !evalStep(*s.children.front(), valueAt);
    case NodeType::Comparison:
        break;
    }
    const QVariant v = valueAt(s.index);
    const bool absent = isAbsent(v);
    const bool textWithOptions = s.kind == AttributeKind::Text && s.options != 0;
    switch (s.op) {
    case Op::IsNull:
        return absent;
    case Op::Equal:
    case Op::NotEqual: {
        bool eq;
        // Absent equals only absent. So x != 5 is true for a record without x, while x != nil is
        // true just for records that have a value.
        if (absent || isAbsent(s.value))
            eq = absent && isAbsent(s.value);
        else if (textWithOptions)
            eq = storevalue::fold(v.toString(), s.options) == s.foldedText;
        else
            eq = storevalue::equal(v, s.value, s.kind);
        return s.op == Op::Equal ? eq : !eq;
    }
    case Op::Less:
    case Op::LessOrEqual:
    case Op::Greater:
    case Op::GreaterOrEqual: {
        if (absent || isAbsent(s.value))
            return false;
        // With options both sides are folded texts; otherwise the attribute's kind sets the order.
        // The result is read by its sign.
        const int c = textWithOptions ? storevalue::compareText(storevalue::fold(v.toString(), s.options), s.foldedText)
                                      : storevalue::compare(v, s.value, s.kind);
        switch (s.op) {
        case Op::Less:
            return c < 0;
        case Op::LessOrEqual:
            return c <= 0;
        case Op::Greater:
            return c > 0;
        default:
            return c >= 0;
        }
    }
    case Op::Contains:
    case Op::BeginsWith:
    case Op::EndsWith:
        if (absent || isAbsent(s.value))
            return false;
        // Takes the unfolded operand because matchText folds both sides.
        return Predicate::matchText(int(s.op), s.options, v.toString(), s.value.toString());
    case Op::In:
        if (absent)
            return false;
        for (qsizetype i = 0; i < s.values.size(); ++i) {
            if (textWithOptions ? storevalue::fold(v.toString(), s.options) == s.foldedValues[i]
                                : storevalue::equal(v, s.values[i], s.kind))
                return true;
        }
        return false;
    case Op::Between:
        if (absent || isAbsent(s.values[0]) || isAbsent(s.values[1]))
            return false;
        // Both bounds belong to the range: 5 is between 3 and 5. With the low bound above the high
        // one nothing matches.
        return storevalue::compare(v, s.values[0], s.kind) >= 0 && storevalue::compare(v, s.values[1], s.kind) <= 0;
    }
    return false;
}

} // namespace

// Validity comes first, so a predicate that failed to compile matches nothing, even if a NOT
// stands at its top.
bool CompiledPredicate::matches(const std::function<QVariant(int)>& valueAt) const
{
    if (!m_valid)
        return false;
    return !m_root || evalStep(*m_root, valueAt);
}

bool CompiledPredicate::matches(const ManagedObject& object) const
{
    return matches([&](int index) { return object.value(index); });
}

// Runs a full compile and keeps only its outcome, so it accepts exactly what compile accepts and
// fills the same error.
bool Predicate::validate(const EntityDescription& entity, StoreError& error) const
{
    return compile(entity, error).isValid();
}

// Compiles on each call and drops the error, so a predicate that does not fit the entity reads as
// false. To test many records, compile once and call matches on the result.
bool Predicate::evaluate(const EntityDescription& entity, const std::function<QVariant(int)>& valueAt) const
{
    StoreError error;
    return compile(entity, error).matches(valueAt);
}

bool Predicate::evaluate(const ManagedObject& object) const
{
    StoreError error;
    return compile(*object.entity(), error).matches(object);
}

QString Predicate::toString() const
{
    if (!m_node)
        return QStringLiteral("TRUEPREDICATE");
    const Node& n = *m_node;
    switch (n.type) {
    case NodeType::Constant:
        return n.constant ? QStringLiteral("TRUEPREDICATE") : QStringLiteral("FALSEPREDICATE");
    case NodeType::And:
    case NodeType::Or: {
        if (n.children.isEmpty())
            return n.type == NodeType::And ? QStringLiteral("TRUEPREDICATE") : QStringLiteral("FALSEPREDICATE");
        QStringList parts;
        for (const Predicate& c : n.children) {
            // A text search reads as the OR of its comparisons.
            const bool compound = c.m_node->type == NodeType::And || c.m_node->type == NodeType::Or
                || (c.m_node->type == NodeType::Text && c.m_node->among.size() > 1);
            // The parentheses keep the grouping, as in (a == 1 OR b == 2) AND c == 3, which would
            // read differently without them.
            parts.append(compound ? QLatin1Char('(') + c.toString() + QLatin1Char(')') : c.toString());
        }
        return parts.join(n.type == NodeType::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
    }
    case NodeType::Not:
        return QStringLiteral("NOT (") + n.children.front().toString() + QLatin1Char(')');
    case NodeType::Flags: {
        // The form hasFlag builds gets a short text, such as "red" IN tags.
        if (n.among.size() == 1 && n.op == Op::GreaterOrEqual && n.count == 1)
            return valueText(n.among.front()) + QStringLiteral(" IN ") + n.key;
        // A restricted count names its members: SUBQUERY(tags, $m, $m IN {"a", "b"}).@count >= 2;
        // an unrestricted one is just tags.@count >= 2.
        const QString counted = !n.restricted
            ? n.key
            : QStringLiteral("SUBQUERY(%1, $m, $m IN %2)")
                  .arg(n.key, valueText(QVariant(QVariantList(n.among.begin(), n.among.end()))));
        return counted + QStringLiteral(".@count ") + opText(n.op) + QLatin1Char(' ') + QString::number(n.count);
    }
    case NodeType::Text: {
        QStringList parts;
        // Each comparison is made anew so that its text carries the options, as in title
        // CONTAINS[cd] "x" OR body CONTAINS[cd] "x".
        for (const QString& key : n.among)
            parts.append(compare(key, Op::Contains, n.value, n.options).toString());
        return parts.isEmpty() ? QStringLiteral("FALSEPREDICATE") : parts.join(QStringLiteral(" OR "));
    }
    case NodeType::Comparison:
        break;
    }
    QString options;
    if (n.options) {
        options = QStringLiteral("[");
        if (n.options & CaseInsensitive)
            options += QLatin1Char('c');
        if (n.options & DiacriticInsensitive)
            options += QLatin1Char('d');
        options += QLatin1Char(']');
    }
    if (n.op == Op::IsNull)
        return n.key + QStringLiteral(" == nil");
    return n.key + QLatin1Char(' ') + opText(n.op) + options + QLatin1Char(' ') + valueText(n.value);
}
