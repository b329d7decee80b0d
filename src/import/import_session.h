// One import batch: the flags that decide how each of its items is treated, its counts and error
// messages, and the tag names its files bring along, looked up or created once for the batch.
#pragma once

#include "foundation/operation.h"
#include "store/object_id.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class DocumentSchema;

/// Made by whoever starts a batch (on the main thread as a rule) and shared by every operation of
/// it. The flags are set before the first operation is queued and only read afterwards; the count,
/// the message lists and the tag cache may be changed by operations running side by side and are
/// guarded here. Every accessor is thread-safe.
class ZRImportSession {
public:
    /// A new batch dated now. On the main thread `isAltMode` follows the keyboard (Shift or Ctrl
    /// held); elsewhere it starts false.
    ZRImportSession();
    ZRImportSession(const ZRImportSession&) = delete;
    ZRImportSession& operator=(const ZRImportSession&) = delete;

    /// Names the session in the tag-cache log lines.
    QString id() const { return m_id; }
    /// Every document of the batch gets it as its import group date.
    QDateTime date() const { return m_date; }

    bool userNotify = false; ///< post the batch's notice also when it does not come from a watched folder
    std::optional<ObjectId> sourceID; ///< the watched-folder source record that started the batch; none: manual
    std::optional<QString> notes; ///< when set, the notes of every document of the batch
    QVariantMap additionalInfo;
    bool deleteAfterImport = false; ///< move each imported source file to the Trash afterwards
    bool selectAfterImport = false; ///< select each imported document in the list afterwards
    bool isAltMode = false; ///< for a mail, import the message itself instead of its first attachment
    bool isManualMode = false; ///< the user started the batch: an archived duplicate comes back
    /// The batch's completion while its items are queued: each item becomes one of its
    /// dependencies. Set and cleared by whoever queues the batch, on the main thread.
    std::shared_ptr<QVOperation> completionOperation;

    /// Number of documents the batch created.
    qint64 importCount() const { return m_importCount.load(); }
    /// One more document created; atomic.
    void incrementImportCount() { ++m_importCount; }
    QStringList errorMessages() const;
    void addErrorMessage(const QString& message);
    /// Items of a batch the user started whose content was already in the library: one message
    /// (the earlier document's title) each.
    QStringList duplicateMessages() const;
    qint64 duplicateCount() const { return duplicateMessages().size(); }
    /// One more item found in the library already; atomic.
    void addDuplicateMessage(const QString& message);

    /// Gives the document the tags of these names, in order: each name is taken from the batch's
    /// cache (exact name), else found in the document's context by title (ignoring case and
    /// diacritics, deleted tags left out) or created there. Calls of one batch run one after the
    /// other, so two operations never create the same tag twice. Runs on the caller's thread, which
    /// must be the thread of the document's context. A document without a context keeps its tags.
    void setTagNames(DocumentSchema& document, const QStringList& names);

private:
    const QString m_id;
    const QDateTime m_date;
    std::atomic<qint64> m_importCount { 0 };
    mutable std::mutex m_messagesMutex;
    QStringList m_errorMessages;
    QStringList m_duplicateMessages;
    std::mutex m_tagMutex; // serialises every use of the tag cache
    QHash<QString, QString> m_tagNameCache;
};

/// The batch of an imported item, as the import's notices carry it.
Q_DECLARE_METATYPE(std::shared_ptr<ZRImportSession>)
