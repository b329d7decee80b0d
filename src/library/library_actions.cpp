/*
 * Runs the commands of an open library against its object context. The output and trash commands
 * pick documents by predicate, leaving out those with `deleted_` set, then hand the list to the
 * exporter or report object, or flag the documents and save; without a context they do nothing.
 * Search text and new entries are announced through the notification center, so nothing here calls
 * a view directly.
 */
#include "library/quorvel_library.h"

#include "foundation/constants.h"
#include "foundation/log.h"
#include "model/document_values.h"
#include "model/schema.h"

#include <typeinfo>

namespace {

Predicate notDeleted() { return Predicate::notEqual(QStringLiteral("deleted_"), true); }

// A failed fetch and a fetch without a match both come back as an empty list, so callers cannot
// tell them apart.
QList<DocumentSchema*> documents(ObjectContext* moc, const Predicate& predicate)
{
    QList<DocumentSchema*> found;
    if (const auto fetched = qvFetch(moc, DocumentSchema::schemaEntityName(), predicate))
        for (ManagedObject* o : *fetched)
            if (auto* d = dynamic_cast<DocumentSchema*>(o))
                found.append(d);
    return found;
}

} // namespace

void ZRQuorvelLibrary::setSearchString(const QString& text)
{
    // Stored before the post, so an observer that reads the text back from the library gets the
    // new one.
    m_searchString = text;
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_didChangeSearchString(), QVariant(text));
}

QString ZRQuorvelLibrary::searchWithTerm(const QString& search, const QString& term)
{
    // "rent" and "2024" give "rent 2024"; with an empty search the result is "2024", without a
    // leading space.
    return search.isEmpty() ? term : search + QLatin1Char(' ') + term;
}

QList<DocumentSchema*> ZRQuorvelLibrary::documentsForOutput()
{
    if (!m_moc)
        return {};
    return documents(m_moc.get(),
        notDeleted() && Predicate::notEqual(QStringLiteral("archived"), true)
            && Predicate::notEqual(QStringLiteral("busy"), true));
}

// An object of exactly the class ZRExport counts as no exporter; `doExport` tests only that one is
// set.
bool ZRQuorvelLibrary::canExport() const { return m_exporter && typeid(*m_exporter) != typeid(ZRExport); }

bool ZRQuorvelLibrary::canReport() const { return m_report && typeid(*m_report) != typeid(ZRReport); }

void ZRQuorvelLibrary::doExport(QObject* parentWindow)
{
    if (m_moc && m_exporter)
        m_exporter->exportForPositions(documentsForOutput(), parentWindow);
}

void ZRQuorvelLibrary::doReport(QObject* parentWindow)
{
    if (m_moc && m_report)
        m_report->reportForPositions(documentsForOutput(), parentWindow);
}

qsizetype ZRQuorvelLibrary::emptyTrash()
{
    if (!m_moc)
        return 0;
    const QList<DocumentSchema*> trashed
        = documents(m_moc.get(), notDeleted() && Predicate::equal(QStringLiteral("archived"), true));
    if (trashed.isEmpty())
        return 0;
    for (DocumentSchema* d : trashed)
        d->setQvIsDeleted(true);
    // One save covers the whole batch: three trashed documents are flagged, saved together and
    // answered as 3.
    saveDocument();
    log().info(logPrefix() + QStringLiteral(" emptied the trash: %1 documents").arg(trashed.size()));
    return trashed.size();
}

void ZRQuorvelLibrary::importChosenFiles(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    if (m_importModule && !paths.isEmpty())
        m_importModule->importFiles(paths);
}

DocumentSchema* ZRQuorvelLibrary::doNewEntry()
{
    DocumentSchema* document = qvMakeNewEntryWithMOC(m_moc.get());
    if (!document)
        return nullptr;
    // Saved before the announcement, which carries the uid and not the pointer.
    qvSaveAndHandleError(m_moc.get());
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectDocumentByUID(), QVariant(document->uid()));
    return document;
}

QString ZRQuorvelLibrary::description() const
{
    if (!m_moc)
        return QStringLiteral("<ZRQuorvelLibrary 0x%1>").arg(quintptr(this), 0, 16);
    const auto all = [this](const QString& entity) { return qvCount(m_moc.get(), entity); };
    return QStringLiteral("<ZRQuorvelLibrary docs=%1 contacts=%2 categories=%3 tags=%4>")
        .arg(all(DocumentSchema::schemaEntityName()))
        .arg(all(ContactSchema::schemaEntityName()))
        .arg(all(CategorySchema::schemaEntityName()))
        .arg(all(TagSchema::schemaEntityName()));
}
