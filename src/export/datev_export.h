// The DATEV archive "DATEV.zip" of an export: an index "document.xml", and for every document with
// an amount, a date and a stored PDF file its PDF and a ledger file that books its gross per tax
// rate, all at the archive's top level. Both XML files start from the bundled templates of DATEV's
// XML interface for document import (version 6.0). GUI thread, on documents of the main context.
#pragma once

#include "export/datev_ledger.h"

#include <QDateTime>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>

class DocumentSchema;
class QDomDocument;

/// What an archive run wrote.
struct ZRDatevResult {
    bool written = false; ///< the archive stands at its path
    int exported = 0; ///< documents in the archive
    QStringList skippedUids; ///< documents left out (no gross, gross 0, no date, no PDF file)
};

class ZRExportDATEV {
public:
    /// Writes the archive to `archivePath` (replaced only when the archive is complete).
    /// `generatingSystem` names the product in both XML files; `now` dates the index.
    static ZRDatevResult exportDATEVForPositions(const QList<DocumentSchema*>& documents, const QString& archivePath,
        const QString& generatingSystem, const QDateTime& now = QDateTime::currentDateTime());

    /// One booking line of `document` as an element of `xml`: "accountsReceivableLedger" for a
    /// credit, "accountsPayableLedger" otherwise.
    static QDomElement legderElementFromDoc(QDomDocument& xml, const DocumentSchema& document, const Decimal& amount,
        const std::optional<Decimal>& rate, const std::optional<QString>& invoiceId);

    /// The product's web domain from the "ProductWebSite" setting.
    static QString defaultGeneratingSystem();
};
