// The plain program beside the export: reads the live documents straight from the library file with
// the SQLite C API into plain rows once, and writes the CSV text, the JSON array and the workbook
// (libxlsxwriter called directly) from those rows, as the export writes from documents already
// fetched. Like the export, each file reads the live contacts', categories' and tags' titles anew
// (one query each) and finds every row's titles by their uids.
// It leaves out what the export adds on top: the column list and its localised titles (fixed
// here), the locale's number and date styles (one fixed style), tax lines (the library has none)
// and conversion into the default currency (the stored amount is taken as it is).
#pragma once

#include "plain_json.h"
#include "plain_values.h"

#include <QFile>
#include <QString>

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plainexport {

struct Row {
    std::string uid, title, reference, notes, content, doctype, currency, iban, asset;
    std::string contactUid, categoryUid;
    std::vector<std::string> tags; ///< the uids of the live tags named, in their stored order
    int64_t gross = 0, tax = 0, amount = 0; ///< in cents
    std::string exchangeRate;
    int64_t date = -1, paymentDate = -1, created = -1; ///< ms since the epoch; -1: none
    bool confirmed = false, star = false, credit = false;
};

inline std::string text(sqlite3_stmt* st, int column)
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st, column));
    return bytes ? std::string(bytes, size_t(sqlite3_column_bytes(st, column))) : std::string();
}

/// uid → title of the live records of an entity.
using Titles = std::unordered_map<std::string, std::string>;

inline Titles readTitles(sqlite3* db, const char* sql)
{
    Titles titles;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            titles.emplace(text(st, 0), text(st, 1));
    sqlite3_finalize(st);
    return titles;
}

/// The titles a file's rows are linked to, read once per file.
struct Links {
    Titles contacts, categories, tags;

    static const std::string& of(const Titles& titles, const std::string& uid)
    {
        static const std::string none;
        const auto found = uid.empty() ? titles.end() : titles.find(uid);
        return found == titles.end() ? none : found->second;
    }
    const std::string& contact(const Row& row) const;
    const std::string& category(const Row& row) const;
};

inline Links readLinks(sqlite3* db)
{
    return { readTitles(db, "SELECT uid, title FROM \"ContactSchema\" WHERE \"deleted_\" IS NOT 1"),
        readTitles(db, "SELECT uid, title FROM \"CategorySchema\" WHERE \"deleted_\" IS NOT 1"),
        readTitles(db, "SELECT uid, title FROM \"TagSchema\" WHERE \"deleted_\" IS NOT 1") };
}

inline const std::string& Links::contact(const Row& row) const { return of(contacts, row.contactUid); }
inline const std::string& Links::category(const Row& row) const { return of(categories, row.categoryUid); }

