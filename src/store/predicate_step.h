#pragma once

// What the predicate's evaluation and its SQL translation share: the node types and the compiled
// step. Private to the store.

#include "store/predicate.h"
#include "store/store_model.h"

#include <QSet>
#include <QVariant>

#include <memory>
#include <vector>

enum class NodeType { Comparison, And, Or, Not, Constant, Flags, Text };

inline bool isAbsent(const QVariant& v) { return !v.isValid() || v.isNull(); }

struct CompiledPredicate::Step {
    NodeType type = NodeType::Constant;
    int index = -1;
    AttributeKind kind = AttributeKind::Text;
    Predicate::Op op = Predicate::Op::Equal;
    int options = 0;
    QVariant value; ///< coerced; for In/Between the coerced elements are in `values`
    QVariantList values;
    QString foldedText; ///< the folded text value for text comparisons with options
    QStringList foldedValues;
    std::vector<std::shared_ptr<const Step>> children;
    bool constant = true;
    QSet<QString> among;
    QString amongText; ///< `among` as qv_flagcount takes it
    bool restricted = false;
    int count = 0;
};
