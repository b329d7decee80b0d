/*
 * Turns the rows of the old store into JSON records and moves its stored files into the asset
 * folder. All rows are fetched first and indexed by primary key, since relations are kept as keys.
 * The files are then planned, copied to temporary names by several threads, and numbered and
 * renamed by the calling thread alone. Records are built last because a document needs the asset
 * URLs that the renaming step produces.
 */
#include "library/legacy_record_conversion.h"

#include "foundation/decimal.h"
#include "foundation/index_path.h"
#include "foundation/log.h"
#include "library/asset_url.h"
#include "library/library_package.h"
#include "model/legacy_store.h"
#include "zimkit/date.h"
#include "zimkit/file.h"
#include "zimkit/zim.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// An unset attribute gives a default JsonValue, not an empty string, so the two stay distinct in
// the record.
JsonValue text(const LegacyRow& row, const QString& name)
{
    const QVariant v = row.value(name);
    return v.isValid() ? JsonValue(v.toString()) : JsonValue();
}

JsonValue flag(const LegacyRow& row, const QString& name)
{
    const QVariant v = row.value(name);
    // Unset counts as false, and so does any number other than 1.
    return JsonValue(v.isValid() && v.toLongLong() == 1);
}

// Kept apart from decimal() because tax values must tell a missing number from a present one
// before they are used.
std::optional<Decimal> decimalOf(const LegacyRow& row, const QString& name)
{
    const QVariant v = row.value(name);
    if (!v.isValid())
        return std::nullopt;
    return v.value<Decimal>();
}

JsonValue decimal(const LegacyRow& row, const QString& name)
{
    const std::optional<Decimal> d = decimalOf(row, name);
    return d ? JsonValue(*d) : JsonValue();
}

// Calendar dates are written as the whole number from days(), unlike the creation time, which is
// written in seconds.
JsonValue dayNumber(const LegacyRow& row, const QString& name)
{
    const QVariant v = row.value(name);
    return v.isValid() ? JsonValue(qint64(days(v.toDateTime()))) : JsonValue();
}

qint64 seconds(const LegacyRow& row, const QString& name)
{
    const QVariant v = row.value(name);
    // 1999 ms gives 1 and -1500 ms gives -1; an unset date gives 0.
    return v.isValid() ? v.toDateTime().toMSecsSinceEpoch() / 1000 : 0; // truncated toward zero
}

// Starts the category, contact and tag records; document records write the same three members
// themselves.
JsonObject header(const LegacyRow& row, const char* type)
{
    JsonObject r;
    r.insert(QStringLiteral("_id"), text(row, QStringLiteral("uid")));
    r.insert(QStringLiteral("_v"), JsonValue(0));
    r.insert(QStringLiteral("_type"), JsonValue(type));
    return r;
}

std::vector<LegacyRow> rowsOf(const LegacyStoreReader& store, const char* entity, const QStringList& names)
{
    std::optional<std::vector<LegacyRow>> rows = store.fetch(QString::fromLatin1(entity), names);
    // An entity that cannot be fetched counts as having no rows, so the conversion goes on without
    // it.
    return rows ? std::move(*rows) : std::vector<LegacyRow>();
}

// The result points into `rows`, which must outlive it and must not be changed meanwhile.
QHash<qint64, const LegacyRow*> byPk(const std::vector<LegacyRow>& rows)
{
    QHash<qint64, const LegacyRow*> out;
    out.reserve(qsizetype(rows.size()));
    for (const LegacyRow& r : rows)
        out.insert(r.pk, &r);
    return out;
}

// One stored file to copy: where it comes from and what its storage record says.
struct FileJob {
    QString source;
    QString extension;
    QString type;
    // Temporary path inside the asset folder, used until the file has its index.
    QString staging;
    qint64 size = 0;
    QString checksum;
    // Written by the worker that took the job and read after all workers have been joined.
    bool copied = false;
    // Set once the file stands at its final path; none leaves the document without this asset.
    std::optional<QString> assetUrl;
};

// A storage uid names one file directly inside "Documents"; anything else would lead elsewhere.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".") && name != QLatin1String("..");
}