/// The library file opened for reading (null when it cannot be).
inline sqlite3* openLibrary(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

/// The first `limit` live documents in key order.
inline std::vector<Row> readRows(const QString& path, int limit)
{
    std::vector<Row> rows;
    sqlite3* db = openLibrary(path);
    if (!db)
        return rows;
    const Titles tagTitles = readTitles(db, "SELECT uid, title FROM \"TagSchema\" WHERE \"deleted_\" IS NOT 1");
    sqlite3_stmt* st = nullptr;
    const char* sql = "SELECT d.uid, d.title, d.name, d.notes, l.content, d.doctype, d.currencyCode, d.iban, d.asset, "
                      "d.contact, d.category, d.tagsJson, d.gross, d.tax, d.amount, d.exchangeRate, "
                      "d.date, d.paymentDate, d.dateCreated, d.confirmed, d.star, d.credit "
                      "FROM \"DocumentSchema\" d LEFT JOIN \"DocumentSchema_large\" l ON l.pk = d.pk "
                      "WHERE d.\"deleted_\" IS NOT 1 ORDER BY d.pk LIMIT ?1";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "plain export: %s\n", sqlite3_errmsg(db));
    else {
        sqlite3_bind_int(st, 1, limit);
        rows.reserve(size_t(limit));
        const auto time = [st](int column) {
            return sqlite3_column_type(st, column) == SQLITE_NULL ? int64_t(-1) : sqlite3_column_int64(st, column);
        };
        while (sqlite3_step(st) == SQLITE_ROW) {
            Row& row = rows.emplace_back();
            row.uid = text(st, 0);
            row.title = text(st, 1);
            row.reference = text(st, 2);
            row.notes = text(st, 3);
            row.content = text(st, 4);
            row.doctype = text(st, 5);
            row.currency = text(st, 6);
            row.iban = text(st, 7);
            row.asset = text(st, 8);
            row.contactUid = text(st, 9);
            row.categoryUid = text(st, 10);
            // {"uid":true,...}: the keys whose value is true.
            const std::string tags = text(st, 11);
            for (size_t at = tags.find('"'); at != std::string::npos; at = tags.find('"', at)) {
                const size_t end = tags.find('"', at + 1);
                if (end == std::string::npos)
                    break;
                std::string uid = tags.substr(at + 1, end - at - 1);
                at = end + 1;
                if (tags.compare(at, 5, ":true") != 0)
                    continue;
                if (tagTitles.count(uid) > 0)
                    row.tags.push_back(std::move(uid));
            }
            row.gross = cents(text(st, 12));
            row.tax = cents(text(st, 13));
            row.amount = cents(text(st, 14));
            row.exchangeRate = text(st, 15);
            row.date = time(16);
            row.paymentDate = time(17);
            row.created = time(18);
            row.confirmed = sqlite3_column_int(st, 19) != 0;
            row.star = sqlite3_column_int(st, 20) != 0;
            row.credit = sqlite3_column_int(st, 21) != 0;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return rows;
}

inline std::string tagList(const Row& row, const Links& links)
{
    std::string out;
    for (const std::string& uid : row.tags) {
        if (!out.empty())
            out += ", ";
        out += Links::of(links.tags, uid);
    }
    return out;
}

/// Debits negative, as the export signs them.
inline int64_t signedValue(const Row& row, int64_t value) { return row.credit ? value : -value; }

/// The visible default columns: date, contact, category, tags, note, the three amounts and the two
/// tax-rate columns.
inline const std::vector<std::string>& headers()
{
    static const std::vector<std::string> titles { "Date", "Contact", "Category", "Tags", "Note", "Tax in EUR",
        "Net in EUR", "Amount in EUR", "Tax 19%", "Tax 7%" };
    return titles;
}

inline void appendCSVField(std::string& out, std::string_view value, bool last)
{
    out += '"';
    for (const char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += last ? "\"\n" : "\";";
}

inline bool writeFile(const QString& path, const std::string& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

inline bool writeCSV(const std::vector<Row>& rows, const Links& links, const QString& path)
{
    std::string out;
    for (size_t i = 0; i < headers().size(); ++i)
        appendCSVField(out, headers()[i], i + 1 == headers().size());
    for (const Row& row : rows) {
        appendCSVField(out, day(row.date), false);
        appendCSVField(out, links.contact(row), false);
        appendCSVField(out, links.category(row), false);
        appendCSVField(out, tagList(row, links), false);
        appendCSVField(out, row.notes, false);
        appendCSVField(out, money(signedValue(row, row.tax)), false);
        appendCSVField(out, money(signedValue(row, row.amount - row.tax)), false);
        appendCSVField(out, money(signedValue(row, row.amount)), false);
        appendCSVField(out, "", false);
        appendCSVField(out, "", true);
    }
    return writeFile(path, out);
}

inline void link(plainjson::Writer& json, const char* name, const std::string& uid, const std::string& title)
{
    if (uid.empty())
        return;
    json.key(name);
    json.beginObject();
    json.member("id", uid);
    json.member("title", title);
    json.endObject();
}

/// The document's JSON form: flags, texts (the 1 KB content among them), links, dates, amounts.
inline void documentObject(plainjson::Writer& json, const Row& row, const Links& links)
{
    json.beginObject();
    json.member("id", row.uid);
    json.member("isConfirmed", row.confirmed);
    json.member("isPaid", row.paymentDate >= 0);
    json.member("isMarked", row.star);
    json.member("isCredit", row.credit);
    json.member("isDocument", row.doctype.empty());
    json.member("doctype", row.doctype);
    json.member("title", row.title);
    json.member("reference", row.reference);
    json.member("notes", row.notes);
    json.member("text", row.content);
    link(json, "category", row.categoryUid, links.category(row));
    link(json, "contact", row.contactUid, links.contact(row));
    json.key("tags");
    json.beginArray();
    for (const std::string& uid : row.tags) {
        json.beginObject();
        json.member("id", uid);
        json.member("title", Links::of(links.tags, uid));
        json.endObject();
    }
    json.endArray();
    if (row.date >= 0)
        json.member("date", day(row.date, true));
    if (row.paymentDate >= 0)
        json.member("datePayment", day(row.paymentDate, true));
    json.member("dateAdded", day(row.created, true));
    json.key("amounts");
    json.beginObject();
    json.member("net", plainDecimal(row.amount - row.tax));
    json.member("gross", plainDecimal(row.amount));
    json.member("tax", plainDecimal(row.tax));
    json.member("currency", std::string_view("EUR"));
    json.member("exchangeRate", row.exchangeRate);
    json.endObject();
    json.key("amountsOriginal");
    json.beginObject();
    json.member("net", plainDecimal(row.gross - row.tax));
    json.member("gross", plainDecimal(row.gross));
    json.member("tax", plainDecimal(row.tax));
    json.member("currency", row.currency);
    json.key("taxDetails");
    json.beginArray();
    json.endArray();
    json.endObject();
    json.member("iban", row.iban);
    json.member("assetUrl", row.asset);
    json.member("exportFileName", row.title + ".pdf");
    json.endObject();
}

inline bool writeJSON(const std::vector<Row>& rows, const Links& links, const QString& path)
{
    plainjson::Writer json;
    json.out.reserve(rows.size() * 2048);
    json.beginArray();
    for (const Row& row : rows)
        documentObject(json, row, links);
    json.endArray();
    return writeFile(path, json.out);
}

/// One sheet: the header in bold, one line per row (texts as strings, amounts as numbers), the sums
/// as formulas with their values, the column widths.
inline void writeSheet(
    lxw_worksheet* sheet, const std::vector<const Row*>& rows, const Links& links, lxw_format* bold, lxw_format* sum)
{
    for (size_t c = 0; c < headers().size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), headers()[c].c_str(), bold);
    double sums[3] = { 0, 0, 0 };
    lxw_row_t r = 1;
    for (const Row* row : rows) {
        worksheet_write_string(sheet, r, 0, day(row->date).c_str(), nullptr);
        worksheet_write_string(sheet, r, 1, links.contact(*row).c_str(), nullptr);
        worksheet_write_string(sheet, r, 2, links.category(*row).c_str(), nullptr);
        worksheet_write_string(sheet, r, 3, tagList(*row, links).c_str(), nullptr);
        worksheet_write_string(sheet, r, 4, row->notes.c_str(), nullptr);
        const int64_t values[3] = { row->tax, row->amount - row->tax, row->amount };
        for (int k = 0; k < 3; ++k) {
            const double value = double(signedValue(*row, values[k])) / 100.0;
            sums[k] += value;
            worksheet_write_number(sheet, r, lxw_col_t(5 + k), value, nullptr);
        }
        worksheet_write_blank(sheet, r, 8, nullptr);
        worksheet_write_blank(sheet, r, 9, nullptr);
        ++r;
    }
    for (int k = 0; k < 5; ++k) {
        const lxw_col_t column = lxw_col_t(5 + k);
        char range[64] = {};
        lxw_rowcol_to_range_abs(range, 1, column, r - 1, column);
        const std::string formula = std::string("=SUM(") + range + ")";
        worksheet_write_formula_num(sheet, r, column, formula.c_str(), sum, k < 3 ? sums[k] : 0);
    }
    for (size_t c = 0; c < headers().size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), c >= 1 && c <= 4 ? 36 : 12, nullptr);
}

/// The workbook of the rows, on one sheet or one sheet per category (sorted by title, the rows
/// without a category first).
inline bool writeWorkbook(const std::vector<Row>& rows, const Links& links, const QString& path, bool byCategory)
{
    lxw_workbook* workbook = workbook_new(QFile::encodeName(path).constData());
    if (!workbook)
        return false;
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_format* sum = workbook_add_format(workbook);
    format_set_num_format(sum, "#,##0.00");
    format_set_bold(sum);
    if (!byCategory) {
        std::vector<const Row*> all;
        all.reserve(rows.size());
        for (const Row& row : rows)
            all.push_back(&row);
        writeSheet(workbook_add_worksheet(workbook, nullptr), all, links, bold, sum);
    } else {
        std::map<std::string, std::vector<const Row*>> groups;
        for (const Row& row : rows)
            groups[links.category(row)].push_back(&row);
        for (const auto& [title, members] : groups) {
            const std::string name = title.empty() ? std::string("Unassigned") : title.substr(0, 31);
            if (lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.c_str()))
                writeSheet(sheet, members, links, bold, sum);
        }
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
}

} // namespace plainexport
