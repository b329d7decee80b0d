// The translation of a compiled predicate into an SQLite WHERE expression.

#include "store/predicate.h"
#include "store/predicate_step.h"

#include "foundation/decimal.h"
#include "store/store_model.h"

namespace {

using Step = CompiledPredicate::Step;

QString sqlOp(Predicate::Op op)
{
    switch (op) {
    case Predicate::Op::Less:
        return QStringLiteral("<");
    case Predicate::Op::LessOrEqual:
        return QStringLiteral("<=");
    case Predicate::Op::Greater:
        return QStringLiteral(">");
    case Predicate::Op::GreaterOrEqual:
        return QStringLiteral(">=");
    default:
        return QStringLiteral("=");
    }
}
void appendNumber(QString& shape, qint64 n)
{
    char16_t digits[24];
    int k = 0;
    quint64 u = n < 0 ? 0 - quint64(n) : quint64(n);
    do {
        digits[k++] = char16_t(u'0' + u % 10);
        u /= 10;
    } while (u);
    if (n < 0)
        shape += u'-';
    while (k)
        shape += QChar(digits[--k]);
    shape += u',';
}

// Whether the entity's text index answers a text search: it holds every attribute searched and
// whole folded values in trigrams, so it finds exactly the values that contain a text of at least
// three characters (a NUL would end the query text early). `columns` gets the attributes to
// search, none when they are the whole index.
bool answersFromTextIndex(const Step& s, const EntityDescription& entity, QStringList* columns)
{
    if (s.type != NodeType::Text || entity.textIndex.isEmpty() || s.children.empty() || isAbsent(s.value)
        || s.foldedText.contains(QChar(0)) || s.foldedText.toUcs4().size() < Predicate::kTextIndexMinimum)
        return false;
    QStringList names;
    for (const auto& c : s.children) {
        const QString& name = entity.attribute(c->index).name;
        if (!entity.textIndex.contains(name))
            return false;
        if (!names.contains(name))
            names.append(name);
    }
    if (columns) {
        QStringList all = entity.textIndex;
        all.removeDuplicates();
        *columns = names.size() == all.size() ? QStringList() : names;
    }
    return true;
}

bool usesTextIndex(const Step& s, const EntityDescription& entity)
{
    if (answersFromTextIndex(s, entity, nullptr))
        return true;
    if (s.type != NodeType::And && s.type != NodeType::Or && s.type != NodeType::Not)
        return false;
    return std::any_of(s.children.begin(), s.children.end(), [&](const auto& c) { return usesTextIndex(*c, entity); });
}

using TextPlan = CompiledPredicate::TextPlan;

// A flag count that only asks whether any of its members is set (true) or none is (false), on an
// attribute with a member table; nothing for other counts, which read each map.
std::optional<bool> anyFlagSet(const Step& s, const EntityDescription& entity)
{
    using Op = Predicate::Op;
    if (!entity.flagIndexes.contains(entity.attribute(s.index).name) || entity.attribute(s.index).separate)
        return std::nullopt;
    const int n = s.count;
    if ((s.op == Op::GreaterOrEqual && n == 1) || (s.op == Op::Greater && n == 0) || (s.op == Op::NotEqual && n == 0))
        return true;
    if ((s.op == Op::Equal && n == 0) || (s.op == Op::Less && n == 1) || (s.op == Op::LessOrEqual && n == 0))
        return false;
    return std::nullopt;
}

// Appends the parameters of the step to `params` and a key of its text to `shape`: the kind of
// each node, its attribute and options, and which form of SQL its values call for (absent, empty,
// how many) but never the values themselves, so that equal keys mean equal text. The text itself
// is appended to `sql` when given. `anded`: the terms without words of the index that enclosing
// ANDs hold beside the step (none through an OR or a NOT), which narrow the rows before a word is
// checked.
void sqlStep(const Step& s, const EntityDescription& entity, QString* sql, QString& shape, QVariantList& params,
    TextPlan* plan, const std::vector<const Step*>& anded = {});

// A word the text index answers: the index's matches joined by rowid, or, when `perRow`, the
// word looked for in the index's folded values of each row that reaches it.
void textStep(const Step& s, const EntityDescription& entity, const QStringList& columns, bool perRow, QString* sql,
    QString& shape, QVariantList& params)
{
    shape += u'X';
    appendNumber(shape, qint64(s.children.size()));
    for (const auto& c : s.children)
        appendNumber(shape, c->index);
    const QString fts = entity.sqlTextIndexTable();
    if (!perRow) {
        shape += u'i';
        params.append(Predicate::textIndexQuery(columns, s.foldedText));
        // The index's matches, read once per statement run, joined by rowid: SQLite either
        // walks them or tests each row the other terms leave against them, never a function
        // call per row.
        if (sql)
            *sql += QStringLiteral("(%1.pk IN (SELECT rowid FROM %2 WHERE %2 MATCH ?))").arg(entity.sqlTable(), fts);
        return;
    }
    // The index holds the values folded as the word is, and a MATCH of a phrase of three or more
    // characters finds exactly the values that contain it: instr on the same values gives the same
    // rows, at the cost of one row read instead of the whole list of the word's rows.
    QStringList names = columns.isEmpty() ? entity.textIndex : columns;
    names.removeDuplicates();
    shape += u'r';
    appendNumber(shape, qint64(names.size()));
    QStringList tests;
    for (const QString& name : names) {
        params.append(s.foldedText);
        QString column = name;
        column.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        tests.append(QStringLiteral("instr(%1.\"%2\", ?) > 0").arg(fts, column));
    }
    if (sql)
        *sql += QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE %1.rowid = %2.pk AND (%3))")
                    .arg(fts, entity.sqlTable(), tests.join(QStringLiteral(" OR ")));
}

