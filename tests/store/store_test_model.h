// A small model and fixture for the store tests: an abstract base with a uid and a soft-deletion
// flag, a "Doc" entity with every attribute kind (its content kept in the side table, a covering
// index on date, deleted_ and gross, a text index over its title and content, a member table of
// the flag maps in its blob), and "Person" (an index on its folded title).
#pragma once

#include "store/object_context.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

inline std::shared_ptr<StoreModel> makeTestModel()
{
    auto m = std::make_shared<StoreModel>();
    m->addEntity(QStringLiteral("Base"),
        { { QStringLiteral("uid"), AttributeKind::Text }, { QStringLiteral("title"), AttributeKind::Text, QString() },
            { QStringLiteral("deleted_"), AttributeKind::Flag, false } },
        QString(), true);
    AttributeDescription content { QStringLiteral("content"), AttributeKind::Text };
    content.separate = true;
    AttributeDescription date { QStringLiteral("date"), AttributeKind::Date };
    date.indexed = true;
    EntityDescription& doc = m->addEntity(QStringLiteral("Doc"),
        { { QStringLiteral("star"), AttributeKind::Flag }, { QStringLiteral("pages"), AttributeKind::Int16 },
            { QStringLiteral("count"), AttributeKind::Int32 }, { QStringLiteral("stamp"), AttributeKind::Int64 },
            { QStringLiteral("ratio"), AttributeKind::Double }, { QStringLiteral("gross"), AttributeKind::Decimal },
            date, { QStringLiteral("blob"), AttributeKind::Data }, content },
        QStringLiteral("Base"));
    doc.coveringIndexes = { { QStringLiteral("date"), QStringLiteral("deleted_"), QStringLiteral("gross") } };
    doc.textIndex = { QStringLiteral("title"), QStringLiteral("content") };
    doc.flagIndexes = { QStringLiteral("blob") };
    m->addEntity(QStringLiteral("Person"), { { QStringLiteral("iban"), AttributeKind::Text } }, QStringLiteral("Base"))
        .foldedIndexes
        = { QStringLiteral("title") };
    return m;
}

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        model = makeTestModel();
        openMain();
    }
    void openMain()
    {
        main.reset();
        store.reset();
        StoreError error;
        store = PersistentStore::open(path(), model, error);
        ASSERT_TRUE(store) << error.description().toStdString();
        main = std::make_unique<ObjectContext>(store);
        main->setUndoManager(std::make_unique<ZRUndoManager>());
    }
    QString path() const { return dir.filePath(QStringLiteral("store.sqlite")); }

    ManagedObject* doc(ObjectContext& c, const QString& uid, const QString& title = QString())
    {
        ManagedObject* o = c.insertObject(QStringLiteral("Doc"));
        o->setValue(QStringLiteral("uid"), uid);
        if (!title.isNull())
            o->setValue(QStringLiteral("title"), title);
        return o;
    }
    QStringList uids(const QList<ManagedObject*>& objects) const
    {
        QStringList out;
        for (ManagedObject* o : objects)
            out.append(o->textValue(QStringLiteral("uid")));
        return out;
    }
    QStringList fetchUids(ObjectContext& c, const Predicate& p, const QString& entity = QStringLiteral("Doc"))
    {
        FetchRequest r(entity, p);
        r.sortDescriptors = { { QStringLiteral("uid"), true } };
        StoreError error;
        const auto result = c.fetch(r, &error);
        EXPECT_TRUE(result) << error.description().toStdString();
        return result ? uids(*result) : QStringList();
    }

    QTemporaryDir dir;
    std::shared_ptr<StoreModel> model;
    std::shared_ptr<PersistentStore> store;
    std::unique_ptr<ObjectContext> main;
};
