/*
 * Keeps the state that the operations of one import batch share, and resolves tag names to uids
 * for them. Messages and tags have separate mutexes, so reporting an error does not wait for a tag
 * lookup. A name is looked for in the cache, then in the store, and is created last; the document
 * receives the collected uids in one call at the end.
 */
#include "import/import_session.h"

#include "foundation/concurrency.h"
#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "model/document_tags.h"
#include "model/schema.h"

#include <QGuiApplication>

namespace {

// The cast also rules out a process that runs a plain QCoreApplication or has no application
// object, where there is no keyboard to ask.
bool modifierKeyIsDown()
{
    // Only the GUI thread may ask the keyboard; a batch made elsewhere starts in the normal mode.
    if (!qvIsMainThread() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::queryKeyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
}

} // namespace

ZRImportSession::ZRImportSession()
    : isAltMode(modifierKeyIsDown())
    , m_id(qvUUID())
    , m_date(QDateTime::currentDateTime())
{
}

QStringList ZRImportSession::errorMessages() const
{
    // The list is returned as a copy taken under the lock, so the caller can walk it while
    // operations go on appending.
    std::lock_guard lock(m_messagesMutex);
    return m_errorMessages;
}

void ZRImportSession::addErrorMessage(const QString& message)
{
    std::lock_guard lock(m_messagesMutex);
    m_errorMessages.append(message);
}

QStringList ZRImportSession::duplicateMessages() const
{
    std::lock_guard lock(m_messagesMutex);
    return m_duplicateMessages;
}

void ZRImportSession::addDuplicateMessage(const QString& message)
{
    std::lock_guard lock(m_messagesMutex);
    m_duplicateMessages.append(message);
}

void ZRImportSession::setTagNames(DocumentSchema& document, const QStringList& names)
{
    // Held across lookup and creation, not just around the cache: released in between, a second
    // operation could miss the same name and create it again.
    std::lock_guard lock(m_tagMutex);
    // Tag names are the user's words: the log gets counts and uids only.
    log().info(
        QStringLiteral("tag cache: %1 names=%2 cached=%3").arg(m_id).arg(names.size()).arg(m_tagNameCache.size()));
    ObjectContext* moc = document.context();
    if (!moc) {
        log().warn(QStringLiteral("tag cache warn moc"));
        return;
    }
    QStringList uids;
    for (const QString& name : names) {
        const auto cached = m_tagNameCache.constFind(name);
        if (cached != m_tagNameCache.cend()) {
            log().info(QStringLiteral("tag found in cache: %1 %2").arg(m_id, *cached));
            uids.append(*cached);
            continue;
        }
        // The store is less strict about case than the cache, so "Tax" and "tax" can become two
        // cache entries with one uid.
        if (const TagSchema* stored = TagSchema::qvGetRecordWithMocTitle(moc, name);
            stored && !stored->uid().isEmpty()) {
            m_tagNameCache.insert(name, stored->uid());
            log().info(QStringLiteral("tag found in cache  moc: %1 %2").arg(m_id, stored->uid()));
            uids.append(stored->uid());
            continue;
        }
        const TagSchema* created = TagSchema::qvCreateRecordWithMoc(moc, qvUUID(), name);
        // A failed name is left out and not cached, so the next document that brings it tries
        // again.
        if (!created || created->uid().isEmpty())
            continue;
        log().info(QStringLiteral("tag created in cache: %1 %2").arg(m_id, created->uid()));
        m_tagNameCache.insert(name, created->uid());
        uids.append(created->uid());
    }
    log().info(QStringLiteral("tag uid list cache:  ") + uids.join(QLatin1Char(',')));
    qvTagsSetByUID(document, uids);
}