// Whether the word `s` of an AND is checked on each row the `terms` ANDed with it leave, as `plan`
// chooses; never without such terms.
bool checksPerRow(const Step& s, const std::vector<const Step*>& terms, const EntityDescription& entity,
    const QStringList& columns, TextPlan* plan)
{
    if (!plan || !plan->choose)
        return false;
    if (plan->replayed < plan->perRow.size())
        return plan->perRow[plan->replayed++];
    QString others;
    QString unusedShape;
    QVariantList othersParams;
    for (const Step* t : terms) {
        if (!others.isEmpty())
            others += QStringLiteral(" AND ");
        sqlStep(*t, entity, &others, unusedShape, othersParams, nullptr);
    }
    const bool perRow
        = !others.isEmpty() && plan->choose(Predicate::textIndexQuery(columns, s.foldedText), others, othersParams);
    plan->perRow.push_back(perRow);
    ++plan->replayed;
    return perRow;
}

void sqlStep(const Step& s, const EntityDescription& entity, QString* sql, QString& shape, QVariantList& params,
    TextPlan* plan, const std::vector<const Step*>& anded)
{
    using Op = Predicate::Op;
    switch (s.type) {
    case NodeType::Constant:
        shape += s.constant ? u'T' : u'F';
        if (sql)
            *sql += s.constant ? QStringLiteral("1") : QStringLiteral("0");
        return;
    case NodeType::And:
    case NodeType::Or: {
        shape += s.type == NodeType::And ? u'&' : u'|';
        appendNumber(shape, qint64(s.children.size()));
        if (s.children.empty()) {
            if (sql)
                *sql += s.type == NodeType::And ? QStringLiteral("1") : QStringLiteral("0");
            return;
        }
        if (sql)
            *sql += QLatin1Char('(');
        // SQLite tests the terms in the order written and stops at the first that decides: the
        // full-text searches go last, so that they meet only the rows the other terms leave.
        std::vector<const Step*> order;
        for (const auto& c : s.children)
            order.push_back(c.get());
        const auto plain = std::stable_partition(
            order.begin(), order.end(), [&](const Step* c) { return !usesTextIndex(*c, entity); });
        std::vector<const Step*> narrowing;
        if (s.type == NodeType::And && plan) {
            narrowing = anded;
            narrowing.insert(narrowing.end(), order.begin(), plain);
        }
        for (size_t i = 0; i < order.size(); ++i) {
            if (i && sql)
                *sql += s.type == NodeType::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
            QStringList columns;
            if (s.type == NodeType::And && answersFromTextIndex(*order[i], entity, &columns)) {
                const bool perRow = checksPerRow(*order[i], narrowing, entity, columns, plan);
                textStep(*order[i], entity, columns, perRow, sql, shape, params);
                continue;
            }
            if (s.type == NodeType::And && order[i]->type == NodeType::And && plan) {
                // A nested AND's terms are narrowed by this one's others.
                std::vector<const Step*> others;
                for (const Step* t : narrowing)
                    if (t != order[i])
                        others.push_back(t);
                sqlStep(*order[i], entity, sql, shape, params, plan, others);
                continue;
            }
            sqlStep(*order[i], entity, sql, shape, params, plan);
        }
        if (sql)
            *sql += QLatin1Char(')');
        return;
    }
    case NodeType::Text: {
        QStringList columns;
        if (answersFromTextIndex(s, entity, &columns)) {
            textStep(s, entity, columns, false, sql, shape, params);
            return;
        }
        // The OR of the comparisons, as an OR node writes it.
        shape += u'X';
        appendNumber(shape, qint64(s.children.size()));
        shape += u's';
        if (sql)
            *sql += s.children.empty() ? QStringLiteral("0") : QStringLiteral("(");
        for (size_t i = 0; i < s.children.size(); ++i) {
            if (i && sql)
                *sql += QStringLiteral(" OR ");
            sqlStep(*s.children[i], entity, sql, shape, params, plan);
        }
        if (sql && !s.children.empty())
            *sql += QLatin1Char(')');
        return;
    }
    case NodeType::Not:
        shape += u'!';
        if (sql)
            *sql += QStringLiteral("(NOT ");
        sqlStep(*s.children.front(), entity, sql, shape, params, plan);
        if (sql)
            *sql += QLatin1Char(')');
        return;
    case NodeType::Flags: {
        if (const std::optional<bool> any = anyFlagSet(s, entity)) {
            // Whether any of the members is set is a lookup in the attribute's member table, which
            // holds exactly the members the count would find.
            shape += *any ? u'J' : u'j';
            appendNumber(shape, s.index);
            appendNumber(shape, s.restricted ? 1 : 0);
            if (s.restricted)
                params.append(s.amongText);
            if (!sql)
                return;
            const QString members = entity.sqlFlagIndexTable(entity.attribute(s.index).name);
            *sql += QStringLiteral("(%1.pk %2 (SELECT pk FROM %3%4))")
                        .arg(entity.sqlTable(), *any ? QStringLiteral("IN") : QStringLiteral("NOT IN"), members,
                            s.restricted ? QStringLiteral(" WHERE member IN (SELECT value FROM json_each(?))")
                                         : QString());
            return;
        }
        shape += u'M';
        appendNumber(shape, s.index);
        appendNumber(shape, int(s.op));
        // The names travel as one value (a library may hold more tags than a function takes
        // arguments); none counts every member.
        params.append(s.restricted ? QVariant(s.amongText) : QVariant());
        params.append(s.count);
        if (!sql)
            return;
        // qv_flagcount is never NULL (an absent map has no flags), so the leaf is 0 or 1.
        const QString op = s.op == Op::NotEqual ? QStringLiteral("<>") : sqlOp(s.op);
        *sql += QStringLiteral("(qv_flagcount(%1, ?) %2 ?)").arg(entity.sqlColumn(s.index), op);
        return;
    }
    case NodeType::Comparison:
        break;
    }
    shape += u'=';
    appendNumber(shape, s.index);
    appendNumber(shape, int(s.op));
    appendNumber(shape, s.options);
    const bool textWithOptions = s.kind == AttributeKind::Text && s.options != 0;
    auto param = [&](const QVariant& v) { params.append(storevalue::toStorage(v, s.kind)); };
    auto strop = [&](Op op, const QVariant& v) {
        params.append(int(op));
        params.append(s.options);
        params.append(v.toString());
    };
    // The form of SQL the values call for, as a letter of the shape; the text follows from it.
    char16_t form = u'-';
    switch (s.op) {
    case Op::IsNull:
        break;
    case Op::Equal:
    case Op::NotEqual:
        if (isAbsent(s.value)) {
            form = u'n';
        } else if (textWithOptions && s.op == Op::Equal) {
            form = u'f';
            params.append(s.foldedText);
        } else if (textWithOptions) {
            form = u's';
            strop(Op::NotEqual, s.value);
        } else if (s.op == Op::Equal && !storevalue::toStorage(s.value, s.kind).isNull()) {
            form = u'=';
            param(s.value);
        } else {
            form = u'i';
            param(s.value);
        }
        break;
    case Op::Less:
    case Op::LessOrEqual:
    case Op::Greater:
    case Op::GreaterOrEqual:
        if (isAbsent(s.value)) {
            form = u'0';
        } else if (textWithOptions) {
            form = u's';
            strop(s.op, s.value);
        } else {
            form = u'<';
            param(s.value);
        }
        break;
    case Op::Contains:
    case Op::BeginsWith:
    case Op::EndsWith:
        if (isAbsent(s.value)) {
            form = u'0';
        } else if (textWithOptions && s.op == Op::BeginsWith && !s.foldedText.isEmpty()) {
            // Folded texts with this prefix lie in [prefix, prefix with its last byte raised) in
            // byte order (UTF-8 has no 0xFF byte, so the raise never carries). The range lets an
            // index narrow the rows; qv_strop still decides each one.
            form = u'r';
            QByteArray upper = s.foldedText.toUtf8();
            upper.back() = char(quint8(upper.back()) + 1);
            params.append(s.foldedText);
            params.append(upper);
            strop(s.op, s.value);
        } else {
            form = u's';
            strop(s.op, s.value);
        }
        break;
    case Op::In:
        if (s.values.isEmpty()) {
            form = u'0';
        } else if (textWithOptions) {
            form = u'f';
            for (const QString& v : s.foldedValues)
                params.append(v);
        } else {
            form = u'v';
            for (const QVariant& v : s.values)
                param(v);
        }
        appendNumber(shape, s.values.size());
        break;
    case Op::Between:
        if (isAbsent(s.values[0]) || isAbsent(s.values[1])) {
            form = u'0';
        } else {
            form = u'b';
            param(s.values[0]);
            param(s.values[1]);
        }
        break;
    }
    shape += form;
    if (!sql)
        return;

    const QString col = entity.sqlColumn(s.index);
    const QString collate = s.kind == AttributeKind::Decimal ? QStringLiteral(" COLLATE QVDEC") : QString();
    const QString stropText = QStringLiteral("qv_strop(?, ?, %1, ?) = 1").arg(col);
    // Written exactly as the indexes on folded values are (options as a literal), so that SQLite
    // uses them; the constant side is folded once, when compiled.
    const QString folded = QStringLiteral("qv_fold(%1, %2)").arg(s.options).arg(col);
    auto marks = [](qsizetype n) {
        QStringList list;
        for (qsizetype i = 0; i < n; ++i)
            list.append(QStringLiteral("?"));
        return list.join(QStringLiteral(", "));
    };
    // Every leaf yields 0 or 1, never NULL, so NOT and OR behave as in memory.
    switch (form) {
    case u'-':
        *sql += col + QStringLiteral(" IS NULL");
        return;
    case u'n':
        *sql += col + (s.op == Op::Equal ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL"));
        return;
    case u'0':
        *sql += QStringLiteral("0");
        return;
    case u'f':
        if (s.op == Op::In)
            *sql += QStringLiteral("(%1 IS NOT NULL AND %2 IN (%3))").arg(col, folded, marks(s.foldedValues.size()));
        else
            *sql += QStringLiteral("(%1 IS NOT NULL AND %2 = ?)").arg(col, folded);
        return;
    case u's':
        if (s.op == Op::NotEqual)
            *sql += QStringLiteral("(%1 IS NULL OR %2)").arg(col, stropText);
        else
            *sql += QStringLiteral("(%1 IS NOT NULL AND %2)").arg(col, stropText);
        return;
    case u'=':
        // "=" rather than IS, so that a unique index promises at most one row (a lookup by uid
        // then needs no sort for its ORDER BY); IS NOT NULL keeps the leaf 0 or 1.
        *sql += QStringLiteral("(%1 = ? AND %1 IS NOT NULL)").arg(col);
        return;
    case u'i':
        *sql += col + (s.op == Op::Equal ? QStringLiteral(" IS ?") : QStringLiteral(" IS NOT ?"));
        return;
    case u'<':
        *sql += QStringLiteral("(%1 IS NOT NULL AND %1 %2 ?%3)").arg(col, sqlOp(s.op), collate);
        return;
    case u'r':
        *sql += QStringLiteral("(%1 IS NOT NULL AND %2 >= ? AND %2 < CAST(? AS TEXT) AND %3)")
                    .arg(col, folded, stropText);
        return;
    case u'v':
        *sql += QStringLiteral("(%1 IS NOT NULL AND %1%2 IN (%3))").arg(col, collate, marks(s.values.size()));
        return;
    case u'b':
        *sql += QStringLiteral("(%1 IS NOT NULL AND %1%2 BETWEEN ? AND ?)").arg(col, collate);
        return;
    default:
        return;
    }
}

} // namespace

bool Predicate::toSql(const EntityDescription& entity, QString& sql, QVariantList& params, StoreError& error) const
{
    const CompiledPredicate c = compile(entity, error);
    if (!c.isValid())
        return false;
    QString shape;
    c.toSql(entity, &sql, shape, params);
    return true;
}

void CompiledPredicate::toSql(const EntityDescription& entity, QString* sql, QString& shape, QVariantList& params) const
{
    toSql(entity, sql, shape, params, nullptr);
}

void CompiledPredicate::toSql(
    const EntityDescription& entity, QString* sql, QString& shape, QVariantList& params, TextPlan* plan) const
{
    if (!m_root) {
        shape += u'T';
        if (sql)
            *sql += QStringLiteral("1");
        return;
    }
    sqlStep(*m_root, entity, sql, shape, params, plan);
}
