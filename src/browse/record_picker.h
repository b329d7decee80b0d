// The record picker of the inspector (a contact or a category chosen by title): the records it
// lists for what the user typed, the completion of a typed prefix from their titles, what ending
// the edit writes into the document, and the contact and category panels' own assignments.
// GUI thread, with the library's main context.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class BaseSchema;
class DocumentSchema;
class ManagedObject;

/// The typed text the picker keeps between keystrokes, and its completion.
class ZRComboCompletion {
public:
    /// The records offered: `arranged` (records of one entity) by title, ignoring case, in a stable
    /// order.
    static QList<BaseSchema*> sortedRecords(const QList<ManagedObject*>& arranged);

    /// What the user has typed so far.
    QString partialString() const { return m_partial; }
    /// Set by a completion, so that the text change it causes does not replace the typed text.
    bool partialVisited() const { return m_partialVisited; }

    /// The records whose title contains the typed text, ignoring case and diacritics; all of them
    /// while nothing is typed.
    QList<BaseSchema*> contents(const QList<BaseSchema*>& records) const;
    /// The position of the first record titled exactly `text` (case-sensitive); -1 for none.
    static int indexOfItemWithStringValue(const QList<BaseSchema*>& listed, const QString& text);

    /// The field's text changed: it becomes the typed text unless a completion caused the change.
    void textDidChange(const QString& fieldText);

    struct Completion {
        /// The typed letters in the user's case followed by the rest of the first matching title;
        /// none without a match.
        std::optional<QString> completed;
        /// What the field shows without a match: the typed text.
        QString fieldText;
    };
    /// Completes `typed` (the field's text as the user left it) from the first record whose title
    /// begins with it, ignoring case and diacritics. A shorter text than before counts as deleting.
    Completion completedString(const QString& typed, const QList<BaseSchema*>& records);

    /// Forgets the typed text (the edit ended or another document is shown).
    void reset();

private:
    QString m_partial;
    bool m_partialVisited = false;
};

/// The key paths a picker may edit: "qvContact" and "qvCategory" (the linked records) and
/// "contact" and "category" (their identifiers).
bool zrIsPickerKeyPath(const QString& keyPath);
/// The stored key behind a picker key path ("contact" or "category"); empty for others.
QString zrPickerStoredKey(const QString& keyPath);
/// The title of the record the document links at the key path; empty for none.
QString zrPickerValueText(const DocumentSchema& document, const QString& keyPath);
/// Links the record (or nothing) at the key path; false for a key path no picker edits.
bool zrPickerSetRecord(DocumentSchema& document, const QString& keyPath, const BaseSchema* record);

/// What ending the edit did to the document.
enum class ZRPickerResult { Unchanged, Cleared, Picked, Created };

/// Ends an edit of a picker without a target of its own: a text that is blank once trimmed removes
/// the link; otherwise the first of `records` titled like the trimmed text, ignoring case and
/// diacritics, is linked, or a new record of `entityName` with that title is made in the document's
/// context, posted with NOTIFICATION_shouldOpenTreeItem (object: its uid) and linked. Without a
/// context, or for a key path no picker edits, nothing changes. Does not save.
ZRPickerResult zrPickerEndEditing(DocumentSchema& document, const QString& keyPath, const QString& text,
    const QString& entityName, const QList<BaseSchema*>& records);

/// The contact panel's choice: a blank text (once trimmed) removes the contact; any other links
/// the contact of that title, made when missing, and lets it spread to similar documents. Saves.
void zrInfoContactSetValue(DocumentSchema& document, const QString& text);
/// The category panel's choice, for a document in a context: a blank text (once trimmed) changes
/// nothing and saves nothing; any other links the category of that title, made when missing, and
/// saves.
void zrInfoCategorySetValue(DocumentSchema& document, const QString& text);
