// A library for the scripting commands: live, early, archived and deleted documents (with a
// payment date, flags and dates that the export's filters tell apart) and a live and a deleted tag.
#pragma once

#include "import_module_fixture.h"
#include "model/context_helpers.h"
#include "model/schema.h"

struct ScriptLibrary : ImportLibrary {
    ScriptLibrary()
    {
        ObjectContext* moc = open.library.moc();
        auto document = [moc](const char* title, QDate date) {
            DocumentSchema* made = DocumentSchema::qvCreateRecordWithMoc(moc, {}, QString::fromLatin1(title));
            made->setDate(date.startOfDay());
            return made;
        };
        DocumentSchema* live = document("live", QDate(2024, 3, 10));
        live->setPaymentDate(QDate(2024, 4, 2).startOfDay());
        live->setConfirmed(true);
        live->setStar(true);
        document("early", QDate(2024, 1, 5));
        document("archived", QDate(2024, 3, 15))->setArchived(true);
        document("deleted", QDate(2024, 3, 15))->setDeleted_(true);
        TagSchema::qvCreateRecordWithMoc(moc, {}, QStringLiteral("kept"));
        TagSchema::qvCreateRecordWithMoc(moc, {}, QStringLiteral("gone"))->setDeleted_(true);
        EXPECT_TRUE(qvSaveAndHandleError(moc));
    }
    ZRQuorvelLibrary* library() { return &open.library; }
};
