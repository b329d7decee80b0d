// The sync benchmarks' package, written with the app's own transaction writer: the library's
// settings, contacts and tags that the documents link to, then four change records per document
// (made, amounts, links and tags, notes and the hidden flag), spread over two clients' files of
// 100 records. Used by bench_sync and by bench_app.
#pragma once

#include "foundation/identifiers.h"
#include "foundation/json_value.h"
#include "library/sync_info_file.h"
#include "model/settings_schema.h"
#include "sync/transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <vector>

namespace {

QString noteOfRound(int step) { return QStringLiteral("edited in round %1").arg(step); }

constexpr int kPackageContacts = 300;
constexpr int kPackageTags = 20;

JsonValue linkedRecord(const char* type, const QString& uid, const QString& title)
{
    return JsonValue(JsonObject { { QStringLiteral("_id"), JsonValue(uid) },
        { QStringLiteral("_type"), JsonValue(type) }, { QStringLiteral("_v"), JsonValue(qint64(1)) },
        { QStringLiteral("created"), JsonValue(qint64(1690000000)) }, { QStringLiteral("title"), JsonValue(title) } });
}

/// What a library holds besides its documents: the settings (with the currency every library
/// gets when it is made) and the contacts and tags the documents link to.
std::vector<JsonValue> linkedRecords()
{
    std::vector<JsonValue> records;
    records.push_back(JsonValue(JsonObject { { QStringLiteral("_id"), JsonValue(SettingsSchema::kUid) },
        { QStringLiteral("_type"), JsonValue("settings") }, { QStringLiteral("_v"), JsonValue(qint64(1)) },
        { QStringLiteral("sCurrency"), JsonValue("EUR") } }));
    for (int i = 0; i < kPackageContacts; ++i)
        records.push_back(
            linkedRecord("contact", QStringLiteral("contact%1").arg(i), QStringLiteral("Contact %1").arg(i)));
    for (int i = 0; i < kPackageTags; ++i)
        records.push_back(linkedRecord("tag", QStringLiteral("tag%1").arg(i), QStringLiteral("Tag %1").arg(i)));
    return records;
}

/// The change of one document: steps 0 to 3 make the package's documents; a higher step is an edit
/// of a later round.
JsonValue documentChange(int number, qint64 version, int step)
{
    JsonObject change { { QStringLiteral("_id"), JsonValue(QStringLiteral("doc%1").arg(number)) },
        { QStringLiteral("_type"), JsonValue("doc") }, { QStringLiteral("_v"), JsonValue(version) } };
    switch (step) {
    case 0:
        change.insert(QStringLiteral("title"), JsonValue(QStringLiteral("Invoice %1").arg(number)));
        change.insert(QStringLiteral("created"), JsonValue(qint64(1700000000 + number)));
        change.insert(QStringLiteral("date"), JsonValue(qint64(19000 + number % 1000)));
        change.insert(QStringLiteral("currency"), JsonValue("EUR"));
        change.insert(QStringLiteral("_deleted"), JsonValue(false));
        break;
    case 1:
        change.insert(QStringLiteral("gross"),
            JsonValue(*JsonValue::fromNumberLiteral(QStringLiteral("%1.25").arg(number % 997))));
        change.insert(QStringLiteral("tax"), JsonValue(*JsonValue::fromNumberLiteral(QStringLiteral("2.10"))));
        break;
    case 2:
        change.insert(QStringLiteral("tags"),
            JsonValue(JsonObject { { QStringLiteral("tag%1").arg(number % kPackageTags), JsonValue(true) } }));
        change.insert(QStringLiteral("contact"), JsonValue(QStringLiteral("contact%1").arg(number % kPackageContacts)));
        break;
    case 3:
        change.insert(QStringLiteral("hide"), JsonValue(number % 5 == 0));
        change.insert(QStringLiteral("notes"), JsonValue(QStringLiteral("checked")));
        break;
    default: // an edit of a later round, which the round must be seen to apply
        change.insert(QStringLiteral("notes"), JsonValue(noteOfRound(step)));
        break;
    }
    return JsonValue(std::move(change));
}

void writeFile(const QString& clientFolder, qint64 index, const std::vector<JsonValue>& changes)
{
    const QString path = syncTransactionPath(clientFolder, index, QStringLiteral(".dat"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(writeTransaction(changes, 1700000000 + index));
}

/// Writes a package of `documents` documents into the folder `root` (made when missing).
void writeSyncPackage(const QString& root, int documents)
{
    QDir().mkpath(root);
    writeNewInfoFile(*infoFileUrl(root), qvUUID(), qvUUID());
    const QString clients[]
        = { root + QStringLiteral("/transactions/") + qvUUID(), root + QStringLiteral("/transactions/") + qvUUID() };
    const int files = std::max(1, documents / 25);
    const int perFile = documents * 4 / files;
    std::vector<JsonValue> batch;
    qint64 index[2] = { 0, 0 };
    writeFile(clients[0], index[0]++, linkedRecords());
    int file = 0;
    for (int step = 0; step < 4; ++step) {
        for (int number = 0; number < documents; ++number) {
            batch.push_back(documentChange(number, step + 1, step));
            if (int(batch.size()) == perFile) {
                const int client = file++ % 2;
                writeFile(clients[client], index[client]++, batch);
                batch.clear();
            }
        }
    }
}

} // namespace
