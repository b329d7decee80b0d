/*
 * Edits a document's notes in a text view without a scroll bar, whose panel grows and shrinks with
 * the laid-out text. Text travels from the document to the view in showNotes, and back in
 * storeNotes when the focus leaves or another document is about to be shown. An observer on the
 * document's context calls showNotes again when the notes change elsewhere. Both directions
 * compare first, so a store that comes back through the observer changes nothing.
 */
#include "ui/inspector/info_notes.h"

#include "browse/detail_values.h"
#include "browse/panel_heights.h"
#include "model/context_helpers.h"
#include "ui/toolkit/document_variant.h"
#include "ui/toolkit/record_observer.h"
#include "ui/toolkit/view.h"

#include <QLabel>
#include <QTextBlock>
#include <QVBoxLayout>

ZRInfoNotesTextView::ZRInfoNotesTextView(QWidget* parent)
    : ZRTextView(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QPlainTextEdit::textChanged, this, &ZRInfoNotesTextView::updateHeightAccordingToContent);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ZRInfoNotesTextView::updateHeightAccordingToContent);
}

double ZRInfoNotesTextView::usedHeight() const
{
    // QPlainTextEdit's document layout measures its height in lines, not pixels, so the pixel
    // height is summed block by block. A paragraph wrapped onto three lines is one block whose
    // rectangle covers all three.
    double height = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        height += blockBoundingRect(block).height();
    return height;
}

void ZRInfoNotesTextView::updateHeightAccordingToContent()
{
    if (!m_panel)
        return;
    const int height = zrNotesPanelHeight(usedHeight());
    // Changing the panel's height can resize this view, and resizeEvent comes back here. Skipping
    // a height that is already set ends that circle.
    if (m_panel->height() != height || m_panel->minimumHeight() != height)
        m_panel->setFixedHeight(height);
}

void ZRInfoNotesTextView::resizeEvent(QResizeEvent* event)
{
    ZRTextView::resizeEvent(event);
    // A new width wraps the text anew.
    updateHeightAccordingToContent();
}

void ZRInfoNotesTextView::focusOutEvent(QFocusEvent* event)
{
    ZRTextView::focusOutEvent(event);
    Q_EMIT didEndEditing();
}

ZRInfoNotes::ZRInfoNotes(ZRQuorvelLibrary* library, QObject* parent)
    : ZRViewController(library, parent)
{
}

ZRInfoNotes::~ZRInfoNotes()
{
    // Disconnected first, so that no context change calls showNotes on a half-destroyed panel.
    disconnect(m_changes);
    ZRViewController::setRepresentedObject(QVariant());
}

QWidget* ZRInfoNotes::loadView()
{
    auto* view = new ZRView;
    auto* layout = new QVBoxLayout(view);
    // With the label these make the 44 points around the text.
    layout->setContentsMargins(8, 4, 8, 8);
    layout->setSpacing(2);
    auto* label = new QLabel(QStringLiteral("Notes"), view);
    label->setFixedHeight(22);
    m_textView = new ZRInfoNotesTextView(view);
    m_textView->setObjectName(QStringLiteral("notesTextView"));
    m_textView->setTag(kNotesTag);
    m_textView->setProperty(kZRObservedKeyPathProperty, QStringLiteral("representedObject.notes"));
    m_textView->setPanelView(view);
    label->setBuddy(m_textView);
    layout->addWidget(label);
    layout->addWidget(m_textView, 1);
    connect(m_textView, &ZRInfoNotesTextView::didEndEditing, this, &ZRInfoNotes::storeNotes);
    showNotes();
    m_textView->updateHeightAccordingToContent();
    return view;
}

void ZRInfoNotes::setRepresentedObject(const QVariant& object)
{
    // A text still being edited belongs to the document it was typed for.
    storeNotes();
    // The store above has to come before this point, because storeNotes finds its document through
    // representedObject.
    disconnect(m_changes);
    ZRViewController::setRepresentedObject(object);
    DocumentSchema* document = zrDocumentOf(representedObject());
    m_changes = zrObserveContext(this, document, [this, document](const ChangeSet& changes) {
        if (zrChangesTouch(changes, document, { QStringLiteral("notes") }))
            showNotes();
    });
    showNotes();
}

void ZRInfoNotes::showNotes()
{
    if (!m_textView)
        return;
    DocumentSchema* document = zrDocumentOf(representedObject());
    const QString notes = document ? document->notes() : QString();
    // setPlainText resets the cursor and the undo history, so it runs only when the text really
    // differs.
    if (m_textView->toPlainText() != notes)
        m_textView->setPlainText(notes);
    m_textView->setEnabled(document != nullptr);
}

void ZRInfoNotes::storeNotes()
{
    DocumentSchema* document = zrDocumentOf(representedObject());
    if (!document || !m_textView)
        return;
    const QString notes = m_textView->toPlainText();
    // A null and an empty QString compare equal, so leaving an untouched empty view saves nothing.
    if (notes == document->notes())
        return;
    document->setNotes(notes.isEmpty() ? QString() : notes);
    qvSaveAndHandleError(document->context());
}
