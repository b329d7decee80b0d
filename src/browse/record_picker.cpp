/*
 * Links a document to a contact or category chosen by title. ZRComboCompletion holds the typed
 * text between events: completedString stores it and raises a flag, which the next textDidChange
 * consumes. The free functions turn a key path into a stored key, read or write the link, and
 * decide when an edit ends whether to clear, pick or create. The two panel setters use their own
 * assignment helpers instead and save the context themselves.
 */
#include "browse/record_picker.h"

#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/notification_center.h"
#include "model/context_helpers.h"
#include "model/document_links.h"
#include "model/schema.h"
#include "model/smart_assignment.h"
#include "store/predicate.h"

#include <algorithm>

namespace {

// Listing, completing and ending an edit share this comparison, so they agree on which letters
// count as equal; indexOfItemWithStringValue is the exception and compares exactly.
bool titleMatches(Predicate::Op op, const BaseSchema* record, const QString& text)
{
    return Predicate::matchText(int(op), Predicate::CaseDiacriticInsensitive, record->title(), text);
}

} // namespace

// MARK: typing and completion

QList<BaseSchema*> ZRComboCompletion::sortedRecords(const QList<ManagedObject*>& arranged)
{
    // Objects that are no BaseSchema, and null pointers, are dropped by the cast.
    QList<BaseSchema*> records;
    for (ManagedObject* object : arranged)
        if (auto* record = dynamic_cast<BaseSchema*>(object))
            records.append(record);
    // Titles that differ only in case compare as equal and keep the order they came in, so the
    // first match stays predictable.
    std::stable_sort(records.begin(), records.end(), [](const BaseSchema* a, const BaseSchema* b) {
        return a->title().compare(b->title(), Qt::CaseInsensitive) < 0;
    });
    return records;
}

QList<BaseSchema*> ZRComboCompletion::contents(const QList<BaseSchema*>& records) const
{
    if (m_partial.isEmpty())
        return records;
    QList<BaseSchema*> listed;
    for (BaseSchema* record : records)
        if (titleMatches(Predicate::Op::Contains, record, m_partial))
            listed.append(record);
    return listed;
}

int ZRComboCompletion::indexOfItemWithStringValue(const QList<BaseSchema*>& listed, const QString& text)
{
    for (int i = 0; i < listed.size(); ++i)
        if (listed.at(i)->title() == text)
            return i;
    return -1;
}

void ZRComboCompletion::textDidChange(const QString& fieldText)
{
    // After a completion the field holds the completed title, not what was typed. Skipping that
    // one change keeps m_partial at the typed letters; the flag is then lowered, so the next
    // change counts as typing again.
    if (!m_partialVisited)
        m_partial = fieldText;
    m_partialVisited = false;
}

ZRComboCompletion::Completion ZRComboCompletion::completedString(
    const QString& typed, const QList<BaseSchema*>& records)
{
    QList<BaseSchema*> candidates;
    for (BaseSchema* record : records)
        if (titleMatches(Predicate::Op::BeginsWith, record, typed))
            candidates.append(record);
    // A text no longer than the last one replaces it; a longer one only adds its tail. With "ba"
    // kept and "Bak" typed, m_partial becomes "bak".
    if (typed.size() <= m_partial.size())
        m_partial = typed;
    else
        // The letters typed before keep the case they were typed in.
        m_partial += typed.mid(m_partial.size());
    // Raised without a match too, so the next textDidChange is skipped in either case.
    m_partialVisited = true;
    if (candidates.isEmpty())
        return { std::nullopt, m_partial };
    // The title supplies only what follows the typed letters: "bak" and the title "Baker" give
    // "baker".
    return { m_partial + candidates.first()->title().mid(m_partial.size()), m_partial };
}

void ZRComboCompletion::reset()
{
    m_partial.clear();
    m_partialVisited = false;
}

// MARK: key paths

bool zrIsPickerKeyPath(const QString& keyPath) { return !zrPickerStoredKey(keyPath).isEmpty(); }

