// The plain program beside the store's rebuild: the same work on the same files without the
// application's layers. Each client's files in index order: read, the header line decoded, the
// payload's SHA-256 checked against it as the transaction reader checks it, every record line
// parsed with simdjson, merged per uid and key (the higher version wins, the first client in
// order on a tie), and the rows (with each record's history) inserted with prepared statements in
// one transaction over the SQLite C API; then the documents' free-text index, their table of tags
// and the linked records' title indexes filled from the rows, one statement each, as the store
// keeps them. Answers the number of rows written, -1 on a failure.
#pragma once

#include "plain_store_functions.h"
#include "sync/transaction.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>

#include <simdjson.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace plainrebuild {

struct Stamp {
    int64_t version = 0;
    int client = 0;
    std::string value; ///< the raw JSON of the value
};

struct Record {
    std::string type;
    int64_t version = 0;
    std::map<std::string, Stamp> keys;
};

inline void merge(Record& record, const std::string& key, int64_t version, int client, std::string_view value)
{
    auto [it, inserted] = record.keys.try_emplace(key);
    Stamp& held = it->second;
    if (!inserted && (held.version > version || (held.version == version && held.client <= client)))
        return;
    held.version = version;
    held.client = client;
    held.value.assign(value.data(), value.size());
}

/// Reads one file into `records`; false when the client stops at it.
inline bool readFile(const QString& path, int client, simdjson::ondemand::parser& parser,
    std::unordered_map<std::string, Record>& records)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    const qsizetype end = data.indexOf('\n');
    if (end < 0)
        return false;
    simdjson::padded_string headerText(data.constData(), size_t(end));
    simdjson::ondemand::document header = parser.iterate(headerText);
    std::string_view checksum;
    int64_t size = 0;
    if (header["c"].get_string().get(checksum) || header["s"].get_int64().get(size))
        return false;
    const QByteArrayView payload = QByteArrayView(data).sliced(end + 1);
    if (payload.size() != size)
        return false;
    const QByteArray digest = QCryptographicHash::hash(payload, QCryptographicHash::Sha256)
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (std::string_view(digest.constData(), size_t(digest.size())) != checksum)
        return false;
    simdjson::padded_string lines(payload.data(), size_t(payload.size()));
    simdjson::ondemand::document_stream stream;
    if (parser.iterate_many(lines).get(stream))
        return false;
    for (auto item : stream) {
        simdjson::ondemand::object object;
        if (item.get_object().get(object))
            return false;
        std::string uid, type;
        int64_t version = 0;
        std::vector<std::pair<std::string, std::string_view>> values;
        for (auto field : object) {
            std::string_view key;
            if (field.unescaped_key().get(key))
                return false;
            simdjson::ondemand::value value = field.value();
            if (key == "_id") {
                std::string_view text;
                if (value.get_string().get(text))
                    return false;
                uid = text;
            } else if (key == "_type") {
                std::string_view text;
                if (value.get_string().get(text))
                    return false;
                type = text;
            } else if (key == "_v") {
                if (value.get_int64().get(version))
                    return false;
            } else if (simdjson::ondemand::json_type type;
                       !value.type().get(type) && type == simdjson::ondemand::json_type::object) {
                // Merged member by member, as the application merges tags and tax lines.
                const std::string prefix = std::string(key) + '.';
                for (auto member : value.get_object()) {
                    std::string_view name;
                    if (member.unescaped_key().get(name))
                        return false;
                    values.emplace_back(prefix + std::string(name), member.value().raw_json_token());
                }
            } else {
                values.emplace_back(std::string(key), value.raw_json_token());
            }
        }
        Record& record = records[uid];
        record.type = type;
        record.version = std::max(record.version, version);
        for (const auto& [key, raw] : values)
            merge(record, key, version, client, raw);
    }
    return true;
}