// Fills size, checksum and `copied` of each job whose copy exists. The vector must not grow or
// shrink while this runs, as the workers hold references into it.
void copyAll(std::vector<FileJob>& jobs)
{
    std::atomic<size_t> next { 0 };
    auto work = [&] {
        // The atomic counter hands each index to one thread, so no two workers touch the same job
        // and the jobs need no lock.
        for (size_t i = next++; i < jobs.size(); i = next++) {
            FileJob& job = jobs[i];
            zrForceCopy(job.source, job.staging);
            const QFileInfo copy(job.staging);
            if (!copy.isFile())
                continue;
            // Size and checksum come from the copy, not from the storage row, so the asset URL
            // describes the bytes that lie in the asset folder.
            job.size = copy.size();
            job.checksum = assetChecksumOfFile(job.staging);
            job.copied = true;
        }
    };
    // hardware_concurrency() may return 0 when the number is unknown; the clamp makes that 1.
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread works as well: 3 jobs on 8 threads start 2 more,
    // and 0 or 1 job starts none.
    for (size_t t = 1; t < std::min(threads, jobs.size()); ++t)
        pool.emplace_back(work);
    work();
    // Joining also makes the workers' writes to the jobs visible to the caller.
    for (std::thread& t : pool)
        t.join();
}

} // namespace

