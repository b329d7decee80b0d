/*
 * Checks the table of legacy entities and the functions that look things up in it. The first test
 * walks the whole table in order, collecting names as it goes, so it can prove that a parent
 * stands before its children; it then uses the finished set to check where relationships point.
 * The second test asks for the flattened member lists of single entities and checks what stands at
 * the front and which kinds the attributes have. An unknown entity name has to give null or an
 * empty list, not a failure.
 */
#include "model/legacy_schema.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// The pointer returned points into the caller's list, so that list must outlive it; the tests
// therefore keep each list in a local variable before searching it.
const LegacyAttribute* attribute(const QList<LegacyAttribute>& list, const QString& name)
{
    for (const auto& a : list)
        if (a.name == name)
            return &a;
    return nullptr;
}

TEST(LegacySchema, EveryEntityDerivesFromTheBaseAndNamesKnownDestinations)
{
    const auto& all = legacyEntities();
    EXPECT_EQ(all.size(), 18);
    QSet<QString> seen;
    for (const LegacyEntity& e : all) {
        EXPECT_TRUE(e.parent.isEmpty() || seen.contains(e.parent)) << qPrintable(e.name); // parents first
        seen.insert(e.name);
        if (e.name != QLatin1String("BaseEntity") && e.name != QLatin1String("WorkspaceEntity")
            && e.name != QLatin1String("WorkspaceRelatedEntity")) {
            EXPECT_EQ(e.parent, QStringLiteral("WorkspaceRelatedEntity")) << qPrintable(e.name);
        }
        EXPECT_EQ(legacyFetchRequest(e.name).entityName, e.name);
    }
    // This needs a second pass: a relationship may point at an entity further down the table, or
    // at its own, so the set of names is complete only after the first loop.
    for (const LegacyEntity& e : all)
        for (const auto& r : e.relationships)
            EXPECT_TRUE(seen.contains(r.destination)) << qPrintable(e.name + u'.' + r.name);
    EXPECT_EQ(legacyEntity(QStringLiteral("NoSuchEntity")), nullptr);
    EXPECT_TRUE(legacyAllAttributes(QStringLiteral("NoSuchEntity")).isEmpty());
}

TEST(LegacySchema, InheritedMembersComeFirst)
{
    const auto attributes = legacyAllAttributes(QStringLiteral("FileStorageEntity"));
    ASSERT_FALSE(attributes.isEmpty());
    EXPECT_EQ(attributes.front().name, QStringLiteral("archived"));
    // A fatal check, because the lines below dereference the result of the same lookup.
    ASSERT_NE(attribute(attributes, QStringLiteral("uid")), nullptr);
    ASSERT_NE(attribute(attributes, QStringLiteral("data")), nullptr);
    EXPECT_EQ(attribute(attributes, QStringLiteral("data"))->kind, AttributeKind::Data);
    EXPECT_EQ(attribute(attributes, QStringLiteral("size"))->kind, AttributeKind::Int64);

    const auto doc = legacyAllAttributes(QStringLiteral("DocumentEntity"));
    EXPECT_EQ(attribute(doc, QStringLiteral("gross"))->kind, AttributeKind::Decimal);
    EXPECT_EQ(attribute(doc, QStringLiteral("paymentDate"))->kind, AttributeKind::Date);
    EXPECT_EQ(attribute(doc, QStringLiteral("payed"))->kind, AttributeKind::Int64);

    const auto relations = legacyAllRelationships(QStringLiteral("CategoryEntity"));
    EXPECT_EQ(relations.front().name, QStringLiteral("workspace"));
    for (const auto& r : relations)
        if (r.name == QLatin1String("children")) {
            EXPECT_TRUE(r.toMany && r.ordered && r.destination == QLatin1String("CategoryEntity"));
        }
}

} // namespace