/// Rebuilds `databasePath` from the clients' folders below `package`/transactions.
inline int64_t rebuild(const QString& package, const QString& databasePath)
{
    QStringList clients
        = QDir(package + QStringLiteral("/transactions")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    simdjson::ondemand::parser parser;
    std::unordered_map<std::string, Record> records;
    for (int client = 0; client < clients.size(); ++client) {
        const QString folder = package + QStringLiteral("/transactions/") + clients[client];
        for (qint64 index = 0;; ++index) {
            if (!readFile(syncTransactionPath(folder, index, QStringLiteral(".dat")), client, parser, records))
                break;
        }
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(databasePath.toUtf8().constData(), &db) != SQLITE_OK)
        return -1;
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    // The columns: every key any record of a type holds.
    std::map<std::string, std::map<std::string, int>> columns;
    for (const auto& [uid, record] : records) {
        auto& names = columns[record.type];
        for (const auto& [key, stamp] : record.keys)
            names.try_emplace(key.substr(0, key.find('.')), 0);
    }
    int64_t rows = 0;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::map<std::string, sqlite3_stmt*> inserts;
    for (auto& [type, names] : columns) {
        std::string create = "CREATE TABLE \"t_" + type
            + "\" (pk INTEGER PRIMARY KEY, uid TEXT UNIQUE, sync_time INTEGER, sync_history TEXT";
        std::string insert = "INSERT INTO \"t_" + type + "\" (uid, sync_time, sync_history";
        std::string marks = "?, ?, ?";
        int next = 4;
        for (auto& [name, index] : names) {
            create += ", \"" + name + "\"";
            insert += ", \"" + name + "\"";
            marks += ", ?";
            index = next++;
        }
        create += ")";
        insert += ") VALUES (" + marks + ")";
        sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, insert.c_str(), -1, &inserts[type], nullptr);
    }
    std::vector<std::string> clientNames;
    for (const QString& client : clients)
        clientNames.push_back(client.toStdString());
    std::string history;
    std::map<std::string, std::string> objects;
    for (const auto& [uid, record] : records) {
        sqlite3_stmt* st = inserts[record.type];
        const auto& names = columns[record.type];
        sqlite3_bind_text(st, 1, uid.data(), int(uid.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 2, record.version);
        history = "{";
        objects.clear();
        for (const auto& [key, stamp] : record.keys) {
            if (history.size() > 1)
                history += ',';
            history += '"' + key + "\":[" + std::to_string(stamp.version) + ",\"" + clientNames[size_t(stamp.client)]
                + "\"]";
            const size_t dot = key.find('.');
            if (dot != std::string::npos) {
                std::string& object = objects[key.substr(0, dot)];
                object += object.empty() ? "{\"" : ",\"";
                object += key.substr(dot + 1) + "\":" + stamp.value;
                continue;
            }
            const int column = names.at(key);
            // Texts as texts, everything else in its JSON form.
            if (!stamp.value.empty() && stamp.value.front() == '"')
                sqlite3_bind_text(st, column, stamp.value.data() + 1, int(stamp.value.size()) - 2, SQLITE_STATIC);
            else
                sqlite3_bind_text(st, column, stamp.value.data(), int(stamp.value.size()), SQLITE_STATIC);
        }
        for (auto& [name, object] : objects) {
            object += '}';
            sqlite3_bind_text(st, names.at(name), object.data(), int(object.size()), SQLITE_STATIC);
        }
        history += '}';
        sqlite3_bind_text(st, 3, history.data(), int(history.size()), SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_DONE)
            ++rows;
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
    for (auto& [type, st] : inserts)
        sqlite3_finalize(st);
    // The store's trigram index over the documents' folded texts.
    if (const auto doc = columns.find("doc"); doc != columns.end()) {
        registerStoreFunctions(db);
        std::string indexed;
        std::string values;
        for (const char* name : { "content", "notes", "title", "name", "currencyCode" }) {
            if (!doc->second.count(name))
                continue;
            indexed += (indexed.empty() ? "\"" : ", \"") + std::string(name) + "\"";
            values += ", qv_fold(3, \"" + std::string(name) + "\")";
        }
        if (!indexed.empty()) {
            const std::string sql = "CREATE VIRTUAL TABLE \"t_doc_text\" USING fts5(" + indexed
                + ", tokenize = 'trigram case_sensitive 1'); INSERT INTO \"t_doc_text\" (rowid, " + indexed
                + ") SELECT pk" + values + " FROM \"t_doc\"";
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
        // The store's table of the documents' tags: one row per tag set in a document's map.
        if (doc->second.count("tagsJson"))
            sqlite3_exec(db,
                "CREATE TABLE \"t_doc_tags\" (member TEXT NOT NULL, pk INTEGER NOT NULL, PRIMARY KEY (member, pk)) "
                "WITHOUT ROWID; CREATE INDEX \"t_doc_tags_pk\" ON \"t_doc_tags\" (pk); "
                "INSERT OR IGNORE INTO \"t_doc_tags\" SELECT j.key, d.pk FROM \"t_doc\" AS d, "
                "json_each(d.\"tagsJson\") AS j WHERE json_valid(d.\"tagsJson\") AND j.type = 'true'",
                nullptr, nullptr, nullptr);
    }
    // And its trigram indexes of the linked records' folded titles.
    for (const char* type : { "contact", "category", "tag" })
        if (const auto found = columns.find(type); found != columns.end() && found->second.count("title")) {
            registerStoreFunctions(db);
            const std::string table = std::string("\"t_") + type;
            const std::string sql = "CREATE VIRTUAL TABLE " + table
                + "_text\" USING fts5(\"title\", tokenize = 'trigram case_sensitive 1'); INSERT INTO " + table
                + "_text\" (rowid, \"title\") SELECT pk, qv_fold(3, \"title\") FROM " + table + "\"";
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
    const bool committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return committed ? rows : -1;
}

} // namespace plainrebuild
