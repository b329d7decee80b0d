/*
 * Gives a one-line and a multi-line field the same end-of-edit behaviour, written once as a
 * template over the Qt base class, and adds a text view, a click-through label and placeholder
 * setters. When focus leaves, the typed text goes through the transformer to a value and back to
 * text before the resign reports go out. Each field's reportFocus passes the moment to one shared
 * helper, which emits the matching signal. Without a transformer that has both functions, the
 * typed text stays as it is.
 */
#include "ui/toolkit/text_field.h"

#include "foundation/log.h"
#include "zimkit/ib_key.h"
#include "zimkit/value.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QTextDocument>

#include <type_traits>

template <class Base> QString ZRFieldBehaviour<Base>::fieldText() const
{
    // The branch is chosen at compile time and the other is discarded, which is needed because
    // QPlainTextEdit has no text() and QLineEdit has no toPlainText().
    if constexpr (std::is_base_of_v<QPlainTextEdit, Base>)
        return this->toPlainText();
    else
        return this->text();
}

template <class Base> void ZRFieldBehaviour<Base>::setFieldText(const QString& text)
{
    if constexpr (std::is_base_of_v<QPlainTextEdit, Base>)
        this->setPlainText(text);
    else
        this->setText(text);
}

template <class Base> void ZRFieldBehaviour<Base>::normalizeText()
{
    if (!m_transformer || !m_transformer->reverseTransformedValue || !m_transformer->transformedValue)
        return;
    try {
        const QString typed = fieldText();
        const QVariant value = m_transformer->reverseTransformedValue(typed);
        const QString normalized = m_transformer->transformedValue(value);
        // Writing the text back resets the field's undo history and moves the cursor, so an
        // unchanged text is left alone.
        if (normalized != typed)
            setFieldText(normalized);
    } catch (const std::exception& exception) {
        ZimLog::sharedObject().logFatal(exception, __FILE__, __func__, __LINE__, std::nullopt);
    }
}

template <class Base> void ZRFieldBehaviour<Base>::focusInEvent(QFocusEvent* event)
{
    reportFocus(FocusMoment::WillBecome);
    Base::focusInEvent(event);
    reportFocus(FocusMoment::DidBecome);
}

template <class Base> void ZRFieldBehaviour<Base>::focusOutEvent(QFocusEvent* event)
{
    // A popup (completer, context menu) takes the focus without ending the edit.
    if (event->reason() == Qt::PopupFocusReason) {
        Base::focusOutEvent(event);
        return;
    }
    // Normalising comes first, so WillResign listeners and, for a QLineEdit, the editingFinished
    // sent by the base handler already see the final text.
    normalizeText();
    reportFocus(FocusMoment::WillResign);
    Base::focusOutEvent(event);
    reportFocus(FocusMoment::DidResign);
}

template <class Base> bool ZRFieldBehaviour<Base>::event(QEvent* event)
{
    // The field keeps Ctrl+Z and Ctrl+Shift+Z for its own typing only: with nothing of its own to undo
    // or redo, the shortcut goes on to the window's Undo and Redo of the document's steps.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        bool undo = false;
        bool redo = false;
        if constexpr (std::is_base_of_v<QPlainTextEdit, Base>) {
            undo = this->document()->isUndoAvailable();
            redo = this->document()->isRedoAvailable();
        } else {
            undo = this->isUndoAvailable();
            redo = this->isRedoAvailable();
        }
        if ((key->matches(QKeySequence::Undo) && !undo) || (key->matches(QKeySequence::Redo) && !redo)) {
            // An ignored ShortcutOverride lets Qt treat the key as a shortcut, while an accepted
            // one would reach the field as a key press. Returning here keeps the base class from
            // accepting it.
            event->ignore();
            return true;
        }
    }
    return Base::event(event);
}

// The template's member bodies are in a .cpp file, so other files can link only against the
// instantiations made here; a third Base would need its own line.
template class ZRFieldBehaviour<QLineEdit>;
template class ZRFieldBehaviour<QPlainTextEdit>;

namespace {

/// Both fields announce the same four focus moments through signals of the same names.
template <class Field, class Moment> void emitFocusSignal(Field& field, Moment moment)
{
    // The type of `moment` is deduced because FocusMoment is a protected member that a free
    // function cannot name.
    switch (moment) {
    case Moment::WillBecome:
        Q_EMIT field.textFieldWillBecomeFirstResponder(&field);
        break;
    case Moment::DidBecome:
        Q_EMIT field.textFieldDidBecomeFirstResponder(&field);
        break;
    case Moment::WillResign:
        Q_EMIT field.textFieldWillResignFirstResponder(&field);
        break;
    case Moment::DidResign:
        Q_EMIT field.textFieldDidResignFirstResponder(&field);
        break;
    }
}

} // namespace

ZRTextField::ZRTextField(QWidget* parent)
    : ZRFieldBehaviour<QLineEdit>(parent)
{
}

void ZRTextField::reportFocus(FocusMoment moment) { emitFocusSignal(*this, moment); }

void ZRTextField::keyPressEvent(QKeyEvent* event)
{
    // The text is normalised before the base class handles the key, so returnPressed and
    // editingFinished find the final text.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        normalizeText();
    QLineEdit::keyPressEvent(event);
}

ZRTextEditorField::ZRTextEditorField(QWidget* parent)
    : ZRFieldBehaviour<QPlainTextEdit>(parent)
{
    setTabChangesFocus(true);
}

void ZRTextEditorField::reportFocus(FocusMoment moment) { emitFocusSignal(*this, moment); }

ZRTextView::ZRTextView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // No inset at the sides; 2 above and below, and 2 more above.
    document()->setDocumentMargin(0);
    setViewportMargins(0, 4, 0, 2);
}

ZRLabel::ZRLabel(QWidget* parent)
    : ZRLabel(QString(), parent)
{
}

ZRLabel::ZRLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool ZRLabel::setIBValue(const QString& key, const QVariant& value)
{
    return handleIBKey(key, { { { "shadow", "raised" }, [&] {
                                   if (toBool(value))
                                       setRaised(true);
                               } } });
}

void ZRLabel::setRaised(bool raised)
{
    m_raised = raised;
    if (!raised) {
        setGraphicsEffect(nullptr);
        return;
    }
    // A light edge one pixel below the glyphs, the embossed look of a raised label.
    auto* effect = new QGraphicsDropShadowEffect(this);
    effect->setOffset(0, 1);
    effect->setBlurRadius(0);
    effect->setColor(QColor(255, 255, 255, 160));
    // The label owns the effect and deletes the previous one when another, or null, is installed,
    // so repeated calls do not pile up.
    setGraphicsEffect(effect);
}

void setDynamicPlaceholderString(QLineEdit* field, const std::optional<QString>& text)
{
    field->setPlaceholderText(text.value_or(QString()));
}

void setDynamicPlaceholderString(QComboBox* box, const std::optional<QString>& text)
{
    box->setPlaceholderText(text.value_or(QString()));
    // An editable box shows its line edit's placeholder; lineEdit() is null while the box is not
    // editable.
    if (box->lineEdit())
        box->lineEdit()->setPlaceholderText(text.value_or(QString()));
}