// Gives none only when the place for an asset cannot be prepared. A file that is missing, refused
// or not copied just leaves its document without that asset.
std::optional<std::vector<JsonValue>> convertLegacyRecords(
    const LegacyStoreReader& store, const LegacyConversionPlaces& places, QString* error)
{
    const QStringList plain { QStringLiteral("uid"), QStringLiteral("title"), QStringLiteral("notes"),
        QStringLiteral("archived") };
    const std::vector<LegacyRow> categories = rowsOf(store, "CategoryEntity", plain);
    const std::vector<LegacyRow> senders
        = rowsOf(store, "SenderEntity", plain + QStringList { QStringLiteral("iban") });
    const std::vector<LegacyRow> tags = rowsOf(store, "TagEntity", plain);
    const std::vector<LegacyRow> documents = rowsOf(store, "DocumentEntity",
        { QStringLiteral("uid"), QStringLiteral("dateCreated"), QStringLiteral("title"), QStringLiteral("name"),
            QStringLiteral("reference"), QStringLiteral("content"), QStringLiteral("notes"), QStringLiteral("credit"),
            QStringLiteral("inbox"), QStringLiteral("archived"), QStringLiteral("busy"), QStringLiteral("ocr"),
            QStringLiteral("confirmed"), QStringLiteral("gross"), QStringLiteral("amount"), QStringLiteral("tax"),
            QStringLiteral("currencyCode"), QStringLiteral("exchangeRate"), QStringLiteral("date"),
            QStringLiteral("paymentDate"), QStringLiteral("importGroupDate"), QStringLiteral("metaData"),
            QStringLiteral("urlString"), QStringLiteral("category"), QStringLiteral("sender"),
            QStringLiteral("documentFile"), QStringLiteral("originalFile") });
    const std::vector<LegacyRow> taxValues = rowsOf(
        store, "TaxValueEntity", { QStringLiteral("percent"), QStringLiteral("amount"), QStringLiteral("document") });
    const std::vector<LegacyRow> banks = rowsOf(store, "BankEntity", { QStringLiteral("iban") });
    const std::vector<LegacyRow> files = rowsOf(store, "FileEntity", { QStringLiteral("storage") });
    const std::vector<LegacyRow> storages = rowsOf(store, "FileStorageEntity",
        { QStringLiteral("uid"), QStringLiteral("size"), QStringLiteral("uti"), QStringLiteral("extension") });

    // These tables point into the row vectors above, which stay unchanged until the function
    // returns.
    const QHash<qint64, const LegacyRow*> categoryByPk = byPk(categories);
    const QHash<qint64, const LegacyRow*> senderByPk = byPk(senders);
    const QHash<qint64, const LegacyRow*> tagByPk = byPk(tags);
    const QHash<qint64, const LegacyRow*> bankByPk = byPk(banks);
    const QHash<qint64, const LegacyRow*> fileByPk = byPk(files);
    const QHash<qint64, const LegacyRow*> storageByPk = byPk(storages);
    // Tax rows name their document, so the relation is turned round here to list the rows of each
    // document. Rows without a document are left out.
    QHash<qint64, std::vector<const LegacyRow*>> taxValuesOf;
    for (const LegacyRow& t : taxValues)
        if (const std::optional<qint64> doc = t.target(QStringLiteral("document")))
            taxValuesOf[*doc].push_back(&t);
    QHash<qint64, std::vector<qint64>> tagsOf;
    using Pairs = std::vector<std::pair<qint64, qint64>>;
    // Tags, like banks below, are joined to documents through pairs of keys. A join that cannot be
    // read counts as empty.
    for (const auto& [doc, tag] :
        store.joined(QStringLiteral("DocumentEntity"), QStringLiteral("tags")).value_or(Pairs()))
        tagsOf[doc].push_back(tag);
    QHash<qint64, std::vector<qint64>> banksOf;
    for (const auto& [doc, bank] :
        store.joined(QStringLiteral("DocumentEntity"), QStringLiteral("banks")).value_or(Pairs()))
        banksOf[doc].push_back(bank);

    // The stored files, document file before original file, documents in store order.
    std::vector<FileJob> jobs;
    // Positions in `jobs` for the document file and the original file, -1 for none. Positions are
    // used because pointers would break when `jobs` grows during planning.
    std::vector<std::pair<qint64, qint64>> jobOf(documents.size(), { -1, -1 });
    const QString documentsFolder = QFileInfo(places.documentsFolder).absoluteFilePath();
    // Follows document, file and storage row by key and returns the new job's position, or -1 as
    // soon as a link is missing.
    auto planFile = [&](const LegacyRow& doc, const char* relation) -> qint64 {
        const std::optional<qint64> filePk = doc.target(QString::fromLatin1(relation));
        const LegacyRow* file = filePk ? fileByPk.value(*filePk) : nullptr;
        const std::optional<qint64> storagePk = file ? file->target(QStringLiteral("storage")) : std::nullopt;
        const LegacyRow* storage = storagePk ? storageByPk.value(*storagePk) : nullptr;
        if (!storage || !storage->value(QStringLiteral("uid")).isValid())
            return -1;
        const QString uid = storage->value(QStringLiteral("uid")).toString();
        const QString source = documentsFolder + u'/' + uid;
        // The uid comes from the old store and becomes part of a path, so it has to be a plain
        // name, an existing file and, once resolved, still inside the documents folder. A uid such
        // as "../x" fails the first test.
        if (!isPlainFileName(uid) || !zrIsFile(source) || !resolvedPathLiesUnder(source, documentsFolder))
            return -1;
        const QVariant uti = storage->value(QStringLiteral("uti"));
        const QVariant extension = storage->value(QStringLiteral("extension"));
        FileJob job;
        job.source = source;
        // Without an extension the asset is named "file.bin"; without a type identifier
        // "public.data" is looked up, and if no media type is known the default one is used.
        job.extension = extension.isValid() ? extension.toString() : QStringLiteral("bin");
        job.type = Zim::mimeForUTI(uti.isValid() ? uti.toString() : QStringLiteral("public.data"))
                       .value_or(assetDefaultMediaType());
        // The job's own position makes the name unique: the first job uses ".copy-0", the next
        // ".copy-1".
        job.staging = places.assetFolder + QStringLiteral("/.copy-%1").arg(jobs.size());
        jobs.push_back(std::move(job));
        return qint64(jobs.size() - 1);
    };
    // A braced list is evaluated from left to right, so the document file gets its job before the
    // original file.
    for (size_t i = 0; i < documents.size(); ++i)
        jobOf[i] = { planFile(documents[i], "documentFile"), planFile(documents[i], "originalFile") };
    copyAll(jobs);

    // Indices go to the files that were copied, in plan order, so they run without gaps.
    qint64 assetIndex = 0;
    for (FileJob& job : jobs) {
        if (!job.copied) {
            // Clears away whatever the failed attempt may have left under the temporary name.
            zrRemoveFile(job.staging);
            continue;
        }
        QString folderError;
        const std::optional<QString> target = qvNestedDirectoryURL(
            quint64(assetIndex), places.assetFolder, QStringLiteral(".dat"), false, &folderError);
        if (!target) {
            // Goes through all jobs, because those after this one still have their copies under
            // temporary names.
            for (FileJob& j : jobs)
                zrRemoveFile(j.staging);
            if (error)
                *error = folderError;
            return std::nullopt;
        }
        // QFile::rename does not overwrite an existing file but fails. The index is not advanced
        // then, so the next file takes it: if the second of three jobs fails, the others get 0 and
        // 1.
        if (!QFile::rename(job.staging, *target)) {
            zrRemoveFile(job.staging);
            continue;
        }
        // Built after the rename, so no URL is made for a file that did not reach its place. An
        // extension "pdf" gives the name "file.pdf".
        const AssetInfo info { places.clientId, assetIndex, job.size, job.type, job.checksum,
            QStringLiteral("file.") + job.extension };
        job.assetUrl = assetUrlFromAssetInfo(info);
        ++assetIndex;
    }

    std::vector<JsonValue> records;
    records.reserve(categories.size() + senders.size() + documents.size() + tags.size());
    for (const LegacyRow& c : categories) {
        JsonObject r = header(c, "category");
        r.insert(QStringLiteral("title"), text(c, QStringLiteral("title")));
        r.insert(QStringLiteral("notes"), text(c, QStringLiteral("notes")));
        // The old `archived` flag is written as `hide`, here and in the other three kinds of
        // record.
        r.insert(QStringLiteral("hide"), flag(c, QStringLiteral("archived")));
        records.emplace_back(std::move(r));
    }
    for (const LegacyRow& s : senders) {
        JsonObject r = header(s, "contact");
        r.insert(QStringLiteral("title"), text(s, QStringLiteral("title")));
        r.insert(QStringLiteral("iban"), text(s, QStringLiteral("iban")));
        r.insert(QStringLiteral("notes"), text(s, QStringLiteral("notes")));
        r.insert(QStringLiteral("hide"), flag(s, QStringLiteral("archived")));
        records.emplace_back(std::move(r));
    }
    // Takes a null row, so a key that leads to no row ends as an empty value, just as an unset uid
    // does.
    auto uidOf = [](const LegacyRow* row) {
        return row && row->value(QStringLiteral("uid")).isValid()
            ? JsonValue(row->value(QStringLiteral("uid")).toString())
            : JsonValue();
    };
    for (size_t i = 0; i < documents.size(); ++i) {
        const LegacyRow& d = documents[i];
        // Empty for position -1 and for a job that ended without a URL.
        auto assetOf = [&](qint64 job) {
            return job >= 0 && jobs[size_t(job)].assetUrl ? JsonValue(*jobs[size_t(job)].assetUrl) : JsonValue();
        };
        JsonObject taxDetails;
        // value() returns an empty list for a document without tax rows and, unlike the subscript,
        // adds no entry.
        for (const LegacyRow* t : taxValuesOf.value(d.pk)) {
            const std::optional<Decimal> percent = decimalOf(*t, QStringLiteral("percent"));
            const std::optional<Decimal> amount = decimalOf(*t, QStringLiteral("amount"));
            // The percentage is the key and the amount the value, so a row lacking either cannot
            // be entered.
            if (!percent || !amount)
                continue;
            const QString key = percent->toString();
            if (taxDetails.contains(key))
                log().info(QStringLiteral("#migrate document %1: a second tax value of one percent replaces the first")
                               .arg(d.value(QStringLiteral("uid")).toString()));
            taxDetails.insert(key, JsonValue(*amount));
        }
        JsonValue iban;
        // The record has room for one IBAN: the first linked bank that has one is taken, and banks
        // without a row or an IBAN are passed over.
        for (qint64 bankPk : banksOf.value(d.pk)) {
            const LegacyRow* bank = bankByPk.value(bankPk);
            if (bank && bank->value(QStringLiteral("iban")).isValid()) {
                iban = JsonValue(bank->value(QStringLiteral("iban")).toString());
                break;
            }
        }
        JsonObject tagMap;
        for (qint64 tagPk : tagsOf.value(d.pk)) {
            const JsonValue uid = uidOf(tagByPk.value(tagPk));
            // Skips links to tags that have no row or no uid, which have nothing to serve as key.
            if (uid.isString())
                tagMap.insert(uid.toString(), JsonValue(true)); // the record reader takes a tag only for true
        }
        const qint64 created = seconds(d, QStringLiteral("dateCreated"));
        const std::optional<qint64> categoryPk = d.target(QStringLiteral("category"));
        const std::optional<qint64> senderPk = d.target(QStringLiteral("sender"));

        JsonObject r;
        r.insert(QStringLiteral("_v"), JsonValue(0));
        r.insert(QStringLiteral("_type"), JsonValue("doc"));
        r.insert(QStringLiteral("_id"), text(d, QStringLiteral("uid")));
        r.insert(QStringLiteral("created"), JsonValue(created));
        // The creation time is the one timestamp fetched for a document, so it serves for both
        // members.
        r.insert(QStringLiteral("updated"), JsonValue(created));
        // Members whose names are the same on both sides are copied in loops; renamed ones, such
        // as `currencyCode` to `currency`, are written out singly.
        for (const char* name : { "title", "name", "reference", "content", "notes" })
            r.insert(QString::fromLatin1(name), text(d, QString::fromLatin1(name)));
        r.insert(QStringLiteral("credit"), flag(d, QStringLiteral("credit")));
        // The old `inbox` flag continues as `star`.
        r.insert(QStringLiteral("star"), flag(d, QStringLiteral("inbox")));
        r.insert(QStringLiteral("hide"), flag(d, QStringLiteral("archived")));
        for (const char* name : { "busy", "ocr", "confirmed" })
            r.insert(QString::fromLatin1(name), flag(d, QString::fromLatin1(name)));
        for (const char* name : { "gross", "amount", "tax" })
            r.insert(QString::fromLatin1(name), decimal(d, QString::fromLatin1(name)));
        r.insert(QStringLiteral("currency"), text(d, QStringLiteral("currencyCode")));
        r.insert(QStringLiteral("exchangeRate"), decimal(d, QStringLiteral("exchangeRate")));
        for (const char* name : { "date", "paymentDate", "importGroupDate" })
            r.insert(QString::fromLatin1(name), dayNumber(d, QString::fromLatin1(name)));
        // Primary keys mean nothing outside the old store, so relations are written as the uid
        // that the target's own record carries as `_id`.
        r.insert(QStringLiteral("category"), uidOf(categoryPk ? categoryByPk.value(*categoryPk) : nullptr));
        r.insert(QStringLiteral("contact"), uidOf(senderPk ? senderByPk.value(*senderPk) : nullptr));
        r.insert(QStringLiteral("tags"), JsonValue(std::move(tagMap)));
        r.insert(QStringLiteral("taxDetails"), JsonValue(std::move(taxDetails)));
        r.insert(QStringLiteral("iban"), iban);
        r.insert(QStringLiteral("metaData"), text(d, QStringLiteral("metaData")));
        r.insert(QStringLiteral("url"), text(d, QStringLiteral("urlString")));
        // The pair keeps the planning order: document file first, original second.
        r.insert(QStringLiteral("asset"), assetOf(jobOf[i].first));
        r.insert(QStringLiteral("assetOriginal"), assetOf(jobOf[i].second));
        records.emplace_back(std::move(r));
    }
    // Tag records can come after the documents that name them, since the uids above were looked up
    // in the fetched rows and not in these records.
    for (const LegacyRow& t : tags) {
        JsonObject r = header(t, "tag");
        r.insert(QStringLiteral("hide"), flag(t, QStringLiteral("archived")));
        r.insert(QStringLiteral("title"), text(t, QStringLiteral("title")));
        r.insert(QStringLiteral("notes"), text(t, QStringLiteral("notes")));
        records.emplace_back(std::move(r));
    }
    return records;
}
