/*
 * Builds a demo package in one pass: folders and identifiers first, then the script's output, then
 * the first transaction and the demo content file. One new client identifier names both client
 * folders and is passed to the info file and the transaction, so these belong together. The
 * failures checked here leave through one helper that discards the whole package.
 */
#include "sync/demo_library_generation.h"

#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "library/demo_workspaces.h"
#include "library/library_package.h"
#include "library/sync_info_file.h"
#include "sync/file_access.h"
#include "sync/transaction.h"
#include "zimkit/file.h"

#include <QDir>

namespace {

// Returns false so that a caller can clean up, log and leave in one statement.
bool fail(const QString& packagePath, const QString& reason)
{
    zrMoveToTrash(packagePath);
    log().error(QStringLiteral("Error writing changes: ") + reason);
    return false;
}

} // namespace

bool generateFakeData(const QString& packagePath, const QString& currency, const TaxRateMap& taxRates,
    const std::vector<JsonValue>& changes, const QString& language, const DemoContentScript& script)
{
    if (!zrMakeDirs(packagePath))
        return fail(packagePath, QStringLiteral("the package folder cannot be made"));
    const QString workspaceId = qvUUID();
    const QString clientId = qvUUID();
    if (const std::optional<QString> info = infoFileUrl(packagePath))
        writeNewInfoFile(*info, workspaceId, clientId);
    const QDir package(packagePath);
    if (!zrMakeDirs(package.filePath(LibraryPackage::transactionsFolderName.toString() + u'/' + clientId))
        || !zrMakeDirs(package.filePath(LibraryPackage::assetsFolderName.toString() + u'/' + clientId)))
        return fail(packagePath, QStringLiteral("the client folders cannot be made"));

    QVariantList rates;
    for (const TaxRate& rate : taxRates)
        rates.append(rate.rate);
    // Calling an empty std::function would throw, so a missing script is treated like one without
    // a result. The argument order is the script's contract.
    const std::optional<QVariantMap> result
        = script ? script({ kDemoDocumentCount, language, rates, currency }) : std::nullopt;
    if (!result)
        return fail(packagePath, QStringLiteral("the demo-data script gave no result"));
    const QVariant items = result->value(QStringLiteral("items"));
    // Checked by exact type because toList() gives an empty list for an unsuitable value, which
    // would pass as a demo without records.
    if (items.metaType().id() != QMetaType::QVariantList)
        return fail(packagePath, QStringLiteral("the demo-data script gave no items"));

    // The caller's changes stay ahead of the script's items in the transaction.
    std::vector<JsonValue> all = changes;
    for (const QVariant& item : items.toList())
        all.push_back(JsonValue::fromVariant(item));
    // The whole result is converted, items included, and before the transaction is written.
    const std::optional<JsonValue> fake = JsonValue::fromVariantStrict(*result);
    if (!fake)
        return fail(packagePath, QStringLiteral("the demo content cannot be written as JSON"));
    if (!transactionWriteInitalChanges(packagePath, workspaceId, clientId, all))
        return fail(packagePath, QStringLiteral("the first transaction was not written"));
    QString error;
    if (syncWriteFile(fake->toJson(JsonWritePretty), package.filePath(LibraryPackage::fakeFileName.toString()),
            SyncWriteMode::replace, &error, packagePath)
        != SyncWriteResult::written)
        return fail(packagePath, error);
    // Reached only after the checked writes succeeded, so a discarded package is not remembered.
    rememberDemoWorkspace(workspaceId);
    return true;
}