QString zrPickerStoredKey(const QString& keyPath)
{
    if (keyPath == QLatin1String("qvContact") || keyPath == QLatin1String("contact"))
        return QStringLiteral("contact");
    if (keyPath == QLatin1String("qvCategory") || keyPath == QLatin1String("category"))
        return QStringLiteral("category");
    return QString();
}

QString zrPickerValueText(const DocumentSchema& document, const QString& keyPath)
{
    const QString key = zrPickerStoredKey(keyPath);
    if (key == QLatin1String("contact"))
        return qvContactTitle(document);
    if (key == QLatin1String("category"))
        return qvCategoryTitle(document);
    return QString();
}

bool zrPickerSetRecord(DocumentSchema& document, const QString& keyPath, const BaseSchema* record)
{
    const QString key = zrPickerStoredKey(keyPath);
    if (key.isEmpty()) {
        log().warn(QStringLiteral("#picker No record key path %1").arg(keyPath));
        return false;
    }
    const QString uid = record ? record->uid() : QString();
    // zrPickerStoredKey gives just two keys, so whatever is not the contact is the category. A
    // third key added there needs its own branch here, or it would overwrite the category.
    if (key == QLatin1String("contact"))
        document.setContact(uid.isEmpty() ? QString() : uid);
    else
        document.setCategory(uid.isEmpty() ? QString() : uid);
    return true;
}

ZRPickerResult zrPickerEndEditing(DocumentSchema& document, const QString& keyPath, const QString& text,
    const QString& entityName, const QList<BaseSchema*>& records)
{
    ObjectContext* moc = document.context();
    // Without a context there is nothing to link to, and the present link stays.
    if (!moc || !zrIsPickerKeyPath(keyPath))
        return ZRPickerResult::Unchanged;
    const QString title = text.trimmed();
    if (title.isEmpty()) {
        zrPickerSetRecord(document, keyPath, nullptr);
        return ZRPickerResult::Cleared;
    }
    // The whole title has to match, so "Bak" does not pick "Baker"; among records with equal
    // titles the first in the list wins.
    const auto found = std::find_if(records.begin(), records.end(),
        [&](const BaseSchema* record) { return titleMatches(Predicate::Op::Equal, record, title); });
    if (found != records.end()) {
        zrPickerSetRecord(document, keyPath, *found);
        return ZRPickerResult::Picked;
    }
    auto* made = dynamic_cast<BaseSchema*>(moc->insertObject(entityName));
    // Returning here leaves the present link in place, unlike a blank text, which removes it.
    if (!made) {
        log().warn(QStringLiteral("#picker Cannot make a %1").arg(entityName));
        return ZRPickerResult::Unchanged;
    }
    made->setTitle(title);
    log().info(QStringLiteral("#picker New %1 %2").arg(entityName, made->uid()));
    // Posted after the title is set but before the link is written: an observer called during the
    // post finds a titled record, while the document still has its former link.
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldOpenTreeItem(), made->uid());
    zrPickerSetRecord(document, keyPath, made);
    return ZRPickerResult::Created;
}

// MARK: the panels' assignments

void zrInfoContactSetValue(DocumentSchema& document, const QString& text)
{
    const QString title = text.trimmed();
    if (title.isEmpty())
        document.setContact(QString());
    else
        qvAssignContactWithTitle(document, title);
    // Runs after both branches, so removing the contact is saved as well.
    qvSaveAndHandleError(document.context());
}

void zrInfoCategorySetValue(DocumentSchema& document, const QString& text)
{
    ObjectContext* moc = document.context();
    const QString title = text.trimmed();
    if (!moc || title.isEmpty())
        return;
    auto* category = dynamic_cast<CategorySchema*>(
        qvAssignByTitleWithEntityName(document, CategorySchema::schemaEntityName(), title));
    // Without a CategorySchema from the helper no category is set here, but the save below still
    // runs.
    if (category)
        document.setCategory(category->uid());
    qvSaveAndHandleError(moc);
}
