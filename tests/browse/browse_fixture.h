// A library store in a temporary folder with its main context, a fixed device identifier and the
// shared and device settings records, for the sidebar tests; documents are made by date and uid,
// and a predicate's rows are read both from the file and by evaluating loaded documents.
#pragma once

#include "model/document_fixture.h"
#include "model/settings_schema.h"

#include <QSettings>
#include <QStringList>

class BrowseTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        ASSERT_TRUE(moc);
        shared = SettingsSchema::qvSingletonWithMoc(moc.get());
        local = LocalSchema::qvSingletonWithMoc(moc.get());
        ASSERT_TRUE(shared && local);
        QSettings().setValue(QStringLiteral("ShowUnconfirmed"), false);
    }

    DocumentSchema* document(const QString& uid, const QDateTime& date = QDateTime())
    {
        DocumentSchema* d = DocumentSchema::qvCreateRecordWithMoc(moc.get(), uid);
        d->setDate(date);
        return d;
    }
    template <class T> T* record(const QString& uid, const QString& title)
    {
        return T::qvCreateRecordWithMoc(moc.get(), uid, title);
    }
    void save() { ASSERT_TRUE(qvSaveAndHandleError(moc.get())); }

    /// The uids the predicate selects from the file, sorted; the same must come from evaluating
    /// every loaded document in memory.
    QStringList rows(const Predicate& p)
    {
        FetchRequest request(QStringLiteral("DocumentSchema"), p);
        request.sortDescriptors = { { QStringLiteral("uid"), true } };
        StoreError error;
        const auto fetched = moc->fetch(request, &error);
        EXPECT_TRUE(fetched) << error.description().toStdString();
        QStringList fromFile;
        if (fetched)
            for (ManagedObject* o : *fetched)
                fromFile.append(o->textValue(QStringLiteral("uid")));
        const auto all = moc->fetch(FetchRequest(QStringLiteral("DocumentSchema")));
        QStringList inMemory;
        if (all)
            for (ManagedObject* o : *all)
                if (p.evaluate(*o))
                    inMemory.append(o->textValue(QStringLiteral("uid")));
        inMemory.sort();
        EXPECT_EQ(inMemory, fromFile) << "in memory and in SQL differ for " << p.toString().toStdString();
        EXPECT_EQ(qvCount(moc.get(), QStringLiteral("DocumentSchema"), p), fromFile.size());
        return fromFile;
    }

    static QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
    {
        return QDateTime(QDate(y, m, d), QTime(h, min, s));
    }

    SettingsSchema* shared = nullptr;
    LocalSchema* local = nullptr;
};
