// Identifiers shared by several subsystems, spelled once: pasteboard types, content type
// identifiers, update feed paths and notification names. Functions rather than global QString
// objects, so that they may be used from any static initialiser; each text is static data.
#pragma once

#include <QString>

// Pasteboard types.
inline QString qvPasteboardType() { return QStringLiteral("com.forvane.quorvel.pasteboard"); }
inline QString qvPasteboardType2() { return QStringLiteral("com.forvane.quorvel.pasteboard.2"); }
inline QString qvPasteboardType3() { return QStringLiteral("com.forvane.quorvel.pasteboard.3"); }
/// Invoice records of the GrandTotal invoicing application.
inline QString qvGrandTotalPasteboardType() { return QStringLiteral("com.mediaatelier.GrandTotal.interchangeRecords"); }
/// Transactions of the MoneyMoney banking application.
inline QString qvMoneyMoneyPasteboardType() { return QStringLiteral("com.moneymoney-app.pasteboard"); }

// Content type identifiers.
/// The library package.
inline QString qvLibraryPackageType() { return QStringLiteral("de.vantrel.quorvel.library"); }
/// The older identifier of the library package, still opened.
inline QString qvLegacyLibraryPackageType() { return QStringLiteral("com.forvane.quorvel.library"); }
/// The hand-off folder written by the share tool.
inline QString qvImportPackageType() { return QStringLiteral("de.vantrel.quorvel.import-package"); }
/// The import file.
inline QString qvImportFileType() { return QStringLiteral("com.forvane.quorvel.import"); }
inline QString qvMailEmlxType() { return QStringLiteral("com.apple.mail.emlx"); }
inline QString qvMailEmailType() { return QStringLiteral("com.apple.mail.email"); }

// Update feeds, as paths below the product web site (a setting).
inline QString qvReleaseFeedPath() { return QStringLiteral("/updater-macos2"); }
inline QString qvBetaFeedPath() { return QStringLiteral("/updater-macos2-beta"); }

// Notification names of the process-wide notification centre; each is the text of its identifier.
#define QV_NOTIFICATION_NAME(name)                                                                                     \
    inline QString name() { return QStringLiteral(#name); }
QV_NOTIFICATION_NAME(NOTIFICATION_shouldSaveDocument)
QV_NOTIFICATION_NAME(NOTIFICATION_shouldSelectDocumentByUID)
QV_NOTIFICATION_NAME(NOTIFICATION_shouldSelectTreeNode)
QV_NOTIFICATION_NAME(NOTIFICATION_willUpdateWatchedFoldersList)
QV_NOTIFICATION_NAME(NOTIFICATION_didImportItem)
QV_NOTIFICATION_NAME(NOTIFICATION_shouldUpdateView)
QV_NOTIFICATION_NAME(NOTIFICATION_shouldUpdateTree)
QV_NOTIFICATION_NAME(NOTIFICATION_shouldUpdateBadge)
QV_NOTIFICATION_NAME(NOTIFICATION_shouldUpdatePDFView)
QV_NOTIFICATION_NAME(NOTIFICATION_shouldCheckDocumentCount)
QV_NOTIFICATION_NAME(NOTIFICATION_didChangeDocumentCount)
QV_NOTIFICATION_NAME(NOTIFICATION_didChangeSearchString)
QV_NOTIFICATION_NAME(NOTIFICATION_shouldUpdateProgressUI)
QV_NOTIFICATION_NAME(NOTIFICATION_shouldUpdateDashboard)
QV_NOTIFICATION_NAME(NOTIFICATION_shouldUpdateTableCell)
QV_NOTIFICATION_NAME(NOTIFICATION_shouldUpdateTreeCell)
QV_NOTIFICATION_NAME(NOTIFICATION_shouldOpenTreeItem)
QV_NOTIFICATION_NAME(NOTIFICATION_shouldPerformPayment)
QV_NOTIFICATION_NAME(NOTIFICATION_shouldUpdateConfirmButton)
QV_NOTIFICATION_NAME(NOTIFICATION_shouldUpdateValueHighlights)
QV_NOTIFICATION_NAME(NOTIFICATION_didActivateTextField)
QV_NOTIFICATION_NAME(NOTIFICATION_didDeactivateTextField)
#undef QV_NOTIFICATION_NAME
