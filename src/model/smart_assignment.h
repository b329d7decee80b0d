// Filling in a document's contact and category from the library's history: documents whose stored
// token string (`metaData`, the classifier's signature of the text) equals this document's count as
// similar. Deleted and archived documents never vote and are never changed. Nothing here saves; call
// on the thread of the document's context.
#pragma once

#include "store/predicate.h"

#include <QString>

#include <optional>

class DocumentSchema;

/// The most frequent value of `keyPath` among the documents matching `predicate`, counted over the
/// context's current state (unsaved changes included); ties keep the store's order. None without a
/// context, on a failed fetch, or when the winner is not text.
std::optional<QString> qvMostFrequentValue(
    const DocumentSchema& document, const QString& keyPath, const Predicate& predicate);

/// The uid of the most frequent contact among other similar documents; none when the document has no
/// uid or its text gives an empty token string.
std::optional<QString> qvGuessContact(const DocumentSchema& document);

/// Sets the contact (none unsets it). With `updateCategory`, first sets the category most used with
/// that contact (kept when it has none). With `updateOtherCandidates`, also gives the contact and that
/// category to similar documents that have neither; an empty token string matches no document.
void qvAssignSmartContactWithUid(
    DocumentSchema& document, const std::optional<QString>& uid, bool updateOtherCandidates, bool updateCategory);

/// Sets the category (none unsets it); with `updateOtherCandidates`, also on the documents of the
/// same contact that have no category.
void qvAssignSmartCategoryWithUid(
    DocumentSchema& document, const std::optional<QString>& uid, bool updateOtherCandidates);

/// Finds or creates the contact (category) of this title and assigns it smartly, spreading it to
/// other candidates; nothing changes when the title is empty once cleaned.
void qvAssignContactWithTitle(DocumentSchema& document, const QString& title);
void qvAssignCategoryWithTitle(DocumentSchema& document, const QString& title);
