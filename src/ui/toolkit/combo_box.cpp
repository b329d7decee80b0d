/*
 * Keeps an editable combo box in step with one link of a document. Typed text passes through the
 * event filter and handleTextEdited into m_completion, which decides what reloadData lists.
 * Return, loss of focus or a choice from the list leads to endEditing, which hands over the text
 * once and then shows the stored value again. Programmatic text changes run with signals blocked
 * so that they are not taken for edits.
 */
#include "ui/toolkit/combo_box.h"

#include "model/document_links.h"
#include "model/schema.h"
#include "store/object_array_model.h"
#include "ui/toolkit/record_observer.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

ZRComboBox::ZRComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(true);
    // The completion and the list follow the typed text here, not Qt's own completer.
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(20);
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, &ZRComboBox::handleTextEdited);
    connect(lineEdit(), &QLineEdit::editingFinished, this, &ZRComboBox::endEditing);
    // Choosing from the list emits no textEdited, so the edit flag is set here; otherwise
    // endEditing would ignore the choice.
    connect(this, &QComboBox::activated, this, [this](int) {
        m_edited = true;
        endEditing();
    });
}

ZRComboBox::~ZRComboBox() { removeObservers(); }

void ZRComboBox::setArrayController(ObjectArrayModel* controller)
{
    m_arrayController = controller;
    m_completion.reset();
    reloadData();
}

void ZRComboBox::setRepresentedObject(DocumentSchema* document, const QString& keyPath)
{
    // An edit still in progress belongs to the document it was typed for.
    if (m_document)
        endEditing();
    if (m_document)
        removeObservers();
    m_keyPath = keyPath;
    m_document = document;
    m_completion.reset();
    // Cleared so that the next loss of focus does not store leftover text in the newly bound
    // document.
    m_edited = false;
    if (m_document)
        addObservers();
    else
        updateValue();
}

void ZRComboBox::addObservers()
{
    updateValue();
    const QString key = zrPickerStoredKey(m_keyPath);
    // The key is fixed for this binding, but the linked record is looked up on each change, so
    // title changes are followed on the record linked now.
    m_changes = zrObserveContext(this, m_document, [this, key](const ChangeSet& changes) {
        if (!m_document)
            return;
        // The link itself, or the title of the record it names.
        BaseSchema* linked = key == QLatin1String("contact") ? static_cast<BaseSchema*>(qvContact(*m_document))
                                                             : static_cast<BaseSchema*>(qvCategory(*m_document));
        if (zrChangesTouch(changes, m_document, { key }) || zrChangesTouch(changes, linked, { titleName() }))
            updateValue();
    });
}

void ZRComboBox::removeObservers()
{
    disconnect(m_changes);
    m_changes = {};
}

void ZRComboBox::updateValue()
{
    const QString text = m_document && !m_keyPath.isEmpty() ? zrPickerValueText(*m_document, m_keyPath) : QString();
    QSignalBlocker block(lineEdit());
    lineEdit()->setText(text);
}

QList<BaseSchema*> ZRComboBox::records() const
{
    return m_arrayController ? ZRComboCompletion::sortedRecords(m_arrayController->arrangedObjects())
                             : QList<BaseSchema*>();
}

QList<BaseSchema*> ZRComboBox::comboBoxContents() const { return m_completion.contents(records()); }

// The filter sees a key before the line edit does, so m_deleting is already set when textEdited
// arrives. Backspace carries a control character as its text and Delete may carry none; both count
// as deleting.
bool ZRComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        // A key without printable text (Backspace, Delete, a cut) removes text; it completes nothing.
        const QString text = static_cast<QKeyEvent*>(event)->text();
        m_deleting = text.isEmpty() || !text.at(0).isPrint();
    }
    return QComboBox::eventFilter(watched, event);
}

void ZRComboBox::handleTextEdited(const QString& text)
{
    m_edited = true;
    QLineEdit* field = lineEdit();
    // Typing at the end completes; deleting and edits inside the text do not.
    const bool typedOn = !m_deleting && field->cursorPosition() == text.size();
    // Used up by this edit, so a later change made without a key press is not mistaken for a
    // deletion.
    m_deleting = false;
    if (typedOn) {
        const ZRComboCompletion::Completion completion = m_completion.completedString(text, records());
        QSignalBlocker block(field);
        if (completion.completed) {
            field->setText(*completion.completed);
            const int typed = int(completion.fieldText.size());
            // The added ending is selected so that the next key replaces it. With "Al" typed and
            // "Alice" completed, the selection starts at 2 and covers 3 characters.
            field->setSelection(typed, int(completion.completed->size()) - typed);
        } else {
            field->setText(completion.fieldText);
        }
    }
    // Must come before reloadData, which lists what m_completion gives for the current text.
    m_completion.textDidChange(field->text());
    reloadData();
}

// Rebuilds the items while keeping what the user sees in the field. Text, selection and cursor are
// saved first because clear() and setCurrentIndex overwrite them. A selection start of -1 means
// nothing is selected, and then only the cursor is put back.
void ZRComboBox::reloadData()
{
    QLineEdit* field = lineEdit();
    const QString text = field->text();
    const int selectionStart = field->selectionStart();
    const int selectionLength = int(field->selectedText().size());
    const int cursor = field->cursorPosition();
    QStringList titles;
    for (const BaseSchema* record : comboBoxContents())
        titles.append(record->title());
    {
        // Replacing the items would otherwise replace the text being typed.
        QSignalBlocker blockBox(this);
        QSignalBlocker blockField(field);
        clear();
        addItems(titles);
        setCurrentIndex(ZRComboCompletion::indexOfItemWithStringValue(comboBoxContents(), text));
        field->setText(text);
        if (selectionStart >= 0)
            field->setSelection(selectionStart, selectionLength);
        else
            field->setCursorPosition(cursor);
    }
}

void ZRComboBox::showPopup()
{
    reloadData();
    QComboBox::showPopup();
}

void ZRComboBox::endEditing()
{
    if (!m_edited)
        return;
    // Cleared before the action runs, so a second editingFinished, such as from focus moving to a
    // dialog, returns at once.
    m_edited = false;
    // Taken before the reset and the reload, so the handed-over text is what the field held when
    // the edit ended.
    const QString text = currentText();
    m_completion.reset();
    reloadData();
    createObject(text);
    // Shows the stored link, so text that led to no link does not stay in the field.
    updateValue();
}

void ZRComboBox::createObject(const QString& text)
{
    // An action replaces the built-in linking entirely and runs even when no document is bound.
    if (m_action) {
        m_action(this);
        return;
    }
    if (!m_document || m_keyPath.isEmpty())
        return;
    const QString entity = m_arrayController ? m_arrayController->entityName() : QString();
    zrPickerEndEditing(*m_document, m_keyPath, text, entity, records());
}
