/*
 * Turns changed key paths into the notices that make the window redraw. Fixed sets of
 * "Entity.attribute" strings decide which flags a path raises in a Refresh. keyPath() runs for one
 * changed attribute at a time and gathers; post() then sends one notice for each raised flag and
 * one for each collected table cell. However many records a change set holds, the tree, badge,
 * PDF, count and view notices therefore go out at most once per post().
 */
#include "sync/refresh.h"

#include "foundation/constants.h"
#include "foundation/notification_center.h"

namespace {

const QSet<QString>& treeKeyPaths()
{
    // Built on the first call and shared by reference afterwards; the language makes the
    // initialisation of a local static thread-safe.
    static const QSet<QString> paths { QStringLiteral("DocumentSchema.date"),
        QStringLiteral("DocumentSchema.paymentDate"), QStringLiteral("DocumentSchema.archived"),
        QStringLiteral("DocumentSchema.deleted_"), QStringLiteral("ContactSchema.title"),
        QStringLiteral("ContactSchema.archived"), QStringLiteral("ContactSchema.deleted_"),
        QStringLiteral("CategorySchema.title"), QStringLiteral("CategorySchema.archived"),
        QStringLiteral("CategorySchema.deleted_"), QStringLiteral("TagSchema.title"),
        QStringLiteral("TagSchema.archived"), QStringLiteral("TagSchema.deleted_"),
        QStringLiteral("DocumentTypeSchema.title"), QStringLiteral("DocumentTypeSchema.archived"),
        QStringLiteral("DocumentTypeSchema.deleted_"), QStringLiteral("SettingsSchema.sImportDateRecent"),
        QStringLiteral("LocalSchema.lShowArchived") };
    return paths;
}

const QSet<QString>& viewKeyPaths()
{
    static const QSet<QString> paths { QStringLiteral("DocumentSchema.doctype"),
        QStringLiteral("DocumentSchema.archived"), QStringLiteral("DocumentSchema.deleted_"),
        QStringLiteral("ContactSchema.deleted_"), QStringLiteral("CategorySchema.deleted_"),
        QStringLiteral("TagSchema.deleted_") };
    return paths; // and every "SettingsSchema.s…" key path
}

const QSet<QString>& badgeKeyPaths()
{
    static const QSet<QString> paths { QStringLiteral("DocumentSchema.confirmed"),
        QStringLiteral("DocumentSchema.star"), QStringLiteral("DocumentSchema.asset"),
        QStringLiteral("DocumentSchema.archived"), QStringLiteral("DocumentSchema.deleted_") };
    return paths;
}

const QSet<QString>& pdfViewKeyPaths()
{
    static const QSet<QString> paths { QStringLiteral("DocumentSchema.date"), QStringLiteral("DocumentSchema.gross"),
        QStringLiteral("DocumentSchema.tax"), QStringLiteral("DocumentSchema.iban"),
        QStringLiteral("DocumentSchema.title"), QStringLiteral("DocumentSchema.content") };
    return paths;
}

const QSet<QString>& tableCellKeyPaths()
{
    static const QSet<QString> paths { QStringLiteral("DocumentSchema.paymentDate"),
        QStringLiteral("DocumentSchema.currencyCode"), QStringLiteral("DocumentSchema.confirmed"),
        QStringLiteral("DocumentSchema.star"), QStringLiteral("DocumentSchema.statusCode") };
    return paths;
}

} // namespace

void SyncEngine::Refresh::keyPath(const QString& path, const ObjectId& id)
{
    // Each flag is combined with its old value, so a path that matches nothing never clears what
    // an earlier one raised. One path may raise several: "DocumentSchema.archived" sets tree,
    // view, badge and documentCount.
    tree = tree || treeKeyPaths().contains(path);
    view = view || viewKeyPaths().contains(path) || path.startsWith(QLatin1String("SettingsSchema.s"));
    badge = badge || badgeKeyPaths().contains(path);
    pdfView = pdfView || pdfViewKeyPaths().contains(path);
    documentCount = documentCount || path == QLatin1String("DocumentSchema.archived")
        || path == QLatin1String("DocumentSchema.deleted_");
    // The set tells whether the id is listed already, while the list keeps the order of first
    // appearance. A document whose star and confirmed both change gets one cell notice, not two.
    if (tableCellKeyPaths().contains(path) && !cellSet.contains(id)) {
        cellSet.insert(id);
        tableCells.append(id);
    }
}

void SyncEngine::Refresh::post() const
{
    // Nothing is reset here, so a second call on the same object would post the same notices
    // again.
    QVNotificationCenter& center = QVNotificationCenter::defaultCenter();
    if (tree)
        center.post(NOTIFICATION_shouldUpdateTree());
    if (badge)
        center.post(NOTIFICATION_shouldUpdateBadge());
    if (pdfView)
        center.post(NOTIFICATION_shouldUpdatePDFView());
    for (const ObjectId& id : tableCells)
        center.post(NOTIFICATION_shouldUpdateTableCell(), QVariant::fromValue(id));
    if (documentCount)
        center.post(NOTIFICATION_shouldCheckDocumentCount());
    if (view)
        center.post(NOTIFICATION_shouldUpdateView());
}
